// The converter over an in-memory file. The first byte chooses the working buffer, so that
// small buffers drive several passes and the smallest pages.
#include "midi_converter.h"

#include <cstdio>
#include <cstring>

using namespace quaver;

namespace {

const char* const kBufSizes[] = {"20000", "292", "400", "450", "500", "600", "1000", "65535"};
const uint8_t kTempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

FILE* sink() {
    static FILE* f = fopen("/dev/null", "w");
    return f;
}

int run(MemoryFileSystem& fs, const char* bufSz, size_t inputSize) {
    const char* argv[] = {"quaver", "in.mid", "tmp.mid", "out.mid", bufSz};
    // Far more calls than any conversion of this size needs; running out is a hang.
    const int rc = quaverMain(5, argv, fs, sink(), 1000 * (uint64_t(inputSize) + 100));
    if (rc == kStepLimit)
        __builtin_trap();
    return rc;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// A finished output: 20-byte header, one track of even length filling the file.
void checkOutput(const MemoryFileSystem::Bytes& o) {
    if (o.size() < 28 || std::memcmp(o.data(), "MThd\0\0\0\x0c", 8) != 0 ||
        std::memcmp(o.data() + 20, "MTrk", 4) != 0 || be32(o.data() + 24) != o.size() - 28 ||
        o.size() % 2 != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const char* bufSz = kBufSizes[data[0] % 8];
    MemoryFileSystem fs;
    fs.put("in.mid", MemoryFileSystem::Bytes(data + 1, data + size));
    const int rc = run(fs, bufSz, size);

    const MemoryFileSystem::Bytes* out = fs.get("out.mid");
    if (rc == 0 && fs.get("tmp.mid"))
        __builtin_trap();
    if (rc != 0 && rc != MCV_ERR_MIDI && out)
        __builtin_trap(); // only a note left sounding keeps its output
    if (!out)
        return 0;
    checkOutput(*out);
    if (rc != 0)
        return 0;

    // Converting the output again must succeed with the same header figures; the old
    // leading tempo event follows the new one.
    const MemoryFileSystem::Bytes first = *out;
    MemoryFileSystem again;
    again.put("in.mid", first);
    if (run(again, bufSz, first.size()) != 0)
        __builtin_trap();
    const MemoryFileSystem::Bytes& second = *again.get("out.mid");
    checkOutput(second);
    if (std::memcmp(first.data() + 8, second.data() + 8, 12) != 0 || second.size() < 42 ||
        std::memcmp(second.data() + 28, kTempo, 7) != 0 ||
        std::memcmp(second.data() + 35, kTempo, 7) != 0)
        __builtin_trap();
    return 0;
}
