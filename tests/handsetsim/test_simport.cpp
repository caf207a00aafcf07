// The in-process port: the port operations the application relies on, over the simulator.

#include "fixtures/testclock.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The 7-byte buffer is smaller than the replies, so they take several reads: the 10 bytes
// answering ATZ come as 7 and 3. The loop ends only when the queue is empty, so it must not be
// used with endlessInput.
QByteArray readAll(SimPort& port) {
    QByteArray all;
    uint8_t buf[7];
    while (port.InCount() > 0) {
        const int32_t n = port.ReadBytes(buf, sizeof buf);
        all.append(reinterpret_cast<const char*>(buf), n);
    }
    return all;
}
} // namespace

// Each test declares the handset before the port, so the port, which is built on it, is destroyed
// first.
class TestSimPort : public QObject {
    Q_OBJECT
    TestClock m_clock;

private slots:

    void open_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("permission");
        QTest::newRow("opens") << false << false;
        QTest::newRow("cannot open") << true << false;
        QTest::newRow("permission denied") << false << true;
    }
    void open() {
        QFETCH(bool, fails);
        QFETCH(bool, permission);
        SimConfig cfg;
        cfg.openFails = fails;
        cfg.openPermissionDenied = permission;
        SimHandset handset(cfg);
        SimPort port(handset);
        const bool opens = !fails && !permission;
        QCOMPARE(port.Open(QStringLiteral("/dev/ttyACM0")), opens);
        QCOMPARE(port.IsOpen(), opens);
        QCOMPARE(port.lastError().isEmpty(), opens);
        QCOMPARE(port.lastErrorWasPermission(), permission);
        // Open() alone gives the line a speed, even without Configure(); a failed open leaves it
        // at 0.
        QCOMPARE(handset.lineSpeed() > 0, opens);
    }

    void answersOnlyAtItsSpeed_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("19200") << "19200,N,8,1" << QByteArray("ATZ\r\r\nOK\r\n");
        QTest::newRow("115200") << "115200,N,8,1" << QByteArray();
    }
    void answersOnlyAtItsSpeed() {
        QFETCH(QString, settings);
        QFETCH(QByteArray, expected);
        SimHandset handset;
        SimPort port(handset);
        QVERIFY(port.Open(QStringLiteral("sim")));
        QVERIFY(port.Configure(settings));
        QCOMPARE(port.BaudRate(), settings.section(',', 0, 0).toInt());
        // The spy has to exist before the write, or an early signal would be missed. At the wrong
        // speed nothing arrives, so no signal may come either.
        QSignalSpy ready(&port, &eCommControl::readyRead);
        port.WriteString(QStringLiteral("ATZ\r"));
        QTRY_VERIFY(handset.idle());
        QCOMPARE(readAll(port), expected);
        QCOMPARE(ready.isEmpty(), expected.isEmpty());
    }

    void refusesBadSettings_data() {
        QTest::addColumn<QString>("settings");
        QTest::newRow("no framing") << "19200";
        QTest::newRow("parity") << "19200,E,8,1";
        QTest::newRow("speed not a number") << "fast,N,8,1";
        QTest::newRow("zero speed") << "0,N,8,1";
    }
    void refusesBadSettings() {
        QFETCH(QString, settings);
        SimHandset handset;
        SimPort port(handset);
        // A valid setting goes in first, so the last check can show that a refused one leaves the
        // speed as it was.
        QVERIFY(port.Configure(QStringLiteral("19200,N,8,1")));
        QVERIFY(!port.Configure(settings));
        QCOMPARE(port.BaudRate(), 19200);
    }

    void inputTextDrainsTheQueue() {
        SimHandset handset;
        SimPort port(handset);
        QVERIFY(port.Configure(QStringLiteral("19200,N,8,1")));
        QVERIFY(port.Open(QStringLiteral("sim")));
        port.WriteString(QStringLiteral("AT+CGMM\r"));
        QTRY_VERIFY(handset.idle());
        // One call returns everything waiting, echo included, and leaves the queue empty.
        QCOMPARE(port.InputText(), QStringLiteral("AT+CGMM\r\r\nGALICIA\r\n\r\nOK\r\n"));
        QCOMPARE(port.InCount(), 0);
    }

    void shortWrite() {
        SimConfig cfg;
        // From the second write on, the last byte is dropped and the return value says so: 7, 6
        // and 6, which makes 19 bytes at the handset.
        cfg.shortWriteAt = 2;
        SimHandset handset(cfg);
        SimPort port(handset);
        QVERIFY(port.Open(QStringLiteral("sim")));
        const uint8_t data[] = {0x80, 0x00, 0x07, 0x10, 0x00, 0x40, 0x06};
        QCOMPARE(port.WriteBytes(data, 7), 7);
        QCOMPARE(port.WriteBytes(data, 7), 6);
        QCOMPARE(port.WriteBytes(data, 7), 6);
        QCOMPARE(handset.receivedBytes().size(), 7 + 6 + 6);
    }

    void endlessInputNeverDrains() {
        SimConfig cfg;
        cfg.endlessInput = true;
        SimHandset handset(cfg);
        SimPort port(handset);
        QVERIFY(port.Open(QStringLiteral("sim")));
        uint8_t buf[10000];
        // The number of rounds is fixed because InCount() does not reach 0 here. InputText()
        // afterwards must still return, although there is always more to read.
        for (int i = 0; i < 11; ++i) {
            QVERIFY(port.InCount() > 0);
            QVERIFY(port.ReadBytes(buf, sizeof buf) > 0);
        }
        QVERIFY(!port.InputText().contains(QStringLiteral("OK")));
    }

    void closedPortHearsNothing() {
        SimHandset handset;
        SimPort port(handset);
        QVERIFY(port.Configure(QStringLiteral("19200,N,8,1")));
        QVERIFY(port.Open(QStringLiteral("sim")));
        port.WriteString(QStringLiteral("AT+CGMM\r"));
        // Closes while the answer may still be on its way. The handset is then left to finish, and
        // the reopened port must start with an empty queue.
        port.Close();
        QCOMPARE(handset.lineSpeed(), 0);
        QTRY_VERIFY(handset.idle());
        QVERIFY(port.Open(QStringLiteral("sim")));
        QCOMPARE(port.InCount(), 0);
        const uint8_t atz[] = {'A', 'T', 'Z', '\r'};
        QCOMPARE(port.WriteBytes(atz, 4), 4);
        port.Close();
        // A write to the closed port returns -1 and does not reach the handset, so the record
        // below holds one ATZ and not two.
        QCOMPARE(port.WriteBytes(atz, 4), -1);
        QCOMPARE(handset.receivedBytes(), QByteArray("AT+CGMM\rATZ\r"));
    }
};

QTEST_GUILESS_MAIN(TestSimPort)
#include "test_simport.moc"
