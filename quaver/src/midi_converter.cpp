// Conversion machine, buffer plan, paged file access and the chunk readers and writers.
#include "midi_converter.h"
#include "say.h"

#include <algorithm>
#include <cstring>

namespace quaver {

namespace {

// These 7 bytes do not pass through p_dat3_PutByte, so p_dat3_InitMerge starts cntTrackBytes at 7
// when bPutTempo is set. A change of size here must be made there too.
constexpr uint8_t kTempoEvent[7] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

void putBE32(uint8_t* dst, uint32_t v) {
    dst[0] = uint8_t(v >> 24);
    dst[1] = uint8_t(v >> 16);
    dst[2] = uint8_t(v >> 8);
    dst[3] = uint8_t(v);
}

void putBE16(uint8_t* dst, uint16_t v) {
    dst[0] = uint8_t(v >> 8);
    dst[1] = uint8_t(v);
}

uint32_t getBE32(const uint8_t* src) {
    return uint32_t(src[0]) << 24 | uint32_t(src[1]) << 16 | uint32_t(src[2]) << 8 | src[3];
}

uint16_t getBE16(const uint8_t* src) {
    return uint16_t(src[0] << 8 | src[1]);
}

// The code stays in convState, so a further call of the machine after a failure ends in its
// default case instead of resuming.
int fail(t_dat3_MidiConv* p, int code) {
    return p->convState = code;
}

// A failure of the conversion machine ends the conversion.
int convFailure(t_dat3_MidiConv* p, const char* what, int code, int value = -1) {
    say(p, "Error p_dat3_MidiConvSM, %s= %d\n", what, value);
    return fail(p, code);
}

// The I/O steps report a failure under their own name and keep the code as their state.
int ioFailure(t_dat3_MidiConv* p, const char* step, const char* what, int value, int code) {
    say(p, "Error %s, %s= %d\n", step, what, value);
    return p->ioState = code;
}

// A failed step leaves its negative code in ioState, so calling a step again without resetting
// ioState also ends here and replaces that code.
int unexpectedIoState(t_dat3_MidiConv* p, const char* step) {
    say(p, "Error %s, unexpected state= %d\n", step, p->ioState);
    return p->ioState = MCV_ERR_STATE;
}

// The first n bytes of the output buffer; a short write fails the step.
int writeOut(t_dat3_MidiConv* p, const char* step, size_t n) {
    const size_t w = p->fileOut->write(p->pOutBuf, n);
    if (w != n)
        return ioFailure(p, step, "write", int(w) - int(n), MCV_ERR_WRITE);
    // The positive state makes the caller return and be called again; its MCV_IO_WRITE case then
    // finishes the step.
    return p->ioState = MCV_IO_WRITE;
}

// Exactly n bytes of input or a failed step.
int readIn(t_dat3_MidiConv* p, const char* step, uint8_t* dst, size_t n) {
    const size_t got = p->fileIn->read(dst, n);
    if (got != n)
        return ioFailure(p, step, "read", int(got) - int(n), MCV_ERR_READ);
    return p->ioState = MCV_IO_READ;
}

int seekIn(t_dat3_MidiConv* p, const char* step, int64_t offset) {
    if (!p->fileIn->seek(offset))
        return ioFailure(p, step, "seek", -1, MCV_ERR_SEEK);
    return p->ioState = MCV_IO_SEEK;
}

} // namespace

// Every byte is accounted for in d, what is left after the minimum layout. With 20000 bytes and 10
// tracks d starts at 19568; the 520 page takes 460, eight more tracks take 288, and 470 units of 4
// bytes a track make szInBuf 1896. The last 20 bytes raise szOutBuf from 552 to 572.
BufferPlan planBuffer(uint16_t bufSz, uint16_t nTracks) {
    BufferPlan plan;
    if (nTracks == 0) {
        plan.result = MCV_ERR_TRACK;
        return plan;
    }
    const long slot = 16 + kPlanTrackBytes; // smallest input buffer and its record
    const long n = nTracks;
    long m = n < 2 ? n : 2;
    long szIn = 16, page = 64, szOut = 92;

    // Two tracks are the least a merge needs to make progress. For 400 bytes and 2 tracks d is 400
    // - 268 - 92 - 72 = -32, reported as 32 bytes missing.
    long d = long(bufSz) - kPlanContextBytes - 92 - slot * m;
    if (d < 0) {
        plan.result = MCV_ERR_MEMORY;
        plan.bytesMissing = int(-d);
        return plan;
    }

    // Only pages that are a multiple of 4 are halved again.
    for (long f = 520;; f /= 2) {
        // The output buffer stays at least 28 bytes larger than its page (552 for 520, 160 for
        // 130, 92 for 64). The parser looks for a full page after a step has written, so that
        // margin has to hold what one step adds.
        const long g = f - f % 4 - 60;
        if (d >= g) {
            d -= g;
            szOut = g + 92;
            page = f;
            break;
        }
        if (f % 4 != 0)
            break;
    }

    // If all tracks get a slot, one pass is enough.
    if (n > m && slot * (n - m) < d) {
        d -= slot * (n - m);
        m = n;
    } else if (n > 4) {
        // Otherwise k is the smallest count whose square reaches n, so that two passes suffice: 20
        // tracks give k = 5, the first pass leaves 4 tracks and the second leaves one. From 5 to 9
        // tracks k is 3.
        long k = 3;
        if (n > 9)
            for (k = 4; k * k < n; ++k) {
            }
        if (d > slot * (k - m)) {
            d -= slot * (k - m);
            m = k;
        } else {
            // Not even k slots fit, so the merge takes as many as there is room for and more
            // passes may follow.
            m += d / slot;
            d %= slot;
        }
    }

    // Input buffers grow in units of 4 bytes, which keeps szInBuf even; p_dat3_GetByte relies on
    // this to stay at even offsets.
    const long q = d / (4 * m);
    if (q > 0) {
        szIn = 16 + 4 * q;
        d -= 4 * q * m;
    }
    szOut += d - d % 4;

    plan.mTracksInMerge = uint16_t(m);
    plan.szInBuf = uint16_t(szIn);
    plan.szFlushPg = uint16_t(page);
    plan.szOutBuf = uint16_t(szOut);
    if (kPlanContextBytes + m * (szIn + kPlanTrackBytes) + szOut > bufSz)
        plan.result = MCV_ERR_TRACK;
    return plan;
}

// The buffer is kept by pointer, not copied or owned. Setting nPasses to 0 makes the first header
// read record nTracksOriginal.
void p_dat3_InitConv(t_dat3_MidiConv* p, uint8_t* buf, uint16_t bufSz) {
    p->pBuf = buf;
    p->szBuf = bufSz;
    // Room for the most records any plan for this buffer can ask for.
    const int maxRecords = std::max(1, (int(bufSz) - kPlanContextBytes) / (16 + kPlanTrackBytes));
    p->trackTable.assign(size_t(maxRecords), t_dat3_TrackIn{});
    p->convState = 1;
    p->ioState = MCV_IO_IDLE;
    p->timeEndOfTrack = 0;
    p->nPasses = 0;
}

// Needs nTracksOriginal from the first header and runs once per conversion; later passes go on
// with the same division.
int p_dat3_SetupConvSM(t_dat3_MidiConv* p) {
    const BufferPlan plan = planBuffer(p->szBuf, p->nTracksOriginal);
    if (plan.result == MCV_ERR_MEMORY) {
        say(p, "Error p_dat3_SetupConvSM, need %d more bytes\n", plan.bytesMissing);
        return MCV_ERR_MEMORY;
    }
    // The record table and the tournament arrays have fixed sizes, so a plan beyond either is
    // refused before pTracks is used.
    if (plan.result != 0 || plan.mTracksInMerge > p->trackTable.size() ||
        plan.mTracksInMerge > kMaxGroupTracks) {
        say(p, "Error p_dat3_SetupConvSM, plan larger than buffer= %d\n", int(p->szBuf));
        return MCV_ERR_TRACK;
    }
    p->mTracksInMerge = plan.mTracksInMerge;
    p->szInBuf = plan.szInBuf;
    p->szFlushPg = plan.szFlushPg;
    p->szOutBuf = plan.szOutBuf;
    // The input buffers lie back to back from pBuf, one per track of a group, and the output
    // buffer follows them.
    p->pOutBuf = p->pBuf + size_t(p->mTracksInMerge) * p->szInBuf;
    p->pTracks = p->trackTable.data();
    return 0;
}

// The position is put back afterwards, so the header read that follows starts where the stream
// stood. Any failure gives a negative length.
int64_t p_dat3_FileLength(Stream* s) {
    const int64_t pos = s->tell();
    if (pos < 0 || !s->seekEnd())
        return -1;
    const int64_t len = s->tell();
    if (!s->seek(pos))
        return -1;
    return len;
}

// An empty buffer is refilled over three calls: seek, read, then delivery of the first byte. The
// result is a byte only if ioState is MCV_IO_IDLE afterwards, since the states 3 and 4 are also
// possible byte values.
int p_dat3_GetByte(t_dat3_MidiConv* p) {
    const int b = bufferedByte(p);
    if (b >= 0)
        return b;
    t_dat3_TrackIn& t = p->pTracks[p->iTrack];
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        // Fills start at even offsets; an odd start skips the byte before it.
        const int s = int(t.offsFill & 1);
        t.idxRead = uint16_t(s);
        return seekIn(p, "p_dat3_GetByte", t.offsFill - s);
    }
    case MCV_IO_SEEK: {
        const size_t n = p->fileIn->read(p->pBuf + size_t(p->iTrack) * p->szInBuf, p->szInBuf);
        // A short read is normal near the end of the file and passes if it brought the byte at
        // idxRead. The bytes behind it are stale, but the parser stops at lenTrack, which was
        // checked against the file length.
        if (n <= t.idxRead)
            return ioFailure(p, "p_dat3_GetByte", "read", int(n) - int(p->szInBuf), MCV_ERR_READ);
        return p->ioState = MCV_IO_READ;
    }
    case MCV_IO_READ:
        p->ioState = MCV_IO_IDLE;
        t.offsFill += p->szInBuf - t.idxRead;
        return bufferedByte(p);
    default:
        return unexpectedIoState(p, "p_dat3_GetByte");
    }
}

int outBufOverflow(t_dat3_MidiConv* p) {
    say(p, "Error p_dat3_PutByte, %s", "outbuf overflow\n");
    return MCV_ERR_STATE;
}

// The bytes written stay in the buffer until the next call, which moves the rest to the front. It
// then falls through because the rest may still fill a page; 0 means less than a page is left.
int p_dat3_FlushPg(t_dat3_MidiConv* p) {
    switch (p->ioState) {
    case MCV_IO_WRITE:
        std::memmove(p->pOutBuf, p->pOutBuf + p->cntFlush, p->cntOutBuf - p->cntFlush);
        p->cntOutBuf = uint16_t(p->cntOutBuf - p->cntFlush);
        p->ioState = MCV_IO_IDLE;
        [[fallthrough]];
    case MCV_IO_IDLE: {
        if (p->cntOutBuf < p->szFlushPg)
            return 0;
        // A failing tell counts as position 0, since a negative position would make n negative.
        const int64_t pos = std::max<int64_t>(p->fileOut->tell(), 0);
        int n = int(pos % p->szFlushPg);
        // Writing 0 bytes would never shrink the buffer and the caller would loop. With this n
        // lies between 1 and szFlushPg, never more than the buffer holds.
        if (n == 0)
            n = p->szFlushPg;
        p->cntFlush = uint16_t(n);
        return writeOut(p, "p_dat3_FlushPg", size_t(n));
    }
    default:
        return unexpectedIoState(p, "p_dat3_FlushPg");
    }
}

// Empties the buffer whatever its fill, for the end of a track. The count is cleared on the second
// call, after the write succeeded.
int p_dat3_Flush(t_dat3_MidiConv* p) {
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        if (p->cntOutBuf == 0)
            return 0;
        const int r = writeOut(p, "p_dat3_Flush", p->cntOutBuf);
        if (r > 0)
            p->cntFlush = p->cntOutBuf;
        return r;
    }
    case MCV_IO_WRITE:
        p->cntOutBuf = 0;
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        return unexpectedIoState(p, "p_dat3_Flush");
    }
}

// Groups of 7 bits go out highest first, with the top bit set on all but the last. For 200 the
// shift stops at 7, giving 0x81 and then 0x48; 0 gives the single byte 0x00. Callers keep the
// value within 28 bits, so at most 4 bytes result.
int p_dat3_PutVarLen(t_dat3_MidiConv* p, uint32_t value) {
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 7;
    int r = 0;
    for (; shift > 0 && r == 0; shift -= 7)
        r = p_dat3_PutByte(p, uint8_t(0x80 | ((value >> shift) & 0x7F)));
    return r < 0 ? r : p_dat3_PutByte(p, uint8_t(value & 0x7F));
}

// Builds the header directly in the output buffer without touching cntOutBuf or cntTrackBytes, so
// it must run while that buffer is empty and before p_dat3_InitMerge. The length stays 0 until
// state 10 of the machine fills it in.
int p_dat3_PutTrackHeader(t_dat3_MidiConv* p) {
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        uint8_t* b = p->pOutBuf;
        std::memcpy(b, "MTrk", 4);
        putBE32(b + 4, 0);
        size_t n = 8;
        if (p->bPutTempo) {
            std::memcpy(b + 8, kTempoEvent, sizeof kTempoEvent);
            n += sizeof kTempoEvent;
        }
        // Taken before the write moves the position. For the first track this is 20 + 4 = 24.
        p->offsTrackLen = p->fileOut->tell() + 4;
        return writeOut(p, "p_dat3_PutTrackHeader", n);
    }
    case MCV_IO_WRITE:
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        return unexpectedIoState(p, "p_dat3_PutTrackHeader");
    }
}

// Adds at most 8 bytes in one call, without a file step, which the margin above the page size
// holds. If 10 bytes are counted after 0x2F, two more follow; if 11, one more: both tracks end at
// 12 bytes, so the next chunk starts at an even offset.
int p_dat3_PutEndOfTrack(t_dat3_MidiConv* p) {
    // A track that ended silently after the last end-of-track time ends where it is.
    const uint64_t delta = p->timeEndOfTrack > p->timeCur ? p->timeEndOfTrack - p->timeCur : 0;
    int r = 0;
    if (delta > 0x0FFFFFFF)
        r = MCV_ERR_MIDI;
    if (r == 0)
        r = p_dat3_PutVarLen(p, uint32_t(delta));
    if (r == 0)
        r = p_dat3_PutByte(p, 0xFF);
    if (r == 0)
        r = p_dat3_PutByte(p, 0x2F);
    // Length 0 or length 1 with a zero byte, whichever makes the track length even.
    if (r == 0 && p->cntTrackBytes % 2 == 0)
        r = p_dat3_PutByte(p, 0x01);
    if (r == 0)
        r = p_dat3_PutByte(p, 0x00);
    if (r < 0)
        say(p, "Error p_dat3_PutEndOfTrack= %d\n", r);
    return r;
}

// Writes 20 bytes, the space state 3 of the machine skipped. The chunk length of 12 covers the
// standard 6 bytes plus the polyphony and the duration.
int p_dat3_PutMidiHeader(t_dat3_MidiConv* p) {
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        uint8_t* b = p->pOutBuf;
        std::memcpy(b, "MThd", 4);
        putBE32(b + 4, 12);
        putBE16(b + 8, p->nTracksOut > 1 ? 1 : 0);
        putBE16(b + 10, p->nTracksOut);
        putBE16(b + 12, p->division);
        putBE16(b + 14, p->maxPolyAll);
        // durTotal counts 1/16 ms, so 16000 is stored as 1000 ms; longer times stop at the largest
        // 32-bit value.
        putBE32(b + 16, uint32_t(std::min<uint64_t>(p->durTotal / 16, UINT32_MAX)));
        return writeOut(p, "p_dat3_PutMidiHeader", 20);
    }
    case MCV_IO_WRITE:
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        return unexpectedIoState(p, "p_dat3_PutMidiHeader");
    }
}

// Reads 14 bytes, checks them and moves on to the first track. It serves both the original input
// and the temporary file of a later pass, so the file length is measured anew for each.
int p_dat3_GetMidiHeader(t_dat3_MidiConv* p) {
    uint8_t* h = p->pBuf;
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        p->lenInFile = p_dat3_FileLength(p->fileIn.get());
        if (p->lenInFile < 0)
            return ioFailure(p, "p_dat3_GetMidiHeader", "seek", -1, MCV_ERR_SEEK);
        return readIn(p, "p_dat3_GetMidiHeader", h, 14);
    }
    case MCV_IO_READ: {
        const uint32_t len = getBE32(h + 4);
        const uint16_t format = getBE16(h + 8);
        const uint16_t tracks = getBE16(h + 10);
        const uint16_t division = getBE16(h + 12);
        int code = 0;
        if (std::memcmp(h, "MThd", 4) != 0) {
            // The precision in the format limits the output to the 4 tag bytes, as no terminator
            // follows them in the buffer.
            say(p, "Error p_dat3_GetMidiHeader, MThd= \"%4.4s\"\n", reinterpret_cast<char*>(h));
            code = MCV_ERR_MTHD;
        } else if (division & 0x8000) {
            say(p,
                "Error p_dat3_GetMidiHeader, SMPTE format for time_division is not supported= "
                "0x%04X\n",
                unsigned(division));
            code = MCV_ERR_MTHD;
        } else if (division == 0) {
            say(p, "Error p_dat3_GetMidiHeader, time_division= %d\n", int(division));
            code = MCV_ERR_MTHD;
        } else if (len < 6 || 14 + (int64_t(len) - 6) > p->lenInFile) {
            say(p, "Error p_dat3_GetMidiHeader, MThd length= %d\n", int32_t(len));
            code = MCV_ERR_MTHD;
        } else if (format > 2) {
            say(p, "Error p_dat3_GetMidiHeader, MIDI format= %d\n", int(format));
            code = MCV_ERR_MTHD;
        } else if (tracks == 0) {
            say(p, "Error p_dat3_GetMidiHeader, number of tracks= %d\n", int(tracks));
            code = MCV_ERR_MTHD;
        }
        if (code)
            return p->ioState = code;

        p->lenMThd = len;
        p->nTracksLeft = tracks;
        // The buffer plan is based on the track count of the original input; later passes read
        // fewer tracks.
        if (p->nPasses == 0)
            p->nTracksOriginal = tracks;
        p->division = division;
        p->offsIn = 14 + (int64_t(len) - 6);
        // With a length of 6 the stream already stands at 14. The converter's own length of 12
        // gives offsIn 20; an odd offsIn is kept, and the stream goes to the even offset below it.
        if (len > 6)
            return seekIn(p, "p_dat3_GetMidiHeader", p->offsIn & ~int64_t(1));
        p->ioState = MCV_IO_IDLE;
        return 0;
    }
    case MCV_IO_SEEK:
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        return unexpectedIoState(p, "p_dat3_GetMidiHeader");
    }
}

// Collects the length and data offset of each track in the group, jumping over the data. The
// headers are read into the space of the input buffers, which p_dat3_InitMerge afterwards marks as
// used up.
int p_dat3_GetTrackHeader(t_dat3_MidiConv* p) {
    uint8_t* h = p->pBuf;
    const int odd = int(p->offsIn & 1);
    switch (p->ioState) {
    case MCV_IO_IDLE:
        p->iTrack = 0;
        [[fallthrough]];
    case MCV_IO_SEEK: {
        if (p->iTrack >= p->nTracksInGroup) {
            p->ioState = MCV_IO_IDLE;
            return 0;
        }
        // The input stands at the even offset below offsIn.
        return readIn(p, "p_dat3_GetTrackHeader", h, 8 + size_t(2 * odd));
    }
    case MCV_IO_READ: {
        const uint8_t* tag = h + odd;
        if (std::memcmp(tag, "MTrk", 4) != 0) {
            say(p, "Error p_dat3_GetTrackHeader, MTrk= \"%4.4s\"\n",
                reinterpret_cast<const char*>(tag));
            return p->ioState = MCV_ERR_MTRK;
        }
        t_dat3_TrackIn& t = p->pTracks[p->iTrack];
        t.lenTrack = getBE32(tag + 4);
        // With offsIn 15 the stream stood at 14 and 10 bytes were read, so tell gives 24 and the
        // data starts at 23. A length of 100 then makes offsIn 123 and the seek goes to 122.
        t.offsFill = p->fileIn->tell() - odd;
        // The sum is made in 64 bits, so a huge length cannot wrap around and pass.
        if (t.offsFill + int64_t(t.lenTrack) > p->lenInFile) {
            say(p, "Error p_dat3_GetTrackHeader, MTrk length= %d\n", int32_t(t.lenTrack));
            return p->ioState = MCV_ERR_TRACK;
        }
        p->offsIn = t.offsFill + t.lenTrack;
        const int r = seekIn(p, "p_dat3_GetTrackHeader", p->offsIn & ~int64_t(1));
        // The seek leaves ioState at MCV_IO_SEEK, so the next call goes on with the next track or
        // ends the group there.
        if (r > 0)
            ++p->iTrack;
        return r;
    }
    default:
        return unexpectedIoState(p, "p_dat3_GetTrackHeader");
    }
}

// States 1 to 3 read the header, plan the buffer and create the output; 4 to 12 merge one group
// into one track; 13 and 14 write the file header; 15 to 18 turn the output into the input of
// another pass; 19 is the end. A step that returns a positive value is entered again through its
// own state, so code before that state's label runs once.
int p_dat3_MidiConvSM(t_dat3_MidiConv* p) {
    int r;
    switch (p->convState) {
    case 0:
        p->ioState = MCV_IO_IDLE;
        [[fallthrough]];
    case 1:
        p->bPutTempo = 1;
        r = p_dat3_GetMidiHeader(p);
        if (r > 0)
            return p->convState = 1;
        if (r < 0)
            return fail(p, r);
        r = p_dat3_SetupConvSM(p);
        if (r < 0)
            return fail(p, r);
        p->nPasses = 1;
        [[fallthrough]];
    case 2:
        // Rounds up: 10 tracks in groups of 4 give (10 + 3) / 4 = 3 output tracks.
        p->nTracksOut =
            uint16_t((uint32_t(p->nTracksLeft) + p->mTracksInMerge - 1) / p->mTracksInMerge);
        p->fileOut = p->fs->create(p->outFile);
        if (!p->fileOut)
            return convFailure(p, "open new", MCV_ERR_CREATE);
        return p->convState = 3;
    case 3:
        // The file header is written last, since the polyphony and duration in it are known only
        // after merging.
        if (!p->fileOut->seek(20))
            return convFailure(p, "seek first trk", MCV_ERR_SEEK);
        return p->convState = p->nTracksLeft > 0 ? 4 : 13;
    case 4:
        p->nTracksInGroup = std::min(p->mTracksInMerge, p->nTracksLeft);
        p->nTracksLeft = uint16_t(p->nTracksLeft - p->nTracksInGroup);
        [[fallthrough]];
    // Separate from state 4, which would otherwise take another group off nTracksLeft on every
    // repeated call.
    case 5:
        r = p_dat3_GetTrackHeader(p);
        if (r > 0)
            return p->convState = 5;
        if (r < 0)
            return fail(p, r);
        [[fallthrough]];
    case 6:
        r = p_dat3_PutTrackHeader(p);
        if (r > 0)
            return p->convState = 6;
        if (r < 0)
            return fail(p, r);
        p_dat3_InitMerge(p);
        p->convState = 7;
        [[fallthrough]];
    case 7:
    case 8:
        r = p_dat3_DoMerge(p, p->convState);
        if (r > 0)
            return p->convState = r;
        if (r < 0)
            return fail(p, r);
        // Adds the time from the last counted event to the end of the track, and stays at the
        // maximum instead of wrapping.
        if (__builtin_add_overflow(
                p->durTotal,
                p_dat3_TimeToDuration(p->timeEndOfTrack, p->timeDurLast, p->tempoFactor),
                &p->durTotal))
            p->durTotal = UINT64_MAX;
        // Must run once per track, so a repeated flush comes back through state 9 below it.
        r = p_dat3_PutEndOfTrack(p);
        if (r < 0)
            return fail(p, r);
        [[fallthrough]];
    case 9:
        r = p_dat3_Flush(p);
        if (r > 0)
            return p->convState = 9;
        if (r < 0)
            return fail(p, r);
        if (!p->fileOut->seek(p->offsTrackLen))
            return convFailure(p, "seek trk len", MCV_ERR_SEEK);
        return p->convState = 10;
    case 10: {
        // Only the first track of the first pass gets the tempo event; the later passes find it in
        // their input.
        p->bPutTempo = 0;
        putBE32(p->pOutBuf, p->cntTrackBytes);
        const size_t w = p->fileOut->write(p->pOutBuf, 4);
        if (w != 4)
            return convFailure(p, "write trk len", MCV_ERR_WRITE, int(w) - 4);
        return p->convState = 11;
    }
    case 11:
        if (!p->fileOut->seekEnd())
            return convFailure(p, "seek eo out", MCV_ERR_SEEK);
        return p->convState = 12;
    case 12:
        // The merge left the input inside some track's data. The next group's headers are read
        // without a seek of their own, so the stream must return to offsIn first.
        if (!p->fileIn->seek(p->offsIn & ~int64_t(1)))
            return convFailure(p, "seek nxt trk", MCV_ERR_SEEK);
        return p->convState = p->nTracksLeft > 0 ? 4 : 13;
    case 13:
        if (!p->fileOut->seek(0))
            return convFailure(p, "seek MThd", MCV_ERR_SEEK);
        return p->convState = 14;
    case 14:
        r = p_dat3_PutMidiHeader(p);
        if (r > 0)
            return p->convState = 14;
        if (r < 0)
            return fail(p, r);
        p->fileIn.reset();
        // In the first pass the input is the user's own file and must stay; from the second pass
        // on it is the temporary file, closed just above.
        if (p->nPasses > 1 && !p->fs->remove(p->tmpFile))
            return convFailure(p, "delete", MCV_ERR_DELETE);
        return p->convState = 15;
    case 15: {
        const bool closed = p->fileOut->close();
        p->fileOut.reset();
        if (!closed)
            return convFailure(p, "close", MCV_ERR_WRITE);
        // A single output track ends the conversion. Notes still sounding then give a failure
        // code, but the closed file is kept and marked complete.
        if (p->nTracksOut <= 1) {
            if (p->lenActive > 0) {
                p->bOutputComplete = true;
                return convFailure(p, "no corresponding note off for a note on", MCV_ERR_MIDI,
                                   MCV_ERR_MIDI);
            }
            return p->convState = 19;
        }
        // The closed output becomes the temporary input. A group holds at least 2 tracks whenever
        // there are several, so the track count falls with every pass.
        ++p->nPasses;
        if (!p->fs->rename(p->outFile, p->tmpFile))
            return convFailure(p, "rename", MCV_ERR_RENAME);
        return p->convState = 16;
    }
    case 16:
        return p->convState = 17;
    case 17:
        p->fileIn = p->fs->openRead(p->tmpFile);
        if (!p->fileIn)
            return convFailure(p, "open tmp", MCV_ERR_OPEN_READ);
        return p->convState = 18;
    case 18:
        r = p_dat3_GetMidiHeader(p);
        if (r > 0)
            return p->convState = 18;
        if (r < 0)
            return fail(p, r);
        // Goes to 2 rather than 1, so that neither the buffer plan nor bPutTempo is set again.
        return p->convState = 2;
    case 19:
        return 0;
    default:
        return convFailure(p, "unexpected state", MCV_ERR_TRACK, p->convState);
    }
}

} // namespace quaver
