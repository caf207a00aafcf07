// Every file Korvo writes, through each failure of the file layer (at open, at a byte, at the
// commit): the failure is reported, an old file stays byte for byte, and nothing partial or
// empty is left in the folder.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "atomicfile.h"
#include "clsmmc.h"
#include "exportjobs.h"
#include "filedialogs.h"
#include "fixtures/testclock.h"
#include "frmmmc_view.h"
#include "launcher.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "mdlgraphic.h"
#include "msgbox.h"
#include "obexserver.h"
#include "office.h"
#include "pbbackup.h"
#include "registrystore.h"
#include "settings/debuglog.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "startup/startup.h"
#include "text/mdlkonverter.h"
#include "timebase.h"
#include "vcfcsv.h"
#include "vcfwrite.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

using Fault = FailingFileWriter::Fault;

// A private storage and output folder, registry and launcher twins, and `oks` boxes
// answered with OK.
struct Env {
    // Declared first and so destroyed last: the folder still exists while the destructor body runs
    // and the other members go.
    QTemporaryDir dir;
    MsgBox::Scripted boxes;
    FakeLauncher launcher;
    // The paths are set here, so a test builds its Env before it asks target() for a name. The
    // folders are made as well, because QFile creates a missing file but no missing folder.
    explicit Env(int oks = 3) {
        Sy.Paths.Storage = storage();
        Sy.Paths.DefUserExpRoot = out();
        QDir().mkpath(storage() + QStringLiteral("/config"));
        QDir().mkpath(out());
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
        for (int i = 0; i < oks; ++i)
            boxes.answer(MsgBox::Result::Ok);
    }
    // The body runs before the members are destroyed, so the registry leaves its file while the
    // temporary folder still exists. It also undoes the other file that the registry writer below
    // sets.
    ~Env() { RegistryStore::setFileForTests(QString()); }
    QString storage() const { return dir.filePath(QStringLiteral("storage")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }
    // A writer's file: under the output folder, or the INI.
    QString target(const QString& file) const {
        return file.isEmpty() ? DefaultIniFile() : out() + QLatin1Char('/') + file;
    }
};

// One writer: the file it writes (under the output folder, or the INI), whether it may
// replace an old file, and a run that gives its own success indication.
struct Writer {
    QString name;
    QString file;         // relative to Env::out(); "" for the INI
    // A writer with false gets no "old file" rows in failures_data(); its failures are tried in an
    // empty place.
    bool replaces;        // false: never over an existing file (the office exports)
    // With entries here, failures() expects exactly one box beyond the overwrite question, and its
    // text may start with any of them. With an empty list it does not look at the boxes.
    QStringList messages; // a box on failure starts with one of these; none: it only returns
    // Receives the Env for its boxes and folders and the full path from target(). How success is
    // told differs by writer: from a return value, from the boxes shown, or from the file's
    // content afterwards.
    std::function<bool(Env&, const QString& path)> run;
};

QVector<PhoneBookEntry> telRows() {
    return {{QStringLiteral("Anna"), QStringLiteral("0301234"), {}, {}, {}, {}}};
}

QList<VcfListRow> vcfRows() {
    VcfListRow r;
    r.Col[VcfNachname] = QStringLiteral("Müller");
    r.Col[VcfTelefon] = QStringLiteral("0301234");
    return {r};
}

ExportList exportList() {
    ExportList list;
    list.name = QStringLiteral("lvwTB");
    list.headers = QStringList{QStringLiteral("Name"), QStringLiteral("Nummer")};
    list.rows << ExportList::Row{QStringList{QStringLiteral("Anna"), QStringLiteral("1")}, false};
    return list;
}

// Columns count from 1, so {1, 2} picks both headers of exportList().
ExportChoice exportChoice() {
    ExportChoice c;
    c.columns = {1, 2};
    return c;
}

// In a 24-bit BMP a row of 8 pixels takes 24 bytes and the 8 rows 192, so the fault at byte 7
// falls inside the file and not behind its end.
QImage picture() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// The handset's download through the OBEX client on the in-process simulator.
bool download(const QString& path) {
    SimConfig sc;
    sc.phoneType = 8;
    SimHandset handset(sc);
    ObexSimConfig oc;
    oc.now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The server has to outlive the transfer, since the handset is given only its address as data
    // peer. Locals are destroyed in reverse order, so the port goes first, then the server, then
    // the handset.
    ObexServer server(oc);
    server.fs().addFile(QString(), QStringLiteral("f.txt"), "from the handset");
    handset.setDataPeer(&server);
    SimPort port(handset);
    port.Configure(QStringLiteral("115200,N,8,1"));
    port.Open(QStringLiteral("sim"));
    // The port is a local, but its address is now set for the whole program; it has to be taken
    // back before this function returns.
    setEComm(&port);
    bool ok = false;
    {
        // The block ends the operation and destroys the client while the port is still set.
        // Without it both destructors would run after setEComm(nullptr).
        LinkOperation op;
        clsMmc mmc;
        QByteArray data;
        if (mmc.Online(0))
            ok = mmc.GetFile(QStringLiteral("f.txt"), data, path);
        // Runs after a failed connect or a failed transfer too, so a row with a fault also ends
        // its session before the port is taken away.
        mmc.Offline();
    }
    setEComm(nullptr);
    return ok;
}

// Builds the whole list anew on each call, in the same order. The data functions store an index,
// and the test functions use it on a second list, so the order must not depend on anything that
// changes between the two calls.
QList<Writer> writers() {
    const QStringList fault{QStringLiteral("Fehler beim Schreiben der Datei ")};
    QList<Writer> w;
    // Writes "neu" to the very section and key that the old file in failures() holds as "alt", so
    // a failed write that still touched the file would show in the byte comparison.
    w << Writer{"INI", {}, true, {}, [](Env&, const QString&) {
                    return WriteIniStr(QStringLiteral("Sec"), QStringLiteral("Key"),
                                       QStringLiteral("neu"));
                }};
    // What CheckCrashMarker() returns is not used: this run counts as a success while the box list
    // is empty, so the box is the one sign of a failure here.
    w << Writer{"start-up marker",
                {},
                true,
                QStringList{QStringLiteral("Die Einstellungsdatei konnte nicht")},
                [](Env& e, const QString&) {
                    ResetIniWriteReport();
                    CheckCrashMarker();
                    return e.boxes.shown().empty();
                }};
    w << Writer{".tel", "b.tel", true, fault,
                [](Env&, const QString& p) { return SavePB_TB(telRows(), p); }};
    // The third argument makes it the automatic backup. modes() expects owner-only access with it,
    // and the umask's rights for the same function without it.
    w << Writer{"automatic .tel backup", "auto.tel", true, fault,
                [](Env&, const QString& p) { return SavePB_TB(telRows(), p, true); }};
    w << Writer{".prv", "b.prv", true, fault, [](Env&, const QString& p) {
                    return SavePB_NE({{QStringLiteral("Tarif"), QStringLiteral("01019")}}, p);
                }};
    w << Writer{"vCard CSV", "v.csv", true, fault,
                [](Env&, const QString& p) { return SavePB_VcfCsv(vcfRows(), p); }};
    // Fails without a text to check: failures() looks at the returned false, the old bytes and the
    // folder.
    w << Writer{"automatic vCard backup", "Backup von x.csv", true, {}, [](Env&, const QString& p) {
                    return VCF2BackupFile(vcfRows(), p);
                }};
    w << Writer{"download", "f.txt", true,
                QStringList{QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler")},
                [](Env&, const QString& p) { return download(p); }};
    w << Writer{"preview save", "kopie.png", true, fault, [](Env& e, const QString& p) {
                    // The source picture lies beside the output folder and not in it, because
                    // failures() compares the entries of the output folder before and after the
                    // run.
                    const QString source = e.dir.filePath(QStringLiteral("quelle.png"));
                    picture().save(source);
                    ScriptedFileDialogs dialogs;
                    dialogs.answer({p});
                    frmMmc_View& v = frmMmc_View::instance();
                    v.Form_Present(source, QStringLiteral("quelle.png"), 0);
                    // Counted after the picture is presented, so only a box that comes with the
                    // saving turns the result to false.
                    const int before = int(e.boxes.shown().size());
                    v.cmdSave_Click();
                    frmMmc_View::unload();
                    return int(e.boxes.shown().size()) == before;
                }};
    w << Writer{"BMP", "b.bmp", true, QStringList{QStringLiteral("Fehler!")},
                [](Env&, const QString& p) { return SaveBitmapAsBmp(picture(), 24, p) > 0; }};
    w << Writer{"JPEG", "b.jpg", true, QStringList{QStringLiteral("JPG Umwandlung gescheitert")},
                [](Env& e, const QString& p) {
                    const QString source = e.dir.filePath(QStringLiteral("quelle.bmp"));
                    picture().save(source);
                    int16_t quality = 80;
                    return ConvertToJpg(source, p, quality);
                }};
    w << Writer{"CSV export", "e.csv", true,
                QStringList{QStringLiteral("Die Exportdatei konnte nicht"),
                            QStringLiteral("Beim Export ist ein Fehler")},
                [](Env& e, const QString& p) {
                    // A failure may come with either of two texts. QFile::exists() follows links
                    // and is false for one that points nowhere; the overwrite question is then
                    // answered by one of the OKs that Env has queued.
                    CsvJob job;
                    job.path = p;
                    if (QFile::exists(p))
                        e.boxes.answer(MsgBox::Result::Ok); // the overwrite question
                    return Export2Csv(job, exportList(), exportChoice(), {});
                }};
    w << Writer{"HTML export", "e.html", true, fault, [](Env& e, const QString& p) {
                    const QString tpl = e.dir.filePath(QStringLiteral("vorlage.htm"));
                    // The template is written with a plain QFile and closed before the export
                    // reads it. It holds nothing but the table's placeholder, and it too stays out
                    // of the compared folder.
                    QFile t(tpl);
                    if (t.open(QIODevice::WriteOnly))
                        t.write("<html><$Table.Content$></html>");
                    t.close();
                    HtmlJob job;
                    job.destPath = p;
                    job.templatePath = tpl;
                    job.listName = QStringLiteral("Telefonbuch");
                    if (QFile::exists(p))
                        e.boxes.answer(MsgBox::Result::Ok);
                    return Export2Html(job, exportList(), exportChoice(), {});
                }};
    // The office functions return 0 for success, hence the comparison. They do not replace a file,
    // so failures() tries them without an old one.
    w << Writer{"spreadsheet", "e.xlsx", false, {}, [](Env&, const QString& p) {
                    return Office::WriteSpreadsheet(p, {{QStringLiteral("a")}}, true) == 0;
                }};
    w << Writer{"document", "e.docx", false, {}, [](Env&, const QString& p) {
                    return Office::WriteDocument(p, {{QStringLiteral("a")}}, 1, true) == 0;
                }};
    w << Writer{"debug log header", "debug.log", true, {}, [](Env&, const QString& p) {
                    DebugMode = true;
                    DebugLogFile = p;
                    // Read inside a lambda so that the handle is closed again before the header is
                    // written. A missing file gives an empty array.
                    const QByteArray before = [&] {
                        QFile f(p);
                        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                    }();
                    WriteDebugHeader();
                    DebugMode = false;
                    DebugLogFile.clear();
                    // WriteDebugHeader() gives no result to use here, so success is a file that
                    // opens and differs from before. After a failure it is either missing or
                    // unchanged, and both give false. The two debug globals are reset first, or
                    // later rows would go on logging.
                    QFile f(p);
                    return f.open(QIODevice::ReadOnly) && f.readAll() != before;
                }};
    // Points the registry at the tested path instead of the one from Env's constructor; Env's
    // destructor resets it. The write returns 0 for success.
    w << Writer{"registry", "Korvo.conf", true, {}, [](Env&, const QString& p) {
                    RegistryStore::setFileForTests(p);
                    return RegistryStore::write(
                               RegistryStore::Root::CurrentUser,
                               QStringLiteral("Software\\Tannhoff Computer\\Korvo\\ComPorts"),
                               QStringLiteral("COM5"), QStringLiteral("/dev/ttyUSB0")) == 0;
                }};
    // Takes the folder and not the path. The name in the second field has to be the one
    // WriteTest() uses, since the tests look for that path among those the file layer saw.
    w << Writer{"folder write test", "HddAccessTest.dat", false,
                QStringList{QStringLiteral("In den Pfad ")},
                [](Env& e, const QString&) { return WriteTest(e.out()); }};
    return w;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Hidden shows leftovers whose names start with a dot, and System is what makes QDir list links
// that point nowhere. Sorting by name lets two listings be compared directly.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestFileWriters : public QObject {
    Q_OBJECT
    TestClock m_clock;
private slots:
    // Runs before each row and starts from a fresh record, so that no path or setting of an
    // earlier row is carried over. Env fills in the paths afterwards.
    void init() {
        Sy = SystemRecord{};
        Sy.PhoneType = 3;
    }

    // Crosses writers, faults and the old file. Of the 18 writers 15 may replace a file and get 4
    // x 2 = 8 rows, the other 3 get 4 rows: 120 + 12 = 132.
    void failures_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("byte");
        QTest::addColumn<bool>("oldFile");
        const QList<Writer> all = writers();
        // The byte counts for the Byte faults only. A fault at byte 0 comes after a successful
        // open, when an empty file could remain; one at byte 7 comes when a part is already
        // written.
        const struct {
            const char* name;
            Fault fault;
            qint64 byte;
        } faults[] = {{"at open", Fault::Open, 0},
                      {"at the first byte", Fault::Byte, 0},
                      {"at byte 7", Fault::Byte, 7},
                      {"at commit", Fault::Commit, 0}};
        for (int i = 0; i < all.size(); ++i)
            for (const auto& f : faults)
                for (const bool old : {true, false})
                    if (old ? all[i].replaces : true)
                        QTest::addRow("%s, %s, %s", qPrintable(all[i].name), f.name,
                                      old ? "old file" : "no old file")
                            << i << int(f.fault) << f.byte << old;
    }
    void failures() {
        QFETCH(int, writer);
        QFETCH(int, fault);
        QFETCH(qint64, byte);
        QFETCH(bool, oldFile);
        const Writer w = writers()[writer];
        Env env;
        const QString path = env.target(w.file);
        // Valid INI text, so the same bytes serve as old file for the INI writers and as plain
        // content for the others.
        const QByteArray old("[Sec]\r\nKey=alt\r\n");
        if (oldFile) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        const QString folder = QFileInfo(path).absolutePath();
        // Listed after the old file is made, so the run must neither add an entry nor remove the
        // old one.
        const QStringList before = entries(folder);
        // The two writers whose names end in "export" ask before they overwrite. That one box is
        // skipped below, so that the count covers the failure's box alone.
        const int questions = oldFile && (w.name.endsWith(QLatin1String("export"))) ? 1 : 0;

        bool ok = true;
        {
            FailingFileWriter twin(Fault(fault), byte);
            // Limits the fault to the tested path; other files a run writes through the layer, if
            // any, are not hit.
            twin.onlyFor = path;
            ok = w.run(env, path);
            // Without this check a writer that gave up before it reached the file layer would pass
            // as one that reported the fault.
            QVERIFY2(std::count(twin.paths.begin(), twin.paths.end(), path) >= 1,
                     "the writer went past the file layer");
        }

        QVERIFY2(!ok, "failure not reported");
        const QStringList texts = env.boxes.texts().mid(questions);
        if (!w.messages.isEmpty()) {
            QCOMPARE(texts.size(), 1);
            QVERIFY2(std::any_of(w.messages.begin(), w.messages.end(),
                                 [&](const QString& m) { return texts[0].startsWith(m); }),
                     qPrintable(texts[0]));
        }
        QCOMPARE(readAll(path), oldFile ? old : QByteArray("<none>"));
        QCOMPARE(entries(folder), before);
    }

    // The same writers without a fault: the file is there, whole, with no leftovers.
    void successes_data() {
        QTest::addColumn<int>("writer");
        const QList<Writer> all = writers();
        for (int i = 0; i < all.size(); ++i)
            QTest::addRow("%s", qPrintable(all[i].name)) << i;
    }
    // Uses the same twin with no fault set, so the files are really written while their paths are
    // still noted.
    void successes() {
        QFETCH(int, writer);
        const Writer w = writers()[writer];
        Env env;
        FailingFileWriter twin(Fault::None);
        const QString path = env.target(w.file);
        const bool ok = w.run(env, path);
        QVERIFY2(ok, qPrintable(env.boxes.texts().join(" | ")));
        QVERIFY(std::count(twin.paths.begin(), twin.paths.end(), path) >= 1);
        // The folder test leaves nothing behind, the others their file.
        QCOMPARE(readAll(path) == "<none>", w.name == QLatin1String("folder write test"));
        for (const QString& e : entries(env.out()))
            QVERIFY2(!e.startsWith(QLatin1Char('.')), qPrintable(e));
    }

    // A name that is a link counts as taken: the exports ask first; a link that points
    // nowhere is refused by every writer and stays as it was.
    void danglingLinks_data() {
        // Leaves out the two writers with an empty file name, which write the INI; the other 16
        // each get a row.
        QTest::addColumn<int>("writer");
        const QList<Writer> all = writers();
        for (int i = 0; i < all.size(); ++i)
            if (!all[i].file.isEmpty())
                QTest::addRow("%s", qPrintable(all[i].name)) << i;
    }
    void danglingLinks() {
        QFETCH(int, writer);
        const Writer w = writers()[writer];
        Env env;
        const QString path = env.target(w.file);
        const QString nowhere = env.dir.filePath(QStringLiteral("nowhere"));
        QVERIFY(QFile::link(nowhere, path));
        const bool ok = w.run(env, path);
        QVERIFY(!ok);
        // Both halves matter: the link has not been replaced by a file, and nothing was created at
        // the place it points to.
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(nowhere));
        // Not const, because the overwrite question is taken off the front; what is left can then
        // be compared with the refusal alone.
        QStringList texts = env.boxes.texts();
        if (w.name.endsWith(QLatin1String("export"))) {
            QVERIFY(!texts.isEmpty());
            QCOMPARE(texts.takeFirst(), QStringLiteral("Die Datei \"") + path +
                                            QStringLiteral("\" existiert bereits. Soll die "
                                                           "Datei überschrieben werden?"));
        }
        if (w.messages.value(0).startsWith(QLatin1String("Fehler beim Schreiben")) ||
            w.name.endsWith(QLatin1String("export")))
            QCOMPARE(texts, QStringList{DanglingLinkText(path)});
    }

    // A link to a file: the file behind it is replaced and the link stays.
    void linkToAFile() {
        // One OK is for the overwrite question, the other a spare in case a further box appears.
        Env env(2);
        const QString real = env.dir.filePath(QStringLiteral("real.csv"));
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        // Closed before the export, so that "old" is on the disk and no handle is open when the
        // file is replaced.
        f.close();
        const QString link = env.out() + QStringLiteral("/v.csv");
        QVERIFY(QFile::link(real, link));
        CsvJob job;
        job.path = link;
        QVERIFY(Export2Csv(job, exportList(), exportChoice(), {}));
        QVERIFY(env.boxes.texts().first().endsWith(QStringLiteral("überschrieben werden?")));
        QVERIFY(QFileInfo(link).isSymLink());
        // Read by its real name and not through the link, which shows that the new content reached
        // the file behind it.
        QVERIFY(readAll(real).contains("Anna"));
    }

    // The exports follow the umask, the automatic backups are the owner's only, set before
    // the first byte (the writer is asked for it, not a change afterwards).
    void modes_data() {
        // The modes follow from the umask 027 set in modes(): 0666 without those bits is 0640.
        // Owner-only files are 0600, which that umask does not change.
        QTest::addColumn<QString>("writerName");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ownerOnly");
        QTest::newRow("CSV export") << "CSV export" << 0640 << false;
        QTest::newRow("HTML export") << "HTML export" << 0640 << false;
        QTest::newRow("spreadsheet") << "spreadsheet" << 0640 << false;
        QTest::newRow("document") << "document" << 0640 << false;
        QTest::newRow("saved .tel") << ".tel" << 0640 << false;
        QTest::newRow("automatic .tel backup") << "automatic .tel backup" << 0600 << true;
        QTest::newRow("automatic vCard backup") << "automatic vCard backup" << 0600 << true;
    }
    void modes() {
        QFETCH(QString, writerName);
        QFETCH(int, mode);
        QFETCH(bool, ownerOnly);
        Writer w;
        for (const Writer& x : writers())
            if (x.name == writerName)
                w = x;
        // An unknown name leaves w with an empty function. The check catches a row whose name no
        // longer matches a writer, before the empty function is called.
        QVERIFY(w.run);
        Env env(1);
        // The umask belongs to the whole process. It is put back right after the run and before
        // the first check, since a failed check returns from the test at once.
        const mode_t old = ::umask(027);
        FailingFileWriter twin;
        const QString path = env.target(w.file);
        const bool ok = w.run(env, path);
        ::umask(old);
        QVERIFY(ok);
        QCOMPARE(twin.accesses.back() == FileAccess::OwnerOnly, ownerOnly);
        // stat() also returns the file type in st_mode; the mask 0777 leaves the nine permission
        // bits to compare.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), mode);
    }
};

QTEST_MAIN(TestFileWriters)
#include "test_filewriters.moc"
