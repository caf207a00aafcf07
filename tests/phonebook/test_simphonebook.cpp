// The simulated handset's lists: what each list command answers in a sequence, what it
// stores, and what it reports as a violation.

#include "simat.h"
#include "simhandset.h"

#include <QtTest>

namespace {

// "OK", "ERROR", "CME 20", "-" (no answer), or the entry line with " OK" behind it.
QString outcome(const simat::Answer& a) {
    using F = simat::Answer::Final;
    // An answer that never leaves has to be told apart before the body is looked at, or it would
    // read as an OK.
    if (a.final == F::Nothing)
        return QStringLiteral("-");
    // A negative cmeError means a plain ERROR without a code.
    if (a.final == F::Error)
        return a.cmeError >= 0 ? QStringLiteral("CME %1").arg(a.cmeError) : QStringLiteral("ERROR");
    return a.body.isEmpty() ? QStringLiteral("OK") : QString::fromLatin1(a.body) + " OK";
}

} // namespace

// Commands go straight to simat::Interpreter, without a serial line or the program's own link
// code. The interpreter keeps the selected list, the read position and the stored entries between
// commands, so each case builds its own and the order of commands within a case matters. An ERROR
// is a normal answer of the handset, while a violation marks a command that should not have been
// sent, and the two are checked apart.
class TestSimPhoneBook : public QObject {
    Q_OBJECT
private slots:
    void sequence_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("read without selection")
            << 3 << QStringList{"AT^WSRE"} << QStringList{"ERROR"};
        // Two entries are read, and the third read gives OK without a line, which is the end mark.
        // After closing, a read is an ERROR; selecting the list again starts at the first entry.
        QTest::newRow("type 3 reads to the end, closes, rewinds")
            << 3 << QStringList{"AT^WSSL=\"NE\"", "AT^WSRE", "AT^WSRE",        "AT^WSRE",
                                "AT^WSSL",        "AT^WSRE", "AT^WSSL=\"NE\"", "AT^WSRE"}
            << QStringList{"OK",
                           "^WSRE: 12,Call-by-Call,5,01013 OK",
                           "^WSRE: 13,Tarif, billig,5,01088 OK",
                           "OK",
                           "OK",
                           "ERROR",
                           "OK",
                           "^WSRE: 12,Call-by-Call,5,01013 OK"};
        // On type 1 a plain AT closes the list, so the read behind it fails.
        QTest::newRow("type 1 entry layout, AT closes")
            << 1 << QStringList{"AT^WSSL=\"TB\"", "AT^WSRE", "AT", "AT^WSRE"}
            << QStringList{"OK", "^WSRE: 11,Meier, Hans,10,0891234567,9,122418305 OK", "OK",
                           "ERROR"};
        QTest::newRow("type 4 entry layout with VIP")
            << 4 << QStringList{"AT^WSSL=\"TB\"", "AT^WSRE", "AT^WSRE"}
            << QStringList{"OK", "^WSRE: 11,Meier, Hans,10,0891234567,11,00122418303,0, OK",
                           "^WSRE: 3,Oma,8,+4930123,0,,1,2 OK"};
        // The list holds two. Abc is stored, then five entries fail: a blank in the number, a
        // brace in the name, 17 characters in the name, a number length of 4 for two digits, and
        // later a plus that is not in front. B is the second one stored. C is refused with ERROR
        // although the list is full, so the form is checked before the room; D is well formed and
        // gets CME 20.
        QTest::newRow("writes: checks, then capacity")
            << 2 << QStringList{"AT^WSEL=\"NE\"",      "AT^WSSL=\"NE\"",
                                "AT^WSWE=3,Abc,3,123", "AT^WSWE=3,Abc,3,1 3",
                                "AT^WSWE=3,A{c,3,123", "AT^WSWE=17,ABCDEFGHIJKLMNOPQ,1,1",
                                "AT^WSWE=3,Abc,4,12",  "AT^WSWE=1,B,2,+1",
                                "AT^WSWE=1,C,2,1+",    "AT^WSWE=1,D,1,1"}
            << QStringList{"OK",    "OK",    "OK", "ERROR", "ERROR",
                           "ERROR", "ERROR", "OK", "ERROR", "CME 20"};
        // Month 13 is refused, and so is the nine-character anniversary, which is the form of type
        // 1 and not of type 3.
        QTest::newRow("phone book writes: anniversary and VIP fields")
            << 3
            << QStringList{"AT^WSSL=\"TB\"",
                           "AT^WSWE=1,A,1,1,0,",
                           "AT^WSWE=1,A,1,1,0,,1,3",
                           "AT^WSWE=1,A,1,1,11,00122418303",
                           "AT^WSWE=1,A,1,1,11,00132418303",
                           "AT^WSWE=1,A,1,1,9,122418305"}
            << QStringList{"OK", "OK", "OK", "OK", "ERROR", "ERROR"};
    }
    void sequence() {
        QFETCH(int, type);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, outcomes);
        SimConfig cfg;
        cfg.phoneType = type;
        cfg.phoneBook.capacityNE = 2;
        // One interpreter serves all commands of the row, because each outcome depends on what
        // came before.
        simat::Interpreter interp(cfg);
        for (int i = 0; i < commands.size(); ++i) {
            const simat::Answer a = interp.answer(commands[i].toLatin1());
            QCOMPARE(outcome(a), outcomes[i]);
            // Even the refused commands in these sequences must not count as violations.
            QVERIFY(a.violation.isEmpty());
        }
    }

    void violations_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("type 9 selects a list") << 9 << QByteArray("AT^WSSL=\"TB\"");
        QTest::newRow("type 12 erases") << 12 << QByteArray("AT^WSEL=\"NE\"");
        QTest::newRow("control character in an entry") << 3 << QByteArray("AT^WSWE=3,A\tB,1,1,0,");
    }
    void violations() {
        QFETCH(int, type);
        QFETCH(QByteArray, command);
        SimConfig cfg;
        cfg.phoneType = type;
        simat::Interpreter interp(cfg);
        // An entry command needs a selected list, so the tab row gets one first and is judged for
        // its content. Only the answer to the second command is checked.
        interp.answer("AT^WSSL=\"TB\"");
        QVERIFY(!interp.answer(command).violation.isEmpty());
    }

    void seedsAndErase() {
        SimConfig cfg;
        cfg.phoneBook.entries = 7;
        cfg.phoneBook.eraseMs = 1234;
        simat::Interpreter interp(cfg);
        QCOMPARE(interp.phoneBook().list("TB").size(), 7);
        // With seven entries the one at index 6 carries the VIP flag.
        QVERIFY(interp.phoneBook().list("TB")[6].vip);
        const simat::Answer erase = interp.answer("AT^WSEL=\"TB\"");
        QCOMPARE(erase.delayMs, 1234);
        QVERIFY(interp.phoneBook().list("TB").isEmpty());
        // The entry count fills both lists, and erasing the phone book leaves the providers as
        // they were.
        QCOMPARE(interp.phoneBook().list("NE").size(), 7);
        // The count of 7 is still set in this config, so the empty flag has to win over it.
        cfg.phoneBook.empty = true;
        simat::Interpreter empty(cfg);
        QVERIFY(empty.phoneBook().list("NE").isEmpty());
    }

    // A lost reply: the entry is stored, the answer never leaves.
    void lostReplyStores() {
        SimConfig cfg;
        cfg.phoneBook.empty = true;
        // The fault waits for the second AT^WSWE: A is answered with OK, B gets no answer, and yet
        // both are in the list.
        cfg.phoneBook.faults << SimListFault{"AT^WSWE", 2, SimListFault::Kind::LostReply, 20, {}};
        simat::Interpreter interp(cfg);
        interp.answer("AT^WSSL=\"NE\"");
        QCOMPARE(outcome(interp.answer("AT^WSWE=1,A,1,1")), QStringLiteral("OK"));
        QCOMPARE(outcome(interp.answer("AT^WSWE=1,B,1,2")), QStringLiteral("-"));
        QCOMPARE(interp.phoneBook().list("NE").size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSimPhoneBook)
#include "test_simphonebook.moc"
