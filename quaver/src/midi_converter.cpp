// Conversion machine, buffer plan, paged file access and the chunk readers and writers.
#include "midi_converter.h"
#include "say.h"

#include <algorithm>
#include <cstring>

namespace quaver {

namespace {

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

int fail(t_dat3_MidiConv* p, int code) {
    return p->convState = code;
}

} // namespace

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

    long d = long(bufSz) - kPlanContextBytes - 92 - slot * m;
    if (d < 0) {
        plan.result = MCV_ERR_MEMORY;
        plan.bytesMissing = int(-d);
        return plan;
    }

    // Only pages that are a multiple of 4 are halved again.
    for (long f = 520;; f /= 2) {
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

    if (n > m && slot * (n - m) < d) {
        d -= slot * (n - m);
        m = n;
    } else if (n > 4) {
        long k = 3;
        if (n > 9)
            for (k = 4; k * k < n; ++k) {
            }
        if (d > slot * (k - m)) {
            d -= slot * (k - m);
            m = k;
        } else {
            m += d / slot;
            d %= slot;
        }
    }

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

int p_dat3_SetupConvSM(t_dat3_MidiConv* p) {
    const BufferPlan plan = planBuffer(p->szBuf, p->nTracksOriginal);
    if (plan.result == MCV_ERR_MEMORY) {
        say(p, "Error p_dat3_SetupConvSM, need %d more bytes\n", plan.bytesMissing);
        return MCV_ERR_MEMORY;
    }
    if (plan.result != 0 || plan.mTracksInMerge > p->trackTable.size() ||
        plan.mTracksInMerge > kMaxGroupTracks) {
        say(p, "Error p_dat3_SetupConvSM, plan larger than buffer= %d\n", int(p->szBuf));
        return MCV_ERR_TRACK;
    }
    p->mTracksInMerge = plan.mTracksInMerge;
    p->szInBuf = plan.szInBuf;
    p->szFlushPg = plan.szFlushPg;
    p->szOutBuf = plan.szOutBuf;
    p->pOutBuf = p->pBuf + size_t(p->mTracksInMerge) * p->szInBuf;
    p->pTracks = p->trackTable.data();
    return 0;
}

int64_t p_dat3_FileLength(Stream* s) {
    const int64_t pos = s->tell();
    if (pos < 0 || !s->seekEnd())
        return -1;
    const int64_t len = s->tell();
    if (!s->seek(pos))
        return -1;
    return len;
}

int p_dat3_GetByte(t_dat3_MidiConv* p) {
    t_dat3_TrackIn& t = p->pTracks[p->iTrack];
    uint8_t* buf = p->pBuf + size_t(p->iTrack) * p->szInBuf;
    switch (p->ioState) {
    case MCV_IO_IDLE:
        if (t.idxRead >= p->szInBuf) {
            // Fills start at even offsets; an odd start skips the byte before it.
            const int s = int(t.offsFill & 1);
            t.idxRead = uint16_t(s);
            if (!p->fileIn->seek(t.offsFill - s)) {
                say(p, "Error p_dat3_GetByte, seek= %d\n", -1);
                return p->ioState = MCV_ERR_SEEK;
            }
            return p->ioState = MCV_IO_SEEK;
        }
        break;
    case MCV_IO_SEEK: {
        const size_t n = p->fileIn->read(buf, p->szInBuf);
        if (n <= t.idxRead) {
            say(p, "Error p_dat3_GetByte, read= %d\n", int(n) - int(p->szInBuf));
            return p->ioState = MCV_ERR_READ;
        }
        return p->ioState = MCV_IO_READ;
    }
    case MCV_IO_READ:
        p->ioState = MCV_IO_IDLE;
        t.offsFill += p->szInBuf - t.idxRead;
        break;
    default:
        say(p, "Error p_dat3_GetByte, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
    ++t.cntConsumed;
    return buf[t.idxRead++];
}

int p_dat3_PutByte(t_dat3_MidiConv* p, uint8_t byte) {
    if (p->cntOutBuf >= p->szOutBuf) {
        say(p, "Error p_dat3_PutByte, %s", "outbuf overflow\n");
        return MCV_ERR_STATE;
    }
    p->pOutBuf[p->cntOutBuf++] = byte;
    ++p->cntTrackBytes;
    return 0;
}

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
        const int64_t pos = std::max<int64_t>(p->fileOut->tell(), 0);
        int n = int(pos % p->szFlushPg);
        if (n == 0)
            n = p->szFlushPg;
        p->cntFlush = uint16_t(n);
        const size_t w = p->fileOut->write(p->pOutBuf, size_t(n));
        if (w != size_t(n)) {
            say(p, "Error p_dat3_FlushPg, write= %d\n", int(w) - n);
            return p->ioState = MCV_ERR_WRITE;
        }
        return p->ioState = MCV_IO_WRITE;
    }
    default:
        say(p, "Error p_dat3_FlushPg, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
}

int p_dat3_Flush(t_dat3_MidiConv* p) {
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        if (p->cntOutBuf == 0)
            return 0;
        const size_t w = p->fileOut->write(p->pOutBuf, p->cntOutBuf);
        if (w != p->cntOutBuf) {
            say(p, "Error p_dat3_Flush, write= %d\n", int(w) - int(p->cntOutBuf));
            return p->ioState = MCV_ERR_WRITE;
        }
        p->cntFlush = p->cntOutBuf;
        return p->ioState = MCV_IO_WRITE;
    }
    case MCV_IO_WRITE:
        p->cntOutBuf = 0;
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        say(p, "Error p_dat3_Flush, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
}

int p_dat3_PutVarLen(t_dat3_MidiConv* p, uint32_t value) {
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 7;
    int r = 0;
    for (; shift > 0 && r == 0; shift -= 7)
        r = p_dat3_PutByte(p, uint8_t(0x80 | ((value >> shift) & 0x7F)));
    return r < 0 ? r : p_dat3_PutByte(p, uint8_t(value & 0x7F));
}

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
        p->offsTrackLen = p->fileOut->tell() + 4;
        const size_t w = p->fileOut->write(b, n);
        if (w != n) {
            say(p, "Error p_dat3_PutTrackHeader, write= %d\n", int(w) - int(n));
            return p->ioState = MCV_ERR_WRITE;
        }
        return p->ioState = MCV_IO_WRITE;
    }
    case MCV_IO_WRITE:
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        say(p, "Error p_dat3_PutTrackHeader, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
}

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
        putBE32(b + 16, uint32_t(std::min<uint64_t>(p->durTotal / 16, UINT32_MAX)));
        const size_t w = p->fileOut->write(b, 20);
        if (w != 20) {
            say(p, "Error p_dat3_PutMidiHeader, write= %d\n", int(w) - 20);
            return p->ioState = MCV_ERR_WRITE;
        }
        return p->ioState = MCV_IO_WRITE;
    }
    case MCV_IO_WRITE:
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        say(p, "Error p_dat3_PutMidiHeader, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
}

int p_dat3_GetMidiHeader(t_dat3_MidiConv* p) {
    uint8_t* h = p->pBuf;
    switch (p->ioState) {
    case MCV_IO_IDLE: {
        p->lenInFile = p_dat3_FileLength(p->fileIn.get());
        if (p->lenInFile < 0) {
            say(p, "Error p_dat3_GetMidiHeader, seek= %d\n", -1);
            return p->ioState = MCV_ERR_SEEK;
        }
        const size_t n = p->fileIn->read(h, 14);
        if (n != 14) {
            say(p, "Error p_dat3_GetMidiHeader, read= %d\n", int(n) - 14);
            return p->ioState = MCV_ERR_READ;
        }
        return p->ioState = MCV_IO_READ;
    }
    case MCV_IO_READ: {
        const uint32_t len = getBE32(h + 4);
        const uint16_t format = getBE16(h + 8);
        const uint16_t tracks = getBE16(h + 10);
        const uint16_t division = getBE16(h + 12);
        int code = 0;
        if (std::memcmp(h, "MThd", 4) != 0) {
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
        if (p->nPasses == 0)
            p->nTracksOriginal = tracks;
        p->division = division;
        p->offsIn = 14 + (int64_t(len) - 6);
        if (len > 6) {
            if (!p->fileIn->seek(p->offsIn & ~int64_t(1))) {
                say(p, "Error p_dat3_GetMidiHeader, seek= %d\n", -1);
                return p->ioState = MCV_ERR_SEEK;
            }
            return p->ioState = MCV_IO_SEEK;
        }
        p->ioState = MCV_IO_IDLE;
        return 0;
    }
    case MCV_IO_SEEK:
        p->ioState = MCV_IO_IDLE;
        return 0;
    default:
        say(p, "Error p_dat3_GetMidiHeader, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
}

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
        const size_t want = 8 + size_t(2 * odd);
        const size_t n = p->fileIn->read(h, want);
        if (n != want) {
            say(p, "Error p_dat3_GetTrackHeader, read= %d\n", int(n) - int(want));
            return p->ioState = MCV_ERR_READ;
        }
        return p->ioState = MCV_IO_READ;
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
        t.offsFill = p->fileIn->tell() - odd;
        if (t.offsFill + int64_t(t.lenTrack) > p->lenInFile) {
            say(p, "Error p_dat3_GetTrackHeader, MTrk length= %d\n", int32_t(t.lenTrack));
            return p->ioState = MCV_ERR_TRACK;
        }
        p->offsIn = t.offsFill + t.lenTrack;
        if (!p->fileIn->seek(p->offsIn & ~int64_t(1))) {
            say(p, "Error p_dat3_GetTrackHeader, seek= %d\n", -1);
            return p->ioState = MCV_ERR_SEEK;
        }
        ++p->iTrack;
        return p->ioState = MCV_IO_SEEK;
    }
    default:
        say(p, "Error p_dat3_GetTrackHeader, unexpected state= %d\n", p->ioState);
        return p->ioState = MCV_ERR_STATE;
    }
}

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
        p->nTracksOut =
            uint16_t((uint32_t(p->nTracksLeft) + p->mTracksInMerge - 1) / p->mTracksInMerge);
        p->fileOut = p->fs->create(p->outFile);
        if (!p->fileOut) {
            say(p, "Error p_dat3_MidiConvSM, open new= %d\n", -1);
            return fail(p, MCV_ERR_CREATE);
        }
        return p->convState = 3;
    case 3:
        if (!p->fileOut->seek(20)) {
            say(p, "Error p_dat3_MidiConvSM, seek first trk= %d\n", -1);
            return fail(p, MCV_ERR_SEEK);
        }
        return p->convState = p->nTracksLeft > 0 ? 4 : 13;
    case 4:
        p->nTracksInGroup = std::min(p->mTracksInMerge, p->nTracksLeft);
        p->nTracksLeft = uint16_t(p->nTracksLeft - p->nTracksInGroup);
        [[fallthrough]];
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
        if (__builtin_add_overflow(
                p->durTotal,
                p_dat3_TimeToDuration(p->timeEndOfTrack, p->timeDurLast, p->tempoFactor),
                &p->durTotal))
            p->durTotal = UINT64_MAX;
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
        if (!p->fileOut->seek(p->offsTrackLen)) {
            say(p, "Error p_dat3_MidiConvSM, seek trk len= %d\n", -1);
            return fail(p, MCV_ERR_SEEK);
        }
        return p->convState = 10;
    case 10: {
        p->bPutTempo = 0;
        putBE32(p->pOutBuf, p->cntTrackBytes);
        const size_t w = p->fileOut->write(p->pOutBuf, 4);
        if (w != 4) {
            say(p, "Error p_dat3_MidiConvSM, write trk len= %d\n", int(w) - 4);
            return fail(p, MCV_ERR_WRITE);
        }
        return p->convState = 11;
    }
    case 11:
        if (!p->fileOut->seekEnd()) {
            say(p, "Error p_dat3_MidiConvSM, seek eo out= %d\n", -1);
            return fail(p, MCV_ERR_SEEK);
        }
        return p->convState = 12;
    case 12:
        if (!p->fileIn->seek(p->offsIn & ~int64_t(1))) {
            say(p, "Error p_dat3_MidiConvSM, seek nxt trk= %d\n", -1);
            return fail(p, MCV_ERR_SEEK);
        }
        return p->convState = p->nTracksLeft > 0 ? 4 : 13;
    case 13:
        if (!p->fileOut->seek(0)) {
            say(p, "Error p_dat3_MidiConvSM, seek MThd= %d\n", -1);
            return fail(p, MCV_ERR_SEEK);
        }
        return p->convState = 14;
    case 14:
        r = p_dat3_PutMidiHeader(p);
        if (r > 0)
            return p->convState = 14;
        if (r < 0)
            return fail(p, r);
        p->fileIn.reset();
        if (p->nPasses > 1 && !p->fs->remove(p->tmpFile)) {
            say(p, "Error p_dat3_MidiConvSM, delete= %d\n", -1);
            return fail(p, MCV_ERR_DELETE);
        }
        return p->convState = 15;
    case 15: {
        const bool closed = p->fileOut->close();
        p->fileOut.reset();
        if (!closed) {
            say(p, "Error p_dat3_MidiConvSM, close= %d\n", -1);
            return fail(p, MCV_ERR_WRITE);
        }
        if (p->nTracksOut <= 1) {
            if (p->lenActive > 0) {
                say(p, "Error p_dat3_MidiConvSM, no corresponding note off for a note on= %d\n",
                    MCV_ERR_MIDI);
                p->bOutputComplete = true;
                return fail(p, MCV_ERR_MIDI);
            }
            return p->convState = 19;
        }
        ++p->nPasses;
        if (!p->fs->rename(p->outFile, p->tmpFile)) {
            say(p, "Error p_dat3_MidiConvSM, rename= %d\n", -1);
            return fail(p, MCV_ERR_RENAME);
        }
        return p->convState = 16;
    }
    case 16:
        return p->convState = 17;
    case 17:
        p->fileIn = p->fs->openRead(p->tmpFile);
        if (!p->fileIn) {
            say(p, "Error p_dat3_MidiConvSM, open tmp= %d\n", -1);
            return fail(p, MCV_ERR_OPEN_READ);
        }
        return p->convState = 18;
    case 18:
        r = p_dat3_GetMidiHeader(p);
        if (r > 0)
            return p->convState = 18;
        if (r < 0)
            return fail(p, r);
        return p->convState = 2;
    case 19:
        return 0;
    default:
        say(p, "Error p_dat3_MidiConvSM, unexpected state= %d\n", p->convState);
        return fail(p, MCV_ERR_TRACK);
    }
}

} // namespace quaver
