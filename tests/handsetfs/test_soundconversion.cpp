// Sound conversion for upload: the two helpers' argument lists and how their outcomes are
// judged (with a stand-in runner), and the real chain sox -> g722enc, decoded again by
// ffmpeg, for length and pitch.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <functional>

#include "fixtures/recordingsinks.h"
#include "msgbox.h"
#include "processrunner.h"
#include "settings/sy.h"
#include "soundconversion.h"
#include "timebase.h"

namespace {

// A missing or unreadable file gives an empty array, just like an empty file, so a comparison with
// real bytes fails for both.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY in a plain helper leaves just this function: the running test is marked failed but goes
// on. The bytes are on disk when the call returns, since the destructor of QFile closes the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers each call with a result and runs a side effect (the files a helper would write).
class StubRunner : public ProcessRunner {
public:
    // One planned answer. The effect stands for what the helper would do to the disk and may be
    // left empty when a call is to write nothing.
    struct Step {
        ProcessResult result;
        std::function<void(const QStringList& args, const QString& dir)> effect;
    };
    // The stub installs itself as the runner for as long as it lives, so a test declares it as a
    // local before it calls the converter.
    StubRunner() { setInstance(this); }
    // Runs also when a failed check returns early from a test, so no later call reaches a dead
    // object.
    ~StubRunner() override { setInstance(nullptr); }
    ProcessResult run(const QString& program, const QStringList& args, const QString& dir,
                      double limit, OnTimeOut) override {
        // Recorded before the answer is looked up, with the program as element 0, so that calls[i]
        // compares as one whole command line. The same index fits dirs and limits.
        calls << QStringList{program} + args;
        dirs << dir;
        limits << limit;
        // A call beyond the planned steps succeeds without writing a file; a test notices it by
        // the count of calls.
        if (steps.isEmpty())
            return ok();
        // The step is used up, and its files are written before the result goes back, because the
        // caller may look at them as soon as run returns.
        Step s = steps.takeFirst();
        if (s.effect)
            s.effect(args, dir);
        return s.result;
    }
    // Here ok means that the process ran: ok(2) is a helper that started and ended with exit code
    // 2.
    static ProcessResult ok(int code = 0) {
        ProcessResult r;
        r.started = true;
        r.exitCode = code;
        return r;
    }
    QList<Step> steps;
    QList<QStringList> calls;
    QStringList dirs;
    QList<double> limits;
};

// Real helpers: the program folder of this build.
QString binDir() {
    // The macro has to be a string literal, since it is joined with "/bin" at compile time.
    return QStringLiteral(KORVO_BINARY_DIR "/bin");
}

// The dominant frequency of 16-bit mono PCM: crossings with hysteresis (a tenth of the
// peak), over the middle four fifths so that encoder padding does not count.
double toneHz(const QByteArray& pcm, int rate) {
    const qsizetype n = pcm.size() / 2;
    // For 32000 samples the window is 3200 to 28800, that is 25600 samples or 1.6 s at 16000 Hz.
    const qsizetype from = n / 10, to = n - n / 10;
    const auto at = [&pcm](qsizetype i) {
        return qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    };
    // The int conversion comes before abs, so that -32768 gives 32768. Starting at 1 keeps the
    // peak positive for silence.
    int peak = 1;
    for (qsizetype i = from; i < to; ++i)
        peak = std::max(peak, std::abs(int(at(i))));
    const int threshold = peak / 10;
    int crossings = 0;
    // 0 means that no sample has left the band around zero yet; the first one to do so sets the
    // state but is not counted as a crossing.
    int state = 0;
    for (qsizetype i = from; i < to; ++i) {
        const int s = at(i);
        // A sample inside the band keeps the previous state, so small noise around zero adds no
        // crossings.
        const int now = s > threshold ? 1 : s < -threshold ? -1 : state;
        if (state != 0 && now != state)
            ++crossings;
        state = now;
    }
    // A period has two crossings: 3200 of them in 1.6 s give 1600 periods, so 1000 Hz. Without
    // samples this is 0/0, a NaN, which fails a tolerance check.
    return crossings / 2.0 / (double(to - from) / rate);
}

// Clears any stub first, so that the tool really runs.
bool runTool(const QString& program, const QStringList& args) {
    ProcessRunner::setInstance(nullptr);
    return ProcessRunner::instance().run(program, args, QString(), 60).ok();
}

} // namespace

// The temporary folder lives as long as the test object, so files of earlier tests and rows are
// still there; tests that check for absence remove their target first.
class TestSoundConversion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_work;
    QString m_source;

private slots:
    // Qt Test calls this before each test function and again before each of its data rows.
    void init() {
        timebase::setScale(1.0);
        Sy = SystemRecord{};
        // The converter is expected to find g722enc in this folder; argumentLists checks the full
        // path.
        Sy.Paths.Exe = binDir();
        Sy.Paths.Storage = m_dir.path();
        m_work = m_dir.filePath(QStringLiteral("work"));
        QDir().mkpath(m_work);
        m_source = m_dir.filePath(QStringLiteral("ton.wav"));
        writeFile(m_source, "RIFF....");
        // missingPieces points these paths at files that do not exist; without the reset the next
        // test would inherit them.
        soundHelpers() = {};
    }

    void argumentLists_data() {
        QTest::addColumn<int>("trim");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("base");
        QTest::newRow("whole sound") << 0 << QStringLiteral("Ton.722") << QStringLiteral("Ton");
        QTest::newRow("first 15 seconds")
            << 15 << QStringLiteral("Ton.722") << QStringLiteral("Ton");
        // The working files are a.raw and a.722, while the destination keeps its full name
        // a.b.c.722.
        QTest::newRow("dotted stem: base before the first dot")
            << 0 << QStringLiteral("a.b.c.722") << QStringLiteral("a");
    }
    void argumentLists() {
        QFETCH(int, trim);
        QFETCH(QString, destination);
        QFETCH(QString, base);
        MsgBox::Scripted boxes;
        StubRunner runner;
        const QString raw = QDir(m_work).filePath(base + QStringLiteral(".raw"));
        const QString code = QDir(m_work).filePath(base + QStringLiteral(".722"));
        // The steps are used in order: the first answers sox and leaves the raw file, the second
        // answers the encoder and leaves the coded one.
        runner.steps << StubRunner::Step{StubRunner::ok(),
                                         [&](const QStringList&, const QString&) {
                                             writeFile(raw, "rawdata");
                                         }}
                     << StubRunner::Step{StubRunner::ok(), [&](const QStringList&, const QString&) {
                                             // The length is given because the bytes contain
                                             // zeros. Six bytes come in and "abc" is expected at
                                             // the destination: the first byte of each pair is
                                             // kept.
                                             writeFile(code, QByteArray("a\0b\0c\0", 6));
                                         }};
        const QString dest = m_dir.filePath(destination);
        TextSink pn;
        GaugeSink prg;
        QVERIFY(ConvertSoundG722(m_source, dest, {&pn, &prg}, int16_t(trim), m_work));
        QCOMPARE(runner.calls.size(), 2);
        QStringList sox{QStringLiteral("/usr/bin/sox"),
                        m_source,
                        "-r",
                        "32k",
                        "-e",
                        "signed",
                        "-b",
                        "8",
                        "-c",
                        "1",
                        raw};
        // sox takes effects after the output file, so the trim goes last: 15 becomes "trim 0 15",
        // from the start for 15 seconds.
        if (trim)
            sox << "trim"
                << "0" << QString::number(trim);
        QCOMPARE(runner.calls[0], sox);
        // The encoder gets bare file names, which hold good only with the work folder as its
        // working directory; hence the check of dirs[1].
        QCOMPARE(runner.calls[1], (QStringList{binDir() + QStringLiteral("/g722enc"), "-enc",
                                               base + ".raw", base + ".722"}));
        QCOMPARE(runner.dirs[1], m_work);
        QVERIFY(runner.limits[0] > 0 && runner.limits[1] > 0);
        QCOMPARE(readFile(dest), QByteArray("abc"));
        // After a success the label is empty again and the gauge hidden.
        QCOMPARE(pn.text(), QString());
        QVERIFY(prg.isHidden());
        QVERIFY(boxes.shown().empty());
    }

    // Every way a helper can fail ends in False: nothing empty or half is passed on.
    void outcomes_data() {
        QTest::addColumn<int>("soxExit");
        QTest::addColumn<QByteArray>("rawBytes");
        QTest::addColumn<bool>("encoderStarts");
        QTest::addColumn<int>("encoderExit");
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected"); // "" = False
        // Pairs are reduced to their first byte: 01 00 02 00 becomes 01 02.
        QTest::newRow("good") << 0 << QByteArray("r") << true << 0
                              << QByteArray("\x01\x00\x02\x00", 4) << QByteArray("\x01\x02");
        QTest::newRow("sox fails")
            << 2 << QByteArray("r") << true << 0 << QByteArray("\x01\x00", 2) << QByteArray();
        QTest::newRow("sox leaves an empty raw file")
            << 0 << QByteArray("") << true << 0 << QByteArray("\x01\x00", 2) << QByteArray();
        QTest::newRow("encoder cannot start")
            << 0 << QByteArray("r") << false << 0 << QByteArray() << QByteArray();
        QTest::newRow("encoder fails")
            << 0 << QByteArray("r") << true << 1 << QByteArray("\x01\x00", 2) << QByteArray();
        QTest::newRow("encoder output empty")
            << 0 << QByteArray("r") << true << 0 << QByteArray() << QByteArray();
        // Five bytes do not divide into pairs, so the output counts as cut off and the whole
        // conversion fails.
        QTest::newRow("encoder output of odd length")
            << 0 << QByteArray("r") << true << 0 << QByteArray("\x01\x00\x02\x00\x03", 5)
            << QByteArray();
    }
    void outcomes() {
        QFETCH(int, soxExit);
        QFETCH(QByteArray, rawBytes);
        QFETCH(bool, encoderStarts);
        QFETCH(int, encoderExit);
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        MsgBox::Scripted boxes;
        StubRunner runner;
        const QString raw = QDir(m_work).filePath(QStringLiteral("Ton.raw"));
        const QString code = QDir(m_work).filePath(QStringLiteral("Ton.722"));
        ProcessResult enc = StubRunner::ok(encoderExit);
        // The exit code stays 0 in the row where the encoder cannot start, so success must not be
        // judged by the exit code alone.
        enc.started = encoderStarts;
        runner.steps << StubRunner::Step{StubRunner::ok(soxExit),
                                         [&](const QStringList&, const QString&) {
                                             writeFile(raw, rawBytes);
                                         }}
                     << StubRunner::Step{enc, [&](const QStringList&, const QString&) {
                                             // A null array stands for an encoder that writes no
                                             // file; an empty array that is not null would create
                                             // an empty one.
                                             if (encoderStarts && !encoded.isNull())
                                                 writeFile(code, encoded);
                                         }};
        const QString dest = m_dir.filePath(QStringLiteral("out/Ton.722"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
        // A file left by an earlier row would spoil the check below that a failure leaves no
        // destination.
        QFile::remove(dest);
        GaugeSink prg;
        // There is no label here: the converter has to cope with a null one.
        const bool ok = ConvertSoundG722(m_source, dest, {nullptr, &prg}, 0, m_work);
        QCOMPARE(ok, !expected.isEmpty());
        if (ok)
            QCOMPARE(readFile(dest), expected);
        else
            QVERIFY(!QFile::exists(dest));
        QVERIFY(prg.isHidden());
    }

    void missingPieces_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("source") << "source" << QStringLiteral("Datei %1 existiert nicht.");
        QTest::newRow("sox") << "sox"
                             << QStringLiteral("Der sox Konverter %1 wurde nicht gefunden.\r\n"
                                               "Installieren Sie Korvo als Vollinstallation neu.");
        QTest::newRow("encoder") << "encoder"
                                 << QStringLiteral(
                                        "Der g722 Konverter %1 wurde nicht gefunden.\r\n"
                                        "Installieren Sie Korvo als Vollinstallation neu.");
    }
    void missingPieces() {
        QFETCH(QString, what);
        QFETCH(QString, message);
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        StubRunner runner;
        // The folder "nowhere" is not created, so none of the three paths exists.
        const QString missing = m_dir.filePath(QStringLiteral("nowhere/") + what);
        QString source = m_source;
        if (what == QLatin1String("source"))
            source = missing;
        else if (what == QLatin1String("sox"))
            soundHelpers().sox = missing;
        else
            soundHelpers().encoder = missing;
        GaugeSink prg;
        // The value has to be still 7 at the end: a missing file is reported before the gauge is
        // touched and before any helper runs.
        prg.setValue(7);
        QVERIFY(!ConvertSoundG722(source, m_dir.filePath("x.722"), {nullptr, &prg}, 0, m_work));
        QCOMPARE(boxes.texts(), QStringList{message.arg(missing)});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        QVERIFY(runner.calls.isEmpty());
        QCOMPARE(prg.value(), 7);
    }

    // The real chain: 2 s of 1 kHz from WAV and MP3, decoded by ffmpeg as G.722.
    void realPipeline_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("trim");
        QTest::addColumn<double>("seconds");
        QTest::newRow("wav") << "wav" << 0 << 2.0;
        QTest::newRow("mp3") << "mp3" << 0 << 2.0;
        QTest::newRow("wav trimmed to 1 s") << "wav" << 1 << 1.0;
    }
    void realPipeline() {
        QFETCH(QString, format);
        QFETCH(int, trim);
        QFETCH(double, seconds);
        // Without the tools the row is skipped, not failed.
        for (const char* tool : {"/usr/bin/sox", "/usr/bin/ffmpeg"})
            if (!QFile::exists(QString::fromLatin1(tool)))
                QSKIP("sox or ffmpeg missing");
        MsgBox::Scripted boxes;
        const QString src = m_dir.filePath(QStringLiteral("tone.") + format);
        QFile::remove(src);
        // The tone is made in stereo at 44100 Hz, so the chain has to mix down and resample, not
        // just encode.
        QVERIFY(runTool("/usr/bin/ffmpeg",
                        {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=1000:sample_rate=44100:duration=2", "-ac", "2", src}));
        const QString dest = m_dir.filePath(QStringLiteral("tone.722"));
        QVERIFY(ConvertSoundG722(src, dest, {}, int16_t(trim), m_work));
        const QString pcmPath = m_dir.filePath(QStringLiteral("decoded.raw"));
        QFile::remove(pcmPath);
        QVERIFY(runTool("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "g722", "-i", dest,
                                            "-f", "s16le", "-ac", "1", "-ar", "16000", pcmPath}));
        const QByteArray pcm = readFile(pcmPath);
        // At 16000 mono samples of two bytes, 64000 bytes are 2 s.
        const double decoded = pcm.size() / 2 / 16000.0;
        // The tolerance of 2 % allows 0.04 s for the 2 s rows and 0.02 s for the trimmed one.
        QVERIFY2(std::abs(decoded - seconds) <= 0.02 * seconds,
                 qPrintable(QString::number(decoded)));
        // Length alone would not show samples that are garbled but complete in number; the pitch
        // does.
        const double hz = toneHz(pcm, 16000);
        QVERIFY2(std::abs(hz - 1000) <= 20, qPrintable(QString::number(hz)));
        QVERIFY(boxes.shown().empty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc code has to be included here
// after it.
QTEST_MAIN(TestSoundConversion)
#include "test_soundconversion.moc"
