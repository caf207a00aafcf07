// Dialling prefixes: the query and its replies, the field check, and the command on the wire.

#include <QTest>
#include <optional>

#include "link/mdlkommunikation.h"
#include "vcffixture.h"
#include "vorwahl.h"

// The functions under test take no port or handset argument. They reach the link that VcfSession
// installs globally, so a case that talks to the handset must build its session first.
class TestVorwahl : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Qt Test runs init() and cleanup() around every data row as well, so an operation does not
    // carry over from one row to the next.
    void cleanup() { m_op.reset(); }
    void query_data() {
        // The raw value placed in the simulated handset; "set" is the expected return value of the
        // query.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QStringList>("fields"); // empty: not four parts
        QTest::newRow("set") << QByteArray("00,49,0,30") << true
                             << QStringList{"00", "49", "0", "30"};
        // Four parts of which the last is empty: the reply still splits, but the query counts the
        // prefixes as not set.
        QTest::newRow("area code empty")
            << QByteArray("00,49,0,") << false << QStringList{"00", "49", "0", ""};
        // Zeros in all four parts count as not set, although no part is empty.
        QTest::newRow("all zero") << QByteArray("0,0,0,0") << false
                                  << QStringList{"0", "0", "0", "0"};
        // Switched off still returns true from the query, so a caller needs VorwahlSwitchedOff()
        // to tell it from real prefixes.
        QTest::newRow("switched off") << QByteArray(",,,") << true << QStringList{"", "", "", ""};
        // The query does not judge the number of parts: it returns true here, and only
        // VorwahlSplitReply() rejects the text.
        QTest::newRow("three parts") << QByteArray("00,49,30") << true << QStringList{};
    }
    void query() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, set);
        QFETCH(QStringList, fields);
        VcfSession s(12);
        // Goes straight into the handset's configuration, so the value has to travel back over the
        // simulated link as a reply.
        s.handset->config().prefixes.value = stored;
        TextSink status;
        QString reply;
        // Opened while m_op is still open; the status texts of the query arrive in the sink given
        // here.
        LinkOperation reporting(OperationSinks{&status});
        QCOMPARE(CheckVorwahlSettings(reply), set);
        QCOMPARE(reply, QString::fromLatin1(stored));
        QCOMPARE(status.texts, (QStringList{"Prüfe Vorwahl Einstellungen...", "Bereit."}));
        // An exact comparison of the whole list: the query costs one command and nothing is sent
        // before or after it.
        QCOMPARE(s.handset->commands(), QStringList{QStringLiteral("AT^SACO?")});
        QStringList got;
        QCOMPARE(VorwahlSplitReply(reply, got), !fields.isEmpty());
        // Also checked when the split fails, so the list has to stay empty for "00,49,30".
        QCOMPARE(got, fields);
        QCOMPARE(VorwahlSwitchedOff(reply), stored == ",,,");
    }

    void queryFails() {
        SimConfig sc;
        // Has to be set before the session is built, because the constructor creates the handset
        // from this configuration.
        sc.errorTimes = 10;
        VcfSession s(12, {}, sc);
        // The error box needs an answer queued beforehand, as a scripted box without one ends the
        // process.
        s.boxes.answer(MsgBox::Result::Ok);
        // Starts with text so that the check below proves a failed query clears the reply.
        QString reply = QStringLiteral("alt");
        TextSink status;
        LinkOperation reporting(OperationSinks{&status});
        QVERIFY(!CheckVorwahlSettings(reply));
        QVERIFY(reply.isEmpty());
        // The closing "Bereit." of a successful query is absent after a failure.
        QCOMPARE(status.texts, QStringList{QStringLiteral("Prüfe Vorwahl Einstellungen...")});
        QCOMPARE(s.boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        QVERIFY(s.boxes.texts().first().startsWith(
            QStringLiteral("Die Vorwahleinstellungen konnten nicht ermittelt werden.")));
    }

    void fields_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("useVw");
        QTest::addColumn<QString>("refusal"); // "" accepted
        QTest::addColumn<int>("field");       // the field the refusal is about
        // Compared for accepted rows only, so refused rows leave it empty.
        QTest::addColumn<QString>("command");
        const QString empty = QStringLiteral(
            "Mindestens eines der Eingabefelder A-D ist leer. Diese Eingabe macht keinen Sinn. "
            "Bitte prüfen Sie Ihre Eingabe oder schalten Sie die Verwendung von Vorwalen aus.");
        const QString digits = QStringLiteral("Bitte geben Sie nur Ziffern ein.");
        QTest::newRow("Berlin") << QStringList{"00", "49", "0", "30"} << true << "" << -1
                                << "AT^SACO=00,49,0,30";
        // The blank is passed on to VorwahlCommand() untrimmed, so both the check and the command
        // have to ignore it.
        QTest::newRow("blank around a value is trimmed")
            << QStringList{"00", "49", "0", " 30"} << true << "" << -1 << "AT^SACO=00,49,0,30";
        // A lone blank is trimmed to nothing and gets the message about empty fields, not the one
        // about digits.
        QTest::newRow("area code empty")
            << QStringList{"00", "49", "0", " "} << true << empty << 3 << "";
        QTest::newRow("letter pasted")
            << QStringList{"00", "4a9", "0", "30"} << true << digits << 1 << "";
        QTest::newRow("locale number")
            << QStringList{"00", "49", "0", "1.000"} << true << digits << 3 << "";
        // Five digits are too many for the first field; the refusal uses the same text as for a
        // letter.
        QTest::newRow("too long") << QStringList{"00000", "49", "0", "30"} << true << digits << 0
                                  << "";
        // Field 0 holds a letter and field 1 is empty, yet field 1 is reported: emptiness is
        // checked across the fields before digits are.
        QTest::newRow("an empty field before a wrong one")
            << QStringList{"0a", "", "0", "30"} << true << empty << 1 << "";
        // Without prefixes the empty fields are accepted, and the command consists of the three
        // commas alone.
        QTest::newRow("switched off")
            << QStringList{"", "", "", ""} << false << "" << -1 << "AT^SACO=,,,";
    }
    void fields() {
        QFETCH(QStringList, fields);
        QFETCH(bool, useVw);
        QFETCH(QString, refusal);
        QFETCH(QString, command);
        int field = -1;
        QCOMPARE(VorwahlCheckFields(fields, useVw, &field), refusal);
        // QTEST reads the expected index from the column of this name; QFETCH would clash with the
        // local variable that receives the result.
        QTEST(field, "field");
        if (refusal.isEmpty())
            QCOMPARE(VorwahlCommand(fields, useVw), command);
    }

    void send_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("Bielefeld")
            << 12 << "AT^SACO=00,49,0,521" << true << QByteArray("00,49,0,521");
        QTest::newRow("off") << 8 << "AT^SACO=,,," << true << QByteArray(",,,");
        // send() presets no prefixes, so the expected value is the one the simulated handset
        // starts with: a refused change leaves it alone.
        QTest::newRow("handset refuses")
            << 12 << "AT^SACO=00,49,0,5211234" << false << QByteArray("00,49,0,30");
    }
    void send() {
        QFETCH(int, phoneType);
        QFETCH(QString, command);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, stored);
        VcfSession s(phoneType);
        QCOMPARE(VorwahlSend(command), accepted);
        QCOMPARE(s.handset->config().prefixes.value, stored);
        // Sent once: a lost reply is not answered by sending the change again.
        const QByteArray end = phoneType >= 11 ? "\r\n" : "\r";
        // The command must be the first thing on the wire, with the line end of the phone type:
        // type 12 expects CR LF, type 8 a bare CR.
        QVERIFY(s.handset->receivedBytes().startsWith(command.toLatin1() + end));
        QCOMPARE(s.handset->commands().filter(QStringLiteral("AT^SACO")), QStringList{command});
        // The handset notes a refused command as a violation, so the list is empty exactly for the
        // accepted rows.
        QCOMPARE(s.handset->violations().isEmpty(), accepted);
    }

    void olderHandsetsKnowNoPrefixes() {
        // Type 5 needs no error setting to fail: the query itself is a violation for this handset,
        // which also shows that it was sent.
        VcfSession s(5);
        s.boxes.answer(MsgBox::Result::Ok);
        QString reply;
        QVERIFY(!CheckVorwahlSettings(reply));
        QVERIFY(!s.handset->violations().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVorwahl)
#include "test_vorwahl.moc"
