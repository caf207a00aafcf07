// The MIDI converter: merges the tracks of a standard MIDI file into one track, in one or
// more passes, through one fixed working buffer. Every step function takes the context
// and returns a positive value while it wants to be called again, 0 when it is done and
// a negative result code on failure.
#pragma once

#include "file_system.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace quaver {

constexpr int MCV_BUFSZ = 20000;
constexpr int DATMCV_MAX_POLY = 64;

// What the buffer plan charges for the context and for one track record. The real
// structures are kept outside the working buffer and may be larger.
constexpr int kPlanContextBytes = 268;
constexpr int kPlanTrackBytes = 20;
constexpr int kMinBufSz = 292;
constexpr int kMaxBufSz = 65535;

constexpr uint64_t kTrackEnded = UINT64_MAX;
// More leaves than the most tracks a buffer of kMaxBufSz bytes can merge at once.
constexpr int kMaxGroupTracks = 2048;
constexpr uint8_t kDrumChannel = 9;

enum t_en_McvIO : int {
    MCV_IO_IDLE = 0,
    MCV_IO_SEEK = 3,
    MCV_IO_READ = 4,
    MCV_IO_WRITE = 5,
};

// Result codes; t_en_McvIO and t_en_McvState carry them when negative.
enum McvResult : int {
    MCV_ERR_OPEN_READ = -1,
    MCV_ERR_CREATE = -2,
    MCV_ERR_SEEK = -3,
    MCV_ERR_READ = -4,
    MCV_ERR_WRITE = -5,
    MCV_ERR_DELETE = -6,
    MCV_ERR_RENAME = -7,
    MCV_ERR_STATE = -10,
    MCV_ERR_MEMORY = -13,
    MCV_ERR_MIDI = -14,
    MCV_ERR_MTRK = -15,
    MCV_ERR_MTHD = -16,
    MCV_ERR_TRACK = -17,
};

using t_en_McvState = int;

struct t_dat3_TrackIn {
    uint16_t idxRead; // szInBuf when the buffer is used up
    uint8_t statusRun;
    uint32_t lenTrack;
    uint32_t cntConsumed;
    int64_t offsFill;
    uint64_t timeNext; // kTrackEnded once the track has ended
};

using TreeKey = unsigned __int128;

struct t_dat3_MidiConv {
    const char* tmpFile = nullptr;
    const char* outFile = nullptr;
    int32_t bPutTempo = 0;
    uint32_t lenMThd = 0;
    uint8_t statusOut = 0;
    uint8_t mergeState = 0;
    uint8_t statusCur = 0;
    uint8_t data1 = 0;
    uint8_t activeNotes[DATMCV_MAX_POLY][2] = {};
    int16_t lenActive = 0;
    int16_t nMelodyOn = 0;
    int16_t nDrumOn = 0;
    uint16_t maxPolyAll = 0;
    uint16_t maxPolyMelody = 0;
    uint16_t maxPolyDrum = 0;
    uint64_t tempoFactor = 0;
    uint64_t durTotal = 0; // 1/16 ms
    uint64_t timeDurLast = 0;
    uint32_t cntTrackBytes = 0;
    uint64_t timeCur = 0;
    uint64_t deltaOut = 0;
    uint32_t varLenAcc = 0;
    uint32_t lenMeta = 0;
    uint64_t timeEndOfTrack = 0;
    int64_t offsTrackLen = 0;
    int64_t offsIn = 0;
    uint32_t cntVarLen = 0;
    int64_t lenInFile = 0;
    uint16_t division = 0;
    uint16_t nPasses = 0;
    std::unique_ptr<Stream> fileIn;
    std::unique_ptr<Stream> fileOut;
    int ioState = MCV_IO_IDLE;
    t_en_McvState convState = 0;
    uint16_t nTracksOriginal = 0;
    uint16_t mTracksInMerge = 0;
    uint16_t nTracksInGroup = 0;
    uint16_t iTrack = 0;
    int16_t nTracksActive = 0;
    uint16_t nTracksLeft = 0;
    uint16_t nTracksOut = 0;
    uint16_t szInBuf = 0;
    uint16_t szFlushPg = 0;
    uint16_t szOutBuf = 0;
    uint16_t cntFlush = 0;
    uint16_t cntOutBuf = 0;
    uint8_t* pOutBuf = nullptr;
    t_dat3_TrackIn* pTracks = nullptr;

    // Where this conversion lives: the working buffer (input buffers and output buffer
    // only), the track table, the files and the stream that takes the messages.
    uint8_t* pBuf = nullptr;
    uint16_t szBuf = 0;
    std::vector<t_dat3_TrackIn> trackTable;
    FileSystem* fs = nullptr;
    FILE* msg = stdout;
    // Set when the conversion ended with notes still sounding: the output is complete.
    bool bOutputComplete = false;
    // Tournament over the group's tracks: treeLoser[0] is the track whose event comes next,
    // every other node keeps the loser of its match, so that a choice costs log(tracks)
    // instead of a scan of the group.
    uint16_t treeLeaves = 0;
    uint16_t treeLoser[kMaxGroupTracks] = {};
    TreeKey treeKeys[kMaxGroupTracks] = {}; // by leaf: the merge order as one number
};

// Division of a working buffer of B bytes for N input tracks.
struct BufferPlan {
    int result = 0; // 0, MCV_ERR_MEMORY or MCV_ERR_TRACK
    int bytesMissing = 0;
    uint16_t mTracksInMerge = 0;
    uint16_t szInBuf = 0;
    uint16_t szFlushPg = 0;
    uint16_t szOutBuf = 0;
};
BufferPlan planBuffer(uint16_t bufSz, uint16_t nTracks);

// Prepares a conversion of fileIn (already open) through the given working buffer.
void p_dat3_InitConv(t_dat3_MidiConv* p, uint8_t* buf, uint16_t bufSz);

int p_dat3_MidiConvSM(t_dat3_MidiConv* p);
int p_dat3_SetupConvSM(t_dat3_MidiConv* p);

int p_dat3_GetByte(t_dat3_MidiConv* p);
int p_dat3_FlushPg(t_dat3_MidiConv* p);
int p_dat3_Flush(t_dat3_MidiConv* p);
int64_t p_dat3_FileLength(Stream* s);

int p_dat3_PutVarLen(t_dat3_MidiConv* p, uint32_t value);

// p_dat3_GetByte without its file steps, for the parser's every byte: the next byte in the
// current track's buffer, or -1 when the buffer is used up or a file step is under way.
inline int bufferedByte(t_dat3_MidiConv* p) {
    t_dat3_TrackIn& t = p->pTracks[p->iTrack];
    if (p->ioState != MCV_IO_IDLE || t.idxRead >= p->szInBuf)
        return -1;
    ++t.cntConsumed;
    return p->pBuf[size_t(p->iTrack) * p->szInBuf + t.idxRead++];
}

int outBufOverflow(t_dat3_MidiConv* p);

inline int p_dat3_PutByte(t_dat3_MidiConv* p, uint8_t byte) {
    if (p->cntOutBuf >= p->szOutBuf)
        return outBufOverflow(p);
    p->pOutBuf[p->cntOutBuf++] = byte;
    ++p->cntTrackBytes;
    return 0;
}

int p_dat3_PutTrackHeader(t_dat3_MidiConv* p);
int p_dat3_PutEndOfTrack(t_dat3_MidiConv* p);
int p_dat3_PutMidiHeader(t_dat3_MidiConv* p);
int p_dat3_GetMidiHeader(t_dat3_MidiConv* p);
int p_dat3_GetTrackHeader(t_dat3_MidiConv* p);

void p_dat3_InitMerge(t_dat3_MidiConv* p);
int p_dat3_MidiSwitch(t_dat3_MidiConv* p);
int p_dat3_DoMerge(t_dat3_MidiConv* p, int state);
uint64_t p_dat3_TimeToDuration(uint64_t t1, uint64_t t0, uint64_t factor);

// The program: banner, arguments, conversion, report. Returns the exit code (0 or a
// negative result code). maxSteps > 0 bounds the calls of the conversion machine; when
// they run out the result is kStepLimit.
constexpr int kStepLimit = 1;
int quaverMain(int argc, const char* const* argv, FileSystem& fs, FILE* msg, uint64_t maxSteps = 0);

} // namespace quaver
