// Merging one group of input tracks into one output track, event by event.
#include "midi_converter.h"
#include "say.h"

#include <algorithm>
#include <cstring>

namespace quaver {

namespace {

constexpr uint32_t kMaxVarLen = 0x0FFFFFFF; // what 4 bytes of a variable-length number hold
constexpr int kContinue = 1;                // any positive result: call the parser again

int exceededTrackLength(t_dat3_MidiConv* p, int value) {
    say(p, "Error p_dat3_MidiSwitch, no end of track marker found (exceeded track_length)= %d\n",
        value);
    return MCV_ERR_TRACK;
}

// Content the converter refuses. The texts carry their own space before the "=".
int midiFault(t_dat3_MidiConv* p, const char* what) {
    say(p, "Error p_dat3_MidiSwitch, %s= %d\n", what, MCV_ERR_MIDI);
    return MCV_ERR_MIDI;
}

int deltaTooLong(t_dat3_MidiConv* p) {
    return midiFault(p, "delta_time is composed of more than 4 bytes ");
}

// The next byte of the current track, never one beyond its length.
inline int readByte(t_dat3_MidiConv* p) {
    const t_dat3_TrackIn& t = p->pTracks[p->iTrack];
    if (p->ioState == MCV_IO_IDLE && t.cntConsumed >= t.lenTrack)
        return exceededTrackLength(p, p->mergeState);
    const int b = bufferedByte(p);
    return b >= 0 ? b : p_dat3_GetByte(p);
}

// Delta times that were carried over from dropped events may outgrow 4 bytes.
int putDelta(t_dat3_MidiConv* p) {
    if (p->deltaOut > kMaxVarLen)
        return deltaTooLong(p);
    return p_dat3_PutVarLen(p, uint32_t(p->deltaOut));
}

int putChannelEvent(t_dat3_MidiConv* p) {
    int r = putDelta(p);
    if (r == 0 && p->statusCur != p->statusOut)
        r = p_dat3_PutByte(p, p->statusCur);
    if (r == 0)
        r = p_dat3_PutByte(p, p->data1);
    return r;
}

int dataByteError(t_dat3_MidiConv* p) {
    return midiFault(p, "data byte > 0x7F");
}

int pairNote(t_dat3_MidiConv* p, uint8_t velocity) {
    const uint8_t channel = p->statusCur & 0x0F;
    const bool drum = channel == kDrumChannel;
    if ((p->statusCur & 0xF0) == 0x90 && velocity > 0) {
        if (p->lenActive >= DATMCV_MAX_POLY)
            return midiFault(p, "too many simultaneous notes");
        p->activeNotes[p->lenActive][0] = channel;
        p->activeNotes[p->lenActive][1] = p->data1;
        ++p->lenActive;
        if (uint16_t(p->lenActive) > p->maxPolyAll)
            p->maxPolyAll = uint16_t(p->lenActive);
        if (drum) {
            if (uint16_t(++p->nDrumOn) > p->maxPolyDrum)
                p->maxPolyDrum = uint16_t(p->nDrumOn);
        } else if (uint16_t(++p->nMelodyOn) > p->maxPolyMelody) {
            p->maxPolyMelody = uint16_t(p->nMelodyOn);
        }
        return 0;
    }
    for (int i = 0; i < p->lenActive; ++i) {
        if (p->activeNotes[i][0] == channel && p->activeNotes[i][1] == p->data1) {
            std::memmove(p->activeNotes[i], p->activeNotes[i + 1],
                         size_t(p->lenActive - i - 1) * sizeof p->activeNotes[0]);
            --p->lenActive;
            --(drum ? p->nDrumOn : p->nMelodyOn);
            return 0;
        }
    }
    return midiFault(p, "note off without a corresponding note on");
}

// The merge order as one number per leaf, smaller first: the earliest event first; on a
// tie track 0 first, then the track with the highest index; leaves beyond the group last.
TreeKey treeKey(const t_dat3_MidiConv* p, int leaf) {
    const int n = p->nTracksInGroup;
    if (leaf >= n)
        return ~TreeKey(0);
    return TreeKey(p->pTracks[leaf].timeNext) << 16 | uint16_t(leaf == 0 ? 0 : n - leaf);
}

// The winner of the subtree under node; the losers of its matches stay in their nodes.
int playSubtree(t_dat3_MidiConv* p, int node) {
    if (node >= p->treeLeaves)
        return node - p->treeLeaves;
    const int l = playSubtree(p, 2 * node), r = playSubtree(p, 2 * node + 1);
    const bool rightWins = p->treeKeys[r] < p->treeKeys[l];
    p->treeLoser[node] = uint16_t(rightWins ? l : r);
    return rightWins ? r : l;
}

void buildTree(t_dat3_MidiConv* p) {
    int leaves = 1;
    while (leaves < p->nTracksInGroup)
        leaves *= 2;
    p->treeLeaves = uint16_t(leaves);
    for (int i = 0; i < leaves; ++i)
        p->treeKeys[i] = treeKey(p, i);
    p->treeLoser[0] = uint16_t(playSubtree(p, 1));
}

// After the next event time of the current track, the tree's winner, changed: it plays
// the losers on its way up, one match a level.
void replay(t_dat3_MidiConv* p) {
    uint16_t winner = p->iTrack;
    TreeKey key = p->treeKeys[winner] = treeKey(p, winner);
    for (int node = (p->treeLeaves + winner) / 2; node >= 1; node /= 2) {
        const uint16_t other = p->treeLoser[node];
        if (p->treeKeys[other] < key) {
            p->treeLoser[node] = winner;
            winner = other;
            key = p->treeKeys[other];
        }
    }
    p->treeLoser[0] = winner;
}

#ifdef KORVO_FUZZ
// The plain scan the tournament stands for.
int scanGroup(const t_dat3_MidiConv* p) {
    int choice = 0;
    for (int i = p->nTracksInGroup - 1; i >= 0; --i)
        if (p->pTracks[i].timeNext < p->pTracks[choice].timeNext)
            choice = i;
    return choice;
}
#endif

// A channel event whose bytes all lie in the track's buffer, inside the track: its status
// and first data byte are taken as states 2 to 4 take them, and its second data byte, if
// it has one, is kept for the event's state, with no step between them. False, taking
// nothing, when they are not all there or the event is no channel event.
bool takeBufferedChannelEvent(t_dat3_MidiConv* p, int& data2) {
    t_dat3_TrackIn& t = p->pTracks[p->iTrack];
    const uint32_t buffered =
        std::min<uint32_t>(p->szInBuf - t.idxRead, t.lenTrack - t.cntConsumed);
    if (p->ioState != MCV_IO_IDLE || buffered == 0)
        return false;
    const uint8_t* in = p->pBuf + size_t(p->iTrack) * p->szInBuf + t.idxRead;
    const bool running = in[0] < 0x80;
    const uint8_t status = running ? t.statusRun : in[0];
    const bool twoDataBytes = status < 0xC0 || status >= 0xE0;
    const uint32_t size = (running ? 1u : 2u) + twoDataBytes;
    if (status < 0x80 || status > 0xEF || size > buffered)
        return false;
    p->statusCur = status;
    p->data1 = in[running ? 0 : 1];
    data2 = twoDataBytes ? in[size - 1] : -1;
    t.statusRun = status;
    t.idxRead = uint16_t(t.idxRead + size);
    t.cntConsumed += size;
    p->mergeState = uint8_t(status >> 4);
    return true;
}

void countPlayTime(t_dat3_MidiConv* p) {
    const uint64_t d = p_dat3_TimeToDuration(p->timeCur, p->timeDurLast, p->tempoFactor);
    p->durTotal = p->durTotal + d < p->durTotal ? UINT64_MAX : p->durTotal + d;
    p->timeDurLast = p->timeCur;
}

// The checks after each event of the current track.
int endOfEvent(t_dat3_MidiConv* p) {
    t_dat3_TrackIn& t = p->pTracks[p->iTrack];
    t.statusRun = p->statusCur;
    p->statusOut = p->statusCur;
    p->mergeState = 1;
    int r = kContinue;
    if (t.cntConsumed == t.lenTrack) {
        if (p->timeEndOfTrack < p->timeCur)
            r = exceededTrackLength(p, 1);
        --p->nTracksActive;
        // A track that its end-of-track event ended has left the top of the tree already;
        // playing it again from below would spoil the tree.
        if (t.timeNext != kTrackEnded) {
            t.timeNext = kTrackEnded;
            replay(p);
        }
        p->mergeState = 16;
    }
    if (t.cntConsumed > t.lenTrack)
        r = exceededTrackLength(p, p->mergeState);
    if (t.cntConsumed < t.lenTrack && t.timeNext == kTrackEnded) {
        say(p,
            "Error p_dat3_MidiSwitch, track length not correct (found end of track marker)= %d\n",
            p->mergeState);
        r = MCV_ERR_TRACK;
    }
    if (int64_t(t.cntConsumed) > p->lenInFile) {
        say(p, "Error p_dat3_MidiSwitch, no end of track marker found (exceeded file_length)= %d\n",
            p->mergeState);
        return MCV_ERR_TRACK;
    }
    if (r < 0)
        return r;
    return p->nTracksActive > 0 ? kContinue : 0;
}

} // namespace

uint64_t p_dat3_TimeToDuration(uint64_t t1, uint64_t t0, uint64_t factor) {
    if (t1 <= t0)
        return 0;
    uint64_t units;
    if (__builtin_mul_overflow(factor, t1 - t0, &units) || units > UINT64_MAX - 64)
        return UINT64_MAX / 128;
    return (units + 64) / 128;
}

void p_dat3_InitMerge(t_dat3_MidiConv* p) {
    for (int i = 0; i < p->nTracksInGroup; ++i) {
        t_dat3_TrackIn& t = p->pTracks[i];
        t.idxRead = p->szInBuf;
        t.statusRun = 0;
        t.cntConsumed = 0;
        t.timeNext = 0;
    }
    p->cntOutBuf = 0;
    p->cntTrackBytes = p->bPutTempo ? 7 : 0;
    p->statusOut = 0;
    p->mergeState = 0;
    p->varLenAcc = 0;
    p->cntVarLen = 0;
    p->iTrack = 0;
    p->timeCur = 0;
    p->deltaOut = 0;
    p->lenMeta = 0;
    p->nTracksActive = int16_t(p->nTracksInGroup);
    std::memset(p->activeNotes, 0, sizeof p->activeNotes);
    p->lenActive = p->nMelodyOn = p->nDrumOn = 0;
    p->maxPolyAll = p->maxPolyMelody = p->maxPolyDrum = 0;
    p->durTotal = 0;
    p->timeDurLast = 0;
    p->tempoFactor = 128000000u / (125u * p->division);
    // Each output track measures its own end; an earlier group's end is no limit here.
    p->timeEndOfTrack = 0;
}

// Parser steps, run on here for as long as the merge loop would only call again: until a
// file step is under way, a page of output is due, the group is merged or a fault.
int p_dat3_MidiSwitch(t_dat3_MidiConv* p) {
    int b;
    int data2 = -1; // the second data byte, taken from the buffer with the status
    for (;;) {
        t_dat3_TrackIn& t = p->pTracks[p->iTrack];
        switch (p->mergeState) {
        case 0:
        case 1:
            b = readByte(p);
            if (b < 0 || p->ioState != MCV_IO_IDLE)
                return b;
            if (++p->cntVarLen > 4)
                return deltaTooLong(p);
            p->varLenAcc = p->varLenAcc << 7 | uint32_t(b & 0x7F);
            if (b & 0x80)
                break;
            p->cntVarLen = 0;
            if (p->mergeState == 0) {
                t.timeNext = p->varLenAcc;
                if (++p->iTrack == p->nTracksInGroup) {
                    buildTree(p);
                    p->mergeState = 16;
                }
            } else {
                t.timeNext += p->varLenAcc;
                replay(p);
                p->mergeState = 16;
            }
            p->varLenAcc = 0;
            break;

        case 16: {
            const int choice = p->treeLoser[0];
#ifdef KORVO_FUZZ
            if (choice != scanGroup(p))
                __builtin_trap();
#endif
            const t_dat3_TrackIn& next = p->pTracks[choice];
            if (next.timeNext == kTrackEnded || next.timeNext < p->timeCur) {
                say(p, "Error p_dat3_MidiSwitch, unexpected state= %d\n", p->mergeState);
                return MCV_ERR_TRACK;
            }
            p->iTrack = uint16_t(choice);
            p->deltaOut = next.timeNext - p->timeCur;
            p->timeCur = next.timeNext;
            p->mergeState = 2;
            continue;
        }

        case 2:
            if (takeBufferedChannelEvent(p, data2))
                continue;
            b = readByte(p);
            if (b < 0 || p->ioState != MCV_IO_IDLE)
                return b;
            if (b & 0x80) {
                p->statusCur = uint8_t(b);
                p->mergeState = 3;
            } else {
                p->data1 = uint8_t(b);
                p->statusCur = t.statusRun;
                p->mergeState = 4;
            }
            break;

        case 3:
            b = readByte(p);
            if (b < 0 || p->ioState != MCV_IO_IDLE)
                return b;
            p->data1 = uint8_t(b);
            t.statusRun = p->statusCur;
            p->mergeState = 4;
            continue;

        case 4:
            if (p->statusCur == 0xFF) {
                p->mergeState = 15;
                break;
            }
            if (p->statusCur == 0xF0) {
                p->mergeState = 7;
                int r = putDelta(p);
                if (r == 0)
                    r = p_dat3_PutByte(p, 0xF0);
                if (r == 0)
                    r = p_dat3_PutByte(p, p->data1);
                if (r < 0)
                    return r;
                break;
            }
            if (p->statusCur >= 0x80 && p->statusCur <= 0xEF) {
                p->mergeState = uint8_t(p->statusCur >> 4);
                break;
            }
            say(p, "Error p_dat3_MidiSwitch, unknown event= 0x%2X\n", unsigned(p->statusCur));
            return MCV_ERR_MIDI;

        case 15:
            p->lenMeta = 0;
            p->mergeState = 5;
            continue;

        case 5: {
            b = readByte(p);
            if (b < 0 || p->ioState != MCV_IO_IDLE)
                return b;
            if (++p->cntVarLen > 4)
                return midiFault(p, "event length is composed of more than 4 bytes ");
            p->lenMeta = p->lenMeta << 7 | uint32_t(b & 0x7F);
            if (b & 0x80)
                break;
            p->cntVarLen = 0;
            if (p->lenMeta > t.lenTrack - t.cntConsumed)
                return exceededTrackLength(p, p->mergeState);
            p->mergeState = 6;
            if (p->data1 == 0x03 || p->data1 == 0x2F) {
                // Dropped: its delta is carried over to the next event written.
                p->timeCur -= p->deltaOut;
                if (p->data1 == 0x2F) {
                    p->timeEndOfTrack = t.timeNext;
                    t.timeNext = kTrackEnded;
                    replay(p);
                }
                break;
            }
            int r = putDelta(p);
            if (r == 0)
                r = p_dat3_PutByte(p, 0xFF);
            if (r == 0)
                r = p_dat3_PutByte(p, p->data1);
            if (r == 0)
                r = p_dat3_PutVarLen(p, p->lenMeta);
            if (r < 0)
                return r;
            if (p->data1 == 0x51) {
                countPlayTime(p);
                p->tempoFactor = 0;
                if (p->lenMeta != 3)
                    return midiFault(p, "tempo is not composed of 3 bytes ");
            }
            break;
        }

        case 6:
            // One byte a step, so that a page of output due is written between bytes.
            if (p->lenMeta > 0) {
                b = readByte(p);
                if (b < 0 || p->ioState != MCV_IO_IDLE)
                    return b;
                --p->lenMeta;
                if (p->data1 == 0x51)
                    p->tempoFactor = p->tempoFactor * 256 + uint64_t(b);
                if (p->data1 != 0x03 && p->data1 != 0x2F) {
                    const int r = p_dat3_PutByte(p, uint8_t(b));
                    if (r < 0)
                        return r;
                }
                if (p->lenMeta > 0)
                    break;
            }
            p->mergeState = 17;
            if (p->data1 == 0x51) {
                p->tempoFactor = p->tempoFactor * 256 / (125u * p->division);
                if (p->tempoFactor == 0)
                    return midiFault(p, "tempo is zero ");
            }
            break;

        case 7: {
            b = readByte(p);
            if (b < 0 || p->ioState != MCV_IO_IDLE)
                return b;
            if (b == 0xF7)
                p->mergeState = 17;
            const int r = p_dat3_PutByte(p, uint8_t(b));
            if (r < 0)
                return r;
            break;
        }

        case 8:
        case 9:
        case 10:
        case 11:
        case 14: {
            b = data2 >= 0 ? data2 : readByte(p);
            data2 = -1;
            if (b < 0 || p->ioState != MCV_IO_IDLE)
                return b;
            int r = putChannelEvent(p);
            if (r == 0)
                r = p_dat3_PutByte(p, uint8_t(b));
            if (r < 0)
                return r;
            if (p->data1 > 0x7F || b > 0x7F)
                return dataByteError(p);
            p->mergeState = 17;
            if (p->statusCur < 0xA0) {
                r = pairNote(p, uint8_t(b));
                countPlayTime(p);
                if (r < 0)
                    return r;
            }
            break;
        }

        case 12:
        case 13: {
            const int r = putChannelEvent(p);
            if (r < 0)
                return r;
            if (p->data1 > 0x7F)
                return dataByteError(p);
            p->mergeState = 17;
            break;
        }

        case 17: {
            const int r = endOfEvent(p);
            if (r != kContinue)
                return r;
            break;
        }

        default:
            say(p, "Error p_dat3_MidiSwitch, unexpected state= %d\n", p->mergeState);
            return MCV_ERR_TRACK;
        }
        if (p->cntOutBuf >= p->szFlushPg)
            return kContinue;
    }
}

int p_dat3_DoMerge(t_dat3_MidiConv* p, int state) {
    int r;
    if (state == 8) {
        r = p_dat3_FlushPg(p);
        if (r != 0)
            return r > 0 ? 8 : r;
    } else if (state != 7) {
        say(p, "Error p_dat3_DoMerge, unexpected state= %d\n", state);
        return MCV_ERR_TRACK;
    }
    for (;;) {
        r = p_dat3_MidiSwitch(p);
        if (r < 0) {
            // Refused content: no output file stays behind.
            p->fileOut.reset();
            if (!p->fs->remove(p->outFile)) {
                say(p, "Error p_dat3_MidiConvSM, delete= %d\n", r);
                return MCV_ERR_DELETE;
            }
            return r;
        }
        if (r == 0)
            return 0;
        if (p->ioState != MCV_IO_IDLE)
            return 7;
        if (p->cntOutBuf < p->szFlushPg)
            continue; // what the page writer would find: nothing to write
        r = p_dat3_FlushPg(p);
        if (r != 0)
            return r > 0 ? 8 : r;
    }
}

} // namespace quaver
