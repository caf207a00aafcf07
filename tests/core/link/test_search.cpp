// The handset search against the simulated handset: the order of the line speeds, what is
// stored, and every question on the way to the main window, the settings or the end.

#include "linkfixture.h"

#include "filelock.h"
#include "fixtures/useraction.h"
#include "launcher.h"
#include "link/comporttable.h"
#include "link/mdlkommunikation.h"
#include "link/mdlsearch.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"
#include "simhandset.h"
#include "simport.h"
#include "startup/frmstart.h"

#include <QFileInfo>
#include <QLabel>
#include <QUrlQuery>
#include <QtTest>
#include <sys/file.h>

namespace {

// The simulator's port, with a record of what the search did to it.
class WatchedPort : public eCommControl {
public:
    // The wrapper owns the SimPort that talks to the handset. Code that listens for readyRead is
    // connected to this outer object, so the inner port's signal is passed on; without that,
    // arriving answers would raise no signal here.
    explicit WatchedPort(SimHandset& handset) : m_sim(handset) {
        connect(&m_sim, &eCommControl::readyRead, this, &eCommControl::readyRead);
    }
    // Filled on every Configure call, whether or not the simulated port accepts the settings, so
    // it shows the order in which the search tried its candidates.
    QStringList configured; // "<settings>" plus " LF" when LF mode was on
    QStringList opened;
    // Number of Open calls that still have to fail. It counts down with each refused call, so 1
    // means the first attempt fails and the second reaches the simulated port.
    int failOpens = 0;
    // The three fail settings below take effect only while failOpens is above zero; they choose
    // which reason the refused Open reports.
    bool failWithPermission = false;
    bool failBusy = false;
    StalePortLock failStaleLock;
    std::function<void(int)> onConfigure;        // called with the count so far
    std::function<void(const QString&)> onWrite; // called with every command written

    bool Open(const QString& name) override {
        if (failOpens > 0) {
            // A refused attempt touches neither the simulated port nor the opened list, which
            // therefore holds just the names that were passed on.
            --failOpens;
            m_failedPermission = failWithPermission;
            m_failedBusy = failBusy;
            m_staleLock = failStaleLock;
            return false;
        }
        // The reason of an earlier refusal is wiped before the call goes through, so a retry that
        // works does not go on reporting busy, permission or a stale lock.
        m_failedPermission = false;
        m_failedBusy = false;
        m_staleLock = {};
        opened.append(name);
        return m_sim.Open(name);
    }
    void Close() override { m_sim.Close(); }
    bool IsOpen() const override { return m_sim.IsOpen(); }
    bool Configure(const QString& s) override {
        // The LF flag is global state and is read at this moment, before the call is forwarded.
        // 115200 without and with LF has the same settings text, so the suffix is what tells the
        // two candidates apart.
        configured.append(s + (Sy.blnTxLfTermina ? QStringLiteral(" LF") : QString()));
        const bool ok = m_sim.Configure(s);
        // The hook runs after the simulated port has taken the settings and after the entry was
        // recorded. A count of 2 thus means the second candidate has just been set and the work at
        // the first is over.
        if (onConfigure)
            onConfigure(configured.size());
        return ok;
    }
    int32_t BaudRate() const override { return m_sim.BaudRate(); }
    void setInBufferSize(int32_t s) override { m_sim.setInBufferSize(s); }
    int32_t InBufferSize() const override { return m_sim.InBufferSize(); }
    void setOutBufferSize(int32_t s) override { m_sim.setOutBufferSize(s); }
    int32_t OutBufferSize() const override { return m_sim.OutBufferSize(); }
    int32_t InCount() const override { return m_sim.InCount(); }
    int32_t ReadBytes(uint8_t* b, int32_t n) override { return m_sim.ReadBytes(b, n); }
    int32_t WriteBytes(const uint8_t* b, int32_t n) override { return m_sim.WriteBytes(b, n); }
    void WriteString(const QString& t) override {
        // The hook runs before the command goes out, so a time taken in it lies ahead of the
        // handset's answer, and a command list read in it does not yet hold this command.
        if (onWrite)
            onWrite(t);
        m_sim.WriteString(t);
    }
    QString InputText() override { return m_sim.InputText(); }
    // Only the permission case carries a text; a busy port or a stale lock is told through the
    // separate queries below, with the text left empty.
    QString lastError() const override { return m_failedPermission ? "Permission denied" : ""; }
    bool lastErrorWasPermission() const override { return m_failedPermission; }
    bool lastErrorWasBusy() const override { return m_failedBusy; }
    StalePortLock lastErrorStaleLock() const override { return m_staleLock; }

private:
    SimPort m_sim;
    bool m_failedPermission = false;
    bool m_failedBusy = false;
    StalePortLock m_staleLock;
};

// One search: a handset, the port, scripted boxes and the three ways out, recorded.
struct Search {
    // From here on the global port and the global search hooks point into this object, so two of
    // them must not overlap in time. The old hooks are saved before the first one is replaced,
    // otherwise the destructor would put back lambdas that hold a dead this.
    explicit Search(const SimConfig& cfg) : handset(cfg), port(handset) {
        setEComm(&port);
        // QFAIL inside the lambda returns from the lambda alone: the test is marked as failed, but
        // the search under way runs on.
        QObject::connect(&handset, &SimHandset::violation,
                         [](const QString& what) { QFAIL(qPrintable(what)); });
        saved = searchHooks();
        // The ways out are appended, not assigned. A search that took two of them would leave
        // "mainend" or the like and fail the comparison with a single word.
        searchHooks().showMainWindow = [this] { outcome += QStringLiteral("main"); };
        searchHooks().showSettingsDialog = [this] { outcome += QStringLiteral("settings"); };
        searchHooks().endProgram = [this] { outcome += QStringLiteral("end"); };
        InstallStartWindowHooks();
    }
    ~Search() {
        // The body runs while the members are still alive, so hooks and port pointer are detached
        // before the objects they refer to go away.
        searchHooks() = saved;
        frmStart::unload();
        // No event loop runs between two searches to carry out deferred deletions, so they are
        // forced here; a window left over would otherwise reach into the next search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setEComm(nullptr);
    }
    void run() {
        // The start window is loaded before the search begins. A test that wants no start window
        // calls SearchPhone directly and leaves this method out.
        frmStart::instance();
        SearchPhone();
    }

    // The order of these members matters: port takes a reference to handset in the constructor, so
    // handset must be declared first, and it is then destroyed after port.
    SimHandset handset;
    WatchedPort port;
    // Answers are queued before the run and used up in the order the questions come; the boxes
    // shown are kept for comparison afterwards.
    MsgBox::Scripted boxes;
    FakeLauncher launcher;
    QString outcome;
    SearchHooks saved;
};

// Compared as a whole with the box's text, so spelling and line breaks count. The port number is
// part of it, which limits it to searches at COM 1.
const QString kAnCom1 = QStringLiteral(
    "An COM 1 konnte kein Gigaset gefunden werde.\r\n\r\nBei Gigasets mit Bluetooth Funktion MUSS "
    "Bluetooth abgeschaltet sein, wenn ein Datenkabel benutzt wird. Andernfalls wird das Telefon "
    "nicht gefunden! Gleichzeitiger Betrieb von Bluetooth und Datenkabel ist NICHT möglich!\r\n\r\n"
    "Wenn Sie sich sicher sind, daß der gewählte Anschluss der richtige ist, schalten Sie das "
    "Gigaset einmal aus und wieder ein und ziehen Sie das Kabel einmal ab. Das hilft oftmals."
    "\r\n\r\nSoll die Suche mit den gleichen Einstellungen wiederholt werden ?");
// Title of the questions asked about a device that answered but is not supported; the plain "no
// handset" question has the title "Korvo" instead.
const QString kProgrammstart = QStringLiteral("Korvo 1.9.5 vom 12.01.2024 -  Programmstart");

// The candidates in order when no usable speed is stored. The second and third differ in LF mode
// alone.
const QStringList kFirstPass = {"19200,N,8,1", "115200,N,8,1", "115200,N,8,1 LF"};

} // namespace

// The data rows fix the handset's behaviour and the answers to the boxes; the tests then compare
// the tried settings, the texts shown and the way out. An extra question or an extra candidate
// therefore shows up as a difference in one of these lists.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just around each function, so a
    // speed or port stored by one row does not reach the next.
    void init() { env = std::make_unique<LinkEnv>(); }
    void cleanup() { env.reset(); }

    void candidates_data();
    void candidates();
    void storedPortNotANumber_data();
    void storedPortNotANumber();
    void everyPhoneType();
    void probeCycles_data();
    void probeCycles();
    void softwareVersion_data();
    void softwareVersion();
    void noHandsetAskAgain();
    void identificationWithoutName();
    void cancelLink_data();
    void cancelLink();
    void withoutStartWindow_data();
    void withoutStartWindow();
    void openFailure_data();
    void openFailure();
    void unsupportedModel_data();
    void unsupportedModel();
    void lockWaitKeepsTheProgramScale();

private:
    std::unique_ptr<LinkEnv> env;
};

void TestSearch::candidates_data() {
    QTest::addColumn<QString>("stored"); // PrefDetectBaud, "" = missing
    QTest::addColumn<int>("phoneType");
    QTest::addColumn<int>("lfTerminator");
    QTest::addColumn<QList<int>>("speeds");
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<float>("storedAfter");
    QTest::addColumn<bool>("lfAfter");
    QTest::addColumn<QString>("status"); // the start window while the handset was found

    // The status line shows the speed in the form in which it is stored: a negative number stands
    // for LF mode. At -115200 the port itself is still set to 115200.
    const QString at19200 = QStringLiteral("Suche Telefon an COM 1 mit 19200 Baud");
    const QString atLf =
        QStringLiteral("Suche Telefon an COM 1 mit -115200 Baud\r\nModelle M3, S820 und neuer");

    QTest::newRow("default settings") << "" << 3 << -1 << QList<int>{19200}
                                      << QStringList{"19200,N,8,1"} << 19200.f << false << at19200;
    QTest::newRow("LF handset at the third candidate")
        << "" << 12 << -1 << QList<int>{} << kFirstPass << -115200.f << true << atLf;
    // A stored speed outside the usual list goes in front of it: 57600 is tried first, then the
    // three candidates of the first pass, which makes four settings in all.
    QTest::newRow("stored 57600") << "57600" << 12 << -1 << QList<int>{}
                                  << QStringList{"57600,N,8,1", "19200,N,8,1", "115200,N,8,1",
                                                 "115200,N,8,1 LF"}
                                  << -115200.f << true << atLf;
    // 9600 is not taken up as a candidate. The search runs as if nothing were stored and replaces
    // the value with the speed found.
    QTest::newRow("stored 9600") << "9600" << 12 << -1 << QList<int>{} << kFirstPass << -115200.f
                                 << true << atLf;
    // The stored LF candidate comes first and matches at once, so a single setting is recorded.
    QTest::newRow("stored -115200 first")
        << "-115200" << 12 << -1 << QList<int>{} << QStringList{"115200,N,8,1 LF"} << -115200.f
        << true << atLf;
    // Found at the second candidate with LF off, yet -115200 is stored and LF is on afterwards:
    // once the handset is identified, its type decides the mode, not the candidate that answered.
    // The status line still shows the plain 115200 of the candidate.
    QTest::newRow("type 11 found without LF")
        << "" << 11 << 0 << QList<int>{115200} << QStringList{"19200,N,8,1", "115200,N,8,1"}
        << -115200.f << true << "Suche Telefon an COM 1 mit 115200 Baud";
}

void TestSearch::candidates() {
    QFETCH(QString, stored);
    QFETCH(int, phoneType);
    QFETCH(int, lfTerminator);
    QFETCH(QList<int>, speeds);
    const QString section = QStringLiteral("frmEinstellungen");
    // An empty column leaves the key out of the file altogether, which is a different case from
    // storing an empty or zero value.
    if (!stored.isEmpty())
        QVERIFY(WriteIniStr(section, QStringLiteral("PrefDetectBaud"), stored));
    SimConfig cfg;
    cfg.phoneType = phoneType;
    cfg.lfTerminator = lfTerminator;
    cfg.speeds = speeds;
    Search s(cfg);
    s.run();

    QCOMPARE(s.outcome, QStringLiteral("main"));
    QTEST(s.port.configured, "configured");
    QCOMPARE(int(Sy.PhoneType), phoneType);
    QTEST(Sy.blnTxLfTermina, "lfAfter");
    // The default of 0 is expected by no row, so a search that stored nothing fails here.
    QTEST(ReadIniNum(section, QStringLiteral("PrefDetectBaud"), 0), "storedAfter");
    QVERIFY(s.handset.commands().contains(QStringLiteral("AT+CMEE=0")));
    QCOMPARE(Sy.PhoneSVN, QStringLiteral("02.160"));
    QVERIFY(s.port.IsOpen());
    QVERIFY(s.boxes.shown().empty());
    // The text is read after the run, when it still shows the candidate at which the handset was
    // found.
    QTEST(frmStart::instance().lblStatus->text(), "status");
}

// A stored port number that is no whole number searches the default port, never "COM 0".
void TestSearch::storedPortNotANumber_data() {
    // The texts are chosen to go wrong as numbers in different ways: no value at all, a value
    // beyond the range of an integer, and a negative infinity.
    QTest::addColumn<QString>("stored");
    QTest::newRow("not a number") << "nan";
    QTest::newRow("far too large") << "1e30";
    QTest::newRow("minus infinity") << "-inf";
}

void TestSearch::storedPortNotANumber() {
    QFETCH(QString, stored);
    const QString section = QStringLiteral("frmEinstellungen");
    QVERIFY(WriteIniStr(section, QStringLiteral("ComPortNew"), stored));
    // The same text is stored as the line speed too. It must not become a candidate either, which
    // the single 19200 entry checks below.
    QVERIFY(WriteIniStr(section, QStringLiteral("PrefDetectBaud"), stored));
    SimConfig cfg;
    cfg.phoneType = 3;
    Search s(cfg);
    s.run();
    QCOMPARE(s.outcome, QStringLiteral("main"));
    QCOMPARE(int(Sy.ComNo), 1);
    QCOMPARE(s.port.configured, QStringList{QStringLiteral("19200,N,8,1")});
    QCOMPARE(frmStart::instance().lblStatus->text(),
             QStringLiteral("Suche Telefon an COM 1 mit 19200 Baud"));
}

void TestSearch::everyPhoneType() {
    for (int type = 1; type <= 13; ++type) {
        // A fresh environment for each type: otherwise the speed stored by the previous pass would
        // be tried first, and type 12 could be found because type 11 had stored its speed.
        LinkEnv fresh;
        SimConfig cfg;
        cfg.phoneType = type;
        Search s(cfg);
        s.run();
        QCOMPARE(s.outcome, QStringLiteral("main"));
        QCOMPARE(int(Sy.PhoneType), type);
        // LF mode must be on for types 11 to 13 and off for 1 to 10. As the flag is global, the
        // comparison also catches a value left over from the pass before.
        QCOMPARE(Sy.blnTxLfTermina, type >= 11);
    }
}

// The counts fit one ATZ ahead of the cycles and one in each of three cycles: 1 + 1 = 2 when the
// first cycle succeeds, 1 + 3 = 4 when the third does. A handset that says OK from the fifth probe
// on is missed, since just four are sent at this speed.
void TestSearch::probeCycles_data() {
    QTest::addColumn<int>("okFromProbe");
    QTest::addColumn<int>("probes"); // ATZ sent at the first candidate
    QTest::addColumn<bool>("found");
    QTest::newRow("first cycle") << 0 << 2 << true;
    QTest::newRow("third cycle") << 4 << 4 << true;
    QTest::newRow("never") << 5 << 4 << false;
}

void TestSearch::probeCycles() {
    QFETCH(int, okFromProbe);
    QFETCH(bool, found);
    SimConfig cfg;
    cfg.okFromProbe = okFromProbe;
    // Only the first candidate's speed, so a later candidate cannot hide a failed probe.
    cfg.speeds = {19200};
    Search s(cfg);
    // -1 stays in place if the second candidate is never set, so a search that stops early cannot
    // pass for one with zero probes.
    int probesAtFirst = -1;
    // When the second candidate is set, the ATZ commands sent so far all belong to the first. A
    // search that succeeds never gets there, so its count is taken after the run instead.
    s.port.onConfigure = [&](int n) {
        if (n == 2)
            probesAtFirst = s.handset.commands().count(QStringLiteral("ATZ"));
    };
    // The first No declines to repeat the search, the second declines the settings, which leads to
    // the end of the program.
    if (!found) {
        s.boxes.answer(MsgBox::Result::No);
        s.boxes.answer(MsgBox::Result::No);
    }
    s.run();
    if (found) {
        QCOMPARE(s.outcome, QStringLiteral("main"));
        QCOMPARE(s.port.configured.size(), 1);
        probesAtFirst = s.handset.commands().count(QStringLiteral("ATZ"));
    } else {
        QCOMPARE(s.outcome, QStringLiteral("end"));
    }
    QTEST(probesAtFirst, "probes");
}

void TestSearch::softwareVersion_data() {
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("svn");
    QTest::newRow("read") << 0 << "02.160";
    // With errorTimes at 3 the revision query fails for good. "9999" then stands in for the
    // version, one box reports the failure, and the search still reaches the main window.
    QTest::newRow("failed") << 3 << "9999";
}

void TestSearch::softwareVersion() {
    QFETCH(int, errors);
    SimConfig cfg;
    cfg.errorTimes = errors;
    // The faults are tied to the revision query; without this the errors could hit the probes and
    // the handset would not be found at all.
    cfg.faultsOnlyFor = "AT+CGMR";
    Search s(cfg);
    if (errors)
        s.boxes.answer(MsgBox::Result::Ok);
    s.run();
    QCOMPARE(s.outcome, QStringLiteral("main"));
    QTEST(Sy.PhoneSVN, "svn");
    // The box names the failed command including its carriage return, so the \r belongs to the
    // expected text.
    if (errors)
        QCOMPARE(s.boxes.texts(), QStringList{GetResString(2002) + QStringLiteral("AT+CGMR\r")});
}

// A handset that answers ATZ but not the identification: the failure is told, then the
// search goes on as with a port that does not answer; no question names a device "[]".
void TestSearch::identificationWithoutName() {
    SimConfig cfg;
    cfg.ringtones.fault = SimRingtoneConfig::Fault::Error;
    cfg.ringtones.faultCommand = "AT+CGMM";
    Search s(cfg);
    // Ok closes the error box, the first No declines to repeat the search, the second declines the
    // settings.
    s.boxes.answer(MsgBox::Result::Ok);
    s.boxes.answer(MsgBox::Result::No);
    s.boxes.answer(MsgBox::Result::No);
    s.run();
    QCOMPARE(s.boxes.texts(), (QStringList{GetResString(2002) + QStringLiteral("AT+CGMM\r"),
                                           kAnCom1, GetResString(2010)}));
    QCOMPARE(s.outcome, QStringLiteral("end"));
}

void TestSearch::noHandsetAskAgain() {
    SimConfig cfg;
    // The handset is silent from its first command on, so no candidate gets an answer and the
    // whole list is gone through.
    cfg.silentFromCommand = 1;
    Search s(cfg);
    // Yes repeats the search, No ends the repetition, and the last Yes opens the settings. The
    // list is therefore tried twice, six settings in all, and the question about COM 1 comes
    // twice.
    s.boxes.answer(MsgBox::Result::Yes);
    s.boxes.answer(MsgBox::Result::No);
    s.boxes.answer(MsgBox::Result::Yes);
    s.run();

    QCOMPARE(s.port.configured, kFirstPass + kFirstPass);
    QCOMPARE(s.boxes.texts(), QStringList({kAnCom1, kAnCom1, GetResString(2010)}));
    for (const MsgBox::Request& r : s.boxes.shown()) {
        QCOMPARE(r.title, QStringLiteral("Korvo"));
        QCOMPARE(r.buttons, MsgBox::Buttons::YesNo);
        QCOMPARE(r.icon, MsgBox::Icon::Question);
    }
    QCOMPARE(s.outcome, QStringLiteral("settings"));
    // Port and start window must both be gone when the settings take over, so that the port can be
    // chosen anew and opened again.
    QVERIFY(!s.port.IsOpen());
    QVERIFY(!frmStart::isLoaded());
}

// The link that gives up the search, clicked or reached by Tab and pressed.
void TestSearch::cancelLink_data() {
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("clicked") << 0;
    QTest::newRow("Tab, Space") << int(Qt::Key_Space);
    QTest::newRow("Tab, Return") << int(Qt::Key_Return);
}

void TestSearch::cancelLink() {
    QFETCH(int, key);
    SimConfig cfg;
    cfg.silentFromCommand = 1;
    Search s(cfg);
    frmStart& start = frmStart::instance();
    // Tab moves the focus in an active window only, so the keyboard rows have to show the window
    // and wait for it. The click is sent straight to the label and needs neither.
    if (key) {
        start.show();
        QVERIFY(QTest::qWaitForWindowActive(&start));
    }
    // The link is used from within the second Configure call, that is in the middle of the search.
    // The third candidate must then no longer be tried.
    s.port.onConfigure = [&](int n) {
        if (n != 2)
            return;
        if (!key) {
            QTest::mouseClick(start.lblEsc, Qt::LeftButton);
            return;
        }
        QTest::keyClick(&start, Qt::Key_Tab);
        // Checked before the key is sent: keyClick names its target itself, so without this line
        // the test would pass even if Tab did not lead to the link. A failure leaves the lambda,
        // not the test function.
        QCOMPARE(QApplication::focusWidget(), start.lblEsc);
        QTest::keyClick(start.lblEsc, Qt::Key(key));
    };
    s.boxes.answer(MsgBox::Result::No);
    s.boxes.answer(MsgBox::Result::No);
    s.run();

    // Two of the three candidates are recorded. Giving up leads to the same two questions as a
    // search that found nothing.
    QCOMPARE(s.port.configured, kFirstPass.mid(0, 2));
    QCOMPARE(s.boxes.texts(), QStringList({kAnCom1, GetResString(2010)}));
    QCOMPARE(s.outcome, QStringLiteral("end"));
    QVERIFY(!s.port.IsOpen());
}

// Empty screen hooks do nothing: the search runs to its end without a start window.
void TestSearch::withoutStartWindow_data() {
    QTest::addColumn<int>("silentFromCommand");
    QTest::addColumn<QString>("outcome");
    // -1 leaves the handset answering; 1 silences it from the first command, so that the path with
    // the questions runs without a window too.
    QTest::newRow("handset found") << -1 << "main";
    QTest::newRow("no handset, settings") << 1 << "settings";
}

void TestSearch::withoutStartWindow() {
    QFETCH(int, silentFromCommand);
    QFETCH(QString, outcome);
    SimConfig cfg;
    cfg.silentFromCommand = silentFromCommand;
    Search s(cfg);
    // Cleared after the constructor, which has just installed these hooks; done earlier, they
    // would be filled again. The destructor restores the saved state.
    searchHooks().screen = nullptr;
    searchHooks().closeScreen = nullptr;
    if (silentFromCommand > 0) {
        s.boxes.answer(MsgBox::Result::No);
        s.boxes.answer(MsgBox::Result::Yes);
    }
    // Called directly because run() would load the start window, whose absence is checked below.
    SearchPhone();
    QCOMPARE(s.outcome, outcome);
    QVERIFY(!frmStart::isLoaded());
}

void TestSearch::openFailure_data() {
    QTest::addColumn<bool>("permission");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("staleLock"); // a lock file an ended program of root left
    QTest::addColumn<int>("answer");        // MsgBox::Result
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<QString>("outcome");
    // The second attempt to open works. Type 12 is found at the third candidate, so the first pass
    // is recorded in full.
    QTest::newRow("Yes tries the first batch again")
        << false << false << "" << int(MsgBox::Result::Yes) << kFirstPass << "main";
    // No leads on to the question about the settings, which is declined as well, hence "end". The
    // port was not opened, so no setting is recorded.
    QTest::newRow("No asks for the settings")
        << false << false << "" << int(MsgBox::Result::No) << QStringList() << "end";
    // Cancel ends the program at once, without the question about the settings; the test checks
    // that just one box was shown.
    QTest::newRow("Cancel ends") << false << false << "" << int(MsgBox::Result::Cancel)
                                 << QStringList() << "end";
    QTest::newRow("permission denied")
        << true << false << "" << int(MsgBox::Result::Yes) << kFirstPass << "main";
    QTest::newRow("held by another program")
        << false << true << "" << int(MsgBox::Result::Yes) << kFirstPass << "main";
    QTest::newRow("held by the lock file of an ended program")
        << false << true << "/var/lock/LCK..pts_9" << int(MsgBox::Result::Yes) << kFirstPass
        << "main";
}

void TestSearch::openFailure() {
    QFETCH(bool, permission);
    QFETCH(bool, busy);
    QFETCH(QString, staleLock);
    QFETCH(int, answer);
    QVERIFY(WriteIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("ComPortNew"),
                        QStringLiteral("12")));
    // Port number 12 is mapped to a device path, so the test can tell whether the search opens the
    // path or the COM name shown in the message.
    QVERIFY(ComPortTable::enter(12, QStringLiteral("/dev/pts/9")));
    SimConfig cfg;
    cfg.phoneType = 12;
    Search s(cfg);
    s.port.failOpens = 1;
    s.port.failWithPermission = permission;
    s.port.failBusy = busy;
    if (!staleLock.isEmpty())
        s.port.failStaleLock = {staleLock, QStringLiteral("root")};
    s.boxes.answer(MsgBox::Result(answer));
    // Only No brings up a second box, so only then is a second answer queued.
    if (MsgBox::Result(answer) == MsgBox::Result::No)
        s.boxes.answer(MsgBox::Result::No);
    s.run();

    QString text =
        QStringLiteral("Der gewählte Anschluss (COM12) konnte nicht geöffnet werden.\r\n");
    // The lock file row sets busy as well, but the message names the lock file and its owner in
    // place of the general sentence about another program. The order of the two conditions mirrors
    // that precedence.
    if (!staleLock.isEmpty())
        text += QStringLiteral("Die Sperrdatei /var/lock/LCK..pts_9 eines beendeten Programms des "
                               "Benutzers root sperrt den Anschluss. Entfernen Sie sie mit: sudo "
                               "rm /var/lock/LCK..pts_9\r\n");
    else if (busy)
        text +=
            QStringLiteral("Der Anschluss wird bereits von einem anderen Programm benutzt.\r\n");
    // Not part of the chain above: the hint about the account's rights comes in addition to
    // whatever was said before.
    if (permission)
        text +=
            QStringLiteral("Ihr Benutzerkonto darf den Anschluss nicht öffnen. Nehmen Sie es in "
                           "die Gruppe \"dialout\" auf (sudo usermod -aG dialout $USER) und "
                           "melden Sie sich neu an.\r\n");
    text +=
        QStringLiteral("Entweder der Anschluss existiert auf Ihrem Computer nicht oder er wird "
                       "bereits durch ein anderes Programm benutzt. Wenn ein anderes Programm "
                       "den Port benutzt, beenden Sie das Programm bitte.\r\n\r\nMöchten Sie die "
                       "Suche am gewählten Anschluss wiederholen?");
    QCOMPARE(s.boxes.shown().front().text, text);
    QCOMPARE(s.boxes.shown().front().title, QStringLiteral("Korvo - Problem"));
    QCOMPARE(s.boxes.shown().front().buttons, MsgBox::Buttons::YesNoCancel);
    if (MsgBox::Result(answer) == MsgBox::Result::No)
        QCOMPARE(s.boxes.texts().value(1), GetResString(2010));
    else
        QCOMPARE(s.boxes.shown().size(), size_t(1));
    QTEST(s.port.configured, "configured");
    QTEST(s.outcome, "outcome");
    // The list is empty in the No and Cancel rows, where the one attempt was refused. In the
    // others the name must be the mapped path, not COM12.
    if (!s.port.opened.isEmpty())
        QCOMPARE(s.port.opened.first(), QStringLiteral("/dev/pts/9"));
    // The port may stay open only if the main window follows; with any other outcome it must be
    // closed.
    QCOMPARE(s.port.IsOpen(), s.outcome == QLatin1String("main"));
}

void TestSearch::unsupportedModel_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QList<int>>("answers"); // MsgBox::Result, in order
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("pageOpened");
    QTest::addColumn<QStringList>("configured");

    // The reply holds characters that are awkward in a web address: "&" separates values, "+" may
    // be read as a space, and \a is a control byte. The 9 after it is an ordinary digit, not part
    // of the escape.
    const QByteArray product("^WPPN: 6,S&L+\a9");
    // The name is the part of the reply after the comma. The boxes show it with the control byte
    // still in it, while the web address must leave that byte out.
    const QString name = QStringLiteral("S&L+\a9");
    const QString isIt =
        QStringLiteral("Hat das angeschlossene Telefon die Modellbezeichnung\r\n\r\n") + name + "?";
    const QString notSupported =
        QStringLiteral("Das ") + name +
        QStringLiteral(" wird bisher nicht unterstützt.\r\n\r\nMöchten Sie die korvo Seite im "
                       "Internet mit Informationen zu dem Thema Neue Modelle aufrufen?");
    // Used when the user denies that the device has this name. The whole product reply stands in
    // the brackets here, whereas a device without a product reply is named by its model text.
    const QString foreignNamed =
        QStringLiteral("Am gewählten Port wurde ein Gerät namens\r\n[") +
        QString::fromLatin1(product) +
        QStringLiteral(
            "]\r\njedoch kein bekanntes Siemens Schnurlos Telefon gefunden. Vermutlich "
            "haben Sie den Comport gewählt, an dem ein Internet- oder Faxmodem oder Handy "
            "angeschlossen ist.\r\nSoll die Suche mit den gleichen Einstellungen "
            "wiederholt werden ?");
    const QString foreign = QStringLiteral(
        "Am gewählten Port wurde ein Gerät namens\r\n[MC75]\r\njedoch kein bekanntes Siemens "
        "Schnurlos Telefon gefunden. Vermutlich haben Sie den Comport gewählt, an dem ein "
        "Internet- oder Faxmodem oder Handy angeschlossen ist oder ein Telefon angeschlossen, "
        "das nicht unterstützt wird.\r\nWenn Sie ein Gigaset angeschlossen haben, das in der "
        "Liste unterstützter Telefone auf der Homepage https://korvo.example.org nicht "
        "aufgeführt ist und der gewählte COM Port mit Sicherheit richtig ist, wenden Sie sich "
        "an den Programmautor. Vielleicht ist es möglich, Korvo auf dieses Telefon anzupassen."
        "\r\n\r\nSoll die Suche mit den gleichen Einstellungen wiederholt werden ?");
    const int yes = int(MsgBox::Result::Yes), no = int(MsgBox::Result::No);

    const QStringList once{"19200,N,8,1"};

    // Whether or not the page is opened, the program ends after this question, and no further
    // speed is tried.
    QTest::newRow("open the model page")
        << QByteArray("BRUSSELS") << product << QList<int>{yes, yes}
        << QStringList{isIt, notSupported} << "end" << true << once;
    QTest::newRow("decline the model page")
        << QByteArray("BRUSSELS") << product << QList<int>{yes, no}
        << QStringList{isIt, notSupported} << "end" << false << once;
    // Three questions in a row: the name is denied, the repetition declined, the settings
    // accepted.
    QTest::newRow("not that model")
        << QByteArray("BRUSSELS") << product << QList<int>{no, no, yes}
        << QStringList{isIt, foreignNamed, GetResString(2010)} << "settings" << false << once;
    QTest::newRow("some other device")
        << QByteArray("MC75") << QByteArray() << QList<int>{no, no}
        << QStringList{foreign, GetResString(2010)} << "end" << false << once;
    // Yes goes on with the next speed of the first pass, then with the new batch.
    QTest::newRow("some other device, search again")
        << QByteArray("MC75") << QByteArray() << QList<int>{yes, no, no}
        << QStringList{foreign, foreign, GetResString(2010)} << "end" << false
        << QStringList{"19200,N,8,1", "115200,N,8,1", "115200,N,8,1 LF", "19200,N,8,1"};
}

void TestSearch::unsupportedModel() {
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, product);
    QFETCH(QList<int>, answers);
    QFETCH(bool, pageOpened);
    SimConfig cfg;
    cfg.model = model;
    cfg.productReply = product;
    Search s(cfg);
    for (int a : answers)
        s.boxes.answer(MsgBox::Result(a));
    s.run();

    QTEST(s.boxes.texts(), "texts");
    // The last box is left out, because in the rows that end with the question about the settings
    // it need not have this title. Written as i + 1 < size, the condition also holds for an empty
    // list, where size - 1 would wrap round.
    for (size_t i = 0; i + 1 < s.boxes.shown().size(); ++i)
        QCOMPARE(s.boxes.shown()[i].title, kProgrammstart);
    QTEST(s.outcome, "outcome");
    QTEST(s.port.configured, "configured");
    QCOMPARE(s.launcher.openedUrls.size(), size_t(pageOpened ? 1 : 0));
    if (pageOpened) {
        const QUrl url = s.launcher.openedUrls.front();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("korvo.example.org"));
        QCOMPARE(url.path(), QStringLiteral("/modell.php"));
        // The handset's texts stay inside their values: no stray "&", "+" or control byte.
        const QUrlQuery query(url);
        // An unescaped "&" in the name would split the value and give more than two items.
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("Modell"), QUrl::FullyDecoded),
                 QStringLiteral("[S&L+9]"));
        QCOMPARE(query.queryItemValue(QStringLiteral("Details"), QUrl::FullyDecoded),
                 QStringLiteral("[^WPPN: 6,S&L+9]"));
        // Many servers read a literal "+" in a query as a space, so it has to go out
        // percent-encoded. The decoded comparisons above would not notice the difference.
        QVERIFY(!url.toString(QUrl::FullyEncoded).contains(QLatin1Char('+')));
    }
}

// The search's own waits run at the search's time scale, a lock wait during the search at the
// program's: another Korvo holds the INI as the search stores the line speed it found.
void TestSearch::lockWaitKeepsTheProgramScale() {
    const SearchScale longer;
    // Neither the folder nor the file need exist yet: the folder is made here, and opening for
    // reading and writing creates the file.
    QVERIFY(QDir().mkpath(QFileInfo(DefaultIniFile()).path()));
    QFile holder(DefaultIniFile());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    holder.write("[frmEinstellungen]\n");
    holder.flush();
    // flock ties the lock to the open file, not to the process, so this handle also keeps out a
    // second opening of the file in the same program. LOCK_NB makes the test fail rather than hang
    // if the lock is taken. It is held until holder is destroyed, after the search object.
    QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    endUserAction();
    ResetIniWriteReport();
    Search s(SimConfig{});
    qint64 modelAsked = -1;
    qint64 nextCommand = -1;
    // Notes the time of the model query and of the first different command after it; later
    // commands change nothing. A repeated model query moves the start forward, so failed attempts
    // do not count as waiting. -1 means not seen yet.
    s.port.onWrite = [&](const QString& command) {
        if (command.startsWith(QLatin1String("AT+CGMM")))
            modelAsked = timebase::clockMs();
        else if (modelAsked >= 0 && nextCommand < 0)
            nextCommand = timebase::clockMs();
    };
    s.boxes.answer(MsgBox::Result::Ok); // the settings file could not be written
    s.run();
    endUserAction();
    QCOMPARE(s.outcome, QStringLiteral("main"));
    // One box for the whole search: the failed write is reported once and does not keep the search
    // from reaching the main window.
    QCOMPARE(s.boxes.texts().size(), 1);
    QVERIFY2(s.boxes.texts().first().startsWith(
                 QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben werden")),
             qPrintable(s.boxes.texts().first()));
    // From the model query to the next command: its answer (at the search's scale, a second
    // at most) and the lock wait (at the program's).
    const qint64 lockWait = timebase::scaledMs(filelock::kWaitSeconds);
    // Both times must have been taken; with -1 left in either, the difference below would mean
    // nothing.
    QVERIFY(modelAsked >= 0 && nextCommand >= 0);
    // The lower limit shows that the lock wait was not cut short, the upper one that it was not
    // stretched by the search's scale. The 3000 ms on top leave room for the handset's answer of
    // up to a second and for a slow machine.
    QVERIFY2(nextCommand - modelAsked >= lockWait,
             qPrintable(QString::number(nextCommand - modelAsked)));
    QVERIFY2(nextCommand - modelAsked < lockWait + 3000,
             qPrintable(QString::number(nextCommand - modelAsked)));
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
