// The upload procedure without widgets: which folders take uploads, how a quaver run is
// judged (stand-in runner and the real program), the memory and reserve checks, the
// question before replacing a handset file, and the names files are sent under.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>

#include "ffsupload.h"
#include "msgbox.h"
#include "processrunner.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

namespace {

// A file that cannot be opened gives a null array, which compares equal to an empty one. A missing
// file therefore shows up in the caller's comparison and not here.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the calling
// test runs on. The file is closed when f goes out of scope, so the bytes are on disk for whoever
// opens the path next.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// MIDI stores chunk lengths big-endian, so be32(12) gives 00 00 00 0C whatever the host's byte
// order.
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A file as quaver writes it: extended header, one track starting with the tempo event.
QByteArray quaverFile(int extraTracks = 0, bool tempoFirst = true, int cut = 0) {
    // The explicit lengths are needed because the data begins with a zero byte, where a plain C
    // string would end.
    QByteArray track = tempoFirst ? QByteArray("\x00\xFF\x51\x03\x07\xA1\x20", 7)
                                  : QByteArray("\x00\x90\x3C\x40", 4);
    // Both variants share this 12-byte tail, so the track is 19 bytes long with the tempo event
    // and 16 without.
    track += QByteArray("\x00\x90\x3C\x40\x60\x80\x3C\x40\x00\xFF\x2F\x00", 12);
    QByteArray head("MThd", 4);
    // The header length covers what the next two additions append: 2 + 1 + 1 + 8 = 12 bytes.
    // Change it together with them.
    head += be32(12);
    // The high byte of the track count is fixed at zero and the low byte holds the count. The sum
    // starts with a QByteArray so that both chars are appended and not added up as integers.
    head += QByteArray("\x00\x00", 2) + char(0) + char(1 + extraTracks);
    head += QByteArray("\x00\x60\x00\x01\x00\x00\x00\x10", 8);
    // With the defaults this makes 20 header bytes, 8 for the track's tag and length and 19 of
    // track data, 47 in all.
    QByteArray f = head + "MTrk" + be32(quint32(track.size())) + track;
    for (int i = 0; i < extraTracks; ++i)
        f += "MTrk" + be32(quint32(track.size())) + track;
    // The cut leaves the stored lengths alone. With cut = 3 the default file shrinks from 47 to 44
    // bytes, and its track still claims 19 bytes where 16 are left.
    return cut ? f.left(f.size() - cut) : f;
}

// A standard MIDI file with two tracks; `hanging` leaves a note sounding at the end.
QByteArray twoTrackMidi(bool hanging) {
    // The first track holds the tempo and the end mark but no notes; these are all in the second
    // track.
    const QByteArray t1("\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x2F\x00", 11);
    QByteArray t2("\x00\x90\x40\x50\x60\x80\x40\x40", 8);
    // A second note starts and gets no note-off. The track grows from 12 to 16 bytes, and since
    // its length is taken afterwards, the file stays well formed.
    if (hanging)
        t2 += QByteArray("\x00\x90\x43\x50", 4);
    t2 += QByteArray("\x60\xFF\x2F\x00", 4);
    // The header length here is 6, as in ordinary MIDI files, while quaverFile writes 12. The
    // literal is 14 bytes long and full of zeros, hence the explicit size.
    QByteArray f("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x60", 14);
    f += "MTrk" + be32(quint32(t1.size())) + t1;
    f += "MTrk" + be32(quint32(t2.size())) + t2;
    return f;
}

// Records what the upload asks of the handset side.
class FakeHost : public FfsUploadHost {
public:
    // Calls in the order they arrive, which is what most tests compare. isFileInActDir and
    // spaceTotal leave no entry, so the expected lists do not show when they were asked.
    QStringList log;
    // Names that count as present. del does not take a name out of this list.
    QStringList onHandset;
    QStringList sent; // local paths
    // Contents are read while putFile runs, so a comparison does not depend on the work file still
    // being there after the upload.
    QList<QByteArray> sentBytes;
    // The defaults leave so much room that a small file raises neither the memory message nor the
    // reserve question.
    int64_t freeBytes = 4000000;
    int64_t total = 4000000;
    // Results of the four calls that can fail. The call is logged in either case, so an attempt
    // that failed still appears in the log.
    bool freeOk = true;
    bool delOk = true;
    bool putOk = true;
    bool soundOk = true;
    int16_t lastTrim = -1;

    // The comparison is exact and case-sensitive: the upload has to ask for the name as the
    // handset stores it.
    bool isFileInActDir(const QString& name) override { return onHandset.contains(name); }
    bool del(const QString& name) override {
        log << "del " + name;
        return delOk;
    }
    bool putFile(const QString& path) override {
        log << "put " + HandsetNameOf(path); // as the client names it
        sent << path;
        sentBytes << readFile(path);
        return putOk;
    }
    bool querySpaceFree(int64_t& f) override {
        log << "free";
        // The number is filled in even when the query is to fail, so the return value alone tells
        // the upload about the failure.
        f = freeBytes;
        return freeOk;
    }
    int64_t spaceTotal() const override { return total; }
    bool convertSound(const QString&, const QString& destination, int16_t trim) override {
        // The bare file name is logged, which keeps the expected lists free of the temporary
        // folder's path.
        log << "convert " + GetFileNameOfPath(destination, true);
        lastTrim = trim;
        // A successful conversion has to leave a file, because the upload goes on to send it. A
        // failed one leaves nothing.
        if (soundOk)
            writeFile(destination, QByteArray(100, 'g'));
        return soundOk;
    }
    void listRefresh() override { log << "list"; }
    void memAct() override { log << "mem"; }
};

// quaver stand-in: a result and what it leaves in the output file.
class StubQuaver : public ProcessRunner {
public:
    ProcessResult result;
    QByteArray output; // null: no output file
    // Each run adds two entries: the program with its arguments, then the working folder. For the
    // first run these are value(0) and value(1).
    QList<QStringList> calls;
    QList<double> limits;
    // The default is a run that started and ended with 0. The stub registers itself as the runner,
    // so it has to exist before FfsUploadFiles is called.
    StubQuaver() {
        result.started = true;
        result.exitCode = 0;
        setInstance(this);
    }
    // The registered pointer must not outlive the stub, which is a local variable of a test.
    ~StubQuaver() override { setInstance(nullptr); }
    ProcessResult run(const QString& program, const QStringList& args, const QString& dir,
                      double limit, OnTimeOut) override {
        calls << QStringList{program} + args << QStringList{dir};
        limits << limit;
        // The third argument is the output path: the expected command is quaver with i, t and o,
        // so args.value(2) is the file o in the work folder.
        if (!output.isNull())
            writeFile(args.value(2), output);
        return result;
    }
};

// KORVO_BINARY_DIR has to be a string literal, because it is joined with "/bin" at compile time.
QString binDir() {
    return QStringLiteral(KORVO_BINARY_DIR "/bin");
}

} // namespace

// Most tests write local files with file(), run FfsUploadFiles against a FakeHost and compare its
// log, the returned end and the texts of the message boxes. Answers to boxes are queued in
// MsgBox::Scripted before the upload starts. The temporary folder is shared by all tests and goes
// away with the object.
class TestFfsUpload : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_work;

    // The usual settings. Tests that need another program folder or a trim length change their own
    // copy.
    FfsUploadOptions options() const {
        FfsUploadOptions o;
        o.programFolder = binDir();
        o.workDir = m_work;
        return o;
    }
    // Writes a local source file and returns its full path. A file of the same name from an
    // earlier row is overwritten, since init() empties the work folder but not src.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("src/") + name);
        QDir().mkpath(m_dir.filePath(QStringLiteral("src")));
        writeFile(path, bytes);
        return path;
    }

private slots:
    // Qt Test calls this before every data row as well as every test. The work folder is emptied
    // each time so that an output file left by one row cannot pass for the result of the next.
    void init() {
        timebase::setScale(1.0);
        m_work = m_dir.filePath(QStringLiteral("work"));
        QDir(m_work).removeRecursively();
        QDir().mkpath(m_work);
    }

    // offers is a piece of the file filter that must be present. It stays empty for refused
    // folders, where the filter is not looked at.
    void folderRules_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("offers");
        QTest::newRow("Pictures") << "Mobile:\\Pictures" << 5 << true << 1 << "[bB][mM][pP]";
        // Together with the next row this shows that upper and lower case in the folder name make
        // no difference.
        QTest::newRow("PICTURES upper case") << "MOBILE:\\PICTURES" << 12 << true << 1 << "[jJ]";
        QTest::newRow("clip pictures lower case")
            << "mobile:\\clip pictures" << 9 << true << 3 << "[gG][iI][fF]";
        QTest::newRow("Sounds type 5: MIDI")
            << "Mobile:\\Sounds" << 5 << true << 0 << "[mM][iI][dD]";
        QTest::newRow("Sounds type 6: MIDI")
            << "Mobile:\\Sounds" << 6 << true << 0 << "[mM][iI][dD]";
        QTest::newRow("Sounds type 8: audio")
            << "Mobile:\\Sounds" << 8 << true << 0 << "[wW][aA][vV]";
        QTest::newRow("Sounds type 13: audio") << "Mobile:\\SOUNDS" << 13 << true << 0 << "722";
        QTest::newRow("root") << "Mobile:\\" << 9 << false << 0 << "";
        // A folder below an accepted one is refused: the match is on the whole path and not on its
        // beginning.
        QTest::newRow("sub-folder of Pictures") << "Mobile:\\Pictures\\x" << 9 << false << 0 << "";
    }
    void folderRules() {
        QFETCH(QString, dir);
        QFETCH(int, phoneType);
        QFETCH(bool, accepted);
        QFETCH(int, mode);
        QFETCH(QString, offers);
        const UploadFolderRule r = UploadFolderRuleFor(dir, phoneType);
        QCOMPARE(r.accepted, accepted);
        QCOMPARE(r.logoMode, mode);
        if (accepted)
            QVERIFY2(r.filter.contains(offers), qPrintable(r.filter));
        // Phones up to type 6 must not be offered wave files in the sounds folder. Mode 0 alone
        // does not single that folder out, because refused folders report 0 too.
        if (phoneType <= 6 && accepted && mode == 0)
            QVERIFY(!r.filter.contains(QStringLiteral("[wW]")));
    }

    // The rows marked false start from output that would be accepted and spoil it, or hand over
    // something quaver did not write.
    void quaverOutput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as quaver writes it") << quaverFile() << true;
        QTest::newRow("two tracks") << quaverFile(1) << false;
        QTest::newRow("no tempo event first") << quaverFile(0, false) << false;
        QTest::newRow("truncated track") << quaverFile(0, true, 3) << false;
        // This is a proper MIDI file, yet it has the short header and two tracks. An input that
        // was merely copied through would therefore not pass as a conversion.
        QTest::newRow("plain 6-byte header") << twoTrackMidi(false) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void quaverOutput() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(IsValidQuaverOutput(bytes), valid);
    }

    // Only a finished conversion is sent; every other run is that file's failure.
    void quaverRuns_data() {
        // Exit code, time-out and file content are varied separately, because no single one of
        // them is enough to accept a run.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("sent");
        QTest::newRow("exit 0") << 0 << false << quaverFile() << true;
        // Exit code 242 is no failure as long as the output passes the check; the next row has the
        // same code without a file.
        QTest::newRow("242 with the complete file") << 242 << false << quaverFile() << true;
        QTest::newRow("242 without output") << 242 << false << QByteArray() << false;
        // The file is complete, so the exit code alone has to cause the refusal. In the next row
        // the time-out does the same.
        QTest::newRow("refused: 246 and a stale file") << 246 << false << quaverFile() << false;
        QTest::newRow("hang, killed") << -1 << true << quaverFile() << false;
        QTest::newRow("exit 0 but truncated") << 0 << false << quaverFile(0, true, 5) << false;
    }
    void quaverRuns() {
        QFETCH(int, exitCode);
        QFETCH(bool, timedOut);
        QFETCH(QByteArray, output);
        QFETCH(bool, sent);
        MsgBox::Scripted boxes;
        // An answer is queued for the rows that expect a message; the accepted row shows none.
        if (!sent)
            boxes.answer(MsgBox::Result::Ok);
        StubQuaver quaver;
        quaver.result.exitCode = exitCode;
        quaver.result.timedOut = timedOut;
        // An empty value is turned into a null one, so that the stub leaves no file at all instead
        // of an empty one.
        quaver.output = output.isEmpty() ? QByteArray() : output;
        FakeHost host;
        const QString mid = file(QStringLiteral("Klingelton Nummer eins.mid"), twoTrackMidi(false));
        QCOMPARE(FfsUploadFiles({mid}, host, options()), FfsUploadEnd::Finished);
        // Input and output are full paths into the work folder, while "t" is passed without a
        // folder.
        QCOMPARE(quaver.calls.value(0),
                 (QStringList{binDir() + "/quaver", QDir(m_work).filePath("i"), "t",
                              QDir(m_work).filePath("o")}));
        // The run has to take place in the work folder, because the relative name "t" is resolved
        // against the working folder.
        QCOMPARE(quaver.calls.value(1), QStringList{m_work});
        QCOMPARE(quaver.limits.value(0), kQuaverTimeLimit);
        if (sent) {
            // The base name is cut to 12 characters, blanks included: "Klingelton Nummer eins"
            // becomes "Klingelton N".
            QCOMPARE(host.log, (QStringList{"free", "put Klingelton N.mid", "mem", "list"}));
            QCOMPARE(host.sentBytes.value(0), output);
        } else {
            // After a failed conversion the free memory is not even queried. The closing steps
            // still run, and the end is still Finished.
            QCOMPARE(host.log, (QStringList{"mem", "list"}));
            QCOMPARE(boxes.texts(),
                     QStringList{QStringLiteral("Die Konvertierung von ") + mid +
                                 QStringLiteral(" ist gescheitert. Vermutlich haben Sie eine "
                                                "ungeeignete oder beschädigte Mididatei "
                                                "ausgewählt.")});
        }
    }

    // The real quaver: merged and sent byte for byte; a note left sounding still counts.
    void realQuaver_data() {
        QTest::addColumn<bool>("hanging");
        QTest::newRow("clean") << false;
        QTest::newRow("note still sounding (242)") << true;
    }
    void realQuaver() {
        QFETCH(bool, hanging);
        if (!QFile::exists(binDir() + QStringLiteral("/quaver")))
            QSKIP("quaver not built");
        MsgBox::Scripted boxes;
        ProcessRunner::setInstance(nullptr);
        FakeHost host;
        const QString mid = file(QStringLiteral("x.y.mid"), twoTrackMidi(hanging));
        QCOMPARE(FfsUploadFiles({mid}, host, options()), FfsUploadEnd::Finished);
        // "x.y.mid" goes out as "x.mid", because the base name ends at the first dot.
        QCOMPARE(host.log, (QStringList{"free", "put x.mid", "mem", "list"}));
        // The real program's bytes are not fixed here; they have to pass the same check the upload
        // applies.
        QVERIFY(IsValidQuaverOutput(host.sentBytes.value(0)));
        QVERIFY(boxes.shown().empty());
        // Nothing of the run is left beside the work folder.
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("t"))));
    }

    void midiSizeLimit_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("converted");
        // The limit is inclusive: 32000 bytes are converted, one more is refused.
        QTest::newRow("32000 bytes") << 32000 << true;
        QTest::newRow("32001 bytes") << 32001 << false;
    }
    void midiSizeLimit() {
        QFETCH(int, size);
        QFETCH(bool, converted);
        MsgBox::Scripted boxes;
        if (!converted)
            boxes.answer(MsgBox::Result::Ok);
        StubQuaver quaver;
        quaver.output = quaverFile();
        FakeHost host;
        // The content is no MIDI data at all. The stub delivers a good result regardless, so the
        // size alone decides.
        const QString mid = file(QStringLiteral("gross.mid"), QByteArray(size, 'm'));
        FfsUploadFiles({mid}, host, options());
        // A file that is too large must be turned away before quaver is started, not after.
        QCOMPARE(quaver.calls.isEmpty(), !converted);
        if (!converted)
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die gewählte Datei ") + mid +
                                                QStringLiteral(" ist größer als 32kB und kann "
                                                               "nicht übertragen werden.")});
    }

    void missingQuaverEndsTheUpload() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        FakeHost host;
        FfsUploadOptions o = options();
        // This folder is never created, so there is no quaver in it.
        o.programFolder = m_dir.filePath(QStringLiteral("leer"));
        const QString mid = file(QStringLiteral("a.mid"), "MThd");
        // The file is passed twice, but one answer is queued and one text expected: the upload
        // ends at the first file instead of repeating the message.
        QCOMPARE(FfsUploadFiles({mid, mid}, host, o), FfsUploadEnd::MissingHelper);
        // Here even the closing "mem" and "list" are left out, unlike after a failed conversion.
        QVERIFY(host.log.isEmpty());
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Klingetonkonverter ") + o.programFolder +
                             QStringLiteral("/quaver nicht gefunden. Bitte installieren Sie die "
                                            "Vollversion neu.")});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
    }

    void sound() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        FakeHost host;
        FfsUploadOptions o = options();
        // The trim length has to reach convertSound unchanged; lastTrim starts at -1, so 15 can
        // only come from there.
        o.trimSeconds = 15;
        const QString bad = file(QStringLiteral("kaputt.wav"), "x");
        const QString good = file(QStringLiteral("Ein sehr langer Titel.mp3"), "x");
        host.soundOk = false;
        FfsUploadFiles({bad}, host, o);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die Umwandlung in eine "
                                                           "telefongerechte 722-Audio-Datei ist "
                                                           "gescheitert.")});
        host.soundOk = true;
        // Both uploads use the same host, and the failed one has left its entries in the log.
        host.log.clear();
        FfsUploadFiles({good}, host, o);
        // Sound names keep 16 characters, four more than MIDI names: "Ein sehr langer " with its
        // final blank, then ".722". The memory query follows the conversion, when the size of the
        // file to be sent is known.
        QCOMPARE(host.log, (QStringList{"convert Ein sehr langer .722", "free",
                                        "put Ein sehr langer .722", "mem", "list"}));
        QCOMPARE(host.lastTrim, int16_t(15));
    }

    void memory_data() {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("freeOk");
        QTest::addColumn<int>("answer"); // to the reserve question; -1 none asked
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("end");
        const QStringList sentLog{"free", "put b.bmp", "mem", "list"};
        QTest::newRow("fits") << qint64(4000000) << qint64(4000000) << true << -1 << sentLog
                              << int(FfsUploadEnd::Finished);
        // The file has 2000 bytes and 999 are free. The upload ends at once, without the closing
        // "mem" and "list".
        QTest::newRow("larger than free: ends, nothing read")
            << qint64(999) << qint64(4000000) << true << -1 << QStringList{"free"}
            << int(FfsUploadEnd::NoMemory);
        // 41000 - 2000 leaves 39000 bytes, less than both figures in the question: 40000 bytes and
        // 5% of 4000000, which is 200000.
        QTest::newRow("below the reserve afterwards, Yes")
            << qint64(41000) << qint64(4000000) << true << int(MsgBox::Result::Yes) << sentLog
            << int(FfsUploadEnd::Finished);
        // No skips this one file and is not an abort, so the end is still Finished.
        QTest::newRow("below the reserve afterwards, No")
            << qint64(41000) << qint64(4000000) << true << int(MsgBox::Result::No)
            << QStringList{"free", "mem", "list"} << int(FfsUploadEnd::Finished);
        // Zero bytes free would be too little for the file, but the failed query comes first: the
        // end is Stopped and no memory message appears.
        QTest::newRow("query fails: ends like a failed send")
            << qint64(0) << qint64(0) << false << -1 << QStringList{"free", "mem", "list"}
            << int(FfsUploadEnd::Stopped);
    }
    void memory() {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, total);
        QFETCH(bool, freeOk);
        QFETCH(int, answer);
        QFETCH(QStringList, log);
        QFETCH(int, end);
        MsgBox::Scripted boxes;
        // The box results travel through the table as plain int, and -1 serves as "no question",
        // which relies on real results not being negative.
        if (answer >= 0)
            boxes.answer(MsgBox::Result(answer));
        if (end == int(FfsUploadEnd::NoMemory))
            boxes.answer(MsgBox::Result::Ok);
        FakeHost host;
        host.freeBytes = freeBytes;
        host.total = total;
        host.freeOk = freeOk;
        const QString bmp = file(QStringLiteral("b.bmp"), QByteArray(2000, 'b'));
        QCOMPARE(int(FfsUploadFiles({bmp}, host, options())), end);
        QCOMPARE(host.log, log);
        if (answer >= 0) {
            QCOMPARE(boxes.texts().value(0),
                     QStringLiteral("Nach der Übertragung blieben im Telefon weniger als ") +
                         FormatSizeKB(40000, false) +
                         QStringLiteral(" bzw. 5% Speicher frei.\r\nTrotzdem übertragen?"));
            // Enter must not land on the first button, so going below the reserve takes a
            // deliberate choice.
            QCOMPARE(boxes.shown().front().defaultButton, 2);
        }
        if (end == int(FfsUploadEnd::NoMemory))
            QCOMPARE(boxes.texts().value(0),
                     QStringLiteral("Im Telefon ist zu wenig Speicher frei, um den Vorgang "
                                    "ausfürhen zu können."));
    }

    void replace_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("delOk");
        QTest::addColumn<QStringList>("log");
        // The memory query comes before the question, and the old file is deleted before the new
        // one is sent. The second file then starts with a query of its own.
        QTest::newRow("Yes: delete, then send")
            << int(MsgBox::Result::Yes) << true
            << QStringList{"free", "del ab.bmp", "put ab.bmp", "free", "put c.bmp", "mem", "list"};
        QTest::newRow("No: skipped, next file")
            << int(MsgBox::Result::No) << true
            << QStringList{"free", "free", "put c.bmp", "mem", "list"};
        // Cancel ends the whole upload: c.bmp is not touched, and "mem" is missing from the
        // closing steps.
        QTest::newRow("Cancel: listing read, end")
            << int(MsgBox::Result::Cancel) << true << QStringList{"free", "list"};
        // When the handset refuses to delete, nothing is sent over the old file and the remaining
        // files are dropped.
        QTest::newRow("refused delete: listing read, end")
            << int(MsgBox::Result::Yes) << false << QStringList{"free", "del ab.bmp", "list"};
    }
    void replace() {
        QFETCH(int, answer);
        QFETCH(bool, delOk);
        QFETCH(QStringList, log);
        MsgBox::Scripted boxes;
        // One answer is enough, because c.bmp is not on the handset and raises no question.
        boxes.answer(MsgBox::Result(answer));
        FakeHost host;
        host.delOk = delOk;
        // "a,b.bmp" is stored as "ab.bmp": that name is checked, deleted and sent.
        host.onHandset = {QStringLiteral("ab.bmp")};
        const QString ab = file(QStringLiteral("a,b.bmp"), "1");
        const QString c = file(QStringLiteral("c.bmp"), "2");
        FfsUploadFiles({ab, c}, host, options());
        QCOMPARE(host.log, log);
        // The question shows the name on the handset, not the local "a,b.bmp".
        QCOMPARE(boxes.texts().value(0),
                 QStringLiteral("Die Datei \"ab.bmp\" befindet sich bereits auf dem "
                                "Mobiltelefon.\r\nDatei überschreiben?"));
        QCOMPARE(boxes.shown().front().buttons, MsgBox::Buttons::YesNoCancel);
        // A stray Enter must not overwrite the file on the handset.
        QCOMPARE(boxes.shown().front().defaultButton, 2);
    }

    // A failed send stops the upload before b.bmp, but "mem" and "list" still follow, which they
    // do not both do after Cancel. No message box is expected.
    void failedSendEnds() {
        FakeHost host;
        host.putOk = false;
        const QString a = file(QStringLiteral("a.bmp"), "1");
        const QString b = file(QStringLiteral("b.bmp"), "2");
        QCOMPARE(FfsUploadFiles({a, b}, host, options()), FfsUploadEnd::Stopped);
        QCOMPARE(host.log, (QStringList{"free", "put a.bmp", "mem", "list"}));
    }

    void names_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("midiName");
        // "Mein Lieblin" is 12 characters long with its blank.
        QTest::newRow("blanks count") << "/x/Mein Lieblingslied.mid"
                                      << "Mein Lieblin.mid";
        QTest::newRow("further dot") << "/x/x.y.mid"
                                     << "x.mid";
        // The extension is written anew in lower case, whatever the source file has.
        QTest::newRow("short") << "/x/kurz.MID"
                               << "kurz.mid";
    }
    // The paths do not exist; the name is worked out from the text alone.
    void names() {
        QFETCH(QString, path);
        QFETCH(QString, midiName);
        QCOMPARE(MidiUploadName(path), midiName);
    }
};

// The class is defined in this .cpp, so the moc file has to be included below for its signal and
// slot tables to be linked.
QTEST_MAIN(TestFfsUpload)
#include "test_ffsupload.moc"
