// The file-system page alone against the in-process handset simulator: navigation,
// downloads (also of names no local file may carry), delete, the preview, the client event
// handlers, and one upload of each kind, checked on what the handset stored.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

#include "clsmmc.h"
#include "controls/listview.h"
#include "ffsupload.h"
#include "filedialogs.h"
#include "fixtures/ptysim.h"
#include "fixtures/sinks.h"
#include "fixtures/testclock.h"
#include "frmmmc_view.h"
#include "frmmmcopencontrols.h"
#include "launcher.h"
#include "link/comporttable.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexserver.h"
#include "pages/pageffs.h"
#include "processrunner.h"
#include "registrystore.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "soundconversion.h"
#include "soundplayer.h"
#include "timebase.h"
#include "ucffsmem.h"

#include <memory>

namespace {

// The real helpers, keeping a copy of each encoder output before the upload removes it.
class KeepingRunner : public ProcessRunner {
public:
    QString keepDir;
    // Registers itself for its own lifetime, so a test only has to declare one before the upload.
    // The destructor takes it out again, and later tests get the real runner.
    KeepingRunner() { setInstance(this); }
    ~KeepingRunner() override { setInstance(nullptr); }
    ProcessResult run(const QString& program, const QStringList& args, const QString& dir,
                      double limit, OnTimeOut) override {
        // While this object is registered, instance() returns it, and the call below would run
        // into itself without end. It steps aside for the one call and then registers again.
        setInstance(nullptr);
        const ProcessResult r = ProcessRunner::instance().run(program, args, dir, limit);
        setInstance(this);
        // For an "-enc" call the third argument names the output, relative to the working folder
        // `dir`. QFile::copy does not overwrite, so the first output of a given name is the one
        // kept.
        if (args.value(0) == QLatin1String("-enc"))
            QFile::copy(QDir(dir).filePath(args.value(2)), QDir(keepDir).filePath(args.value(2)));
        return r;
    }
};

// A missing file reads as empty, while Fixture::stored gives "<missing>" for one. Comparing the
// two therefore fails when neither exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY leaves only this function: the test is marked as failed, but its caller runs
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString binDir() {
    return QStringLiteral(KORVO_BINARY_DIR "/bin");
}

// A handset on the in-process port with the demo folders, a private storage folder, the
// scripted twins, and the page with its session open at the root.
struct Fixture {
    // Members are destroyed from the last up, so what points to another member stands after it:
    // the port uses the handset, the handset has the server as its data peer, and the page holds a
    // pointer to mmc.
    TestClock clock;
    QTemporaryDir dir;
    MsgBox::Scripted boxes;
    ScriptedFileDialogs dialogs;
    FakeLauncher launcher;
    FakeSoundPlayer player;
    ObexServer server;
    std::unique_ptr<SimHandset> handset;
    std::unique_ptr<SimPort> port;
    clsMmc mmc;
    std::unique_ptr<PageFFS> page;

    explicit Fixture(int phoneType = 9, ObexSimConfig oc = {}) : server(oc) {
        // Sy is shared by the whole program. It is reset here so that no value of an earlier test
        // carries over, and filled before the page is built.
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.path();
        Sy.Paths.Exe = binDir();
        Sy.Paths.DefUserExpRoot = dir.filePath(QStringLiteral("docs"));
        Sy.PhoneType = phoneType;
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        // Previews and the uploads' work folders are created in here.
        QDir(dir.path()).mkpath(QStringLiteral("config/temp"));
        QDir(dir.path()).mkpath(QStringLiteral("docs"));
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
        server.addDemoContent();
        SimConfig sc;
        sc.phoneType = phoneType;
        handset = std::make_unique<SimHandset>(sc);
        // The server answers for the file system once the handset passes data through; the tests
        // also look straight into it to see what was stored.
        handset->setDataPeer(&server);
        port = std::make_unique<SimPort>(*handset);
        port->Configure(QStringLiteral("115200,N,8,1"));
        port->Open(QStringLiteral("sim"));
        // From here on eComm() is this port for all code, so the destructor must take it back
        // before the port is freed.
        setEComm(port.get());
        page = std::make_unique<PageFFS>(&mmc);
        page->connectMmcEvents();
        page->resize(600, 400);
        page->show();
    }
    ~Fixture() {
        // The page goes first, while mmc and the port still exist. The preview window is a single
        // instance shared by all tests and has to be unloaded, or isLoaded() would be true in the
        // next one.
        page.reset();
        frmMmc_View::unload();
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
    }
    // What the window's node does, as one operation.
    bool enter() {
        // Covers the whole connection, with the page's own sinks for progress and status. If the
        // handset can't be brought online the function returns false and neither gauge nor list is
        // read.
        LinkOperation op(page->sinks());
        if (!onlineWith(mmc, page->staPanel(), page->progressBar()))
            return false;
        page->FFSMemAct();
        page->FfsListRefresh();
        // Forgets the packets of connecting and listing, so a test that looks at packets() sees
        // only what it caused itself.
        server.clearRecords();
        return true;
    }
    // Rows are found by key, not by caption: "ROT_" and "CDU_" are the command rows for the root
    // and one level up, "FOL_" and "FIL_" stand before the name of a folder or file. Gives null
    // for a key not listed.
    QTreeWidgetItem* row(const QString& key) const {
        for (int i = 0; i < page->lvwFFs->topLevelItemCount(); ++i)
            if (page->lvwFFs->topLevelItem(i)->data(0, ListView::KeyRole).toString() == key)
                return page->lvwFFs->topLevelItem(i);
        return nullptr;
    }
    void select(const QStringList& keys) {
        page->lvwFFs->clearSelection();
        for (const QString& k : keys) {
            QTreeWidgetItem* r = row(k);
            QVERIFY2(r, qPrintable(k));
            r->setSelected(true);
            // The Select flag adds the row to the selection; without it, each new current row
            // would drop the ones selected before. The last key ends up as the current row.
            page->lvwFFs->setCurrentItem(r, 0, QItemSelectionModel::Select);
        }
    }
    // Calls the double-click handler directly, which works on the selection just made.
    void open(const QString& key) {
        select({key});
        page->lvwFFs_DblClick();
    }
    QStringList keys() const {
        QStringList k;
        for (int i = 0; i < page->lvwFFs->topLevelItemCount(); ++i)
            k << page->lvwFFs->topLevelItem(i)->data(0, ListView::KeyRole).toString();
        return k;
    }
    QStringList selectedKeys() const {
        QStringList k;
        for (QTreeWidgetItem* r : page->lvwFFs->selectedItems())
            k << r->data(0, ListView::KeyRole).toString();
        return k;
    }
    // Looks into the simulator's own tree and not at the page. The marker keeps a missing file
    // apart from an empty one.
    QByteArray stored(const QString& folder, const QString& name) {
        const SimNode* f = server.fs().find(folder);
        const SimNode* n = f ? f->child(name) : nullptr;
        return n ? n->data : QByteArray("<missing>");
    }
    // One upload through the page: the dialog plays a selection of `path`, then confirms it.
    void upload(const QString& path) {
        // The selection is played while the dialog is open, the answer is what it returns on
        // closing. The script must be queued before FfsUpload, which opens the dialog and waits
        // for it.
        ScriptedFileDialogs::PanelScript s;
        const QString name = QFileInfo(path).fileName();
        s.selections.push_back({path, {name}});
        s.answer.names = {name};
        s.answer.fileName = name;
        s.answer.folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
        s.answer.cancelled = false;
        dialogs.answerPanel(s);
        page->FfsUpload(false);
    }
};

} // namespace

// Except for bytesReceived and uploadOverThePty, the tests build a Fixture and call enter(). Boxes
// and dialogs are answered from scripts queued beforehand, and results are checked on the page, on
// local files and in the server's tree.
class TestPageFFS : public QObject {
    Q_OBJECT
private slots:
    void enterShowsRootAndGauge() {
        Fixture f;
        QVERIFY(f.enter());
        QCOMPARE(f.page->objectName(), QStringLiteral("fraFFS"));
        QCOMPARE(f.page->txtFFscDirAct->text(), QStringLiteral("Mobile:\\"));
        // The two command rows stand above the folders and files, in this order.
        QCOMPARE(f.keys().mid(0, 2), (QStringList{"ROT_", "CDU_"}));
        QVERIFY(f.keys().contains(QStringLiteral("FOL_Pictures")));
        QVERIFY(f.keys().contains(QStringLiteral("FOL_Clip Pictures")));
        // Summed over the server's tree, so the gauge is checked against what is really stored and
        // not against a fixed number.
        const qint64 used = SimFs::usedBytes(f.server.fs().root());
        QCOMPARE(f.page->ucFfsMem1->MeTotal(), f.server.config().flashTotal);
        QCOMPARE(f.page->ucFfsMem1->MeFree(), f.server.config().flashTotal - used);
        QVERIFY(!f.page->ucFfsMem1->isLow());
        QVERIFY(f.page->isEnabled());
        QVERIFY(f.boxes.shown().empty());
    }

    // `first` is opened to get to the starting folder, `second` is the move under test and `dir`
    // the path shown afterwards. Going up at the root is no error: the path stays at "Mobile:\".
    void navigation_data() {
        QTest::addColumn<QString>("first");  // "" = none
        QTest::addColumn<QString>("second"); // double-clicked row
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("refused");
        QTest::newRow("into a folder") << ""
                                       << "FOL_Pictures"
                                       << "Mobile:\\Pictures" << false;
        QTest::newRow("up again") << "FOL_Sounds"
                                  << "CDU_"
                                  << "Mobile:\\" << false;
        QTest::newRow("up at the root") << ""
                                        << "CDU_"
                                        << "Mobile:\\" << false;
        QTest::newRow("root from below") << "FOL_Pictures"
                                         << "ROT_"
                                         << "Mobile:\\" << false;
        QTest::newRow("refused folder keeps the listing") << ""
                                                          << "FOL_Sounds"
                                                          << "Mobile:\\" << true;
    }
    void navigation() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, dir);
        QFETCH(bool, refused);
        ObexSimConfig oc;
        if (refused)
            oc.refusals << ObexRefusal{0x85, QStringLiteral("Sounds"), 1, 0, 0xC3};
        Fixture f(9, oc);
        QVERIFY(f.enter());
        if (refused)
            f.boxes.answer(MsgBox::Result::Ok);
        if (!first.isEmpty())
            f.open(first);
        // Taken after the first move, so it is the listing that a refused second move has to leave
        // untouched.
        const QStringList before = f.keys();
        f.open(second);
        QCOMPARE(f.page->txtFFscDirAct->text(), dir);
        // Holds for the refused move as well: open() had selected the folder's row, and the
        // selection is back on "CDU_" all the same.
        QCOMPARE(f.selectedKeys(), QStringList{"CDU_"});
        if (refused) {
            QCOMPARE(f.keys(), before);
            QCOMPARE(int(f.boxes.shown().size()), 1);
        }
        QVERIFY(f.page->isEnabled());
    }

    void enterKeyOpensAFolder() {
        Fixture f;
        QVERIFY(f.enter());
        f.select({QStringLiteral("FOL_Sounds")});
        f.page->lvwFFs->setFocus();
        // Goes through the list's key handling, where open() would call the handler and bypass it.
        QTest::keyClick(f.page->lvwFFs, Qt::Key_Return);
        QCOMPARE(f.page->txtFFscDirAct->text(), QStringLiteral("Mobile:\\Sounds"));
    }

    void doubleClickOnNothing() {
        Fixture f;
        QVERIFY(f.enter());
        f.page->lvwFFs->clearSelection();
        // Clearing the selection leaves a current row behind, so that is removed too. The handler
        // must then send nothing, which shows because enter() has cleared the packet record.
        f.page->lvwFFs->setCurrentItem(nullptr);
        f.page->lvwFFs_DblClick();
        QVERIFY(f.server.packets().isEmpty());
    }

    // A previewable file lands in the temporary folder and opens in the preview; an older
    // copy there is replaced.
    void previewOfAPicture() {
        Fixture f;
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Pictures"));
        // The older copy is planted under the very name the download will use, so equal contents
        // at the end prove that it was replaced.
        const QString local = f.dir.filePath(QStringLiteral("config/temp/Sonne.bmp"));
        writeFile(local, "old");
        f.open(QStringLiteral("FIL_Sonne.bmp"));
        QCOMPARE(readFile(local), f.stored("Pictures", "Sonne.bmp"));
        QVERIFY(frmMmc_View::isLoaded());
        QCOMPARE(frmMmc_View::instance().presentedFile(), local);
        QCOMPARE(frmMmc_View::instance().txtFile->text(),
                 QStringLiteral("Mobile:\\Pictures\\Sonne.bmp"));
    }

    // Both rows download the file first; they differ only in what follows, a program opening it or
    // a box answered with No.
    void openWithTheDesktop_data() {
        QTest::addColumn<bool>("associated");
        QTest::newRow("associated program") << true;
        QTest::newRow("none: the no-association handling") << false;
    }
    void openWithTheDesktop() {
        QFETCH(bool, associated);
        Fixture f;
        f.launcher.associated = associated;
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Sounds"));
        // Queued only for the row that shows a box; the other one checks that none appears.
        if (!associated)
            f.boxes.answer(MsgBox::Result::No);
        f.open(QStringLiteral("FIL_Klang.722"));
        const QString local = f.dir.filePath(QStringLiteral("config/temp/Klang.722"));
        QCOMPARE(readFile(local), f.stored("Sounds", "Klang.722"));
        QCOMPARE(int(f.launcher.openedFiles.size()), associated ? 1 : 0);
        QCOMPARE(int(f.boxes.shown().size()), associated ? 0 : 1);
    }

    // Listed names become local paths only when they are safe; a refused one is reported
    // and skipped, an existing local file is replaced only after a Yes.
    void downloadMenu() {
        ObexSimConfig oc;
        // Joined to the target "ziel", this name would end up one level higher, in the fixture's
        // own folder. That is where the test looks for the file afterwards.
        oc.hostileNames = {"../boese.txt"};
        Fixture f(9, oc);
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Sounds"));
        const QString target = f.dir.filePath(QStringLiteral("ziel"));
        QDir().mkpath(target);
        writeFile(target + QStringLiteral("/Ton.wav"), "mine");
        // Answers the folder dialog of menu entry 1. Entry 0, used further down, takes the
        // remembered folder and so needs no answer.
        f.dialogs.answer({target + QLatin1Char('/')});
        f.boxes.answer(MsgBox::Result::Ok); // the refused name
        f.boxes.answer(MsgBox::Result::No); // keep my Ton.wav
        // "CDU_" is selected along with the files and is passed over silently: of the four rows
        // only the refused name and the existing Ton.wav lead to a box, which gives the two texts
        // checked below.
        f.select({"FIL_../boese.txt", "FIL_Melodie.mid", "FIL_Ton.wav", "CDU_"});
        f.page->mnuFFSsave_Sel_Click(1);
        // The chosen folder is remembered in the settings, from where the "save" menu takes its
        // first entry.
        QCOMPARE(ReadIniStr("frmPB", "mnuFFSsave_Sel0"), target + QLatin1Char('/'));
        QCOMPARE(readFile(target + QStringLiteral("/Melodie.mid")),
                 f.stored("Sounds", "Melodie.mid"));
        QCOMPARE(readFile(target + QStringLiteral("/Ton.wav")), QByteArray("mine"));
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("boese.txt"))));
        const QStringList texts = f.boxes.texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], QStringLiteral("Die Datei \"Ton.wav\" ist im Zielordner bereits "
                                          "vorhanden.\r\nDatei ersetzen?"));

        // "save" shows the remembered folder; index 0 downloads there again.
        f.page->tlbFFS_ButtonClick(QStringLiteral("save"));
        QCOMPARE(f.page->mnuFFSsave_Sel[0]->text(),
                 QStringLiteral("Speichern in ") + target + QLatin1Char('/'));
        f.page->mnuFFSsave->hide();
        // The same file and the same question as before, this time answered with Yes, so the
        // handset's version replaces "mine".
        f.boxes.answer(MsgBox::Result::Yes);
        f.select({"FIL_Ton.wav"});
        f.page->mnuFFSsave_Sel_Click(0);
        QCOMPARE(readFile(target + QStringLiteral("/Ton.wav")), f.stored("Sounds", "Ton.wav"));
        f.page->mnuFFSsave_Sel_Click(3); // "&abbrechen"
    }

    // Walked from the last row up; a failure stops, and command rows are never passed.
    void deleteRows() {
        ObexSimConfig oc;
        oc.refusals << ObexRefusal{0x82, QStringLiteral("Punkt.gif"), 1, 0, 0xC3};
        Fixture f(9, oc);
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Pictures"));
        // Sonne.bmp is the lowest row and is deleted first, Punkt.gif is refused and ends the
        // walk, Garten.jpg is never tried. "CDU_" is selected too but does not count, so the
        // question speaks of 3 files.
        f.select({"CDU_", "FIL_Garten.jpg", "FIL_Punkt.gif", "FIL_Sonne.bmp"});
        f.boxes.answer(MsgBox::Result::Yes);
        f.boxes.answer(MsgBox::Result::Ok); // the refusal
        f.page->tlbFFS_ButtonClick(QStringLiteral("del"));
        QCOMPARE(f.boxes.texts().value(0),
                 QStringLiteral("3 ausgewählte Dateien wirklich löschen?"));
        // The second button is the default, so pressing Enter without reading does not pick the
        // first.
        QCOMPARE(f.boxes.shown().front().defaultButton, 2);
        QCOMPARE(f.stored("Pictures", "Sonne.bmp"), QByteArray("<missing>"));
        QVERIFY(f.stored("Pictures", "Punkt.gif") != "<missing>");
        QVERIFY(f.stored("Pictures", "Garten.jpg") != "<missing>");
        QVERIFY(!f.keys().contains(QStringLiteral("FIL_Sonne.bmp")));
    }

    // The count replaces what follows "...", except for one blank: the first update adds three
    // blanks and the number, the second finds one left over and ends up with four. Without "..."
    // there is no place to cut, so each count is appended to the one before. The text for a closed
    // channel is left alone.
    void bytesReceived_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<float>>("counts");
        QTest::addColumn<QString>("after");
        QTest::newRow("ends with ...")
            << "Lese Datei..." << QList<float>{100.f} << "Lese Datei...   100 Bytes empfangen";
        QTest::newRow("second update keeps one blank")
            << "Lese Datei..." << QList<float>{100.f, 2048.f}
            << "Lese Datei...    2048 Bytes empfangen";
        QTest::newRow("no ... appends again") << "Bereit" << QList<float>{1.f, 2.f}
                                              << "Bereit   1 Bytes empfangen   2 Bytes empfangen";
        QTest::newRow("closed channel stays")
            << "Datenkanal geschlossen." << QList<float>{5.f} << "Datenkanal geschlossen.";
    }
    void bytesReceived() {
        QFETCH(QString, before);
        QFETCH(QList<float>, counts);
        QFETCH(QString, after);
        // No handset and no session: the handler works on the panel's text alone. The client
        // stands before the page, which keeps a pointer to it.
        clsMmc mmc;
        PageFFS page(&mmc);
        page.staPanel()->setText(before);
        for (float c : counts)
            page.Mmc_BytesRxed(c);
        QCOMPARE(page.staPanel()->text(), after);
    }

    // The client's events reach the page: the folder it entered, and a slow handset's
    // count-down, which shows in the page's panel while the handset is silent.
    void clientEvents() {
        Fixture f;
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Pictures"));
        QCOMPARE(f.page->txtFFscDirAct->text(), QStringLiteral("Mobile:\\Pictures"));
        f.handset->config().lateReplyMs = 7000;
        QString shown;
        // Has to be armed before the click, because the refresh returns only after the handset has
        // answered. At 6000 ms the reply, due at 7000, is still out, and the count-down is copied
        // before the next status text overwrites it.
        timebase::singleShot(6000, f.page.get(), [&] { shown = f.page->staPanel()->text(); });
        f.page->tlbFFS_ButtonClick(QStringLiteral("refresh"));
        QVERIFY2(shown.startsWith(QStringLiteral("Telefon reorganisiert... 1")), qPrintable(shown));
        QVERIFY(f.boxes.shown().empty());
        QVERIFY(f.row(QStringLiteral("CDU_")));
    }

    void uploadRefusedOutsideUploadFolders() {
        Fixture f;
        QVERIFY(f.enter());
        f.boxes.answer(MsgBox::Result::Ok);
        f.page->tlbFFS_ButtonClick(QStringLiteral("open"));
        // The root takes no uploads, and this is found out before a dialog opens: a box appears,
        // but no panel was ever called.
        QCOMPARE(f.boxes.texts(), QStringList{NoUploadFolderText()});
        QVERIFY(f.dialogs.panelCalls.empty());
    }

    void uploadCancelled() {
        Fixture f;
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Pictures"));
        // Opening the folder has produced packets of its own; without this, the check at the end
        // would fail even if the cancelled upload sent nothing.
        f.server.clearRecords();
        f.dialogs.answerPanel({});
        f.page->FfsUpload(false);
        QCOMPARE(f.dialogs.panelCalls.back().title,
                 QStringLiteral("Datei auf zum Telefon übertragen"));
        QCOMPARE(f.dialogs.panelCalls.back().acceptLabel, QStringLiteral("Übertragen"));
        QVERIFY(f.server.packets().isEmpty()); // neither gauge nor listing read
    }

    // One upload per kind; what the handset stores is the converted file.
    void uploadKinds_data() {
        // The phone type decides the target format, and the source's extension is replaced to
        // match. The MIDI row also shows a long name being cut: "Lieblingsmelodie" keeps its first
        // 12 characters, "Lieblingsmel".
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("stored");
        QTest::newRow("BMP, type 5") << 5 << "Pictures"
                                     << "Urlaub am See.jpg"
                                     << "Urlaub am See.bmp";
        QTest::newRow("JPG, type 12") << 12 << "Pictures"
                                      << "Urlaub.bmp"
                                      << "Urlaub.jpg";
        QTest::newRow("clip JPG, type 8") << 8 << "Clip Pictures"
                                          << "Clip.gif"
                                          << "Clip.jpg";
        QTest::newRow("MIDI, type 6") << 6 << "Sounds"
                                      << "Lieblingsmelodie.mid"
                                      << "Lieblingsmel.mid";
        QTest::newRow("WAV, type 9") << 9 << "Sounds"
                                     << "Ton.wav"
                                     << "Ton.722";
    }
    void uploadKinds() {
        QFETCH(int, phoneType);
        QFETCH(QString, folder);
        QFETCH(QString, source);
        QFETCH(QString, stored);
        Fixture f(phoneType);
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_") + folder);
        const QString path = f.dir.filePath(QStringLiteral("pc/") + source);
        QDir().mkpath(f.dir.filePath(QStringLiteral("pc")));
        const QString ext = QFileInfo(source).suffix();
        if (ext == QLatin1String("mid")) {
            // The sound sources are the server's own demo files, so the converters get real MIDI
            // and WAV data.
            writeFile(path, f.stored("Sounds", "Melodie.mid"));
        } else if (ext == QLatin1String("wav")) {
            writeFile(path, f.stored("Sounds", "Ton.wav"));
        } else {
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(qRgb(200, 100, 50));
            // Qt can't write GIF, so the .gif source holds PNG data under that name. For the other
            // names a null format lets Qt choose by extension.
            QVERIFY(image.save(path, ext == QLatin1String("gif") ? "PNG" : nullptr));
        }
        // Stands after the fixture and so goes first at the end. It is needed for the WAV row,
        // whose encoder output would otherwise be deleted with the work folder before it can be
        // compared.
        KeepingRunner keeping;
        keeping.keepDir = f.dir.path();
        f.upload(path);
        QVERIFY2(f.boxes.shown().empty(), qPrintable(f.boxes.texts().join('|')));
        const QByteArray onHandset = f.stored(folder, stored);
        QVERIFY2(onHandset != "<missing>", qPrintable(f.keys().join(',')));
        QVERIFY(f.keys().contains(QStringLiteral("FIL_") + stored));
        QVERIFY(f.page->isEnabled());
        // Used only by the two picture formats. For "Sounds" the clip size is computed too, but
        // the branches for MIDI and .722 never look at it.
        const QSize target = folder == QLatin1String("Pictures")
                                 ? frmMmcOpenControls::PictureSizeFor(phoneType)
                                 : frmMmcOpenControls::ClipSizeFor(phoneType);
        if (stored.endsWith(QLatin1String(".bmp"))) {
            // A BMP file starts with "BM", has its width as a 32-bit number at offset 18 and its
            // bits per pixel as a 16-bit number at offset 28, both little-endian.
            QCOMPARE(onHandset.left(2), QByteArray("BM"));
            QCOMPARE(qFromLittleEndian<quint32>(onHandset.constData() + 18),
                     quint32(target.width()));
            QCOMPARE(qFromLittleEndian<quint16>(onHandset.constData() + 28), quint16(24));
        } else if (stored.endsWith(QLatin1String(".jpg"))) {
            QImage back;
            QVERIFY(back.loadFromData(onHandset, "JPG"));
            // The source measures 300 by 200, so an equal size proves that the picture was fitted
            // to the handset.
            QCOMPARE(back.size(), target);
        } else if (stored.endsWith(QLatin1String(".mid"))) {
            QVERIFY(IsValidQuaverOutput(onHandset));
        } else {
            // The first byte of every pair of the encoder's output.
            const QByteArray encoded = readFile(f.dir.filePath(QStringLiteral("Ton.722")));
            // Encoder output a0 b0 a1 b1 must be stored as a0 a1, half as long. The check for
            // empty codes catches a copy that was never made.
            QByteArray codes;
            for (qsizetype i = 0; i < encoded.size(); i += 2)
                codes += encoded[i];
            QVERIFY(!codes.isEmpty());
            QCOMPARE(onHandset, codes);
        }
        // The private work folder is gone.
        QCOMPARE(QDir(f.dir.filePath(QStringLiteral("config/temp")))
                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The handset stops answering in the middle of a send: the client reports it, the
    // upload ends, and the window is usable again.
    void uploadFailsMidway() {
        ObexSimConfig oc;
        // Small packets spread the picture over several of them, so the send has a middle in which
        // it can fail.
        oc.maxPacket = 300;
        Fixture f(5, oc);
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Pictures"));
        // Added only after the folder is open, so that connecting and navigating pass undisturbed
        // and the refusal meets the upload.
        f.server.config().refusals << ObexRefusal{0x02, QString(), 3, 0, 0xD0};
        const QString path = f.dir.filePath(QStringLiteral("pc/b.jpg"));
        QDir().mkpath(f.dir.filePath(QStringLiteral("pc")));
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        f.boxes.answer(MsgBox::Result::Ok);
        f.upload(path);
        QCOMPARE(int(f.boxes.shown().size()), 1);
        // The part already sent leaves no file behind.
        QCOMPARE(f.stored("Pictures", "b.bmp"), QByteArray("<missing>"));
        QVERIFY(f.page->isEnabled());
    }

    void uploadDoesNotFit() {
        ObexSimConfig oc;
        // The handset reports this much free space whatever it stores, far too little for the
        // picture.
        oc.ffs.fixedFree = 1000;
        Fixture f(5, oc);
        // Must be queued before enter(), since reading the gauge already shows a box. The check of
        // the texts below skips that first one with mid(1).
        f.boxes.answer(MsgBox::Result::Ok); // the gauge's own warning
        QVERIFY(f.enter());
        f.open(QStringLiteral("FOL_Pictures"));
        const QString path = f.dir.filePath(QStringLiteral("pc/gross.jpg"));
        QDir().mkpath(f.dir.filePath(QStringLiteral("pc")));
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        f.boxes.answer(MsgBox::Result::Ok);
        f.upload(path);
        QCOMPARE(f.boxes.texts().mid(1),
                 QStringList{QStringLiteral("Im Telefon ist zu wenig Speicher frei, um den Vorgang "
                                            "ausfürhen zu können.")});
        QCOMPARE(f.stored("Pictures", "gross.bmp"), QByteArray("<missing>"));
        QCOMPARE(f.page->ucFfsMem1->MeFree(), 1000);
    }

    // The whole road once over the real serial port: the simulator program on a
    // pseudo-terminal, a picture uploaded as JPG and read back.
    void uploadOverThePty() {
        // Does without the Fixture, whose port lives inside this process. The shared settings are
        // therefore made by hand and the redirection and time scale undone at the end.
        QTemporaryDir dir;
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.path();
        Sy.Paths.Exe = binDir();
        Sy.PhoneType = 9;
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        QDir(dir.path()).mkpath(QStringLiteral("config/temp"));
        // The simulator is a process of its own, so both sides must run at matching time scales;
        // it gets its own through StartPtySimulator.
        timebase::setScale(kCrossProcessScale);
        QProcess sim;
        QString error;
        const QString pty = StartPtySimulator(sim, 9, crossProcessScale(), &error);
        QVERIFY2(!pty.isEmpty(), qPrintable(error));
        // Goes into the redirected store, so the table of the real user is not touched.
        QVERIFY(ComPortTable::enter(7, pty));
        // Takes out any port set by a test, so that eComm() below is the real serial port.
        setEComm(nullptr);
        QVERIFY(eComm().Open(ComPortName(7)));
        eComm().Configure(Sy.ComSettings);
        {
            // A block of its own, so that this operation has ended before the one for the session
            // begins.
            LinkOperation setup;
            InitComPort();
        }
        MsgBox::Scripted boxes;
        ScriptedFileDialogs dialogs;
        {
            // The block ends the page, the client and the operation, in that order, before the
            // port is closed.
            LinkOperation op;
            clsMmc mmc;
            PageFFS page(&mmc);
            page.connectMmcEvents();
            QVERIFY(onlineWith(mmc, page.staPanel(), page.progressBar()));
            page.FFSMemAct();
            page.FfsListRefresh();
            // The folder is changed on the client and not by a double click, so the listing has to
            // be refreshed by hand.
            QVERIFY(mmc.CdFolder(QStringLiteral("Pictures")));
            page.FfsListRefresh();
            const QString path = dir.filePath(QStringLiteral("Foto.bmp"));
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(qRgb(20, 40, 200));
            QVERIFY(image.save(path));
            ScriptedFileDialogs::PanelScript s;
            s.selections.push_back({path, {QStringLiteral("Foto.bmp")}});
            s.answer = {{QStringLiteral("Foto.bmp")},
                        QStringLiteral("Foto.bmp"),
                        dir.path() + QLatin1Char('/'),
                        false};
            dialogs.answerPanel(s);
            page.FfsUpload(false);
            QVERIFY2(boxes.shown().empty(), qPrintable(boxes.texts().join('|')));
            QVERIFY(mmc.IsFileInActDir(QStringLiteral("Foto.jpg")));
            QByteArray back;
            // Reading the file back sends it through the serial line a second time, now in the
            // other direction; that it still decodes shows that both transfers kept its bytes.
            QVERIFY(mmc.GetFile(QStringLiteral("Foto.jpg"), back));
            QImage stored;
            QVERIFY(stored.loadFromData(back, "JPG"));
            // For type 9 the 400 by 300 picture arrives as 128 by 160.
            QCOMPARE(stored.size(), QSize(128, 160));
            // The session is ended while the port is still open, since the handset has to be told
            // over the line.
            QVERIFY(mmc.Offline());
        }
        CloseComPort();
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 0); // the simulator saw nothing a handset would refuse
        RegistryStore::setFileForTests(QString());
        timebase::setScale(1.0);
    }
};

// The fixture shows real widgets and sends key events to them, which takes a full application
// object.
QTEST_MAIN(TestPageFFS)
#include "test_pageffs.moc"
