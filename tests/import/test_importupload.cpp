// The vCard upload end to end on the in-process handset simulator: the import window's
// records go through the vCard phone book's writer, as the main window hands them over, and
// the simulator's store is read back by python3-vobject.

#include "clsmmc.h"
#include "filedialogs.h"
#include "fixtures/importhost.h"
#include "fixtures/testclock.h"
#include "frmimportpb.h"
#include "importadapter.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexserver.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"
#include "vcfwrite.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

#include <memory>

namespace {

// The main window's side of an upload, on a real client and the simulated handset.
struct SimHost : ImportHost {
    // Engaged only for the in-process handset. With a terminal path the simulator is another
    // process, which this clock cannot drive, so the constructor scales timebase instead.
    std::optional<TestClock> clock;
    QTemporaryDir dir;
    std::unique_ptr<SimHandset> handset;
    ObexServer server;
    // Holds a reference to the handset, so it is declared after it and destroyed before it.
    std::unique_ptr<SimPort> port;
    // Mutable because the const mmc() hands out a non-const pointer.
    mutable clsMmc client;
    // Stands in for the main window's list: replaced from the book after each upload, even a
    // failed one, and offered to the import window through vcfRows().
    QList<QStringList> vcf;
    QString kap = "?", belegt = "?";
    int sessions = 0;
    std::function<void()> inPause;
    // Starts as true, so a case that expects false also fails if the probe in writeVcfRecords
    // never fired.
    bool windowEnabledInPause = true;

    // Without a path the client talks to the SimPort in this process. With one, the real serial
    // port is opened on that terminal and the constructor returns early, so the SimPort built here
    // stays unopened and is not installed.
    explicit SimHost(ObexSimConfig oc = {}, const QString& ptyPath = QString()) : server(oc) {
        if (ptyPath.isEmpty())
            clock.emplace();
        else
            timebase::setScale(kCrossProcessScale);
        // Sy is global, so it is reset to keep settings of an earlier case out of this one.
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.path();
        Sy.PhoneType = 8;
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
        SimConfig sc;
        sc.phoneType = 8;
        handset = std::make_unique<SimHandset>(sc);
        handset->setDataPeer(&server);
        port = std::make_unique<SimPort>(*handset);
        if (!ptyPath.isEmpty()) {
            setEComm(nullptr); // the real serial port on the simulator's terminal
            eComm().Configure(QStringLiteral("115200,N,8,1"));
            eComm().Open(ptyPath);
            return;
        }
        port->Configure(QStringLiteral("115200,N,8,1"));
        port->Open(QStringLiteral("sim"));
        setEComm(port.get());
    }
    // The order matters: eComm() must still name the port this host opened when it is closed, and
    // the pointer must be withdrawn before the port member is destroyed. The registry file and the
    // time scale are global too and go back to their defaults for the next case.
    ~SimHost() override {
        if (eComm().IsOpen())
            eComm().Close();
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
        timebase::setScale(1.0);
    }

    void appendPhoneBookRows(const QList<QStringList>&) override {}
    void appendProviderRows(const QList<QStringList>&) override {}
    QList<QStringList> phoneBookRows() const override { return {}; }
    QList<QStringList> providerRows() const override { return {}; }
    QList<QStringList> vcfRows() const override { return vcf; }
    QString vcfCapacityText() const override { return kap; }
    QString vcfUsedText() const override { return belegt; }
    clsMmc* mmc() const override { return &client; }

    // Runs the upload synchronously inside the import window's click. The counts go from the host
    // into the book, VcfWriteEntries works on the book, and counts and rows are copied back
    // whatever the result, so a partly written upload shows up in vcf.
    bool writeVcfRecords(const QList<VcfRecord>& records, const OperationSinks& sinks) override {
        BusyScope busy(sinks.busy); // as the operation holds it
        StatusSink* sta = sinks.status;
        ProgressSink* prg = sinks.progress;
        ++sessions;
        QWidget* window = importWindow();
        // The last record's progress (the client shows its own gauges at 0): the clicks
        // queued now arrive while the upload ends.
        struct Probe : ProgressSink {
            SimHost& host;
            QWidget* window;
            ProgressSink& bar;
            Probe(SimHost& h, QWidget* w, ProgressSink& b) : host(h), window(w), bar(b) {}
            int value() const override { return bar.value(); }
            int maximum() const override { return bar.maximum(); }
            void setValue(int value) override { bar.setValue(value); }
            void setMaximum(int maximum) override { bar.setMaximum(maximum); }
            void setVisible(bool visible) override {
                bar.setVisible(visible);
                // Fires only for a full gauge: value 2 of 2 schedules the callback, while 0 of 2
                // and the empty 0 of 0 do not. The lambda captures the host and the window rather
                // than the probe, which is a local that may be gone when the timer runs. With the
                // window as context, the call is dropped if the window dies first.
                if (visible && value() == maximum() && value() > 0)
                    QTimer::singleShot(0, window, [h = &host, w = window] {
                        // Read before the callback runs, so that nothing the callback does can
                        // change the recorded state.
                        h->windowEnabledInPause = w->isEnabled();
                        if (h->inPause)
                            h->inPause();
                    });
            }
        };
        // An upload without a progress sink is refused, since the probe has to wrap one. The
        // session has been counted by then.
        if (!prg)
            return false;
        Probe progress(*this, window, *prg);
        book.setCounts(kap, belegt);
        const bool ok = VcfWriteEntries(records, {sta, &progress, nullptr}, book, client);
        kap = book.kap();
        belegt = book.belegt();
        vcf.clear();
        for (const VcfListRow& r : book.rows())
            vcf << QStringList(std::begin(r.Col), std::end(r.Col));
        return ok;
    }
    VcfBook book;
};

// Writes the bytes into the host's temporary folder and returns the path. The file is closed on
// return, so the content is complete before the import window opens it; a second call on the same
// host replaces it.
QString fileOf(SimHost& host, const QByteArray& bytes) {
    const QString path = host.dir.filePath("upload.csv");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A header and two records. The first surname has 24 characters, more than the 16 the store is
// expected to keep. The second holds a line break and a card's opening line inside its quotes,
// which must neither split the record nor start another card.
const QByteArray kFile =
    "\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. (Büro)\",\"Email\","
    "\"Jahrestag\"\r\n"
    "\"Bergmann-Schnarrenberger\",\"Lena\",\"089 1234\",\"\",\"\",\"lena@example.org\","
    "\"17.05.1970 08:30\"\r\n"
    "\"Evil\r\nBEGIN:VCARD\",\"X\",\"0171\",\"\",\"\",\"\",\"\"\r\n";

} // namespace

// Each case queues its file name and message answers before the click that consumes them, because
// the click runs the whole import before it returns. The host is declared before the window, which
// refers to it, and so outlives it.
class TestImportUpload : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Also runs after a failed case, when the case's host and window have already been destroyed.
    void cleanup() { m_op.reset(); }
    void cardsReachTheStore() {
        SimHost host;
        host.kap = "500";
        host.belegt = "0";
        MsgBox::Scripted boxes;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({fileOf(host, kFile)});
        w.mnuOpen_Sel_Click(0);
        // The header row counts as well: 1 + 2 records. The quoted line break adds no row.
        QCOMPARE(w.preview->lvwVCF->topLevelItemCount(), 3);
        // A press during the closing pause starts nothing: one session on the wire.
        host.inPause = [&] { w.cmdImport->click(); };
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        QCOMPARE(host.sessions, 1);
        // The disabled window is what swallows the click made in inPause.
        QVERIFY(!host.windowEnabledInPause);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Importieren erfolgreich abgeschlossen."));
        QCOMPARE(host.server.phoneBook().entries().size(), 2);
        QCOMPARE(host.vcf.size(), 2);

        QByteArray cards;
        for (const IrmcEntry& e : host.server.phoneBook().entries())
            cards += e.object;
        const QString script = QStringLiteral(R"(
import json, sys, vobject
out = []
for c in vobject.readComponents(sys.stdin.read()):
    out.append({'family': c.n.value.family, 'given': c.n.value.given,
                'tels': sorted(t.value for t in c.contents.get('tel', [])),
                'emails': [e.value for e in c.contents.get('email', [])],
                'bday': str(c.bday.value) if hasattr(c, 'bday') else ''})
print(json.dumps(out))
)");
        QProcess py;
        py.start("/usr/bin/python3", {"-c", script});
        // The stored bytes are read as Latin-1 and passed on as UTF-8.
        py.write(QString::fromLatin1(cards).toUtf8());
        // The script reads to the end of its input, so it would wait until the timeout if the
        // channel stayed open.
        py.closeWriteChannel();
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray parsed = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        QCOMPARE(parsed.size(), 2); // the line break in a name made no third card
        const QJsonObject first = parsed.at(0).toObject();
        QCOMPARE(first["family"].toString(), QStringLiteral("Bergmann-Schnarr")); // 16
        QCOMPARE(first["given"].toString(), QStringLiteral("Lena"));
        // The space of "089 1234" is gone in the stored number.
        QCOMPARE(first["tels"].toArray().at(0).toString(), QStringLiteral("0891234"));
        QCOMPARE(first["emails"].toArray().at(0).toString(), QStringLiteral("lena@example.org"));
        // Only the date is compared; the form in which the 08:30 comes back is left open.
        QVERIFY(first["bday"].toString().startsWith(QStringLiteral("1970-05-17")));
        // The line break is removed and the rest joined: 4 + 11 = 15 characters, which stays
        // within the 16.
        QCOMPARE(parsed.at(1).toObject()["family"].toString(), QStringLiteral("EvilBEGIN:VCARD"));
    }

    void refusalAtEntryTwoClosesTheWindow() {
        ObexSimConfig oc;
        // Lets the first entry through and refuses the second, so exactly one card is stored.
        oc.refusals << ObexRefusal{0x82, QString(), 2, 0, 0xC3};
        SimHost host(oc);
        host.kap = "500";
        host.belegt = "0";
        MsgBox::Scripted boxes;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        // Shown first, as a window that was never visible would pass the closing check below
        // without being closed.
        w.show();
        ScriptedFileDialogs dialogs;
        dialogs.answer({fileOf(host, kFile)});
        w.mnuOpen_Sel_Click(0);
        // Several answers are queued because only the last message is checked, not how many come
        // before it.
        for (int i = 0; i < 4; ++i)
            boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Es ist ein Fehler beim Importieren aufgetreten."));
        QVERIFY(!w.isVisible());
        QCOMPARE(host.vcf.size(), 1); // the main list gained the one written entry
        QCOMPARE(host.server.phoneBook().entries().size(), 1);
    }

    void uploadThroughThePseudoTerminal() {
        QProcess sim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        crossProcessTime(env);
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(KORVO_BINARY_DIR "/bin/handsetsim"),
                  {"--pty", "--phone-type", "8", "--empty", "--pb-capacity", "4", "--preload-vcf",
                   QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/import/contacts21.vcf")});
        QVERIFY(sim.waitForStarted(10000));
        // Waits for a complete line, since the terminal's path may arrive in pieces.
        while (!sim.canReadLine())
            QVERIFY(sim.waitForReadyRead(10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));
        {
            // The inner block ends the host, and with it the open port, before the simulator is
            // terminated.
            SimHost host({}, path);
            // These match the simulator's arguments: 4 places, 2 of them taken by the preloaded
            // cards. The two new records fill it exactly.
            host.kap = "4";
            host.belegt = "2";
            MsgBox::Scripted boxes;
            frmImportPb w(host, 0, ImportDestination::PhoneBook);
            ScriptedFileDialogs dialogs;
            dialogs.answer({fileOf(host, kFile)});
            w.mnuOpen_Sel_Click(0);
            boxes.answer(MsgBox::Result::Ok);
            w.cmdImport->click();
            QCOMPARE(boxes.texts().last(),
                     QStringLiteral("Importieren erfolgreich abgeschlossen."));
            QCOMPARE(host.belegt, QStringLiteral("4"));
            // Read back: the owner's card, then the preloaded and the new cards.
            QString text;
            QVERIFY(host.client.Online(0));
            QVERIFY(host.client.VcxRead(0, text));
            host.client.Offline();
            // 1 owner's card + 2 preloaded + 2 new = 5.
            QCOMPARE(text.count(QStringLiteral("END:VCARD")), 5);
            QVERIFY(text.contains(QStringLiteral("Bergmann-Schnarr")));
            QVERIFY(text.contains(QStringLiteral("EvilBEGIN:VCARD")));
        }
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
    }

    void noLuidInTheAnswer() {
        ObexSimConfig oc;
        oc.noAppParams = true;
        SimHost host(oc);
        // Together with noAppParams this leaves the client without a usable identifier from the
        // handset.
        host.server.phoneBook().ccLogOverride = "0";
        host.kap = "500";
        host.belegt = "0";
        MsgBox::Scripted boxes;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({fileOf(host, kFile)});
        w.mnuOpen_Sel_Click(0);
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        QCOMPARE(boxes.texts().last(), QStringLiteral("Importieren erfolgreich abgeschlossen."));
        QCOMPARE(host.vcf.size(), 2);
        // The upload still succeeds, and column 7 of the row carries a placeholder in place of the
        // identifier.
        QVERIFY(host.vcf[0][7].startsWith(QStringLiteral("NOVALIDLUID_")));
    }
};

QTEST_MAIN(TestImportUpload)
#include "test_importupload.moc"
