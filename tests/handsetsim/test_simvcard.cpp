// The simulator's vCard extras: the dialling prefixes, the refusal switch and the store
// options (owner card, served text, counts, new LUIDs on replacement).

#include <QTest>

#include "irmcstore.h"
#include "obexserver.h"
#include "simhandset.h"
#include "simvcard.h"

// Checks the simulator's vCard extras in-process, without a port or an OBEX session. The prefix
// rows send one command to a fresh SimHandset and compare both the answer and the value kept in
// its configuration. The refusal rows parse a text spec into an ObexSimConfig. The store test
// walks a single IrmcStore through its options in turn, so each step there builds on the state the
// earlier ones left.
class TestSimVcard : public QObject {
    Q_OBJECT
private slots:
    void prefixes_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer"); // null: ERROR
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("query") << 12 << QByteArray("AT^SACO?") << QByteArray("00,49,0,30")
                               << QByteArray("00,49,0,30");
        // An empty but non-null answer means success without text; a null one means ERROR.
        QTest::newRow("set") << 8 << QByteArray("AT^SACO=00,43,0,1") << QByteArray("")
                             << QByteArray("00,43,0,1");
        // All four fields empty is accepted, whereas a single empty field is refused further down.
        QTest::newRow("off") << 13 << QByteArray("AT^SACO=,,,") << QByteArray("")
                             << QByteArray(",,,");
        // The fields hold 4, 5, 4 and 6 digits; the "too long" row puts 7 in the last one and is
        // refused.
        QTest::newRow("longest fields") << 9 << QByteArray("AT^SACO=0000,12345,0000,123456")
                                        << QByteArray("") << QByteArray("0000,12345,0000,123456");
        QTest::newRow("one field empty")
            << 12 << QByteArray("AT^SACO=00,49,0,") << QByteArray() << QByteArray("00,49,0,30");
        QTest::newRow("too long") << 12 << QByteArray("AT^SACO=00,49,0,1234567") << QByteArray()
                                  << QByteArray("00,49,0,30");
        QTest::newRow("blank") << 12 << QByteArray("AT^SACO=00,49,0, 30") << QByteArray()
                               << QByteArray("00,49,0,30");
        QTest::newRow("three fields")
            << 12 << QByteArray("AT^SACO=00,49,0") << QByteArray() << QByteArray("00,49,0,30");
        QTest::newRow("type 6 knows none")
            << 6 << QByteArray("AT^SACO?") << QByteArray() << QByteArray("00,49,0,30");
    }
    void prefixes() {
        QFETCH(int, phoneType);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, stored);
        SimConfig cfg;
        cfg.phoneType = phoneType;
        SimHandset h(cfg);
        const QByteArray got = h.answerFor(command);
        // QByteArray() and QByteArray("") compare equal, so ERROR and an empty success are told
        // apart by isNull() first.
        QCOMPARE(got.isNull(), answer.isNull());
        QCOMPARE(got, answer);
        // For a refused command this is the starting value, which shows that nothing was stored in
        // part.
        QCOMPARE(h.config().prefixes.value, stored);
    }

    void refusals_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("code");
        // The spec reads request, first occurrence, count, code. Leaving out the last two gives
        // one refusal with 0xC3.
        QTest::newRow("second PUT") << "put:2" << true << 0x82 << 2 << 1 << 0xC3;
        // A count of 0 means no end, and the code is read as hexadecimal: "D0" becomes 0xD0.
        QTest::newRow("every SETPATH from the third, D0")
            << "setpath:3:0:D0" << true << 0x85 << 3 << 0 << 0xD0;
        QTest::newRow("no k") << "get" << false << 0 << 0 << 0 << 0;
        QTest::newRow("unknown request") << "abort:1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("k zero") << "put:0" << false << 0 << 0 << 0 << 0;
        // 1FF does not fit into the single byte of an OBEX response code.
        QTest::newRow("code too big") << "put:1:1:1FF" << false << 0 << 0 << 0 << 0;
    }
    void refusals() {
        QFETCH(QString, spec);
        QFETCH(bool, ok);
        ObexSimConfig cfg;
        QCOMPARE(simvcard::addRefusal(cfg, spec), ok);
        // A rejected spec must leave the configuration as it was, with no half-filled entry.
        QCOMPARE(cfg.refusals.size(), ok ? 1 : 0);
        // The list is empty for a rejected spec, so refusals[0] below must not be reached.
        if (!ok)
            return;
        QTEST(cfg.refusals[0].opcode, "opcode");
        QTEST(cfg.refusals[0].from, "from");
        QTEST(cfg.refusals[0].times, "times");
        QTEST(int(cfg.refusals[0].code), "code");
    }

    void storeOptions() {
        IrmcStore s;
        s.addEntry("BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
        // The owner card is on by default and comes first in the whole object, but the record
        // count stays 1: it covers the added entry only.
        QVERIFY(s.wholeObject().startsWith(s.vcard.ownerCardText));
        QVERIFY(s.infoLog().contains("Total-Records:1\r\n"));
        s.vcard.ownerCard = false;
        QVERIFY(s.wholeObject().startsWith("BEGIN:VCARD\r\nN:A\r\n"));
        s.vcard.totalRecords = 7;
        QVERIFY(s.infoLog().contains("Total-Records:7\r\n"));
        // -1 goes back to counting, which the check for 2 below relies on; otherwise the fixed 7
        // would still be reported.
        s.vcard.totalRecords = -1;
        s.vcard.pbOverride = "BEGIN:VCARD\r\nX-IRMC-LUID:1\r\nEND:VCARD\r\nBEGIN:VCARD\r\n"
                             "X-IRMC-LUID:2\r\nEND:VCARD\r\n";
        // The override is served unchanged, and the count follows its two cards although the store
        // itself holds one entry.
        QCOMPARE(s.wholeObject(), s.vcard.pbOverride);
        QVERIFY(s.infoLog().contains("Total-Records:2\r\n"));

        s.vcard.newLuidOnReplace = true;
        QByteArray luid;
        // Replacing entry 1 moves it to a new LUID, which comes back through the last argument.
        // The old LUID is gone afterwards, the stored text carries the new one, and the number of
        // entries stays 1.
        QCOMPARE(s.write("1", "BEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n", "0", &luid),
                 IrmcStore::Result::Ok);
        QCOMPARE(luid, QByteArray("2"));
        QVERIFY(!s.entry("1"));
        QVERIFY(s.entry("2")->object.contains("X-IRMC-LUID:2\r\n"));
        QCOMPARE(s.entries().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSimVcard)
#include "test_simvcard.moc"
