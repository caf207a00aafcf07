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
    QTest::newRow("type 3") << 3 << "19200,N,8,1"
                            << "GALICIA";
    QTest::newRow("type 9") << 9 << "19200,N,8,1"
                            << "[^WPPN: 4,S79H]";
    QTest::newRow("type 12") << 12 << "115200,N,8,1"
                             << "";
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
    MsgBox::Scripted boxes;
    const SearchHooks saved = searchHooks();
    InstallStartWindowHooks();
    QString outcome;
    searchHooks().showMainWindow = [&] { outcome = QStringLiteral("main"); };
    searchHooks().showSettingsDialog = [&] { outcome = QStringLiteral("settings"); };
    searchHooks().endProgram = [&] { outcome = QStringLiteral("end"); };

    SearchPhone();
    searchHooks() = saved;
    QCOMPARE(outcome, QStringLiteral("main"));
    QCOMPARE(int(Sy.PhoneType), phoneType);
    QTEST(Sy.ComSettings, "configured");
    QCOMPARE(Sy.blnTxLfTermina, phoneType >= 11);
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
