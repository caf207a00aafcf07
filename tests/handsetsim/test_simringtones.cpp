// The simulated handset's melody list and ringtone assignments: answers per phone type,
// what it refuses as a violation, and its fault switches.

#include "simat.h"

#include <QtTest>

namespace {

// "ok: <body>", "error", "silent", "raw: <bytes>", each with " !" when it is a violation.
QString outcome(const simat::Answer& a) {
    QString s;
    // Raw bytes win over the final result, so a fault such as "+CME ERROR: 100" shows as sent,
    // without its line ends.
    if (!a.raw.isEmpty())
        s = QStringLiteral("raw: ") + QString::fromLatin1(a.raw.trimmed());
    else if (a.final == simat::Answer::Final::Error)
        s = QStringLiteral("error");
    else if (a.final == simat::Answer::Final::Nothing)
        s = QStringLiteral("silent");
    else
        s = QStringLiteral("ok: ") + QString::fromLatin1(a.body);
    // Added to whichever outcome was chosen, so a plain "error" in a row also states that no
    // violation was recorded.
    if (!a.violation.isEmpty())
        s += QStringLiteral(" !");
    return s;
}

} // namespace

// Drives simat::Interpreter directly, with no process or terminal in between. outcome() flattens
// each Answer into one string, so a data row can state result, body and violation together.
class TestSimRingtones : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QString>("last");
        const QString list = QStringLiteral("ok: ^WFFO: 1,Jingle,0,MEL,0,12\r\n^WFFO: 2,Sonate,0,"
                                            "MEL,0,13\r\n^WFFO: 3,Glocken,0,WAV,1,21");
        // Types 2, 3 and 4 each want their own argument, "MEL", "0" and "3", but return the same
        // list. The row after these gives type 3 the argument of type 2 and expects a violation.
        QTest::newRow("type 2 list") << 2 << QByteArrayList{"AT^WFFO=\"MEL\""} << list;
        QTest::newRow("type 3 list") << 3 << QByteArrayList{"AT^WFFO=\"0\""} << list;
        QTest::newRow("type 4 list") << 4 << QByteArrayList{"AT^WFFO=\"3\""} << list;
        QTest::newRow("another type's argument")
            << 3 << QByteArrayList{"AT^WFFO=\"MEL\""} << "error !";
        QTest::newRow("list on type 1") << 1 << QByteArrayList{"AT^WFFO=\"0\""} << "error !";
        QTest::newRow("assignment on type 12") << 12 << QByteArrayList{"AT^WREX?"} << "error !";
        QTest::newRow("read") << 3 << QByteArrayList{"AT^WRAP?"} << "ok: ^WRAP: 12,6";
        QTest::newRow("set then read")
            << 3 << QByteArrayList{"AT^WRAL=13,2", "AT^WRAL?"} << "ok: ^WRAL: 13,2";
        // Id 10 is not in the melody list, whose lines end in 12, 13 and 21, yet it is accepted.
        QTest::newRow("set built-in 10")
            << 2 << QByteArrayList{"AT^WREX=10,6", "AT^WREX?"} << "ok: ^WREX: 10,6";
        // Only the last answer is compared, so the refusal shows through the read: the assignment
        // is still 3,2 and not 55,1.
        QTest::newRow("unlisted id is refused")
            << 3 << QByteArrayList{"AT^WREX=55,1", "AT^WREX?"} << "ok: ^WREX: 3,2";
        QTest::newRow("code 0") << 3 << QByteArrayList{"AT^WREX=0,3"} << "error !";
        QTest::newRow("empty code") << 3 << QByteArrayList{"AT^WREX=,3"} << "error !";
        // Together with the next row this marks the volume limits: 0 and 7 are violations, while 6
        // is accepted in the built-in row.
        QTest::newRow("volume 0") << 3 << QByteArrayList{"AT^WRIN=3,0"} << "error !";
        QTest::newRow("volume 7") << 3 << QByteArrayList{"AT^WRIN=3,7"} << "error !";
    }
    void answers() {
        QFETCH(int, type);
        QFETCH(QByteArrayList, commands);
        SimConfig cfg;
        cfg.phoneType = type;
        // One interpreter takes all commands of a row, so that a set is still in force for the
        // read after it.
        simat::Interpreter interp(cfg);
        simat::Answer a;
        for (const QByteArray& c : commands)
            a = interp.answer(c);
        QTEST(outcome(a), "last");
    }

    void faults_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("times");
        QTest::addColumn<QStringList>("outcomes");
        const QString ok = QStringLiteral("ok: +CBC: 0,80");
        // `at` is the occurrence of the command that fails first and `times` how many fail, with 0
        // for no end: 2 and 0 give ok, error, error.
        QTest::newRow("ERROR from the second on") << int(SimRingtoneConfig::Fault::Error) << 2 << 0
                                                  << QStringList({ok, "error", "error"});
        QTest::newRow("CME at the first only") << int(SimRingtoneConfig::Fault::Cme) << 1 << 1
                                               << QStringList({"raw: +CME ERROR: 100", ok, ok});
        QTest::newRow("silence at the third")
            << int(SimRingtoneConfig::Fault::Silence) << 3 << 1 << QStringList({ok, ok, "silent"});
    }
    void faults() {
        QFETCH(int, fault);
        QFETCH(int, at);
        QFETCH(int, times);
        QFETCH(QStringList, outcomes);
        SimConfig cfg;
        cfg.phoneType = 9;
        cfg.ringtones.fault = SimRingtoneConfig::Fault(fault);
        // Lower case on purpose against the "AT+CBC" sent below: the match must ignore case.
        cfg.ringtones.faultCommand = "at+cbc";
        cfg.ringtones.faultAt = at;
        cfg.ringtones.faultTimes = times;
        simat::Interpreter interp(cfg);
        for (const QString& expected : outcomes) {
            // Another command goes before each AT+CBC and must neither fail nor count. With `at` 2
            // the fault thus hits the fourth command overall, which is the second AT+CBC.
            QCOMPARE(outcome(interp.answer("AT+CGMI")), QStringLiteral("ok: SIEMENS"));
            QCOMPARE(outcome(interp.answer("AT+CBC")), expected);
        }
    }

    void malformedAndEmptyLists() {
        SimConfig cfg;
        cfg.phoneType = 3;
        cfg.ringtones.malformedList = true;
        // With no melodies left, the broken line can only come from the malformedList switch.
        cfg.ringtones.melodies.clear();
        simat::Interpreter interp(cfg);
        QCOMPARE(outcome(interp.answer("AT^WFFO=\"0\"")), QStringLiteral("ok: ^WFFO: 9,Kaputt,0"));
        // Changed after the interpreter was built and expected to take effect, so the interpreter
        // works on this very object; cfg has to outlive it.
        cfg.ringtones.malformedList = false;
        const simat::Answer empty = interp.answer("AT^WFFO=\"0\"");
        // outcome() would print "ok: " for a null and an empty body alike, so the Answer is
        // checked directly.
        QVERIFY(empty.body.isNull());
        QCOMPARE(empty.final, simat::Answer::Final::Ok);
    }
};

QTEST_GUILESS_MAIN(TestSimRingtones)
#include "test_simringtones.moc"
