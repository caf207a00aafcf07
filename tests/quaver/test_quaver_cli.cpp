// The quaver program as Korvo and a person at the console see it: command line, printed
// lines, exit status and the files left in the working folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// KORVO_BINARY_DIR has to be a string literal macro, because it is joined to the rest at compile
// time. run() also expects this exact string back in the program's banner.
const QString kQuaver = QStringLiteral(KORVO_BINARY_DIR "/bin/quaver");

// Most significant byte first, as MIDI files store numbers: 96 gives 00 00 00 60.
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// Keeps the low two bytes of the four: 96 gives 00 60.
QByteArray be16(quint16 v) {
    return be32(v).mid(2);
}

// A format 1 file with 96 ticks to the quarter note, in which every track holds the same events.
// Nothing is appended to them, so they must bring their own end-of-track event.
QByteArray smf(int tracks, const QByteArray& events) {
    QByteArray f = "MThd" + be32(6) + be16(1) + be16(quint16(tracks)) + be16(96);
    for (int i = 0; i < tracks; ++i)
        f += "MTrk" + be32(quint32(events.size())) + events;
    return f;
}

// The note is switched off again before the track ends; fromHex() skips the blanks.
const QByteArray kNote = QByteArray::fromHex("00903C40 60803C00 00FF2F00");

} // namespace

class TestQuaverCli : public QObject {
    Q_OBJECT

private slots:
    void run_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input"); // in.mid; empty: no input file
        QTest::addColumn<bool>("staleOutput"); // out.mid exists before the run
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QByteArray>("messages"); // after the banner: exact, or else a report
        QTest::addColumn<bool>("outputExists");

        // In the order the program takes them; a fourth word is the optional bufSz.
        const QStringList files{"in.mid", "tmp.mid", "out.mid"};
        const QByteArray good = smf(1, kNote);
        // The text opens with a newline of its own, so one more blank line is expected after the
        // banner.
        const QByteArray scrooge("\n need some more than 292 bytes, old scrooge!\n");

        QTest::newRow("two arguments")
            << QStringList{"in.mid", "tmp.mid"} << good << false << 239
            << QByteArray("argument missing, expected: infile tmpfile outfile [bufSz]\n") << false;
        QTest::newRow("bufSz 291")
            << files + QStringList{"291"} << good << false << 243 << scrooge << false;
        QTest::newRow("bufSz with a tail")
            << files + QStringList{"20000x"} << good << false << 243 << scrooge << false;
        QTest::newRow("bufSz negative")
            << files + QStringList{"-20000"} << good << false << 243 << scrooge << false;
        // The exit status is the same as for a size that is too small, so only the message tells
        // the two cases apart.
        QTest::newRow("bufSz above 65535")
            << files + QStringList{"70000"} << good << false << 243
            << QByteArray("could not allocate 70000 bytes for MidiConv\n") << false;
        QTest::newRow("missing input, stale output removed")
            << files << QByteArray() << true << 255 << QByteArray("Cannot open input file\n")
            << false;
        // Written out by hand because smf() can only make format 1; this header says format 3, one
        // track, 96 ticks.
        QTest::newRow("refused header, stale output removed")
            << files << QByteArray("MThd") + be32(6) + QByteArray::fromHex("000300010060") << true
            << 240 << QByteArray("Error p_dat3_GetMidiHeader, MIDI format= 3\n") << false;
        // An exit status keeps only the low eight bits, so the -14 of the message is seen as 256 -
        // 14 = 242.
        QTest::newRow("note still sounding: the file stays")
            << files << smf(1, QByteArray::fromHex("00903C40 60FF2F00")) << false << 242
            << QByteArray("Error p_dat3_MidiConvSM, no corresponding note off for a note on= -14\n")
            << true;
        QTest::newRow("bufSz 400") << files + QStringList{"400"} << good << true << 0
                                   << QByteArray("1 tracks merged by 1 in 1 passes\n") << true;
        // At 24 tracks to a merge, 533 shrink to 23 (22 full groups and one of 5), which fit a
        // single second merge.
        QTest::newRow("533 tracks in two passes")
            << files << smf(533, QByteArray::fromHex("00C005 00FF2F00")) << false << 0
            << QByteArray("533 tracks merged by 24 in 2 passes\n") << true;
    }

    void run() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, staleOutput);
        QFETCH(QByteArray, messages);
        QFETCH(bool, outputExists);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir d(dir.path());
        // The file closes at the end of the block, which puts its bytes on disk before the program
        // starts.
        if (!input.isEmpty()) {
            QFile in(d.filePath("in.mid"));
            QVERIFY(in.open(QIODevice::WriteOnly));
            in.write(input);
        }
        if (staleOutput) {
            QFile stale(d.filePath("out.mid"));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("old");
        }

        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(kQuaver, args);
        QVERIFY(p.waitForFinished(60000));
        // After a crash the exit code would mean nothing, so this comes before any look at it.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QByteArray all = p.readAllStandardOutput();
        const QByteArray banner = "\n" + kQuaver.toLocal8Bit() + " - version 3.0 - ";
        QVERIFY2(all.startsWith(banner), all.constData());
        // The rest of the banner line is left open; the search starts behind the known part, and
        // the 3 below skips the blank and both newlines.
        const qsizetype bannerEnd = all.indexOf(" \n\n", banner.size());
        QVERIFY(bannerEnd > 0);
        const QByteArray after = all.mid(bannerEnd + 3);

        // QTEST fetches the expected value from the named column itself, hence no QFETCH for it
        // above.
        QTEST(p.exitCode(), "exitStatus");
        // A successful run first prints the input name padded to 40 characters, and may print more
        // after the expected text; a failed one must match to the last byte.
        if (p.exitCode() == 0)
            QVERIFY2(after.startsWith(QByteArray("in.mid").leftJustified(40) + "\n" + messages),
                     after.constData());
        else
            QCOMPARE(after, messages);
        QCOMPARE(QFileInfo::exists(d.filePath("out.mid")), outputExists);
        // Holds for failed runs as well as for good ones.
        QVERIFY(!QFileInfo::exists(d.filePath("tmp.mid")));
    }
};

QTEST_GUILESS_MAIN(TestQuaverCli)
#include "test_quaver_cli.moc"
