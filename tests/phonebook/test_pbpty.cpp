// End to end: the simulator's program serves a type-3 handset with 50 entries on a
// pseudo-terminal; the phone book is read, written in another order and read back through
// the real serial port.

#include "pbfixture.h"

#include "fixtures/testclock.h"
#include "link/comporttable.h"
#include "link/mdlkommunikation.h"

#include <QProcess>
#include <QtTest>
#include <optional>

namespace {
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

class TestPbPty : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    void cleanup() { m_op.reset(); }
    void readWriteFiftyEntries() {
        PbEnv env(3, PbEnv::Peer::OtherProcess);
        SimProcess sim;
        QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
        crossProcessTime(penv);
        sim.setProcessEnvironment(penv);
        sim.start(QStringLiteral(KORVO_BINARY_DIR "/bin/handsetsim"),
                  {"--pty", "--phone-type", "3", "--entries", "50"});
        QVERIFY(sim.waitForStarted(10000));
        while (!sim.canReadLine())
            QVERIFY2(sim.waitForReadyRead(10000), "the simulator printed no terminal path");
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));

        setEComm(nullptr);
        QVERIFY(ComPortTable::enter(1, path));
        QVERIFY(eComm().Open(ComPortName(1)));
        eComm().Configure(QStringLiteral("19200,N,8,1"));
        InitComPort();

        RecordingSinks r;
        QVector<PhoneBookEntry> tb;
        QVERIFY(ReadPB_TB(tb, r));
        QCOMPARE(tb.size(), 50);
        QCOMPARE(tb[4].name, QStringLiteral("Eintrag 005"));
        QCOMPARE(tb[4].anniversary, QStringLiteral("15.06  09:30"));
        QCOMPARE(tb[6].vip, QStringLiteral("Ja"));

        QVector<PhoneBookEntry> reversed(tb.rbegin(), tb.rend());
        QVERIFY(WritePB_TB(reversed, r));
        QVector<PhoneBookEntry> back;
        QVERIFY(ReadPB_TB(back, r));
        QCOMPARE(back, reversed);
        QCOMPARE(r.busy.depth, 0);

        CloseComPort();
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        // Exit status 3: Korvo sent a command it must never send.
        QVERIFY2(sim.exitCode() != 3, sim.readAllStandardError().constData());
    }
};

QTEST_GUILESS_MAIN(TestPbPty)
#include "test_pbpty.moc"
