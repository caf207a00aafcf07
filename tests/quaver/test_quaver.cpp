// The converter in-process: buffer plan, writers, and whole conversions of small hand-made
// files held in memory, one row per behaviour.
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "midi_converter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quaver;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the rows can put spaces between
// events.
QByteArray h(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

QByteArray be32(quint32 v) {
    // The shift runs 24, 16, 8, 0, so the highest byte comes first: 300 gives 00 00 01 2C.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

QByteArray be16(quint16 v) {
    // The last two bytes of the 32-bit form are the big-endian 16-bit value: 0x0060 gives 00 60.
    return be32(v).mid(2);
}

// The length field is taken from the body, so it is right by construction. Rows that need a wrong
// length write the header bytes by hand or cut the finished file.
QByteArray chunk(const char* tag, const QByteArray& body) {
    return tag + be32(body.size()) + body;
}

// No end of track event is added. A row must spell out 00FF2F00 itself, and the rows about missing
// ends leave it out.
QByteArray trk(const char* hex) {
    return chunk("MTrk", h(hex));
}

// The track count in the header comes from the list, so an empty list makes a header that claims 0
// tracks. The header body is the standard 6 bytes.
QByteArray smf(int format, int division, const QList<QByteArray>& tracks) {
    QByteArray f = chunk("MThd", be16(format) + be16(tracks.size()) + be16(division));
    for (const QByteArray& t : tracks)
        f += t;
    return f;
}

// The converter's output: the 20-byte header and the given track bodies.
QByteArray out(int format, int division, int poly, quint32 ms, const QList<QByteArray>& bodies) {
    // Polyphony (2 bytes) and playing time in milliseconds (4 bytes) follow the 6 standard bytes,
    // so the header body is 12 bytes long, and 20 with tag and length.
    QByteArray f =
        chunk("MThd", be16(format) + be16(bodies.size()) + be16(division) + be16(poly) + be32(ms));
    for (const QByteArray& b : bodies)
        f += chunk("MTrk", b);
    return f;
}

// Builds the exact text of a successful run. The duration is passed in already padded, as in "
// 0:00.50", since it goes into a plain %s.
QByteArray report(const char* merged, int all, int melody, int drum, const char* duration) {
    const QByteArray dash(42, '-');
    return QString::asprintf("%-40s\n%s\n%s\n"
                             "max.polyphony (on ARM only ICs)      = %3d\n%s\n"
                             "max.polyphony (ARM  on ARM+REAL ICs) = %3d\n"
                             "max.polyphony (REAL on ARM+REAL ICs) = %3d\n%s\n"
                             "act.duration = %s min\n\n",
                             "in.mid", merged, dash.constData(), all, dash.constData(), melody,
                             drum, dash.constData(), duration)
        .toLatin1();
}

// Delta 0 and a set-tempo event of 0x07A120 = 500000 microseconds per quarter note. With the
// division of 96 used in most rows, 96 ticks last 500 ms. These 7 bytes lead the track in the
// expected outputs and count towards its even length.
const char kTempo[] = "00FF510307A120";

QByteArray withTempo(const char* hex) {
    return h(kTempo) + h(hex);
}

// Faults are set on the file system before runConversion is called. The file system stays in the
// struct so that the files can be examined afterwards.
struct Run {
    int rc = 0;
    QByteArray messages; // everything after the banner
    MemoryFileSystem fs;
};

// Runs the program's entry point on in.mid and keeps its return code and its text. The QVERIFY at
// the end leaves only this function: on a bad banner the failure is recorded, but the caller goes
// on with empty messages.
void runConversion(Run& r, const QByteArray& input, const QByteArray& bufSz) {
    r.fs.put("in.mid", MemoryFileSystem::Bytes(input.begin(), input.end()));
    std::vector<const char*> argv{"quaver", "in.mid", "tmp.mid", "out.mid"};
    // An empty bufSz leaves the argument out altogether, which is how the rows ask for the default
    // buffer size.
    if (!bufSz.isEmpty())
        argv.push_back(bufSz.constData());
    char* text = nullptr;
    size_t len = 0;
    // The stream allocates its own buffer. Text and length are dependable only after fclose, and
    // the buffer must then be released with free, so the bytes are copied in between.
    FILE* msg = open_memstream(&text, &len);
    r.rc = quaverMain(int(argv.size()), argv.data(), r.fs, msg, 10'000'000);
    fclose(msg);
    const QByteArray all(text, qsizetype(len));
    free(text);
    // The banner ends at the first blank line. Its content after the version is not compared, and
    // the messages start behind the two line feeds.
    const qsizetype bannerEnd = all.indexOf("\n\n", 1);
    QVERIFY(all.startsWith("\nquaver - version 3.0 - ") && bannerEnd > 0);
    r.messages = all.mid(bannerEnd + 2);
}

// A missing file and an empty one both give an empty array. Where the difference matters, the
// tests ask the file system itself.
QByteArray file(const Run& r, const char* name) {
    const MemoryFileSystem::Bytes* b = r.fs.get(name);
    return b ? QByteArray(reinterpret_cast<const char*>(b->data()), qsizetype(b->size()))
             : QByteArray();
}

// The callers pass a generator with a fixed seed, so a failing run can be repeated with the same
// bytes.
QByteArray randomBytes(QRandomGenerator& rng, qsizetype size) {
    QByteArray data(size, '\0');
    for (char& c : data)
        c = char(rng.bounded(256));
    return data;
}

// The data as in.mid in the folder, opened by the real input reader; nullptr on failure.
std::unique_ptr<Stream> openAsFile(const QTemporaryDir& dir, const QByteArray& data) {
    const QString path = dir.filePath("in.mid");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return nullptr;
    // Closing writes out what QFile still buffers. Without it the reader opened next could see a
    // shorter file.
    f.close();
    return stdioFileSystem().openRead(path.toLocal8Bit().constData());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name. A column is fetched by its name and exact type, so a change in one of the
// two needs the same change in the other.
class TestQuaver : public QObject {
    Q_OBJECT

private slots:
    // The sizes in a successful row add up to the buffer: 268 + merge * (inBuf + 20) + outBuf. For
    // 20000 bytes and 10 tracks that is 268 + 10 * 1916 + 572 = 20000. The output buffer takes
    // what an even share per track leaves over.
    void plan_data() {
        QTest::addColumn<int>("bufSz");
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("merge");
        QTest::addColumn<int>("inBuf");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("outBuf");

        QTest::newRow("20000, 1 track") << 20000 << 1 << 0 << 1 << 19160 << 520 << 552;
        QTest::newRow("20000, 2 tracks") << 20000 << 2 << 0 << 2 << 9568 << 520 << 556;
        QTest::newRow("20000, 10 tracks") << 20000 << 10 << 0 << 10 << 1896 << 520 << 572;
        // The last count that merges in one pass at this size. With 16 bytes per track, 533 tracks
        // would need 268 + 533 * 36 + 520 + 28 = 20004 bytes, so the next row falls back to groups
        // of 24.
        QTest::newRow("20000, 532 tracks") << 20000 << 532 << 0 << 532 << 16 << 520 << 580;
        QTest::newRow("20000, 533 tracks") << 20000 << 533 << 0 << 24 << 776 << 520 << 628;
        QTest::newRow("400, 1 track: no page fits") << 400 << 1 << 0 << 1 << 20 << 64 << 92;
        QTest::newRow("500, 3 tracks: page 130") << 500 << 3 << 0 << 2 << 16 << 130 << 160;
        // The smallest buffer for two tracks: 268 + 2 * 36 + 92 = 432. One byte less is refused in
        // the last row.
        QTest::newRow("432, 2 tracks: nothing spare") << 432 << 2 << 0 << 2 << 16 << 64 << 92;
        QTest::newRow("800, 10 tracks: square root") << 800 << 10 << 0 << 4 << 40 << 260 << 292;
        QTest::newRow("700, 10 tracks: what is paid for")
            << 700 << 10 << 0 << 3 << 24 << 260 << 300;
        // The result column holds the missing bytes here.
        QTest::newRow("292, 1 track") << 292 << 1 << -104 << 0 << 0 << 0 << 0;
        // Two tracks need 432 bytes, so 431 is short by one. For one track the need is 268 + 36 +
        // 92 = 396, which makes 292 short by 104.
        QTest::newRow("431, 2 tracks") << 431 << 2 << -1 << 0 << 0 << 0 << 0;
    }

    void plan() {
        QFETCH(int, bufSz);
        QFETCH(int, tracks);
        QFETCH(int, result);
        const BufferPlan p = planBuffer(quint16(bufSz), quint16(tracks));
        // A negative result column stands for a refused plan. Its buffer sizes have no meaning, so
        // the test ends after the error code and the count of missing bytes.
        if (result < 0) {
            QCOMPARE(p.result, int(MCV_ERR_MEMORY));
            QCOMPARE(p.bytesMissing, -result);
            return;
        }
        QCOMPARE(p.result, 0);
        QTEST(int(p.mTracksInMerge), "merge");
        QTEST(int(p.szInBuf), "inBuf");
        QTEST(int(p.szFlushPg), "page");
        QTEST(int(p.szOutBuf), "outBuf");
        // At this size no byte may stay unused, hence equality here, where planAlwaysFits asks
        // only for an upper bound.
        if (bufSz == 20000)
            QCOMPARE(268 + p.mTracksInMerge * (p.szInBuf + 20) + p.szOutBuf, bufSz);
    }

    // Every plan fits its buffer and leaves the output buffer room for a whole page.
    void planAlwaysFits() {
        // Sweeps the allowed buffer sizes in steps of 13. Small track counts are taken one by one,
        // because there a single track more changes the share of each one; beyond 40 a step of 7
        // is enough.
        for (int b = kMinBufSz; b <= kMaxBufSz; b += 13) {
            for (int n = 1; n <= 1200; n += (n < 40 ? 1 : 7)) {
                const BufferPlan p = planBuffer(quint16(b), quint16(n));
                // A refused size has no plan to check.
                if (p.result == MCV_ERR_MEMORY)
                    continue;
                QCOMPARE(p.result, 0);
                // A merge must take at least two tracks whenever there are two, since merging one
                // at a time would never bring their number down.
                QVERIFY(p.mTracksInMerge >= std::min(n, 2) && p.mTracksInMerge <= n);
                // The output buffer needs 28 bytes beyond a page. The row "400, 1 track" sits
                // exactly on this bound with 64 + 28 = 92.
                QVERIFY(p.szInBuf >= 16 && p.szOutBuf >= p.szFlushPg + 28);
                QVERIFY(268 + p.mTracksInMerge * (p.szInBuf + 20) + p.szOutBuf <= b);
            }
        }
    }

    // A variable-length quantity holds 7 bits per byte, high bits first, and bit 7 is set on all
    // but the last byte. The rows sit on both sides of the length changes: 0x7F fits in one byte,
    // while 0x80 splits into 1 and 0 and becomes 81 00.
    void varLen_data() {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << 0u << h("00");
        QTest::newRow("7F") << 0x7Fu << h("7F");
        QTest::newRow("80") << 0x80u << h("8100");
        QTest::newRow("3FFF") << 0x3FFFu << h("FF7F");
        QTest::newRow("4000") << 0x4000u << h("818000");
        // 28 bits fill four bytes, the longest form a MIDI file allows.
        QTest::newRow("largest") << 0x0FFFFFFFu << h("FFFFFF7F");
    }

    void varLen() {
        QFETCH(uint, value);
        // Twice the four bytes of the longest value, so this test never fills the output buffer.
        uint8_t buf[8];
        t_dat3_MidiConv c;
        c.pOutBuf = buf;
        c.szOutBuf = sizeof buf;
        QCOMPARE(p_dat3_PutVarLen(&c, value), 0);
        QTEST(QByteArray(reinterpret_cast<char*>(buf), c.cntOutBuf), "bytes");
        // Each written byte must count towards the track length as well as the buffer, as the
        // track length is what ends up in the MTrk header.
        QCOMPARE(int(c.cntTrackBytes), int(c.cntOutBuf));
    }

    // One fill of a track buffer at the end of the input file (bytes 1, 2, 3, ...).
    void fill_data() {
        // The byte at offset n has the value n + 1, so the expected byte shows which offset was
        // read. An odd start is filled from the even offset before it: offset 5 seeks to 4, reads
        // the values 5 and 6, and has to deliver 6.
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("offsFill");
        QTest::addColumn<int>("result"); // of the read step
        QTest::addColumn<int>("byte");   // -1: none
        QTest::addColumn<QByteArray>("messages");
        QTest::newRow("odd start, one byte left") << 6 << 5 << 4 << 6 << QByteArray();
        QTest::newRow("even start, two bytes left") << 6 << 4 << 4 << 5 << QByteArray();
        // The seek goes to 6, where one byte is left, and that byte lies before the wanted offset,
        // so the fill counts as a failed read. The message gives bytes read minus bytes asked for:
        // 1 - 16 = -15, and 0 - 16 = -16 in the row below.
        QTest::newRow("odd start, only the byte before it")
            << 7 << 7 << int(MCV_ERR_READ) << -1 << QByteArray("Error p_dat3_GetByte, read= -15\n");
        QTest::newRow("even start, nothing left")
            << 6 << 6 << int(MCV_ERR_READ) << -1 << QByteArray("Error p_dat3_GetByte, read= -16\n");
    }

    void fill() {
        QFETCH(int, fileSize);
        QFETCH(int, offsFill);
        QFETCH(int, byte);
        MemoryFileSystem::Bytes bytes;
        for (int i = 1; i <= fileSize; ++i)
            bytes.push_back(uint8_t(i));
        MemoryFileSystem fs;
        fs.put("in", bytes);
        uint8_t buf[16];
        t_dat3_TrackIn track{};
        // An index at the buffer's end means that nothing is left in it, so the first
        // p_dat3_GetByte must start a fill.
        track.idxRead = sizeof buf;
        track.offsFill = offsFill;
        // Longer than the file, so that the end of the file and not the end of the track limits
        // the fill.
        track.lenTrack = 100;
        t_dat3_MidiConv c;
        char* text = nullptr;
        size_t len = 0;
        c.msg = open_memstream(&text, &len);
        c.fileIn = fs.openRead("in");
        c.pBuf = buf;
        c.szInBuf = sizeof buf;
        c.pTracks = &track;

        // A fill takes several calls: the first does the seek and returns MCV_IO_SEEK, the second
        // reads and returns MCV_IO_READ or an error, and the third hands out the byte.
        QCOMPARE(p_dat3_GetByte(&c), int(MCV_IO_SEEK));
        const int r = p_dat3_GetByte(&c);
        // After a failed read there is no byte to ask for. The -1 matches the "none" of the byte
        // column.
        const int b = r == MCV_IO_READ ? p_dat3_GetByte(&c) : -1;
        fclose(c.msg);
        const QByteArray messages(text, qsizetype(len));
        free(text);
        QTEST(r, "result");
        QCOMPARE(b, byte);
        QTEST(messages, "messages");
        // The file system counts input seeks to odd offsets, and even the odd starts must cause
        // none.
        QCOMPARE(fs.oddInputSeeks, 0);
    }

    // Each row gives the whole input file, the buffer argument (empty for none), the return code,
    // the exact text and the exact output file. The usual output is one format 0 track that starts
    // with the tempo event.
    void convert_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("bufSz");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QByteArray>("messages"); // exact, after the banner
        QTest::addColumn<QByteArray>("output");   // exact; empty: no output file

        // Note on at tick 0 and note off 0x60 = 96 ticks later. At the division of 96 this is one
        // quarter note, hence the 500 ms and " 0:00.50" in the rows that use it.
        const QByteArray oneNote = trk("00903C40 60803C00 00FF2F00");
        const QByteArray oneNoteOut =
            out(0, 96, 1, 500, {withTempo("00903C40 60803C00 00FF2F0100")});
        const QByteArray none;

        // The output track must have an even length. Up to and including FF 2F there are 7 + 8 + 3
        // = 18 bytes, an even count, so the end event gets one data byte and closes with 01 00,
        // giving 20.
        QTest::newRow("one note, even count padded with 01 00")
            << smf(0, 96, {oneNote}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 1, 1, 0, " 0:00.50") << oneNoteOut;
        // The program change adds 3 bytes: 7 + 8 + 3 + 3 = 21 up to FF 2F. The usual 00 then
        // already makes the length even, 22.
        QTest::newRow("odd count padded with 00")
            << smf(0, 96, {trk("00903C40 60803C00 00C005 00FF2F00")}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 1, 1, 0, " 0:00.50")
            << out(0, 96, 1, 500, {withTempo("00903C40 60803C00 00C005 00FF2F00")});
        // With 7 header bytes the MTrk tag starts at offset 8 + 7 = 15 and the track data at 23.
        // The extra byte EE must be skipped, and the output must not differ from that of the row
        // with the plain header.
        QTest::newRow("header length 7: track at an odd offset")
            << chunk("MThd", h("0000 0001 0060 EE")) + oneNote << none << 0
            << report("1 tracks merged by 1 in 1 passes", 1, 1, 0, " 0:00.50") << oneNoteOut;
        {
            // Fills of 20 bytes: the first from the even offset before the track.
            QByteArray notes;
            // Six notes make 48 bytes, more than two fills of 20. They last 6 * 96 ticks, which is
            // 3000 ms.
            for (int i = 0; i < 6; ++i)
                notes += h("00903C40 60803C00");
            QTest::newRow("odd offset read in small fills")
                << chunk("MThd", h("0000 0001 0060 EE")) + chunk("MTrk", notes + h("00FF2F00"))
                << QByteArray("400") << 0
                << report("1 tracks merged by 1 in 1 passes", 1, 1, 0, " 0:03.00")
                << out(0, 96, 1, 3000, {h(kTempo) + notes + h("00FF2F0100")});
        }
        // Both tracks end up in a single format 0 track, with their events at the same tick in
        // track order.
        QTest::newRow("format 2 merged like format 1")
            << smf(2, 96, {trk("00C005 00FF2F00"), trk("00C106 00FF2F00")}) << none << 0
            << report("2 tracks merged by 2 in 1 passes", 0, 0, 0, " 0:00.00")
            << out(0, 96, 0, 0, {withTempo("00C005 00C106 00FF2F0100")});
        // 0x9F2E00 is 10432000 microseconds per quarter. At division 2, 0x10 = 16 ticks are 8
        // quarters, or 83456 ms. The report cuts 1:23.456 to hundredths instead of rounding it up.
        QTest::newRow("input tempo follows the leading one; 1:23.45")
            << smf(0, 2, {trk("00FF51039F2E00 10FF2F00")}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 0, 0, 0, " 1:23.45")
            << out(0, 2, 0, 83456, {withTempo("00FF51039F2E00 10FF2F00")});
        // The delta 87 40 is 7 * 128 + 64 = 960 ticks. With no other event in the track, the
        // playing time comes from the end of track delta alone.
        QTest::newRow("no notes, 960 ticks at the default tempo")
            << smf(0, 96, {trk("8740FF2F00")}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 0, 0, 0, " 0:04.99")
            << out(0, 96, 0, 4999, {withTempo("8740FF2F00")});
        // Three events at tick 0 from tracks 0, 1 and 2 come out as 0, 2, 1.
        QTest::newRow("tie with track 0: track 0 first, then the highest index")
            << smf(1, 96, {trk("00C000 00FF2F00"), trk("00C101 00FF2F00"), trk("00C202 00FF2F00")})
            << none << 0 << report("3 tracks merged by 3 in 1 passes", 0, 0, 0, " 0:00.00")
            << out(0, 96, 0, 0, {withTempo("00C000 00C202 00C101 00FF2F00")});
        // The input deltas are also the absolute times here, as each track has one event. Sorted
        // they are 5, 5, 7, 8, 9, 10, which gives the output deltas 5, 0, 2, 1, 1, 1. The last
        // event, at tick 10, lies at 52 ms.
        QTest::newRow("tracks 2 and 5 tied, track 0 later")
            << smf(1, 96,
                   {trk("0AC000 00FF2F00"), trk("07C101 00FF2F00"), trk("05C202 00FF2F00"),
                    trk("08C303 00FF2F00"), trk("09C404 00FF2F00"), trk("05C505 00FF2F00")})
            << none << 0 << report("6 tracks merged by 6 in 1 passes", 0, 0, 0, " 0:00.05")
            << out(0, 96, 0, 52,
                   {withTempo("05C505 00C202 02C101 01C303 01C404 01C000 00FF2F0100")});
        // The name event (FF 03) is left out, but its 10 ticks must not get lost: 0x0A + 0x05 =
        // 0x0F on the note that follows. The length is 15 + 96 = 111 ticks, or 578 ms.
        QTest::newRow("dropped track name carries its delta")
            << smf(0, 96, {trk("0AFF030241 42 05903C40 60803C00 00FF2F00")}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 1, 1, 0, " 0:00.57")
            << out(0, 96, 1, 578, {withTempo("0F903C40 60803C00 00FF2F0100")});
        // The input repeats status 90 for the second note and the output drops it. The notes 03
        // and 04 follow without a status and must not be taken for event types.
        QTest::newRow("running status; bytes 03 and 04 are data")
            << smf(0, 96, {trk("00900304 00900403 000504 60800300 000400 000500 00FF2F00")}) << none
            << 0 << report("1 tracks merged by 1 in 1 passes", 3, 3, 0, " 0:00.50")
            << out(0, 96, 3, 500,
                   {withTempo("00900304 000403 000504 60800300 000400 000500 00FF2F0100")});
        // A meta event ends running status, so the second 90 has to stay in the output although
        // the status before the text event was the same.
        QTest::newRow("status written again after a meta event")
            << smf(0, 96, {trk("00903C40 00FF010141 00903E40 60803C00 003E00 00FF2F00")}) << none
            << 0 << report("1 tracks merged by 1 in 1 passes", 2, 2, 0, " 0:00.50")
            << out(0, 96, 2, 500,
                   {withTempo("00903C40 00FF010141 00903E40 60803C00 003E00 00FF2F0100")});
        // The 03 after F0 is the length byte of the message; it is copied along with the data and
        // the closing F7.
        QTest::newRow("system exclusive copied up to F7")
            << smf(0, 96, {trk("00F0030102F7 00FF2F00")}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 0, 0, 0, " 0:00.00")
            << out(0, 96, 0, 0, {withTempo("00F0030102F7 00FF2F0100")});
        {
            // 300 text bytes through an output buffer of 92 bytes.
            const QByteArray text(300, 'A');
            // The length 82 2C is 2 * 128 + 44 = 300. The event is over three times the output
            // buffer, so it has to be written out in several parts while it is still being copied.
            const QByteArray event = h("00FF01822C") + text;
            QTest::newRow("long text event through a small buffer")
                << smf(0, 96, {chunk("MTrk", event + h("00FF2F00"))}) << QByteArray("400") << 0
                << report("1 tracks merged by 1 in 1 passes", 0, 0, 0, " 0:00.00")
                << out(0, 96, 0, 0, {h(kTempo) + event + h("00FF2F00")});
        }
        // Status 99 and 89 are channel 10, the drum channel of General MIDI. Two notes sound
        // together, so the total is 2 while melody and drums have 1 each.
        QTest::newRow("drum notes count only in the drum maximum")
            << smf(0, 96, {trk("00993C40 00903C40 60893C00 00803C00 00FF2F00")}) << none << 0
            << report("1 tracks merged by 1 in 1 passes", 2, 1, 1, " 0:00.50")
            << out(0, 96, 2, 500, {withTempo("00993C40 00903C40 60893C00 00803C00 00FF2F0100")});
        // The second track has no end event; its bytes stop after an event at tick 96. This is
        // accepted because the first track's end, also at tick 96, has been read by then. The rows
        // with a silent end at tick 48 show the refused case.
        QTest::newRow("silent end at the time of an end already read")
            << smf(1, 96, {oneNote, trk("60C105")}) << none << 0
            << report("2 tracks merged by 2 in 1 passes", 1, 1, 0, " 0:00.50")
            << out(0, 96, 1, 500, {withTempo("00903C40 60803C00 00C105 00FF2F00")});
        // Shared with the rows on silent ends below. Events at the ticks 0, 48 and 96 make the
        // tracks interleave.
        const QList<QByteArray> threeTracks{oneNote, trk("00913E40 60813E00 00FF2F00"),
                                            trk("30C205 30FF2F00")};
        // 500 bytes allow two tracks per merge, as in the plan table. Three tracks make two
        // groups, and a second pass joins their results. The output must hold the same merged
        // events as a single pass would.
        QTest::newRow("two passes with a small buffer")
            << smf(1, 96, threeTracks) << QByteArray("500") << 0
            << report("3 tracks merged by 2 in 2 passes", 2, 2, 0, " 0:00.50")
            << out(0, 96, 2, 500,
                   {withTempo("00903C40 00913E40 30C205 30803C00 00813E00 00FF2F00")});

        // Notes
        {
            // The first note carries the status 90 and the other 63 rely on running status. The
            // notes are ended by note on events with velocity 0, which count as note off.
            QByteArray on = h("0090"), off;
            for (int n = 0; n < 64; ++n) {
                on += (n ? h("00") : QByteArray()) + char(n) + h("40");
                off += h("00") + char(n) + h("00");
            }
            QTest::newRow("64 notes at once")
                << smf(0, 96, {chunk("MTrk", on + off + h("00FF2F00"))}) << none << 0
                << report("1 tracks merged by 1 in 1 passes", 64, 64, 0, " 0:00.00")
                << out(0, 96, 64, 0, {h(kTempo) + on + off + h("00FF2F00")});
            // Note 0x40 = 64 is not among the 0 to 63 already sounding, so it is the 65th at once.
            // The limit is exceeded, and the conversion stops without leaving an output.
            QTest::newRow("65 notes at once")
                << smf(0, 96, {chunk("MTrk", on + h("00407F") + off + h("00FF2F00"))}) << none
                << -14 << QByteArray("Error p_dat3_MidiSwitch, too many simultaneous notes= -14\n")
                << none;
        }
        // The one refused row that keeps its output: the fault shows up only when the merged track
        // is complete, so the file is whole although the return code is -14.
        QTest::newRow("note still sounding at the end keeps the file")
            << smf(0, 96, {trk("00903C40 60FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiConvSM, no corresponding note off for a note on= -14\n")
            << out(0, 96, 1, 500, {withTempo("00903C40 60FF2F0100")});
        // The velocity 0 event at tick 16 already ends the note, which leaves nothing for the real
        // note off at tick 32.
        QTest::newRow("note off without note on")
            << smf(0, 96, {trk("00903C40 10903C00 10803C00 00FF2F00")}) << none << -14
            << QByteArray(
                   "Error p_dat3_MidiSwitch, note off without a corresponding note on= -14\n")
            << none;

        // Refused content
        QTest::newRow("delta of 5 bytes")
            << smf(0, 96, {trk("8080808000 FF2F00")}) << none << -14
            << QByteArray(
                   "Error p_dat3_MidiSwitch, delta_time is composed of more than 4 bytes = -14\n")
            << none;
        // Dropping the track name carries its delta on to the next event. Both deltas are the
        // largest four-byte value, so the sum 0x1FFFFFFE no longer fits in 28 bits.
        QTest::newRow("carried-over delta beyond 4 bytes")
            << smf(0, 96, {trk("FFFFFF7F FF030141 FFFFFF7F C005 00FF2F00")}) << none << -14
            << QByteArray(
                   "Error p_dat3_MidiSwitch, delta_time is composed of more than 4 bytes = -14\n")
            << none;
        // The same sum as above, but the carried delta meets the end of track event, which another
        // function writes, hence the other name in the message.
        QTest::newRow("end of track delta beyond 4 bytes")
            << smf(0, 96, {trk("00C005 FFFFFF7F FF030141 FFFFFF7F FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_PutEndOfTrack= -14\n") << none;
        QTest::newRow("meta length of 5 bytes")
            << smf(0, 96, {trk("00FF01 8080808000 00FF2F00")}) << none << -14
            << QByteArray(
                   "Error p_dat3_MidiSwitch, event length is composed of more than 4 bytes = -14\n")
            << none;
        QTest::newRow("unknown event")
            << smf(0, 96, {trk("00F100 00FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiSwitch, unknown event= 0xF1\n") << none;
        // 3C is no status byte and none came before it, so the status is still 0, and that is what
        // the message prints.
        QTest::newRow("running status without a status")
            << smf(0, 96, {trk("003C40 00FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiSwitch, unknown event= 0x 0\n") << none;
        // 80 stands where the velocity belongs. Data bytes have bit 7 clear, so it is refused and
        // not taken as a new status.
        QTest::newRow("second data byte above 7F")
            << smf(0, 96, {trk("00903C80 00FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiSwitch, data byte > 0x7F= -14\n") << none;
        QTest::newRow("program above 7F")
            << smf(0, 96, {trk("00C080 00FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiSwitch, data byte > 0x7F= -14\n") << none;
        QTest::newRow("tempo of 4 bytes")
            << smf(0, 96, {trk("00FF510407A12000 00FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiSwitch, tempo is not composed of 3 bytes = -14\n")
            << none;
        QTest::newRow("tempo zero")
            << smf(0, 96, {trk("00FF5103000000 00FF2F00")}) << none << -14
            << QByteArray("Error p_dat3_MidiSwitch, tempo is zero = -14\n") << none;

        // Track ends
        QTest::newRow("bytes end after the last end of track")
            << smf(0, 96, {trk("00903C40 60803C00")}) << none << -17
            << QByteArray("Error p_dat3_MidiSwitch, no end of track marker found (exceeded "
                          "track_length)= 1\n")
            << none;
        // The end event is followed by three more bytes that the chunk length still counts, so
        // length and content disagree.
        QTest::newRow("end of track before the bytes end")
            << smf(0, 96, {trk("00FF2F00 00C005")}) << none << -17
            << QByteArray("Error p_dat3_MidiSwitch, track length not correct (found end of track "
                          "marker)= 1\n")
            << none;
        // The chunk ends after the note number. An event cut short this way is reported like a
        // missing end of track.
        QTest::newRow("event runs past the track length")
            << smf(0, 96, {trk("00903C")}) << none << -17
            << QByteArray("Error p_dat3_MidiSwitch, no end of track marker found (exceeded "
                          "track_length)= 9\n")
            << none;
        // A second track follows, so the file does have bytes behind the first one. The track
        // length must stop the copy, or the next chunk would be taken for message data.
        QTest::newRow("system exclusive without F7")
            << smf(0, 96, {trk("00F0030102"), trk("00FF2F00")}) << none << -17
            << QByteArray("Error p_dat3_MidiSwitch, no end of track marker found (exceeded "
                          "track_length)= 7\n")
            << none;
        // The text event claims 0x7F = 127 bytes, but only 5 are left in the chunk.
        QTest::newRow("meta length beyond the track")
            << smf(0, 96, {trk("00FF017F41 00FF2F00")}) << none << -17
            << QByteArray("Error p_dat3_MidiSwitch, no end of track marker found (exceeded "
                          "track_length)= 5\n")
            << none;
        QTest::newRow("empty track") << smf(0, 96, {trk("")}) << none << -17
                                     << QByteArray("Error p_dat3_MidiSwitch, no end of track "
                                                   "marker found (exceeded track_length)= 0\n")
                                     << none;
        // The silent end comes at tick 48, before any other track in its merge has ended. With 500
        // bytes this track is in the second group of the first pass, away from the other two.
        QTest::newRow("silent end in a later merge group")
            << smf(1, 96, {threeTracks[0], threeTracks[1], trk("30C205")}) << QByteArray("500")
            << -17
            << QByteArray("Error p_dat3_MidiSwitch, no end of track marker found (exceeded "
                          "track_length)= 1\n")
            << none;
        QTest::newRow("same file in one group")
            << smf(1, 96, {threeTracks[0], threeTracks[1], trk("30C205")}) << none << -17
            << QByteArray("Error p_dat3_MidiSwitch, no end of track marker found (exceeded "
                          "track_length)= 1\n")
            << none;
        // Cutting the last byte leaves the MTrk length at 4 with 3 bytes behind it. It is refused
        // while the headers are read, before any event.
        QTest::newRow("track length past the end of the file")
            << smf(0, 96, {trk("00FF2F00")}).chopped(1) << none << -17
            << QByteArray("Error p_dat3_GetTrackHeader, MTrk length= 4\n") << none;

        // Headers
        QTest::newRow("short file") << h("4D546864000000060000") << none << -4
                                    << QByteArray("Error p_dat3_GetMidiHeader, read= -4\n") << none;
        QTest::newRow("tag") << chunk("MThx", h("000000010060")) + oneNote << none << -16
                             << QByteArray("Error p_dat3_GetMidiHeader, MThd= \"MThx\"\n") << none;
        // A set top bit in the division means SMPTE time instead of ticks per quarter note, which
        // the duration sums above rely on.
        QTest::newRow("SMPTE division")
            << smf(0, 0x8060, {oneNote}) << none << -16
            << QByteArray("Error p_dat3_GetMidiHeader, SMPTE format for time_division is not "
                          "supported= 0x8060\n")
            << none;
        QTest::newRow("division 0")
            << smf(0, 0, {oneNote}) << none << -16
            << QByteArray("Error p_dat3_GetMidiHeader, time_division= 0\n") << none;
        // The three header fields need 6 bytes, so 5 are too few. More than 6 are accepted, as the
        // row with length 7 shows.
        QTest::newRow("header length 5")
            << chunk("MThd", h("0000000100")) + oneNote << none << -16
            << QByteArray("Error p_dat3_GetMidiHeader, MThd length= 5\n") << none;
        // The length 0x100 = 256 leads past the end of this small file.
        QTest::newRow("header length past the end")
            << h("4D546864 00000100 0000 0001 0060") + oneNote << none << -16
            << QByteArray("Error p_dat3_GetMidiHeader, MThd length= 256\n") << none;
        QTest::newRow("format 3") << smf(3, 96, {oneNote}) << none << -16
                                  << QByteArray("Error p_dat3_GetMidiHeader, MIDI format= 3\n")
                                  << none;
        QTest::newRow("no tracks")
            << smf(0, 96, {}) << none << -16
            << QByteArray("Error p_dat3_GetMidiHeader, number of tracks= 0\n") << none;
        // Chunks other than MTrk are not skipped: the conversion ends with -15, where a bad header
        // chunk gives -16.
        QTest::newRow("other chunk between tracks")
            << smf(1, 96, {oneNote, chunk("XFIL", h("0000")), oneNote}) << none << -15
            << QByteArray("Error p_dat3_GetTrackHeader, MTrk= \"XFIL\"\n") << none;
        // The missing 104 bytes are the same as in the plan table for 292 bytes and one track.
        QTest::newRow("buffer too small for the plan")
            << smf(0, 96, {oneNote}) << QByteArray("292") << -13
            << QByteArray("Error p_dat3_SetupConvSM, need 104 more bytes\n") << none;
    }

    void convert() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, bufSz);
        QFETCH(QByteArray, output);
        Run r;
        runConversion(r, input, bufSz);
        // The text is compared before the return code, so a failing row shows first what the
        // converter said.
        QTEST(r.messages, "messages");
        QTEST(r.rc, "rc");
        QCOMPARE(file(r, "out.mid"), output);
        // file() gives the same empty array for a missing and an empty file, so the existence is
        // checked separately.
        QCOMPARE(r.fs.get("out.mid") != nullptr, !output.isEmpty());
        // The tmp file must be gone after success and failure alike, whether or not the run needed
        // one.
        QVERIFY(!r.fs.get("tmp.mid"));
        QCOMPARE(r.fs.oddInputSeeks, 0);
    }

    // The most tracks one pass takes, and one more.
    void manyTracks_data() {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<QByteArray>("merged");
        // These counts and group sizes are those of the plan table for 20000 bytes. 533 tracks by
        // 24 make 23 groups, and the second pass merges those 23 in one go.
        QTest::newRow("532") << 532 << QByteArray("532 tracks merged by 532 in 1 passes");
        QTest::newRow("533") << 533 << QByteArray("533 tracks merged by 24 in 2 passes");
    }

    void manyTracks() {
        QFETCH(int, tracks);
        QFETCH(QByteArray, merged);
        QList<QByteArray> in;
        // The program number is i % 128, because a data byte must stay below 0x80.
        for (int i = 0; i < tracks; ++i)
            in << chunk("MTrk", h("00C0") + char(i % 128) + h("00FF2F00"));
        Run r;
        runConversion(r, smf(1, 96, in), {});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.messages, report(merged, 0, 0, 0, " 0:00.00"));
        QVERIFY(!r.fs.get("tmp.mid"));
        // Only in.mid and out.mid may be left.
        QCOMPARE(int(r.fs.count()), 2);

        // One track of even length behind the leading tempo event.
        const QByteArray o = file(r, "out.mid");
        // Layout of the output: bytes 0 to 19 header chunk, 20 to 23 the MTrk tag, 24 to 27 the
        // track length, and the track body from 28.
        QCOMPARE(o.left(12), h("4D546864 0000000C 0000 0001"));
        QCOMPARE(o.mid(20, 4), QByteArray("MTrk"));
        const QByteArray body = o.mid(28);
        QCOMPARE(qsizetype(qFromBigEndian<quint32>(o.constData() + 24)), body.size());
        QVERIFY(body.startsWith(h(kTempo)));
        // Either end is right, depending on the count of bytes before it. The check below requires
        // the even length that the choice is for.
        QVERIFY(body.endsWith(h("00FF2F00")) || body.endsWith(h("00FF2F0100")));
        QCOMPARE(body.size() % 2, 0);
    }

    // Faults of the file system: every failure prints one line and removes the output.
    void fileFaults_data() {
        // The two fault columns are positions counted from 0 in the order of the calls, with -1
        // for no fault. A change in the converter's order of seeks or writes shifts the positions,
        // and the rows must follow.
        QTest::addColumn<int>("failSeekAt");
        QTest::addColumn<int>("shortWriteAt");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QByteArray>("messages");
        // Seeks: 0 and 1 measure the input, 2 skips the output header, 3 passes the
        // track, 4 fills the track's buffer. Writes: 0 track header, 1 track data, 2 length.
        QTest::newRow("seek past a track")
            << 3 << -1 << -3 << QByteArray("Error p_dat3_GetTrackHeader, seek= -1\n");
        QTest::newRow("seek to a fill")
            << 4 << -1 << -3 << QByteArray("Error p_dat3_GetByte, seek= -1\n");
        QTest::newRow("seek to the first track")
            << 2 << -1 << -3 << QByteArray("Error p_dat3_MidiConvSM, seek first trk= -1\n");
        QTest::newRow("track header write")
            << -1 << 0 << -5 << QByteArray("Error p_dat3_PutTrackHeader, write= -1\n");
        QTest::newRow("track data write")
            << -1 << 1 << -5 << QByteArray("Error p_dat3_Flush, write= -1\n");
        QTest::newRow("track length write")
            << -1 << 2 << -5 << QByteArray("Error p_dat3_MidiConvSM, write trk len= -1\n");
        // The header chunk is written last, after the seek back to 0. It contains the polyphony
        // and the playing time, which are known only once the tracks have been merged; seek 2 left
        // room for it.
        QTest::newRow("header chunk write")
            << -1 << 3 << -5 << QByteArray("Error p_dat3_PutMidiHeader, write= -1\n");
        // Seeks 5 to 8: back to the length field, to the end, to the next chunk, to 0.
        QTest::newRow("seek to the length field")
            << 5 << -1 << -3 << QByteArray("Error p_dat3_MidiConvSM, seek trk len= -1\n");
        QTest::newRow("seek to the end of the output")
            << 6 << -1 << -3 << QByteArray("Error p_dat3_MidiConvSM, seek eo out= -1\n");
        QTest::newRow("seek to the next chunk")
            << 7 << -1 << -3 << QByteArray("Error p_dat3_MidiConvSM, seek nxt trk= -1\n");
        QTest::newRow("seek to the header chunk")
            << 8 << -1 << -3 << QByteArray("Error p_dat3_MidiConvSM, seek MThd= -1\n");
    }

    void fileFaults() {
        QFETCH(int, failSeekAt);
        QFETCH(int, shortWriteAt);
        Run r;
        // The faults must be in place before the run, since the positions count from the
        // converter's first access.
        r.fs.failSeekAt = failSeekAt;
        r.fs.shortWriteAt = shortWriteAt;
        runConversion(r, smf(0, 96, {trk("00903C40 60803C00 00FF2F00")}), {});
        QTEST(r.messages, "messages");
        QTEST(r.rc, "rc");
        QVERIFY(!r.fs.get("out.mid"));
    }

    // The real input reader: small reads through its block cache, large ones straight
    // from the file, across block borders and up to the end.
    void positionedReads() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QRandomGenerator rng(7);
        const QByteArray data = randomBytes(rng, 5000);
        const std::unique_ptr<Stream> s = openAsFile(dir, data);
        QVERIFY(s);
        QVERIFY(s->seekEnd());
        QCOMPARE(s->tell(), qint64(data.size()));
        uint8_t buf[1024];
        for (int i = 0; i < 3000; ++i) {
            // Positions go up to 5099 in 5000 bytes of data, so some reads cross the end and some
            // start behind it. The expected value comes from mid(), which is cut short or empty in
            // the same way.
            const int pos = rng.bounded(5100);
            // Odd rounds read fewer than 40 bytes and even rounds up to 1023, which mixes small
            // and large reads on one stream. A length of 0 can occur too.
            const int n = rng.bounded(i % 2 ? 40 : 1024);
            QVERIFY(s->seek(pos));
            const size_t got = s->read(buf, size_t(n));
            QCOMPARE(QByteArray(reinterpret_cast<char*>(buf), qsizetype(got)), data.mid(pos, n));
            // The position must advance by the bytes really read, not by those asked for.
            QCOMPARE(s->tell(), qint64(pos + qint64(got)));
        }
    }

    // Sequential reads at as many places as a merge group has tracks, taken in turn: fewer
    // places than the cache has slots, and more, so that slots are also taken from others.
    void interleavedReads_data() {
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("piece");
        QTest::newRow("300 places, 16 bytes") << 300 << 16;
        QTest::newRow("40 places, 700 bytes") << 40 << 700;
        QTest::newRow("1500 places, more than the cache holds") << 1500 << 16;
    }

    void interleavedReads() {
        QFETCH(int, places);
        QFETCH(int, piece);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QRandomGenerator rng(11);
        // Each place has a stretch of 3001 bytes. Pieces of 16 make 187 rounds, or 2992 bytes, and
        // pieces of 700 make 4 rounds, or 2800, so with the shift of at most 1 no read leaves its
        // stretch or the data.
        const QByteArray data = randomBytes(rng, places * 3001);
        const std::unique_ptr<Stream> s = openAsFile(dir, data);
        QVERIFY(s);
        QList<qint64> at;
        for (int i = 0; i < places; ++i)
            at << qint64(i) * 3001 + i % 2; // odd and even starts
        uint8_t buf[1024];
        for (int round = 0; round < 3001 / piece; ++round) {
            // Each round reads one piece at each place, so a place is visited again only after the
            // others, as in a merge that draws on many tracks.
            for (int i = 0; i < places; ++i) {
                QVERIFY(s->seek(at[i]));
                QCOMPARE(s->read(buf, size_t(piece)), size_t(piece));
                if (QByteArray(reinterpret_cast<char*>(buf), piece) != data.mid(at[i], piece))
                    QFAIL(qPrintable(QString("place %1 at %2").arg(i).arg(at[i])));
                at[i] += piece;
            }
        }
    }

    // The output goes over an existing file in place: what was not written reads as zeros,
    // the file ends where the output ends, and the end is the output's end.
    void overwrittenOutput_data() {
        QTest::addColumn<int>("staleSize"); // -1: no file before
        QTest::addColumn<int>("bigWrite");  // one write of this many bytes
        QTest::newRow("new file") << -1 << 3000;
        QTest::newRow("longer file before") << 200000 << 3000;
        QTest::newRow("shorter file before") << 10 << 3000;
        QTest::newRow("one write larger than the writer's buffer") << 300000 << 100000;
    }

    void overwrittenOutput() {
        QFETCH(int, staleSize);
        QFETCH(int, bigWrite);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("out.mid");
        // The block ends the life of the QFile, which closes it, so the old content is on disk
        // before the output is created.
        if (staleSize >= 0) {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            QVERIFY(stale.write(QByteArray(staleSize, 'x')) == staleSize);
        }
        // The pattern i * 7 modulo 256 repeats only after 256 bytes, so bytes shifted or lost at a
        // buffer border show up in the comparison.
        QByteArray body(bigWrite, '\0');
        for (int i = 0; i < bigWrite; ++i)
            body[i] = char(i * 7);

        std::unique_ptr<Stream> s = stdioFileSystem().create(path.toLocal8Bit().constData());
        QVERIFY(s);
        // The same moves as a conversion: leave 20 bytes for the header, write the track, go back
        // to fill in a field, then go to the end.
        QVERIFY(s->seek(20));
        QCOMPARE(s->write(reinterpret_cast<const uint8_t*>("MTrk"), 4), size_t(4));
        QCOMPARE(s->write(reinterpret_cast<const uint8_t*>(body.constData()), body.size()),
                 size_t(body.size()));
        QVERIFY(s->seek(4));
        QCOMPARE(s->write(reinterpret_cast<const uint8_t*>("abcd"), 4), size_t(4));
        QVERIFY(s->seekEnd());
        // 20 skipped bytes, 4 of tag and the body. With the old file of 200000 bytes this must
        // still be 3024, not the old length.
        QCOMPARE(s->tell(), qint64(24 + bigWrite));
        // The result is examined only after a close that reports success, since data may be held
        // back in the writer's buffer until then.
        QVERIFY(s->close());

        QFile result(path);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // Bytes 0 to 3 and 8 to 19 were never written. They must read as zeros and not as the 'x'
        // of the old file.
        QCOMPARE(result.readAll(),
                 QByteArray(4, '\0') + "abcd" + QByteArray(12, '\0') + "MTrk" + body);
    }

    // Output over the input itself: the input is emptied at once, as ever.
    void outputOverInput() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("in.mid");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(5000, 'x')) == 5000);
        f.close();
        const QByteArray name = path.toLocal8Bit();
        // The input stays open while the output is created under the same name, as it would be in
        // a conversion onto itself.
        const std::unique_ptr<Stream> in = stdioFileSystem().openRead(name.constData());
        QVERIFY(in);
        const std::unique_ptr<Stream> out = stdioFileSystem().create(name.constData());
        QVERIFY(out);
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        uint8_t b[16];
        // The seek to 100 succeeds although the file is now empty; it is the read that finds
        // nothing.
        QVERIFY(in->seek(100));
        QCOMPARE(in->read(b, sizeof b), size_t(0));
    }

    // Many tracks of one group with events at few ticks, so that ties abound: the merged
    // events come by time, on a tie track 0 first and then the highest index, and each
    // track's own events in their order.
    void mergeOrder_data() {
        QTest::addColumn<int>("tracks");
        QTest::newRow("2 tracks") << 2;
        QTest::newRow("37 tracks") << 37;
        QTest::newRow("300 tracks") << 300;
    }

    void mergeOrder() {
        QFETCH(int, tracks);
        // The seed is the number of tracks, so each row has its own data and repeats it on each
        // run.
        QRandomGenerator rng{quint32(tracks)};
        // The time is absolute, in ticks from the start. The rank orders events at the same time,
        // smallest first.
        struct Event {
            quint64 time;
            int rank;
            int seq;
            int track;
        };
        QList<Event> expected;
        QList<QByteArray> in;
        for (int i = 0; i < tracks; ++i) {
            QByteArray body;
            quint64 time = 0;
            // From 0 to 11 events, so a track may also consist of nothing but its end.
            const int n = rng.bounded(12);
            for (int k = 0; k < n; ++k) {
                // Two of the four choices are 0 and the others are small, which puts many events
                // of different tracks on the same tick.
                const int delta = QList<int>{0, 0, 1, 3}[rng.bounded(4)];
                time += quint64(delta);
                // Program change: the channel and the program name the track.
                body += char(delta) + QByteArray(1, char(0xC0 | i / 128)) + char(i % 128);
                // The rank turns the index around for tracks other than 0: of 37 tracks, track 0
                // has rank 0, track 36 rank 1 and track 1 rank 36.
                expected << Event{time, i == 0 ? 0 : tracks - i, k, i};
            }
            body += char(rng.bounded(3)) + h("FF2F00");
            in << chunk("MTrk", body);
        }
        // The sort must be stable. Events of one track at one tick compare equal and have to keep
        // the order in which they were added.
        std::stable_sort(expected.begin(), expected.end(), [](const Event& a, const Event& b) {
            return a.time != b.time ? a.time < b.time : a.rank < b.rank;
        });

        Run r;
        // The default buffer merges up to 532 tracks in one pass, so all three rows stay within
        // one group. The rule for ties is tested on track indices and would not carry over
        // unchanged to merged groups.
        runConversion(r, smf(1, 96, in), {});
        QCOMPARE(r.rc, 0);
        const QByteArray o = file(r, "out.mid");
        QList<Event> merged;
        quint64 time = 0;
        uint8_t status = 0;
        // The first event starts after the 20-byte header, the 8 bytes of MTrk and its length, and
        // the 7 bytes of the leading tempo event.
        for (qsizetype at = 28 + 7; at < o.size();) {
            quint32 delta = 0;
            uint8_t b;
            // Decodes a variable-length delta: 7 bits from each byte until one has bit 7 clear.
            do {
                b = uint8_t(o[at++]);
                delta = delta << 7 | (b & 0x7F);
            } while (b & 0x80);
            time += delta;
            if (uint8_t(o[at]) == 0xFF)
                break; // the end of the track
            // With running status the byte here is already the program number. The status then
            // stays the one read before, and the position does not move.
            if (uint8_t(o[at]) & 0x80)
                status = uint8_t(o[at++]);
            QCOMPARE(status & 0xF0, 0xC0);
            // Undoes the numbering from the input: channel 2 and program 43 are track 2 * 128 + 43
            // = 299.
            merged << Event{time, 0, 0, (status & 0x0F) * 128 + uint8_t(o[at++])};
        }
        // Equal sizes are checked first, as the loop below uses one index for both lists.
        QCOMPARE(merged.size(), expected.size());
        for (qsizetype k = 0; k < merged.size(); ++k) {
            if (merged[k].time != expected[k].time || merged[k].track != expected[k].track)
                QFAIL(qPrintable(QString("event %1: track %2 at %3, expected track %4 at %5")
                                     .arg(k)
                                     .arg(merged[k].track)
                                     .arg(merged[k].time)
                                     .arg(expected[k].track)
                                     .arg(expected[k].time)));
        }
    }

    // A finished output whose tmp file cannot be deleted is no finished conversion.
    void tmpFileThatCannotBeDeleted() {
        Run r;
        // Only the deletion of tmp.mid fails. Three tracks with a 500-byte buffer take two passes,
        // so there is a tmp file to delete.
        r.fs.failRemoveOf = "tmp.mid";
        runConversion(r,
                      smf(1, 96,
                          {trk("00903C40 60803C00 00FF2F00"), trk("00C105 00FF2F00"),
                           trk("00C205 00FF2F00")}),
                      "500");
        QCOMPARE(r.rc, int(MCV_ERR_DELETE));
        QCOMPARE(r.messages, QByteArray("Error p_dat3_MidiConvSM, delete= -1\n"));
        // The finished output is removed again, so an output file is not left behind next to an
        // error code.
        QVERIFY(!r.fs.get("out.mid"));
    }

    void refusedOutputThatCannotBeDeleted() {
        Run r;
        // The unmatched note off makes the conversion fail, and then the removal of its output
        // fails as well. Both messages appear, the second with the first error's -14, while the
        // return code is that of the failed deletion.
        r.fs.failRemove = true;
        runConversion(r, smf(0, 96, {trk("00803C00 00FF2F00")}), {});
        QCOMPARE(r.rc, int(MCV_ERR_DELETE));
        QCOMPARE(
            r.messages,
            QByteArray("Error p_dat3_MidiSwitch, note off without a corresponding note on= -14\n"
                       "Error p_dat3_MidiConvSM, delete= -14\n"));
    }
};

// Supplies a main() without GUI support. The moc file has to be included here because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestQuaver)
#include "test_quaver.moc"
