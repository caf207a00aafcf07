// End to end: the simulator's program serves a handset on a pseudo-terminal, Korvo finds
// and identifies it through the real serial port.

#include "linkfixture.h"

#include "fixtures/ptysim.h"
#include "fixtures/queued.h"
#include "fixtures/testclock.h"

#include "link/comporttable.h"
#include "link/mdlkommunikation.h"
#include "link/mdlphone.h"
#include "link/mdlsearch.h"
#include "settings/settingsstore.h"
#include "startup/frmstart.h"

#include <QProcess>
#include <QSerialPort>
#include <QtTest>
#include <csignal>
#include <optional>

namespace {
// The simulator's process, ended however the test ends.
struct SimProcess : QProcess {
    ~SimProcess() override {
        if (state() != QProcess::NotRunning) {
            terminate();
            if (!waitForFinished(5000))
                kill();
            waitForFinished(5000);
        }
    }
};

// The simulator's process stopped for a second (SIGSTOP, then SIGCONT) the moment Korvo
// writes the `nth` command beginning with `command`, as a VM's stolen time or swapping stops
// a process.
class StopOnceAt : public eCommForwarder {
public:
    StopOnceAt(eCommControl& real, qint64 pid, const QString& command, int nth)
        : eCommForwarder(real), m_pid(pid_t(pid)), m_command(command), m_left(nth) {}
    ~StopOnceAt() override { resume(); }
    void WriteString(const QString& text) override {
        if (m_left > 0 && text.startsWith(m_command) && --m_left == 0) {
            ::kill(m_pid, SIGSTOP);
            m_stopped = true;
            QTimer::singleShot(1000, Qt::PreciseTimer, this, [this] { resume(); });
        }
        eCommForwarder::WriteString(text);
    }
    bool stopped() const { return m_stopped; }

private:
    void resume() {
        if (m_stopped)
            ::kill(m_pid, SIGCONT);
    }
    pid_t m_pid;
    QString m_command;
    int m_left;
    bool m_stopped = false;
};
} // namespace

class TestPty : public QObject {
    Q_OBJECT
private slots:
    void findAndIdentify_data();
    void findAndIdentify();
    void portGoesAway();
    void portHeldByAnotherProgram();
};

void TestPty::findAndIdentify_data() {
    QTest::addColumn<int>("phoneType");
    QTest::addColumn<QString>("configured"); // where the search found it
    QTest::addColumn<QString>("model");      // part of the model text
    QTest::addColumn<QString>("stopAt");     // "command:n": the simulator stops there once
    QTest::newRow("type 3") << 3 << "19200,N,8,1"
                            << "GALICIA"
                            << "";
    QTest::newRow("type 9") << 9 << "19200,N,8,1"
                            << "[^WPPN: 4,S79H]"
                            << "";
    QTest::newRow("type 12") << 12 << "115200,N,8,1"
                             << ""
                             << "";
    // The simulator stopped once for a second: at the probe whose answer counts, at the
    // identification's queries.
    QTest::newRow("stopped a second at the probe") << 9 << "19200,N,8,1"
                                                   << "[^WPPN: 4,S79H]"
                                                   << "ATZ:2";
    QTest::newRow("stopped a second at the model query") << 9 << "19200,N,8,1"
                                                         << "[^WPPN: 4,S79H]"
                                                         << "AT+CGMM:1";
    QTest::newRow("stopped a second at the product name query") << 9 << "19200,N,8,1"
                                                                << "[^WPPN: 4,S79H]"
                                                                << "AT^WPPN:1";
}

void TestPty::findAndIdentify() {
    QFETCH(int, phoneType);
    LinkEnv env(LinkEnv::Peer::OtherProcess);

    SimProcess sim;
    QString error;
    const QString path = StartPtySimulator(sim, phoneType, crossProcessScale(), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    QVERIFY(ComPortTable::enter(7, path));
    QVERIFY(WriteIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("ComPortNew"),
                        QStringLiteral("7")));
    setEComm(nullptr); // the real serial port
    QFETCH(QString, stopAt);
    std::optional<StopOnceAt> stop;
    if (!stopAt.isEmpty()) {
        stop.emplace(eComm(), sim.processId(), stopAt.section(QLatin1Char(':'), 0, 0),
                     stopAt.section(QLatin1Char(':'), 1).toInt());
        setEComm(&*stop);
    }
    MsgBox::Scripted boxes;
    const SearchHooks saved = searchHooks();
    InstallStartWindowHooks();
    QString outcome;
    searchHooks().showMainWindow = [&] { outcome = QStringLiteral("main"); };
    searchHooks().showSettingsDialog = [&] { outcome = QStringLiteral("settings"); };
    searchHooks().endProgram = [&] { outcome = QStringLiteral("end"); };

    {
        const SearchScale longer;
        SearchPhone();
    }
    searchHooks() = saved;
    QVERIFY(!stop || stop->stopped());
    QCOMPARE(outcome, QStringLiteral("main"));
    QCOMPARE(int(Sy.PhoneType), phoneType);
    QTEST(Sy.ComSettings, "configured");
    QCOMPARE(Sy.blnTxLfTermina, phoneType >= 11);
    QVERIFY2(Sy.PhoneSVN != QStringLiteral("9999"), "the revision query after it failed");
    QVERIFY(eComm().IsOpen());

    // The link stays usable after the search.
    QFETCH(QString, model);
    LinkOperation op;
    QString text;
    QVERIFY(GetPhoneModelText(text));
    QVERIFY2(text.contains(model), qPrintable(text));
    QVERIFY(!GetSignalLevel().Text.isEmpty());

    CloseComPort();
    frmStart::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setEComm(nullptr);
    stop.reset();
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    // Exit status 3: Korvo sent a command it must never send.
    QVERIFY2(sim.exitCode() != 3, sim.readAllStandardError().constData());
}

// The simulator ends as a pulled cable does: the port is closed, reading stops and the
// status panel is told.
void TestPty::portGoesAway() {
    LinkEnv env(LinkEnv::Peer::OtherProcess);
    SimProcess sim;
    QString error;
    const QString path = StartPtySimulator(sim, 3, crossProcessScale(), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QVERIFY(ComPortTable::enter(7, path));
    setEComm(nullptr);
    QVERIFY(eComm().Open(ComPortName(7)));
    QSignalSpy lost(&linkEvents(), &LinkEvents::connectionLost);

    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QVERIFY(lost.wait(10000));
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost.first().first().toString(),
             QStringLiteral("Verbindung zum Telefon unterbrochen."));
    QVERIFY(!eComm().IsOpen());
    QCOMPARE(eComm().InCount(), 0);
    // Told once, not once per wake-up: what further wake-ups queued has run by now.
    QVERIFY(queuedWorkDone());
    QCOMPARE(lost.size(), 1);
}

void TestPty::portHeldByAnotherProgram() {
    LinkEnv env(LinkEnv::Peer::OtherProcess);
    SimProcess sim;
    QString error;
    const QString path = StartPtySimulator(sim, 3, crossProcessScale(), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QSerialPort other(path);
    QVERIFY(other.open(QIODevice::ReadWrite));
    setEComm(nullptr);
    QVERIFY(!eComm().Open(path));
    QVERIFY(eComm().lastErrorWasBusy());
    QVERIFY(!eComm().lastErrorWasPermission());
    other.close();
    QVERIFY(eComm().Open(path));
    CloseComPort();
}

QTEST_MAIN(TestPty)
#include "test_pty.moc"
