// g722enc -enc <in> <out>
//
// Reads 16-bit little-endian PCM at 16 kHz (a last odd byte is ignored), encodes it as
// G.722 at 64 kbit/s and writes each 8-bit code as one 16-bit little-endian word with the
// code in the low byte. Exit status 0 on success; otherwise one line on standard error
// and a non-zero status. The output is written to a temporary name first, so a failed run
// leaves no half file under the output's name.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "g722enc: %s\n", text.c_str());
    return 1;
}

std::string errnoText(const char* what, const char* path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "-enc") != 0)
        return fail("usage: g722enc -enc <in.raw> <out.722>");
    const char* inPath = argv[2];
    const char* outPath = argv[3];

    std::FILE* in = std::fopen(inPath, "rb");
    if (!in)
        return fail(errnoText("cannot open", inPath));
    const std::string tmpPath = std::string(outPath) + ".part";
    std::FILE* out = std::fopen(tmpPath.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return fail(errnoText("cannot create", tmpPath.c_str()));
    }

    g722_encode_state_t* enc = g722_encode_init(nullptr, 64000, 0);
    if (!enc) {
        std::fclose(in);
        std::fclose(out);
        std::remove(tmpPath.c_str());
        return fail("encoder state could not be created");
    }

    constexpr int kSamples = 4096;
    std::vector<uint8_t> raw(2 * kSamples);
    std::vector<int16_t> pcm(kSamples);
    std::vector<uint8_t> codes(kSamples);
    std::vector<uint8_t> words(2 * kSamples);
    bool ok = true;
    std::string error;
    for (;;) {
        const size_t got = std::fread(raw.data(), 1, raw.size(), in);
        if (got < raw.size() && std::ferror(in)) {
            ok = false;
            error = errnoText("cannot read", inPath);
            break;
        }
        const int n = int(got / 2); // a last odd byte is no sample
        if (n > 0) {
            for (int i = 0; i < n; ++i)
                pcm[i] = int16_t(uint16_t(raw[2 * i]) | (uint16_t(raw[2 * i + 1]) << 8));
            const int m = g722_encode(enc, codes.data(), pcm.data(), n);
            for (int i = 0; i < m; ++i) {
                words[2 * i] = codes[i];
                words[2 * i + 1] = 0;
            }
            if (std::fwrite(words.data(), 1, size_t(2 * m), out) != size_t(2 * m)) {
                ok = false;
                error = errnoText("cannot write", tmpPath.c_str());
                break;
            }
        }
        if (got < raw.size())
            break;
    }
    g722_encode_free(enc);
    std::fclose(in);
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errnoText("cannot write", tmpPath.c_str());
    }
    if (ok && std::rename(tmpPath.c_str(), outPath) != 0) {
        ok = false;
        error = errnoText("cannot rename to", outPath);
    }
    if (!ok) {
        std::remove(tmpPath.c_str());
        return fail(error);
    }
    return 0;
}
