// The converter program: banner, working buffer, arguments, the conversion and the report.
#include "midi_converter.h"
#include "say.h"

#include <cstring>
#include <new>
#include <string>

namespace quaver {

namespace {

// The module's identification strings; the banner shows the text behind the first "-"
// of the first and behind the first ":" of the second.
const char kIdVersion[] = "@(#)midi_converter-3.0 %";
const char kIdDate[] = "@(#)midi_converter modified: Thu Dec 17 10:00:00 2026 %";

std::string identText(const char* id, char sep) {
    const char* from = std::strchr(id, sep);
    std::string s = from ? from + 1 : id;
    const auto pct = s.rfind('%');
    if (pct != std::string::npos)
        s.erase(pct);
    return s;
}

enum class SizeArg { Ok, TooSmall, TooLarge };

// A whole decimal number from kMinBufSz to kMaxBufSz; nothing else is a buffer size.
SizeArg parseBufSz(const char* s, unsigned long long& value) {
    value = 0;
    const bool negative = *s == '-';
    if (negative || *s == '+')
        ++s;
    if (*s == '\0')
        return SizeArg::TooSmall;
    for (const char* c = s; *c; ++c) {
        if (*c < '0' || *c > '9')
            return SizeArg::TooSmall;
        value = value > 1'000'000'000'000ull ? value : value * 10 + unsigned(*c - '0');
    }
    if (negative || value < kMinBufSz)
        return SizeArg::TooSmall;
    return value > kMaxBufSz ? SizeArg::TooLarge : SizeArg::Ok;
}

const char kDashLine[] = "------------------------------------------\n";

void printReport(const t_dat3_MidiConv& c, const char* inFile, FILE* out) {
    const uint64_t ms = c.durTotal / 16;
    fprintf(out, "%-40s\n", inFile);
    fprintf(out, "%d tracks merged by %d in %d passes\n", int(c.nTracksOriginal),
            int(c.mTracksInMerge), int(c.nPasses));
    fputs(kDashLine, out);
    fprintf(out, "max.polyphony (on ARM only ICs)     %s%3d\n", " = ", int(c.maxPolyAll));
    fputs(kDashLine, out);
    fprintf(out, "max.polyphony (ARM  on ARM+REAL ICs)%s%3d\n", " = ", int(c.maxPolyMelody));
    fprintf(out, "max.polyphony (REAL on ARM+REAL ICs)%s%3d\n", " = ", int(c.maxPolyDrum));
    fputs(kDashLine, out);
    fprintf(out, "act.duration = %2llu", static_cast<unsigned long long>(ms / 60000));
    fprintf(out, ":%02d", int(ms / 1000 % 60));
    fprintf(out, ".%02d min\n", int(ms % 1000 / 10));
    fputs("\n", out);
}

int convert(int argc, const char* const* argv, FileSystem& fs, FILE* msg, uint64_t maxSteps,
            bool& outputComplete) {
    unsigned long long bufSz = MCV_BUFSZ;
    SizeArg size = SizeArg::Ok;
    if (argc >= 5)
        size = parseBufSz(argv[4], bufSz);
    if (size == SizeArg::TooLarge) {
        fprintf(msg, "could not allocate %llu bytes for MidiConv\n", bufSz);
        return MCV_ERR_MEMORY;
    }
    if (size == SizeArg::TooSmall) {
        fprintf(msg, "\n need some more than %d bytes, old scrooge!\n", kMinBufSz);
        return MCV_ERR_MEMORY;
    }
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[bufSz]);
    if (!buf) {
        fprintf(msg, "could not allocate %d bytes for MidiConv\n", int(bufSz));
        return MCV_ERR_MEMORY;
    }
    if (argc < 4) {
        fputs("argument missing, expected: infile tmpfile outfile [bufSz]\n", msg);
        return MCV_ERR_TRACK;
    }

    t_dat3_MidiConv c;
    c.fs = &fs;
    c.msg = msg;
    c.tmpFile = argv[2];
    c.outFile = argv[3];
    c.fileIn = fs.openRead(argv[1]);
    if (!c.fileIn) {
        fputs("Cannot open input file\n", msg);
        return MCV_ERR_OPEN_READ;
    }
    p_dat3_InitConv(&c, buf.get(), uint16_t(bufSz));

    int r;
    uint64_t steps = 0;
    while ((r = p_dat3_MidiConvSM(&c)) > 0) {
        if (maxSteps && ++steps >= maxSteps)
            return kStepLimit;
    }
    outputComplete = c.bOutputComplete;
    if (r == 0)
        printReport(c, argv[1], msg);
    return r;
}

} // namespace

int quaverMain(int argc, const char* const* argv, FileSystem& fs, FILE* msg, uint64_t maxSteps) {
    fprintf(msg, "\n%s - version %s-%s\n\n", argc > 0 ? argv[0] : "quaver",
            identText(kIdVersion, '-').c_str(), identText(kIdDate, ':').c_str());

    bool outputComplete = false;
    int r = convert(argc, argv, fs, msg, maxSteps, outputComplete);

    // An output file that exists is a finished conversion; only a conversion that ended
    // with notes still sounding keeps its (complete) file. After a failed delete (of the
    // tmp file or of the output) the output is still removed, but a second failure has
    // been reported already.
    if (r < 0 && argc >= 4 && !outputComplete && fs.exists(argv[3]) && !fs.remove(argv[3]) &&
        r != MCV_ERR_DELETE) {
        fprintf(msg, "Error p_dat3_MidiConvSM, delete= %d\n", r);
        r = MCV_ERR_DELETE;
    }
    fflush(msg);
    return r;
}

} // namespace quaver
