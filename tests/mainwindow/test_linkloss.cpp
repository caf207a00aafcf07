// A handset that goes away in the middle of an operation, as a pulled cable does: the
// in-process handset is pulled at a chosen request (the loss table), the simulator program on
// a pseudo-terminal hangs up there (a dialog, the search). The operation ends on
// the loss, not on its time-out, with one message; the next one fails with one message until
// the handset is back on the same device, then works. A silent handset: one message and no
// wait after the time-out. Each page's operation holds the window busy from its first byte
// and reports through the sinks it is given; a dialog that talks to the handset runs as an
// operation of its own. The main window's busy state and close request during a session
// switch on the in-process handset.

#include "mainwindowfixture.h"

#include "changedflags.h"
#include "fixtures/recordingsinks.h"
#include "fixtures/silentstep.h"
#include "fixtures/typing.h"

#include "clsmmc.h"
#include "controls/listview.h"
#include "controls/widgetsinks.h"
#include "filedialogs.h"
#include "fixtures/testclock.h"
#include "frmpb.h"
#include "frmvcfneu.h"
#include "frmvorwahl.h"
#include "link/comporttable.h"
#include "link/datamode.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "link/mdlsearch.h"
#include "obexpacket.h"
#include "pages/pagediv.h"
#include "pages/pageffs.h"
#include "pages/pagepbne.h"
#include "pages/pagepbtb.h"
#include "pages/pagesounds.h"
#include "pages/pagevcf.h"
#include "settings/debuglog.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"
#include "simtrigger.h"
#include "simvcard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sys/prctl.h>

namespace {

constexpr int kPort = 7;
const QString kLostLine = QStringLiteral("\r\nVerbindung zum Telefon unterbrochen.");
const QString kOpenFailed =
    QStringLiteral("Der gewählte Anschluss (COM7) konnte nicht geöffnet werden.");

QString binDir() {
    return QStringLiteral(KORVO_BINARY_DIR "/bin");
}

// The program's record for a handset of `phoneType` on the test's port, its folders in `dir`.
void useHandsetIn(const QTemporaryDir& dir, int phoneType) {
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy = SystemRecord{};
    Sy.Paths.Storage = dir.path();
    Sy.Paths.Exe = binDir();
    Sy.PhoneType = phoneType;
    Sy.ComNo = kPort;
    Sy.ComSettings =
        phoneType >= 5 ? QStringLiteral("115200,N,8,1") : QStringLiteral("19200,N,8,1");
    Sy.blnTxLfTermina = phoneType >= 11;
    QDir(dir.path()).mkpath(QStringLiteral("config/temp"));
}

// The test's port opened and set up as the program does before the handset search.
bool openTestPort() {
    if (!eComm().Open(ComPortName(kPort)))
        return false;
    eComm().Configure(Sy.ComSettings);
    LinkOperation setup;
    InitComPort();
    return true;
}

// The simulator program behind a fixed device name (a link it replaces when started again).
class PtyHandset {
public:
    PtyHandset(int phoneType, const QStringList& extra) : m_type(phoneType), m_extra(extra) {
        useHandsetIn(m_dir, phoneType);
        timebase::setScale(kCrossProcessScale);
        ComPortTable::enter(kPort, device());
        setEComm(nullptr);
    }
    ~PtyHandset() {
        CloseComPort();
        SetPortLost(false);
        setEComm(nullptr);
        stop();
        RegistryStore::setFileForTests(QString());
        timebase::setScale(1.0);
    }
    QString device() const { return m_dir.filePath(QStringLiteral("ttyGigaset")); }
    QString storage() const { return m_dir.path(); }

    // Starts the program; `endAt` empty: it serves until it is stopped. `more`: switches of
    // this start only.
    bool start(const QString& endAt, const QStringList& more = {}) {
        stop();
        setEComm(nullptr);
        m_silent.reset();
        const qsizetype stall = more.indexOf(QStringLiteral("--stall-at"));
        if (stall >= 0 && stall + 1 < more.size()) {
            m_silent.emplace(eComm(), more[stall + 1]);
            if (!m_silent->valid())
                return false;
            setEComm(&*m_silent);
        }
        m_sim = std::make_unique<QProcess>();
        // A test that stops on a fatal error leaves no simulator behind.
        m_sim->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        crossProcessTime(env);
        m_sim->setProcessEnvironment(env);
        QStringList args{QStringLiteral("--pty"), QStringLiteral("--phone-type"),
                         QString::number(m_type), QStringLiteral("--link"), device()};
        args << m_extra << more;
        if (!endAt.isEmpty())
            args << QStringLiteral("--end-at") << endAt;
        m_sim->start(binDir() + QStringLiteral("/handsetsim"), args);
        if (!m_sim->waitForStarted(10000))
            return false;
        while (!m_sim->canReadLine())
            if (!m_sim->waitForReadyRead(10000))
                return false;
        return m_sim->readLine().startsWith("/dev/");
    }
    bool open() { return openTestPort(); }
    // The commands the program logged (--verbose), in order.
    QStringList commands() {
        m_log += QString::fromLocal8Bit(m_sim->readAllStandardError());
        QStringList out;
        for (const QString& line : m_log.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("handsetsim: AT")))
                out << line.mid(12);
        return out;
    }
    // The program ended by itself (it hung up where it was told to).
    bool ended() {
        return m_sim && (m_sim->state() == QProcess::NotRunning || m_sim->waitForFinished(10000));
    }
    void stop() {
        if (!m_sim)
            return;
        if (m_sim->state() != QProcess::NotRunning) {
            m_sim->terminate();
            m_sim->waitForFinished(10000);
        }
        m_sim.reset();
        m_log.clear();
    }

private:
    QString m_log;
    QTemporaryDir m_dir;
    int m_type;
    QStringList m_extra;
    std::unique_ptr<QProcess> m_sim;
    std::optional<SilentStep> m_silent;
};

// The handset in-process, on the test clock, with the program's switches that the cases here
// use. Pulled as a cable is (--end-at): once the host's bytes reach the point, the handset's
// answer never arrives and the port control notices the hang-up as the real one does (lost
// from the event loop, then closed and told); opening fails until a handset is plugged in
// again, and a handset replaced while the port is open goes the same way. Silent for good
// (--stall-at): from the point on it hears and says nothing. The cases' many waits and
// time-outs cost no real time, and no stall of another process can end them.
class InProcessHandset : public eCommControl {
public:
    InProcessHandset(int phoneType, const QStringList& extra) : m_type(phoneType), m_extra(extra) {
        useHandsetIn(m_dir, phoneType);
        setEComm(this);
    }
    ~InProcessHandset() override {
        if (m_port)
            CloseComPort();
        SetPortLost(false);
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
    }
    QString storage() const { return m_dir.path(); }

    // A new handset on the device; `endAt` empty: it stays. `more`: switches of this start.
    bool start(const QString& endAt, const QStringList& more = {}) {
        SimConfig cfg = SimOfType(m_type);
        ObexSimConfig oc;
        SimTrigger stallAt;
        QString pullAt = endAt;
        const QStringList args = m_extra + more;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            const QString value = args.value(i + 1);
            SimTrigger t;
            if (a == QLatin1String("--data-mode"))
                cfg.dataModeAtStart = true;
            else if (a == QLatin1String("--stuck-data-channel"))
                oc.stuckDataChannel = true;
            else if (a == QLatin1String("--verbose"))
                continue;
            else if (++i >= args.size())
                return false;
            else if (a == QLatin1String("--entries"))
                cfg.phoneBook.entries = value.toInt();
            else if (a == QLatin1String("--end-at"))
                pullAt = value;
            else if (a == QLatin1String("--prefixes"))
                cfg.prefixes.value = value.toLatin1();
            else if (a == QLatin1String("--stall-at") && SimTrigger::parse(value, stallAt))
                continue;
            else if (a == QLatin1String("--busy-after") &&
                     SimTrigger::parse(value.section(QLatin1Char(':'), 0, 1), t))
                oc.busyAfter = {t.opcode, t.count, value.section(QLatin1Char(':'), 2).toInt()};
            else if (a != QLatin1String("--refuse") || !simvcard::addRefusal(oc, value))
                return false;
        }
        m_endAt = SimTrigger{};
        if (!pullAt.isEmpty() && !SimTrigger::parse(pullAt, m_endAt))
            return false;
        m_stallAt = stallAt;
        // The handset before goes as a pulled one does.
        if (m_port && !m_pulled && !m_lost && m_port->IsOpen())
            pull();
        m_port.reset();
        m_obex = std::make_unique<ObexServer>(oc);
        m_obex->addDemoContent();
        m_handset = std::make_unique<SimHandset>(cfg);
        m_handset->setDataPeer(m_obex.get());
        m_port = std::make_unique<SimPort>(*m_handset);
        connect(m_port.get(), &eCommControl::readyRead, this, &eCommControl::readyRead);
        m_pulled = m_stalled = false;
        return true;
    }
    bool open() { return openTestPort(); }
    // The handset was pulled where it was told to.
    bool ended() const { return m_pulled; }
    // The AT commands the handset got, in order.
    QStringList commands() const { return m_handset->commands().filter(QRegularExpression("^AT")); }

    bool Open(const QString& name) override {
        ++m_openCount;
        m_lost = false;
        m_port->Close();
        if (m_pulled) {
            m_error = QStringLiteral("No such file or directory");
            return false;
        }
        m_error.clear();
        if (!m_port->Open(name))
            return false;
        SetPortLost(false);
        return true;
    }
    void Close() override {
        ++m_openCount;
        m_lost = false;
        m_openWhenPulled = false;
        m_port->Close();
    }
    bool IsOpen() const override {
        return !m_lost && (m_pulled ? m_openWhenPulled : m_port->IsOpen());
    }
    bool Configure(const QString& s) override { return m_port->Configure(s); }
    int32_t BaudRate() const override { return m_port->BaudRate(); }
    void setInBufferSize(int32_t s) override { m_port->setInBufferSize(s); }
    int32_t InBufferSize() const override { return m_port->InBufferSize(); }
    void setOutBufferSize(int32_t s) override { m_port->setOutBufferSize(s); }
    int32_t OutBufferSize() const override { return m_port->OutBufferSize(); }
    int32_t InCount() const override { return silent() ? 0 : m_port->InCount(); }
    int32_t ReadBytes(uint8_t* b, int32_t n) override {
        return silent() ? 0 : m_port->ReadBytes(b, n);
    }
    int32_t WriteBytes(const uint8_t* b, int32_t n) override {
        if (m_pulled)
            return -1;
        if (m_stalled)
            return n;
        const int32_t written = m_port->WriteBytes(b, n);
        afterWrite();
        return written;
    }
    void WriteString(const QString& t) override {
        if (silent())
            return;
        m_port->WriteString(t);
        afterWrite();
    }
    QString InputText() override { return silent() ? QString() : m_port->InputText(); }
    QString lastError() const override { return m_error; }
    bool lastErrorWasPermission() const override { return false; }

private:
    bool silent() const { return m_pulled || m_stalled; }
    void afterWrite() {
        if (m_stallAt.count > 0 && m_stallAt.met(*m_handset, *m_obex))
            m_stalled = true;
        if (m_endAt.count > 0 && m_endAt.met(*m_handset, *m_obex))
            pull();
    }
    void pull() {
        m_pulled = true;
        m_openWhenPulled = m_port->IsOpen();
        // What the handset still had to say goes with it.
        m_port->Close();
        const int openCount = m_openCount;
        QMetaObject::invokeMethod(
            this,
            [this, openCount] {
                if (openCount != m_openCount)
                    return;
                m_lost = true;
                SetPortLost(true);
                QMetaObject::invokeMethod(
                    this,
                    [this, openCount] {
                        if (openCount != m_openCount || !m_lost)
                            return;
                        m_openWhenPulled = false;
                        emit linkEvents().connectionLost(kConnectionLostText);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    TestClock m_clock;
    QTemporaryDir m_dir;
    int m_type;
    QStringList m_extra;
    SimTrigger m_endAt;
    SimTrigger m_stallAt;
    std::unique_ptr<ObexServer> m_obex;
    std::unique_ptr<SimHandset> m_handset;
    std::unique_ptr<SimPort> m_port;
    QString m_error;
    bool m_pulled = false;
    bool m_stalled = false;
    bool m_openWhenPulled = false;
    bool m_lost = false;
    int m_openCount = 0;
};

QStringList columnTexts(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
    return out;
}

// What a page shows beside its list: labels, fields and combos (with their entries).
QStringList widgetTexts(const QWidget* page) {
    QStringList out;
    for (const QLabel* l : page->findChildren<QLabel*>())
        out << l->text();
    for (const QLineEdit* e : page->findChildren<QLineEdit*>())
        out << e->text();
    for (const QComboBox* c : page->findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        out << c->currentText() + QLatin1Char('|') + items.join(QLatin1Char(','));
    }
    for (const QGroupBox* g : page->findChildren<QGroupBox*>())
        out << g->title();
    return out;
}

// The first row of the file-system list whose key starts so ("FOL_Pictures", "FIL_").
QTreeWidgetItem* rowOf(QTreeWidget* list, const QString& key) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, ListView::KeyRole).toString().startsWith(key))
            return list->topLevelItem(i);
    return nullptr;
}

// One page under test in its own window, with the pieces the operations need.
struct Scene {
    QWidget window;
    QLabel sta;
    QProgressBar prg;
    LabelPanel staSink{&sta};
    BarGauge prgSink{&prg};
    clsMmc mmc;
    PagePBTB* tb = nullptr;
    PagePBNE* ne = nullptr;
    PageVCF* vcf = nullptr;
    PageFFS* ffs = nullptr;
    PageDIV* div = nullptr;
    PageSounds* sounds = nullptr;
    QTreeWidget* list = nullptr;
    ScriptedFileDialogs dialogs;
    int prefixDialogs = 0;

    explicit Scene(const QString& page) {
        auto* layout = new QVBoxLayout(&window);
        if (page == QLatin1String("tb") || page == QLatin1String("ne")) {
            PageList* p = nullptr;
            if (page == QLatin1String("tb")) {
                p = tb = new PagePBTB(&window);
                list = tb->lvwTB;
            } else {
                p = ne = new PagePBNE(&window);
                list = ne->lvwNE;
            }
            p->setBusyWindow(&window);
            QObject::connect(p, &PageList::statusText, &sta, &QLabel::setText);
            layout->addWidget(p);
        } else if (page == QLatin1String("vcf")) {
            vcf = new PageVCF(&window);
            vcf->setMmc(&mmc);
            vcf->setMainWindow(&window);
            vcf->setStatusPanel(&sta);
            vcf->setProgressBar(&prg);
            vcf->showPrefixDialog = [this](frmVorwahl&) { ++prefixDialogs; };
            list = vcf->lvwVCF;
            layout->addWidget(vcf);
        } else if (page == QLatin1String("div")) {
            div = new PageDIV(&window);
            div->setServices(&window, &sta);
            layout->addWidget(div);
        } else if (page == QLatin1String("sounds")) {
            sounds = new PageSounds(&window);
            sounds->setServices(&window, &sta, &prg, nullptr);
            sounds->FillVolumeCombos();
            list = sounds->LvwSounds;
            layout->addWidget(sounds);
        } else {
            ffs = new PageFFS(&mmc, &window);
            ffs->setStatusControls(&sta, &prg);
            ffs->setBusyWindow(&window);
            ffs->connectMmcEvents();
            list = ffs->lvwFFs;
            layout->addWidget(ffs);
        }
        window.show();
    }

    // The page's operations report to `sinks` instead of its controls.
    void replaceSinks(const OperationSinks& sinks) {
        if (tb)
            tb->replaceSinks(sinks);
        if (ne)
            ne->replaceSinks(sinks);
        if (vcf)
            vcf->replaceSinks(sinks);
        if (div)
            div->replaceSinks(sinks);
        if (sounds)
            sounds->replaceSinks(sinks);
        if (ffs)
            ffs->replaceSinks(sinks);
    }

    // What the user sees of the page: its list, and the status and ringtone pages' fields.
    QStringList screen() const {
        QStringList out = list ? columnTexts(list) : QStringList();
        if (div)
            out << widgetTexts(div);
        if (sounds)
            out << widgetTexts(sounds);
        return out;
    }

    // Reads what the operation is about before the handset goes away.
    bool prepare(const QString& op) {
        if (div) {
            div->DisplayRefresh();
            return div->lblSerNr->text() != QLatin1String("?");
        }
        if (sounds) {
            sounds->Refresh();
            return list->topLevelItemCount() > 0;
        }
        if (tb || ne) {
            if (op.endsWith(QLatin1String("write"))) {
                (tb ? static_cast<PageList*>(tb) : ne)->Read();
                return list->topLevelItemCount() > 0;
            }
            return true;
        }
        if (vcf) {
            // The book as the window holds it; the operation must leave it so.
            VcfListRow row;
            row.Key = QStringLiteral("L1");
            row.Col[0] = QStringLiteral("Vorher");
            row.Col[VcfLuid] = QStringLiteral("1");
            vcf->book().add(row);
            vcf->book().setCounts(QStringLiteral("100"), QStringLiteral("1"));
            return list->topLevelItemCount() == 1;
        }
        LinkOperation op0;
        if (!mmc.Online(0))
            return false;
        ffs->FfsListRefresh();
        if (op == QLatin1String("listing"))
            return rowOf(list, QStringLiteral("FOL_Pictures"));
        if (op == QLatin1String("connect"))
            return mmc.Offline();
        if (!mmc.CdFolder(QStringLiteral("Pictures")))
            return false;
        ffs->FfsListRefresh();
        return rowOf(list, QStringLiteral("FIL_"));
    }

    void run(const QString& op) {
        if (op == QLatin1String("tb write"))
            tb->Write();
        else if (op == QLatin1String("ne write"))
            ne->Write();
        else if (op == QLatin1String("tb read"))
            tb->Read();
        else if (op == QLatin1String("vcf read"))
            vcf->refresh();
        else if (op == QLatin1String("vcf write"))
            vcfWrite();
        else if (op == QLatin1String("upload"))
            upload();
        else if (op == QLatin1String("download"))
            download();
        else if (op == QLatin1String("listing"))
            openFolder(QStringLiteral("FOL_Pictures"));
        else if (op == QLatin1String("connect"))
            enterPage();
        else if (op == QLatin1String("div refresh"))
            div->DisplayRefresh(); // the toolbar's refresh on the status page
        else if (op == QLatin1String("clock set"))
            QTest::mouseClick(div->cmdUhrSync, Qt::LeftButton);
        else if (op == QLatin1String("sounds read"))
            sounds->Refresh(); // the toolbar's refresh on the ringtone page
        else if (op == QLatin1String("sounds change"))
            changeMelody();
        else if (op == QLatin1String("prefixes"))
            vcf->vorwahlenNode();
    }

    // Another melody for the alarm, by keyboard.
    void changeMelody() {
        QComboBox* combo = sounds->controls().cmbID[3];
        combo->setFocus();
        QTest::keyClick(combo, combo->currentIndex() > 0 ? Qt::Key_Up : Qt::Key_Down);
    }

    // The operation that follows: the same for the lists, a fresh read for the pages.
    void next(const QString& op) {
        if (op == QLatin1String("clock set"))
            div->DisplayRefresh(); // reads the clock: a second setting would ask nothing new
        else if (div || op == QLatin1String("prefixes") || op == QLatin1String("sounds change"))
            run(op);
        else if (sounds)
            sounds->Refresh();
        else if (tb || ne)
            (tb ? static_cast<PageList*>(tb) : ne)->Read();
        else if (vcf)
            vcf->refresh();
        else if (op == QLatin1String("connect"))
            enterPage();
        else
            ffs->tlbFFS_ButtonClick(QStringLiteral("refresh"));
    }

    // What the window's node does for the file-system page.
    void enterPage() {
        LinkOperation op(ffs->sinks());
        if (op.ok() && mmc.Online(0))
            ffs->FfsListRefresh();
    }

    // A new entry through the entry dialog, saved once.
    void vcfWrite() {
        vcf->showEntryDialog = [](frmVCFneu& d) {
            QTest::keyClicks(d.txtNachName, QStringLiteral("Neu"));
            QTest::keyClicks(d.txtTelHandy, QStringLiteral("0171"));
            QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
        };
        vcf->newEntry();
    }

    void upload() {
        const QString path = QDir(Sy.Paths.Storage).filePath(QStringLiteral("Foto.bmp"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(qRgb(20, 40, 200));
        image.save(path);
        ScriptedFileDialogs::PanelScript s;
        s.selections.push_back({path, {QStringLiteral("Foto.bmp")}});
        s.answer = {{QStringLiteral("Foto.bmp")},
                    QStringLiteral("Foto.bmp"),
                    Sy.Paths.Storage + QLatin1Char('/'),
                    false};
        dialogs.answerPanel(s);
        ffs->tlbFFS_ButtonClick(QStringLiteral("open"));
    }

    void download() {
        QTreeWidgetItem* file = rowOf(list, QStringLiteral("FIL_"));
        if (!file)
            return;
        list->clearSelection();
        list->setCurrentItem(file);
        file->setSelected(true);
        ffs->mnuFFSsave_Sel[0]->setData(Sy.Paths.Storage);
        ffs->mnuFFSsave_Sel_Click(0);
    }

    void openFolder(const QString& key) {
        QTreeWidgetItem* row = rowOf(list, key);
        if (!row)
            return;
        list->clearSelection();
        list->setCurrentItem(row);
        row->setSelected(true);
        QTest::keyClick(list, Qt::Key_Return);
    }
};

// The OBEX server behind a data channel that runs `onRequest` as each request reaches it.
struct RequestHook : DataChannelPeer {
    DataChannelPeer& server;
    std::function<void()> onRequest;
    RequestHook(DataChannelPeer& s, std::function<void()> f) : server(s), onRequest(f) {}
    QByteArray feed(const QByteArray& bytes) override {
        onRequest();
        return server.feed(bytes);
    }
    void reset() override { server.reset(); }
};

// The client's session opened inside an operation that ends as the handset takes in the
// next request, so the frame reader is the first to wait on the port outside one.
int frameReaderOutsideAnOperation(std::optional<LinkOperation>& op) {
    MainWindowEnv env(SimOfType(8));
    clsMmc mmc;
    op.emplace();
    if (!mmc.Online())
        return 2;
    RequestHook hook(env.obex, [&op] { op.reset(); });
    env.handset.setDataPeer(&hook);
    mmc.Offline();
    env.handset.setDataPeer(&env.obex);
    std::puts("survived");
    return 0;
}

// A child run of this program that talks to the port as `mode` says, then says "survived".
// A second argument is the debug log to write.
int trafficChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray mode(argv[1] + 10);
    if (argc > 2) {
        DebugMode = true;
        DebugLogFile = QString::fromLocal8Bit(argv[2]);
    }
    QString reply;
    QByteArray data;
    std::optional<LinkOperation> op;
    if (mode == "RxObxFra")
        return frameReaderOutsideAnOperation(op);
    if (mode == "inside" || mode == "after")
        op.emplace();
    if (mode == "after")
        op.reset();
    if (mode == "Rx")
        Rx(reply, QStringLiteral("ATZ\r"), 0.1, false);
    else if (mode == "TxDir")
        TxDir(QByteArrayLiteral("+++"));
    else if (mode == "RxDir")
        RxDir(data, 0.1);
    else if (mode == "purge")
        PurgeComInput();
    else if (mode == "recovery")
        RxError();
    else if (mode == "setup")
        InitComPort();
    else if (mode == "input")
        TakeInputText();
    else
        Tx(QStringLiteral("ATZ\r"));
    std::puts("survived");
    return 0;
}

// ---- after the loss: the session again, a silent handset, a data channel left open -------

// One operation that fails, then the handset back on the same device and the next one.
struct AfterLoss {
    int type = 9;
    QString page;
    QString op;
    QStringList first;  // the handset's switches: where it hangs up (--end-at) or stalls
    QString box;        // the operation's one message, from its start
    int deadlines = 0;  // waits that end on their time-out
    QStringList second; // the handset that comes back
    QString next;       // the operation then
    QString nextBox;    // its one message, from its start; "" none
    QString wire;       // the first command the handset that comes back gets; "" unchecked
};

void runNext(Scene& scene, const QString& op) {
    if (op == QLatin1String("refresh"))
        scene.ffs->tlbFFS_ButtonClick(op);
    else
        scene.run(op);
}

QString pathShown(const Scene& scene) {
    return scene.ffs ? scene.ffs->txtFFscDirAct->text() : QString();
}

int disconnects(const MainWindowEnv& env) {
    int n = 0;
    for (const QByteArray& p : env.obex.packets())
        n += !p.isEmpty() && quint8(p[0]) == 0x81 ? 1 : 0;
    return n;
}

// The recording sinks, each also writing into one log in the order the events came.
struct OrderedSinks {
    QStringList log;
    struct Text : TextSink {
        QStringList* log = nullptr;
        void setText(const QString& text) override {
            TextSink::setText(text);
            *log << QStringLiteral("text");
        }
    } status;
    struct Gauge : GaugeSink {
        QStringList* log = nullptr;
        void setValue(int value) override {
            GaugeSink::setValue(value);
            *log << QStringLiteral("gauge");
        }
    } progress;
    struct Busy : BusyCount {
        QStringList* log = nullptr;
        void setBusy(bool busy) override {
            BusyCount::setBusy(busy);
            *log << (busy ? QStringLiteral("busy") : QStringLiteral("ready"));
        }
    } busy;
    OrderedSinks() { status.log = progress.log = busy.log = &log; }
    OperationSinks sinks() { return {&status, &progress, &busy}; }
};

// ---- a handset late once, or silent: the closing sequence keeps its silences ---------------

// A piece of the closing sequence as the handset must get it: its bytes, and the silence
// before it, in ms of program time.
struct Closing {
    QByteArray bytes;
    int silenceBefore = 0;
};

// What reached the handset from the unanswered request on (that one excluded): each chunk
// with the silence before it.
QList<Closing> afterTheRequest(const SimHandset& handset, const QByteArray& request) {
    const QVector<SimReceived>& in = handset.received();
    qsizetype at = -1;
    for (qsizetype i = 0; i < in.size(); ++i)
        if (in[i].bytes.contains(request))
            at = i;
    QList<Closing> out;
    for (qsizetype i = at + 1; at >= 0 && i < in.size(); ++i)
        out << Closing{in[i].bytes, int(in[i].ms - in[i - 1].ms)};
    return out;
}

// How many OBEX requests the handset got after the one it answered late.
int requestsAfterThe(const ObexServer& server, const ObexSimConfig::Busy& late) {
    int seen = 0;
    for (qsizetype i = 0; i < server.packets().size(); ++i) {
        const QByteArray& p = server.packets()[i];
        if (!p.isEmpty() && (quint8(p[0]) & 0x7F) == (late.opcode & 0x7F) && ++seen == late.at)
            return int(server.packets().size() - i - 1);
    }
    return -1;
}

QString shown(const QList<Closing>& wire) {
    QStringList out;
    for (const Closing& c : wire)
        out << QString::number(c.silenceBefore) + QStringLiteral(" ms ") +
                   QString::fromLatin1(c.bytes.toHex(' '));
    return out.join(QStringLiteral(" | "));
}

// The OBEX server until a request containing `marker` reaches it; from then on the handset's
// data side answers nothing, and `forGood` its AT side neither (the switch back goes
// unanswered).
struct FallsSilent : DataChannelPeer {
    ObexServer& server;
    SimHandset& handset;
    QByteArray marker;
    bool forGood = false;
    bool silent = false;
    FallsSilent(ObexServer& s, SimHandset& h) : server(s), handset(h) {}
    QByteArray feed(const QByteArray& bytes) override {
        silent = silent || (!marker.isEmpty() && bytes.contains(marker));
        if (!silent)
            return server.feed(bytes);
        if (forGood)
            handset.config().silentFromCommand = 1;
        return {};
    }
    void reset() override { server.reset(); }
};

QByteArray utf16(const char* name) {
    const QString text = QString::fromLatin1(name);
    QByteArray out;
    for (const QChar c : text)
        out += char(c.unicode() >> 8), out += char(c.unicode() & 0xFF);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(AfterLoss)
Q_DECLARE_METATYPE(QList<Closing>)
Q_DECLARE_METATYPE(ObexSimConfig)

class TestLinkLoss : public QObject {
    Q_OBJECT
private slots:
    void init() { blnTBChanged = blnNEChanged = false; }

    void handsetGoesAway_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("extra"); // the simulator's switches
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("endAt"); // where the handset hangs up
        QTest::addColumn<QString>("box");   // the one message, from its start
        const QString access = QStringLiteral("Fehler beim Zugriff auf das Telefon") + kLostLine;
        const QString vcfRead = QStringLiteral("Fehler beim Lesen des Adressbuchs.") + kLostLine;
        const QString vcfWrite =
            QStringLiteral("Fehler beim Schreiben des Adressbucheintrags.") + kLostLine;
        const QString obex =
            QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:") +
            kLostLine;
        QTest::newRow("AT phone book write, gone at entry 10")
            << 3 << QStringList{"--entries", "50"} << "tb"
            << "tb write"
            << "AT^WSWE:11" << access;
        QTest::newRow("provider write, gone at entry 2")
            << 3 << QStringList{"--entries", "20"} << "ne"
            << "ne write"
            << "AT^WSWE:3" << access;
        QTest::newRow("AT phone book read, gone at entry 5")
            << 3 << QStringList{"--entries", "50"} << "tb"
            << "tb read"
            << "AT^WSRE:5" << access;
        QTest::newRow("vCard read, gone while the book comes") << 9 << QStringList{} << "vcf"
                                                               << "vcf read"
                                                               << "get:2" << vcfRead;
        QTest::newRow("vCard write, gone at the entry") << 9 << QStringList{} << "vcf"
                                                        << "vcf write"
                                                        << "put:1" << vcfWrite;
        QTest::newRow("upload, gone at the first packet") << 9 << QStringList{} << "ffs"
                                                          << "upload"
                                                          << "put:1" << obex;
        QTest::newRow("download, gone at the request") << 9 << QStringList{} << "ffs"
                                                       << "download"
                                                       << "get:3" << obex;
        QTest::newRow("listing, gone at the request") << 9 << QStringList{} << "ffs"
                                                      << "listing"
                                                      << "get:2" << obex;
        QTest::newRow("file-system page, CONNECT refused, gone while the channel closes")
            << 9 << QStringList{"--refuse", "connect:2"} << "ffs"
            << "connect"
            << "AT^SQWE=0:2"
            << QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:"
                              "\r\n\r\n");

        // The status page, the clock, the ringtones and the prefixes: their own operations,
        // each with the transfer error (or its own text) and the lost line.
        const QString transfer = GetResString(2002);
        QTest::newRow("status refresh, gone at the version")
            << 3 << QStringList{} << "div"
            << "div refresh"
            << "AT+CGMR:2" << transfer + QStringLiteral("AT+CGMR\r") + kLostLine;
        QTest::newRow("status refresh, gone at the clock")
            << 1 << QStringList{} << "div"
            << "div refresh"
            << "AT+CCLK?:2" << transfer + QStringLiteral("AT+CCLK?\r") + kLostLine;
        QTest::newRow("clock set, gone at the setting")
            << 1 << QStringList{} << "div"
            << "clock set"
            << "AT+CCLK=:1" << transfer + QStringLiteral("AT+CCLK=");
        QTest::newRow("melodies read, gone at the list")
            << 3 << QStringList{} << "sounds"
            << "sounds read"
            << "AT^WFFO:2" << transfer + QStringLiteral("AT^WFFO=\"0\"\r") + kLostLine;
        QTest::newRow("ringtones read, gone at the third event")
            << 3 << QStringList{} << "sounds"
            << "sounds read"
            << "AT^WRAP?:2" << transfer + QStringLiteral("AT^WRAP?\r") + kLostLine;
        QTest::newRow("ringtone change, gone at the setting")
            << 3 << QStringList{} << "sounds"
            << "sounds change"
            << "AT^WRAL=:1" << transfer + QStringLiteral("AT^WRAL=");
        QTest::newRow("prefixes, gone at the query")
            << 9 << QStringList{} << "vcf"
            << "prefixes"
            << "AT^SACO?:1"
            << QStringLiteral("Die Vorwahleinstellungen konnten nicht ermittelt werden. Bitte "
                              "starten Sie Telefon und Programm neu.\r\nBleibt das Problem "
                              "bestehen, wenden Sie sich bitte an den Programmautor.") +
                   kLostLine;
    }

    void handsetGoesAway() {
        QFETCH(int, type);
        QFETCH(QStringList, extra);
        QFETCH(QString, page);
        QFETCH(QString, op);
        QFETCH(QString, endAt);
        QFETCH(QString, box);
        InProcessHandset handset(type, extra);
        QVERIFY(handset.start(endAt));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY2(scene.prepare(op), qPrintable(boxes.texts().join('|')));
        QCOMPARE(boxes.texts(), QStringList());
        const QStringList before = scene.screen();
        const WaitEndings endings = waitEndings();
        QSignalSpy lost(&linkEvents(), &LinkEvents::connectionLost);

        // A second box stops the test: the twin has one answer.
        boxes.answer(MsgBox::Result::Ok);
        scene.run(op);

        QVERIFY(handset.ended());
        // The wait ended on the loss, none on its time-out.
        QVERIFY(waitEndings().byLoss > endings.byLoss);
        QCOMPARE(waitEndings().byDeadline, endings.byDeadline);
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(boxes.shown().size(), size_t(1));
        QVERIFY2(boxes.texts().first().startsWith(box), qPrintable(boxes.texts().first()));
        if (scene.div || scene.sounds)
            QVERIFY2(boxes.texts().first().endsWith(kLostLine), qPrintable(boxes.texts().first()));
        QCOMPARE(scene.sta.text(), kConnectionLostText);
        QVERIFY(scene.window.isEnabled());
        QCOMPARE(scene.screen(), before);
        QVERIFY(PortLost());

        // Still gone: the next operation fails at once, with the port's message.
        boxes.clear();
        boxes.answer(MsgBox::Result::Ok);
        scene.next(op);
        QCOMPARE(boxes.shown().size(), size_t(1));
        QVERIFY2(boxes.texts().first().startsWith(kOpenFailed), qPrintable(boxes.texts().first()));
        QCOMPARE(waitEndings().byDeadline, endings.byDeadline);
        QCOMPARE(scene.sta.text(), kConnectionLostText);
        QVERIFY(scene.window.isEnabled());
        QCOMPARE(scene.screen(), before);

        // Back on the same device: the next operation works.
        boxes.clear();
        QVERIFY(handset.start(QString()));
        scene.next(op);
        QVERIFY2(boxes.shown().empty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!PortLost());
        QVERIFY(eComm().IsOpen());
        QVERIFY(scene.window.isEnabled());
        QVERIFY(scene.sta.text() != kConnectionLostText);
    }

    // A silent handset on each page: its operation tells one message, waits no more once an
    // exchange ran out of time (but for the silences of its closing sequence), leaves the
    // window usable, and the next operation with a handset that answers works.
    void silentHandset_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("stallAt");
        QTest::addColumn<QString>("box"); // the one message, from its start
        // the silences after the last wait that ran out (an awaited close command is one)
        QTest::addColumn<int>("closingPauses");
        const QString access = QStringLiteral("Fehler beim Zugriff auf das Telefon");
        const QString transfer = GetResString(2002);
        QTest::newRow("AT phone book write, silent at entry 10")
            << 3 << QStringList{"--entries", "50"} << "tb"
            << "tb write"
            << "AT^WSWE:11" << access << 0;
        QTest::newRow("provider write, silent at entry 2")
            << 3 << QStringList{"--entries", "20"} << "ne"
            << "ne write"
            << "AT^WSWE:3" << access << 0;
        QTest::newRow("AT phone book read, silent at entry 5")
            << 3 << QStringList{"--entries", "50"} << "tb"
            << "tb read"
            << "AT^WSRE:5" << access << 0;
        QTest::newRow("melodies read, silent at the list")
            << 3 << QStringList{} << "sounds"
            << "sounds read"
            << "AT^WFFO:2" << transfer + QStringLiteral("AT^WFFO=\"0\"\r") << 0;
        QTest::newRow("ringtone change, silent at the setting")
            << 3 << QStringList{} << "sounds"
            << "sounds change"
            << "AT^WRAL=:1" << transfer + QStringLiteral("AT^WRAL=") << 0;
        QTest::newRow("clock set, silent at the setting")
            << 1 << QStringList{} << "div"
            << "clock set"
            << "AT+CCLK=:1" << transfer + QStringLiteral("AT+CCLK=") << 0;
    }

    void silentHandset() {
        QFETCH(int, type);
        QFETCH(QStringList, extra);
        QFETCH(QString, page);
        QFETCH(QString, op);
        QFETCH(QString, stallAt);
        QFETCH(QString, box);
        QFETCH(int, closingPauses);
        InProcessHandset handset(type, extra);
        QVERIFY(handset.start(QString(), {QStringLiteral("--stall-at"), stallAt}));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY2(scene.prepare(op), qPrintable(boxes.texts().join('|')));
        QCOMPARE(boxes.texts(), QStringList());
        const WaitEndings endings = waitEndings();

        // A second box stops the test: the twin has one answer.
        boxes.answer(MsgBox::Result::Ok);
        scene.run(op);
        QCOMPARE(boxes.shown().size(), size_t(1));
        QVERIFY2(boxes.texts().first().startsWith(box), qPrintable(boxes.texts().first()));
        QVERIFY(waitEndings().byDeadline > endings.byDeadline);
        QCOMPARE(timebase::pausesWaited(), waitEndings().pausesAtDeadline + closingPauses);
        QVERIFY(scene.window.isEnabled());

        // A handset that answers on the same device: the next operation waits again.
        boxes.clear();
        QVERIFY(handset.start(QString()));
        QTRY_VERIFY(PortLost());
        scene.next(op);
        QVERIFY2(boxes.shown().empty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!PortLost());
        QVERIFY(scene.window.isEnabled());
    }

    // The write's first exchange asks a silent handset for its model: the window is busy
    // from there, so "Lesen" clicked meanwhile starts nothing, and the write tells its own
    // failure.
    void secondOperationDuringTheFirstWait() {
        PtyHandset handset(3, {QStringLiteral("--entries"), QStringLiteral("5")});
        QVERIFY(
            handset.start(QString(), {QStringLiteral("--stall-at"), QStringLiteral("AT+CGMM:1")}));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(QStringLiteral("tb"));
        auto* read = new QPushButton(QStringLiteral("Lesen"), &scene.window);
        scene.window.layout()->addWidget(read);
        QObject::connect(read, &QPushButton::clicked, scene.tb, &PageList::Read);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY2(scene.prepare(QStringLiteral("tb write")), qPrintable(boxes.texts().join('|')));
        QSignalSpy clicks(read, &QPushButton::clicked);
        bool clickedWhileWaiting = false;
        // Runs with the first events the write lets through: inside its first wait.
        QTimer::singleShot(0, read, [&] {
            clickedWhileWaiting = true;
            QTest::mouseClick(read, Qt::LeftButton);
        });
        boxes.answer(MsgBox::Result::Ok);
        scene.tb->Write();
        QVERIFY(clickedWhileWaiting);
        QCOMPARE(clicks.size(), 0);
        // The model query's own message is the write's one.
        QCOMPARE(boxes.shown().size(), size_t(1));
        QVERIFY2(!boxes.texts().first().startsWith(QStringLiteral("Fehler beim Zugriff")),
                 qPrintable(boxes.texts().first()));
        QVERIFY(scene.window.isEnabled());
    }

    // The prefix dialog of a vCard read is shown outside the read's operation: pulled while
    // it is up and plugged in again, "Speichern" opens the port again and sends the prefixes;
    // the read then works, without a box.
    void prefixDialogAfterReplug() {
        PtyHandset handset(9, {QStringLiteral("--prefixes"), QStringLiteral("0,0,0,0")});
        QVERIFY(handset.start(QString()));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(QStringLiteral("vcf"));
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        bool saved = false;
        scene.vcf->showPrefixDialog = [&](frmVorwahl& dialog) {
            ++scene.prefixDialogs;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Pulled and plugged in again: a new handset on the same device.
            QVERIFY(handset.start(QString(), {QStringLiteral("--verbose")}));
            QTRY_VERIFY(PortLost());
            const QStringList values{"00", "49", "0", "521"};
            for (int i = 0; i < 4; ++i)
                typeInto(dialog.txtVw[i], values[i]);
            QTest::mouseClick(dialog.cmdSpeicher, Qt::LeftButton);
            saved = dialog.result() == QDialog::Accepted;
        };
        QVERIFY(scene.vcf->refresh());
        QCOMPARE(scene.prefixDialogs, 1);
        QVERIFY(saved);
        QVERIFY2(boxes.shown().empty(), qPrintable(boxes.texts().join('|')));
        QTRY_VERIFY2(handset.commands().contains(QStringLiteral("AT^SACO=00,49,0,521")),
                     qPrintable(handset.commands().join('|')));
        QVERIFY(scene.list->topLevelItemCount() > 0);
        QVERIFY(scene.window.isEnabled());
    }

    // Every page's operation reports through the sinks it is given: busy before anything
    // else, ready after everything else, and its texts (and gauge) in between.
    void operationsReportThroughTheirSinks_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("texts"); // it shows status texts (setting the clock shows none)
        QTest::newRow("AT phone book read") << 3 << "tb"
                                            << "tb read" << true;
        QTest::newRow("AT phone book write") << 3 << "tb"
                                             << "tb write" << true;
        QTest::newRow("provider write") << 3 << "ne"
                                        << "ne write" << true;
        QTest::newRow("vCard read") << 9 << "vcf"
                                    << "vcf read" << true;
        QTest::newRow("prefixes") << 9 << "vcf"
                                  << "prefixes" << true;
        QTest::newRow("folder opened") << 9 << "ffs"
                                       << "listing" << true;
        QTest::newRow("download") << 9 << "ffs"
                                  << "download" << true;
        QTest::newRow("status refresh") << 3 << "div"
                                        << "div refresh" << true;
        QTest::newRow("clock set") << 1 << "div"
                                   << "clock set" << false;
        QTest::newRow("melodies read") << 3 << "sounds"
                                       << "sounds read" << true;
        QTest::newRow("ringtone change") << 3 << "sounds"
                                         << "sounds change" << true;
    }

    void operationsReportThroughTheirSinks() {
        QFETCH(int, type);
        QFETCH(QString, page);
        QFETCH(QString, op);
        QFETCH(bool, texts);
        InProcessHandset handset(type, {QStringLiteral("--entries"), QStringLiteral("5")});
        QVERIFY(handset.start(QString()));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        // The clock's success note.
        if (op == QLatin1String("clock set"))
            boxes.answer(MsgBox::Result::Ok);
        Scene scene(page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY2(scene.prepare(op), qPrintable(boxes.texts().join('|')));
        OrderedSinks sinks;
        scene.replaceSinks(sinks.sinks());
        scene.run(op);
        QVERIFY2(boxes.texts().size() <= (op == QLatin1String("clock set") ? 1 : 0),
                 qPrintable(boxes.texts().join('|')));
        QVERIFY(!sinks.log.isEmpty());
        QCOMPARE(sinks.log.first(), QStringLiteral("busy"));
        QCOMPARE(sinks.log.last(), QStringLiteral("ready"));
        QCOMPARE(sinks.busy.depth, 0);
        QCOMPARE(sinks.log.contains(QStringLiteral("text")), texts);
        QVERIFY(scene.window.isEnabled());
    }

    // A handset that takes long to answer: the client's note that it waits goes to the
    // operation's sinks, as every other report does.
    void slowHandsetNoteReachesTheSinks_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("busyAfter"); // the request after which it takes in nothing
        QTest::newRow("folder opened") << 9 << "ffs"
                                       << "listing"
                                       << "setpath:1:7000";
        QTest::newRow("vCard read") << 9 << "vcf"
                                    << "vcf read"
                                    << "connect:1:7000";
    }
    void slowHandsetNoteReachesTheSinks() {
        QFETCH(int, type);
        QFETCH(QString, page);
        QFETCH(QString, op);
        QFETCH(QString, busyAfter);
        InProcessHandset handset(type, {QStringLiteral("--entries"), QStringLiteral("5")});
        QVERIFY(handset.start(QString(), {QStringLiteral("--busy-after"), busyAfter}));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY2(scene.prepare(op), qPrintable(boxes.texts().join('|')));
        OrderedSinks sinks;
        scene.replaceSinks(sinks.sinks());
        scene.run(op);
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('|')));
        const QStringList notes =
            sinks.status.texts.filter(QStringLiteral("Telefon reorganisiert... "));
        QVERIFY2(!notes.isEmpty(), qPrintable(sinks.status.texts.join('|')));
        QVERIFY(scene.sta.text() != notes.last());
        QCOMPARE(sinks.log.last(), QStringLiteral("ready"));
        QVERIFY(scene.window.isEnabled());
    }

    // The start-up search: a loss while it identifies the handset is told once, then it goes
    // on as with a port that does not answer: the other line speeds, the question whether to
    // search again, and the handset, back by then, is found. No question about a device with
    // an empty name.
    void searchLosesTheHandset() {
        PtyHandset handset(3, {});
        QVERIFY(WriteIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("ComPortNew"),
                            QString::number(kPort)));
        QVERIFY(handset.start(QStringLiteral("AT+CGMM:1")));
        HookedBoxes boxes;
        bool replugged = false;
        boxes.onShow = [&] {
            if (!replugged)
                replugged = handset.start(QString());
        };
        boxes.answer(MsgBox::Result::Ok);
        boxes.answer(MsgBox::Result::Yes);
        const SearchHooks saved = searchHooks();
        QString outcome;
        searchHooks().showMainWindow = [&] { outcome = QStringLiteral("main"); };
        searchHooks().showSettingsDialog = [&] { outcome = QStringLiteral("settings"); };
        searchHooks().endProgram = [&] { outcome = QStringLiteral("end"); };
        searchHooks().screen = nullptr;
        searchHooks().closeScreen = nullptr;
        const WaitEndings endings = waitEndings();

        {
            const SearchScale lengths;
            SearchPhone();
        }
        searchHooks() = saved;

        QVERIFY(replugged);
        QCOMPARE(boxes.shown().size(), size_t(2));
        QCOMPARE(boxes.texts().first(),
                 GetResString(2002) + QStringLiteral("AT+CGMM\r") + kLostLine);
        QVERIFY2(boxes.texts().last().startsWith(
                     QStringLiteral("An COM %1 konnte kein Gigaset gefunden werde.").arg(kPort)),
                 qPrintable(boxes.texts().last()));
        QVERIFY(waitEndings().byLoss > endings.byLoss);
        QCOMPARE(waitEndings().byDeadline, endings.byDeadline);
        QCOMPARE(outcome, QStringLiteral("main"));
        QCOMPARE(int(Sy.PhoneType), 3);
        QVERIFY(!PortLost());
        QVERIFY(eComm().IsOpen());
    }

    // A vCard delete that loses the handset: after the question, its own failure text with the
    // lost line; the list as it was.
    void vcardDeleteLosesTheHandset() {
        PtyHandset handset(9, {});
        QVERIFY(handset.start(QStringLiteral("put:1")));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(QStringLiteral("vcf"));
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY(scene.prepare(QStringLiteral("vcf delete")));
        const QStringList before = scene.screen();
        QTreeWidgetItem* row = scene.list->topLevelItem(0);
        QTest::mouseClick(scene.list->viewport(), Qt::LeftButton, {},
                          QPoint(5, scene.list->visualItemRect(row).center().y()));
        boxes.answer(MsgBox::Result::Yes);
        boxes.answer(MsgBox::Result::Ok);
        QTest::keyClick(scene.list, Qt::Key_Delete);
        QVERIFY2(handset.ended(), qPrintable(boxes.texts().join('|')));
        QCOMPARE(boxes.shown().size(), size_t(2));
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Beim Löschen ist ein Fehler aufgetreten. Bitte lesen Sie das "
                                "Telefonbuch erneut ein, um Inkonsistenzen zu vermeiden.") +
                     kLostLine);
        QCOMPARE(scene.screen(), before);
        QCOMPARE(scene.sta.text(), kConnectionLostText);
    }

    // Traffic outside an operation ends a test run, whichever way it goes to the port; inside
    // one it goes on. The shipped program (no KORVO_LINK_GUARD) logs one line and goes on.
    void trafficOutsideAnOperationFails_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<bool>("fails");
        QTest::newRow("AT command") << "Tx" << false << true;
        QTest::newRow("AT reply") << "Rx" << false << true;
        QTest::newRow("raw send") << "TxDir" << false << true;
        QTest::newRow("data-channel answer") << "RxDir" << false << true;
        QTest::newRow("OBEX frame") << "RxObxFra" << false << true;
        QTest::newRow("input purge") << "purge" << false << true;
        QTest::newRow("recovery") << "recovery" << false << true;
        QTest::newRow("port set-up") << "setup" << false << true;
        QTest::newRow("input text") << "input" << false << true;
        QTest::newRow("after the operation ended") << "after" << false << true;
        QTest::newRow("inside an operation") << "inside" << false << false;
        QTest::newRow("shipped: AT command") << "Tx" << true << false;
        QTest::newRow("shipped: data-channel answer") << "RxDir" << true << false;
        QTest::newRow("shipped: input purge") << "purge" << true << false;
    }
    void trafficOutsideAnOperationFails() {
        QFETCH(QString, mode);
        QFETCH(bool, shipped);
        QFETCH(bool, fails);
        // The guard that must stop it: the mode's own, Tx's after the operation.
        const std::map<QString, QString> guards{{"after", "Tx"},
                                                {"purge", "SPortPurgeQueue"},
                                                {"recovery", "RxError"},
                                                {"setup", "InitComPort"},
                                                {"input", "InputText"}};
        const QString guard = guards.count(mode) ? guards.at(mode) : mode;
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("debug.log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (shipped)
            env.remove(QStringLiteral("KORVO_LINK_GUARD"));
        else
            env.insert(QStringLiteral("KORVO_LINK_GUARD"), QStringLiteral("abort"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--traffic-") + mode, log});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus() == QProcess::CrashExit, fails);
        QCOMPARE(out.contains("survived"), !fails);
        QCOMPARE(err.contains(QLatin1String("outside a LinkOperation")), fails);
        if (fails)
            QVERIFY2(err.contains(guard + QLatin1String(" outside a LinkOperation")),
                     qPrintable(err));
        if (!shipped)
            return;
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(text.count(QLatin1String("outside a LinkOperation")), 1);
    }

    void afterTheLoss_data() {
        QTest::addColumn<AfterLoss>("row");
        const QString obex =
            QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:");
        const QString vcfRead = QStringLiteral("Fehler beim Lesen des Adressbuchs.");
        const QString unplug =
            QStringLiteral("Wenn Sie das gleiche Telefon wieder angeschlossen haben, ziehen Sie "
                           "es bitte JETZT");
        const auto row = [](QString page, QString op, QStringList first, QString box,
                            QString next) {
            AfterLoss r;
            r.page = page;
            r.op = op;
            r.first = first;
            r.box = box;
            r.next = next;
            return r;
        };
        const QStringList goneAtListing{"--end-at", "get:2"};
        const QStringList goneAtDownload{"--end-at", "get:3"};
        const QStringList silentAtListing{"--stall-at", "get:2"};
        QTest::newRow("download in a folder: the new session goes back down to it")
            << row("ffs", "download", goneAtDownload, obex, "download");
        QTest::newRow("folder opened, gone at its listing: the path stays with the rows")
            << row("ffs", "listing", goneAtListing, obex, "refresh");

        AfterLoss silent = row("ffs", "listing", silentAtListing, obex, "refresh");
        silent.deadlines = 1;
        QTest::newRow("listing, the handset falls silent: one time-out, the rows stay") << silent;
        silent = row("vcf", "vcf read", silentAtListing, vcfRead, "vcf read");
        silent.deadlines = 3; // and the DISCONNECT's and the switch back's own waits, once each
        QTest::newRow("vCard read, the handset falls silent: one time-out, one message") << silent;

        AfterLoss dataMode = row("ffs", "download", goneAtDownload, obex, "refresh");
        dataMode.second = {"--data-mode"};
        dataMode.wire = "AT^SQWE=0";
        QTest::newRow("download, back still in data mode: the channel is closed first") << dataMode;
        dataMode = row("vcf", "vcf read", goneAtListing, vcfRead, "vcf read");
        dataMode.second = {"--data-mode"};
        dataMode.wire = "AT^SQWE=0";
        QTest::newRow("vCard read, back still in data mode: the channel is closed first")
            << dataMode;
        dataMode = row("ffs", "download", goneAtDownload, obex, "refresh");
        dataMode.second = {"--data-mode", "--stuck-data-channel"};
        dataMode.nextBox = unplug;
        QTest::newRow("back in data mode, deaf to the close: the unplug text once") << dataMode;
    }

    void afterTheLoss() {
        QFETCH(AfterLoss, row);
        InProcessHandset handset(row.type, {});
        QVERIFY(handset.start(QString(), row.first));
        QVERIFY(handset.open());
        MsgBox::Scripted boxes;
        Scene scene(row.page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY2(scene.prepare(row.op), qPrintable(boxes.texts().join('|')));
        const QStringList before = columnTexts(scene.list);
        const QString path = pathShown(scene);
        const WaitEndings endings = waitEndings();

        // A second box stops the test: the twin has one answer.
        boxes.answer(MsgBox::Result::Ok);
        scene.run(row.op);
        QCOMPARE(boxes.shown().size(), size_t(1));
        QVERIFY2(boxes.texts().first().startsWith(row.box), qPrintable(boxes.texts().first()));
        QCOMPARE(waitEndings().byDeadline, endings.byDeadline + row.deadlines);
        QCOMPARE(columnTexts(scene.list), before);
        QCOMPARE(pathShown(scene), path);
        QVERIFY(scene.window.isEnabled());

        // Back on the same device (a stalled handset is ended first: the port goes).
        boxes.clear();
        QVERIFY(handset.start(
            QString(), row.wire.isEmpty() ? row.second : row.second + QStringList{"--verbose"}));
        QTRY_VERIFY(PortLost());
        if (!row.nextBox.isEmpty())
            boxes.answer(MsgBox::Result::Ok);
        runNext(scene, row.next);
        QVERIFY(scene.window.isEnabled());
        if (!row.nextBox.isEmpty()) {
            QCOMPARE(boxes.shown().size(), size_t(1));
            QVERIFY2(boxes.texts().first().startsWith(row.nextBox),
                     qPrintable(boxes.texts().first()));
            QCOMPARE(columnTexts(scene.list), before);
            return;
        }
        QVERIFY2(boxes.shown().empty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!PortLost());
        QVERIFY(scene.list->topLevelItemCount() > 0);
        QCOMPARE(pathShown(scene), path);
        if (row.next == QLatin1String("download")) {
            const QTreeWidgetItem* file = rowOf(scene.list, QStringLiteral("FIL_"));
            QVERIFY(file);
            QVERIFY(QFile::exists(QDir(handset.storage()).filePath(file->text(0))));
        }
        if (!row.wire.isEmpty())
            QTRY_COMPARE(handset.commands().value(0), row.wire);
    }

    // A data channel that ignores "+++" is no lost port: leaving the page and the stop
    // sequence still close the session.
    void stuckDataChannelIsStillClosed() {
        ObexSimConfig oc;
        oc.stuckDataChannel = true;
        MainWindowEnv env(SimOfType(9), oc);
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("FFS"));
        QCOMPARE(w.Mmc->IsOnline(), 1);
        for (int i = 0; i < 8; ++i)
            env.boxes.answer(MsgBox::Result::Ok);
        clickNode(w, QStringLiteral("DIV"));
        QCOMPARE(disconnects(env), 1);
        QVERIFY(w.Mmc->DataChannelOpen());
        w.close();
        QCOMPARE(disconnects(env), 2);
        QCOMPARE(env.programEnds, 1);
        QVERIFY(!PortLost());
    }

    // Sampled every few milliseconds: while the client waits for the handset (Online, the
    // listing, an upload with its conversion and transfer, Offline), the window is never
    // enabled; in between the operations it is.
    void windowStaysDisabledWhileTheClientWaits() {
        MainWindowEnv env(SimOfType(9));
        env.obex.addDemoContent();
        Sy.Paths.Exe = binDir();
        ScriptedFileDialogs dialogs;
        frmPB w;
        start(w);
        int waiting = 0;
        int enabledInside = 0;
        bool inside = false;
        QTimer probe;
        probe.setInterval(2);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const bool clientWaits = w.Mmc && w.Mmc->isWaiting();
            waiting += clientWaits ? 1 : 0;
            if ((clientWaits || inside) && w.isEnabled())
                ++enabledInside;
        });
        probe.start();
        inside = true;
        clickNode(w, QStringLiteral("FFS"));
        inside = false;
        QCOMPARE(w.Mmc->IsOnline(), 1);
        QVERIFY(w.isEnabled());
        inside = true;
        {
            LinkOperation op(w.fraFFS->sinks());
            QVERIFY(w.Mmc->CdFolder(QStringLiteral("Sounds")));
            w.fraFFS->FfsListRefresh();
        }
        const SimNode* sounds = env.obex.fs().find(QStringLiteral("Sounds"));
        QVERIFY(sounds && sounds->child(QStringLiteral("Ton.wav")));
        const QString path = env.storage() + QStringLiteral("/Neu.wav");
        QFile wav(path);
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(sounds->child(QStringLiteral("Ton.wav"))->data);
        wav.close();
        ScriptedFileDialogs::PanelScript s;
        s.selections.push_back({path, {QStringLiteral("Neu.wav")}});
        s.answer = {{QStringLiteral("Neu.wav")},
                    QStringLiteral("Neu.wav"),
                    env.storage() + QLatin1Char('/'),
                    false};
        dialogs.answerPanel(s);
        w.fraFFS->tlbFFS_ButtonClick(QStringLiteral("open"));
        inside = false;
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        QVERIFY(sounds->child(QStringLiteral("Neu.722")));
        QVERIFY(w.isEnabled());
        clickNode(w, QStringLiteral("DIV"));
        probe.stop();
        QVERIFY(w.Mmc->IsOnline() != 1);
        QVERIFY(waiting > 0);
        QCOMPARE(enabledInside, 0);
        QVERIFY(w.isEnabled());
    }

    // A handset slow once: one answer comes after the client's time-out, while the handset
    // still hears the line. The operation tells one message and brings the handset back to AT
    // mode with the escape's silences, so the crash marker is clear and the next operation
    // works without a question.
    void lateHandsetIsBroughtBack_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("op");
        QTest::addColumn<ObexSimConfig>("obex");
        QTest::addColumn<QString>("box"); // the one message, from its start
        // OBEX requests after the late one in that operation (its DISCONNECT); -1 unchecked
        QTest::addColumn<int>("requestsAfter");
        const QString vcfRead = QStringLiteral("Fehler beim Lesen des Adressbuchs.");
        const QString obex =
            QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:");
        // Just over the client's 25 s: it arrives while the client closes the channel.
        const auto late = [](int opcode, int at) {
            ObexSimConfig oc;
            oc.lateAnswer = {opcode, at, 26200};
            return oc;
        };
        QTest::newRow("vCard read, the book comes late")
            << 9 << "vcf"
            << "vcf read" << late(0x03, 2) << vcfRead << 1;
        ObexSimConfig busy;
        busy.busyAfter = {0x80, 1, 30000};
        QTest::newRow("vCard read, the handset deaf for 30 s after CONNECT")
            << 12 << "vcf"
            << "vcf read" << busy << vcfRead << -1;
        QTest::newRow("file-system page entered, CONNECT answered late")
            << 9 << "ffs"
            << "connect" << late(0x80, 2) << obex << 0;
        // The listing is not asked for: its answer would come after the late one.
        QTest::newRow("file-system refresh, the memory answer comes late")
            << 9 << "ffs"
            << "refresh" << late(0x03, 2) << obex << 0;
    }

    void lateHandsetIsBroughtBack() {
        QFETCH(int, type);
        QFETCH(QString, page);
        QFETCH(QString, op);
        QFETCH(ObexSimConfig, obex);
        QFETCH(QString, box);
        QFETCH(int, requestsAfter);
        MainWindowEnv env(SimOfType(type), obex);
        env.obex.addDemoContent();
        Scene scene(page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        if (scene.ffs) {
            QVERIFY(scene.prepare(op == QLatin1String("connect") ? op : QStringLiteral("listing")));
            QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        }
        const QStringList before = columnTexts(scene.list);

        env.boxes.answer(MsgBox::Result::Ok);
        runNext(scene, op);
        QCOMPARE(env.boxes.shown().size(), size_t(1));
        QVERIFY2(env.boxes.texts().first().startsWith(box), qPrintable(env.boxes.texts().first()));
        QVERIFY(scene.window.isEnabled());
        if (requestsAfter >= 0)
            QCOMPARE(requestsAfterThe(env.obex, obex.lateAnswer), requestsAfter);
        if (op != QLatin1String("refresh")) {
            QVERIFY(!env.handset.inDataMode());
            QVERIFY(!DataChannelLeftOpen());
        }

        // The next operation works, without a question.
        env.boxes.clear();
        runNext(scene, op);
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        QVERIFY(scene.list->topLevelItemCount() > 0);
        if (scene.ffs) {
            QCOMPARE(columnTexts(scene.list), before);
            // Leaving the page closes the session.
            LinkOperation leave;
            QVERIFY(scene.mmc.Offline());
        }
        QVERIFY(!env.handset.inDataMode());
        QVERIFY(!DataChannelLeftOpen());
    }

    // A silent handset: after the time-out only the closing sequence reaches it, each piece
    // with the silence a handset needs before it (read from its input in program time), and a
    // switch back that got no answer is not tried again.
    void silentHandsetGetsTheClosingSequence_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("request"); // the request the handset leaves unanswered
        QTest::addColumn<bool>("forGood");       // the switch back gets no answer either
        QTest::addColumn<QList<Closing>>("wire");
        const QByteArray disconnect("\x81\x00\x03", 3);
        const QList<Closing> escape{{disconnect, 0}, {"+++", 1000}, {"AT^SQWE=0\r\n", 1400}};
        QTest::newRow("vCard read, silent at the book, the switch back answered")
            << 9 << "vcf"
            << "vcf read" << utf16("pb.vcf") << false << escape;
        QTest::newRow("vCard read, silent for good: the switch back is not tried again")
            << 9 << "vcf"
            << "vcf read" << utf16("pb.vcf") << true << escape;
        QTest::newRow("file-system page entered, CONNECT unanswered")
            << 9 << "ffs"
            << "connect" << QByteArray("\x80\x00\x1A\x10\x00", 5) << false
            << QList<Closing>{{"+++", 1000}, {"AT^SQWE=0\r\n", 1400}};
        // The refresh's listing is not requested once its memory query ran out.
        QTest::newRow("file-system refresh, silent at the memory query")
            << 9 << "ffs"
            << "refresh" << obex::MemoryQueryPacket(false, true) << false << QList<Closing>{};
        QTest::newRow("phone-book write, silent at the third entry")
            << 3 << "tb"
            << "tb write" << QByteArray("AT^WSWE=") << false << QList<Closing>{{"AT^WSSL\r", 500}};
    }

    void silentHandsetGetsTheClosingSequence() {
        QFETCH(int, type);
        QFETCH(QString, page);
        QFETCH(QString, op);
        QFETCH(QByteArray, request);
        QFETCH(bool, forGood);
        QFETCH(QList<Closing>, wire);
        SimConfig cfg = SimOfType(type);
        cfg.phoneBook.entries = 5;
        if (page == QLatin1String("tb")) {
            cfg.silentFromPrefix = request;
            cfg.silentFromCommand = 3;
        }
        MainWindowEnv env(cfg);
        env.obex.addDemoContent();
        Scene scene(page);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY(scene.prepare(op == QLatin1String("refresh") ? QStringLiteral("listing") : op));
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        FallsSilent silent(env.obex, env.handset);
        if (!scene.tb) {
            silent.marker = request;
            silent.forGood = forGood;
            env.handset.setDataPeer(&silent);
        }
        env.handset.clearRecords();

        env.boxes.answer(MsgBox::Result::Ok);
        runNext(scene, op);
        QCOMPARE(env.boxes.shown().size(), size_t(1));
        QVERIFY(scene.window.isEnabled());
        const QList<Closing> got = afterTheRequest(env.handset, request);
        QVERIFY2(got.size() == wire.size(), qPrintable(shown(got)));
        for (qsizetype i = 0; i < wire.size(); ++i) {
            QVERIFY2(got[i].bytes == wire[i].bytes, qPrintable(shown(got)));
            QVERIFY2(got[i].silenceBefore >= wire[i].silenceBefore, qPrintable(shown(got)));
        }
        if (!wire.isEmpty() && wire.last().bytes.startsWith("AT^SQWE=0"))
            QCOMPARE(DataChannelLeftOpen(), forGood);
        env.handset.setDataPeer(&env.obex);
    }

    // Closing during a refused CONNECT waits for the session switch to end; then the program
    // ends. The client is never deleted under one of its own calls (that would stop the test
    // in the client's destructor).
    void closeDuringRefusedConnectIsDeferred() {
        ObexSimConfig oc;
        ObexRefusal refusal;
        refusal.opcode = 0x80;
        refusal.times = 1;
        oc.refusals << refusal;
        MainWindowEnv env(SimOfType(9), oc);
        HookedBoxes boxes;
        frmPB w;
        start(w);
        boxes.answer(MsgBox::Result::Ok); // the refusal
        bool asked = false;
        bool askedWhileWaiting = false;
        boxes.onShow = [&] {
            if (asked)
                return;
            asked = true;
            // The user's close arrives with the next events, inside the switch back that
            // follows the refusal.
            QMetaObject::invokeMethod(
                &w,
                [&] {
                    askedWhileWaiting = w.Mmc && w.Mmc->isWaiting();
                    w.close();
                },
                Qt::QueuedConnection);
        };
        clickNode(w, QStringLiteral("FFS"));
        QVERIFY(asked);
        QVERIFY(askedWhileWaiting);
        QCOMPARE(boxes.shown().size(), size_t(1));
        QTRY_COMPARE(env.programEnds, 1);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Mmc);
        // The switch back ran to its end before the close.
        QVERIFY(env.handset.commands().contains(QStringLiteral("AT^SQWE=0")));
    }
};

int main(int argc, char** argv) {
    if (argc >= 2 && qstrncmp(argv[1], "--traffic-", 10) == 0)
        return trafficChild(argc, argv);
    QApplication app(argc, argv);
    TestLinkLoss t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_linkloss.moc"
