// Identification and the status queries, against the handset simulator and, for replies
// no handset gives, straight against the parsers.

#include "linkfixture.h"

#include "fixtures/identification.h"

#include "link/mdlkommunikation.h"
#include "link/mdlphone.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"
#include "simat.h"
#include "simhandset.h"
#include "simport.h"

#include <QtTest>
#include <memory>
#include <optional>

// A handset of the configured kind on the in-process port, opened at its own speed.
class SimLine {
public:
    // Makes the port the current link through setEComm(), then configures it before opening it. A
    // test builds its SimConfig completely first, because the handset is constructed from it here.
    explicit SimLine(const SimConfig& cfg) : handset(cfg), port(handset) {
        setEComm(&port);
        const QList<int> speeds = handset.effectiveSpeeds();
        // Takes the first speed the handset offers, or 19200 if it names none, which gives for
        // example "19200,N,8,1".
        port.Configure(QStringLiteral("%1,N,8,1").arg(speeds.value(0, 19200)));
        port.Open(QStringLiteral("sim"));
        // The sending side has to end its commands the way this handset expects, so the global
        // flag follows the handset's mode.
        Sy.blnTxLfTermina = handset.lfMode();
        // QFAIL inside the lambda marks the test as failed but returns only from the lambda, so
        // the test function itself runs on.
        QObject::connect(&handset, &SimHandset::violation,
                         [](const QString& what) { QFAIL(qPrintable(what)); });
    }
    // The destructor body runs before the members are destroyed, so the link is detached while the
    // port still exists.
    ~SimLine() { setEComm(nullptr); }
    // Must stay declared before port: members are initialised in this order, and port is
    // constructed from handset. Destruction runs the other way, port first.
    SimHandset handset;
    SimPort port;
};

class TestPhone : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Runs after a failed row too, so the operation has ended before init() begins the next one.
    void cleanup() { m_op.reset(); }
    void identify_data();
    void identify();
    void identifyEverySimulatedModel();
    void identifyTransferError_data();
    void identifyTransferError();
    void parseWppn_data();
    void parseWppn();
    void modelText_data();
    void modelText();
    void signal_data();
    void signal();
    void battery_data();
    void battery();
    void clock_data();
    void clock();
    void replyParsers_data();
    void replyParsers();
    void queryFailureShowsReply_data();
    void queryFailureShowsReply();
};

// model is the answer to AT+CGMM and product the answer to AT^WPPN. reply is the text
// IdentifyPhone() hands back, which is the product reply where that decided the type and the model
// otherwise.
void TestPhone::identify_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QString>("aliasKey");
    QTest::addColumn<QString>("aliasValue");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("reply");

    for (const auto& [model, type] : identification::kModels)
        QTest::addRow("model %s", model.constData())
            << model << QByteArray() << ""
            << "" << true << type << QString::fromLatin1(model);

    // Guards the fixture against lost or added entries. On a mismatch the function returns here
    // and the rows below are not added.
    QCOMPARE(identification::kProducts.size(), 42);
    for (const auto& [reply, type] : identification::kProducts)
        QTest::addRow("product %s", reply.constData())
            << QByteArray("BRUSSELS") << reply << ""
            << "" << true << type << QString::fromLatin1(reply);

    // The same product reply must lead to type 10 whichever family name the handset gives.
    for (const QByteArray& family : identification::kFamilies)
        QTest::addRow("family %s", family.constData())
            << family << QByteArray("^WPPN: 6,SL400H") << ""
            << "" << true << 10 << "^WPPN: 6,SL400H";

    // Product names are compared with regard to case: "sl55" is not "SL55". The type is then 0,
    // but the reply is still returned.
    QTest::newRow("near miss in case")
        << QByteArray("BRUSSELS") << QByteArray("^WPPN: 4,sl55") << ""
        << "" << false << 0 << "^WPPN: 4,sl55";
    QTest::newRow("unknown model") << QByteArray("MC75") << QByteArray() << ""
                                   << "" << false << 0 << "MC75";
    QTest::newRow("model alias") << QByteArray("MC75") << QByteArray() << "MC75"
                                 << "3" << true << 3 << "MC75";
    // The key begins with "BRUSSELS:" although the model is Shark, so product aliases are looked
    // up under one fixed prefix for any family.
    QTest::newRow("product alias under any family")
        << QByteArray("Shark") << QByteArray("^WPPN: 5,SL999") << "BRUSSELS:^WPPN: 5,SL999"
        << "12" << true << 12 << "^WPPN: 5,SL999";
    // The BEL character is dropped for the alias key only. The reply keeps it, so the two texts
    // differ.
    QTest::newRow("alias with control character")
        << QByteArray("BRUSSELS") << QByteArray("^WPPN: 6,X\x07Y 12") << "BRUSSELS:^WPPN: 6,XY 12"
        << "9" << true << 9 << "^WPPN: 6,X\x07Y 12";
    // A fraction is refused, not cut down to 2.
    QTest::newRow("alias 2.5") << QByteArray("MC75") << QByteArray() << "MC75"
                               << "2.5" << false << 0 << "MC75";
    // 0 is the value for a handset that was not identified, so an alias cannot assign it. 14 in
    // the next row is refused as well.
    QTest::newRow("alias 0") << QByteArray("MC75") << QByteArray() << "MC75"
                             << "0" << false << 0 << "MC75";
    QTest::newRow("alias 14") << QByteArray("MC75") << QByteArray() << "MC75"
                              << "14" << false << 0 << "MC75";
}

void TestPhone::identify() {
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, product);
    QFETCH(QString, aliasKey);
    QFETCH(QString, aliasValue);
    LinkEnv env;
    SimConfig cfg;
    // Stays 3 in every row while the expected type varies, so the result has to come from the
    // replies.
    cfg.phoneType = 3;
    cfg.model = model;
    cfg.productReply = product;
    SimLine line(cfg);
    if (!aliasKey.isEmpty())
        QVERIFY(WriteIniStr(QStringLiteral("Alias"), aliasKey, aliasValue));

    // Neither -1 nor an empty reply is expected in any row, so both outputs must be written, also
    // when identification fails.
    int32_t type = -1;
    QString reply;
    QTEST(IdentifyPhone(type, reply), "ok");
    QTEST(int(type), "type");
    QTEST(reply, "reply");
    // The global keeps the raw reply even for a handset that is not recognised.
    QCOMPARE(Sy.PhoneID, reply);
}

void TestPhone::identifyEverySimulatedModel() {
    // The simulator keeps its own list of what real handsets answer.
    for (const SimIdentity& id : simat::identities()) {
        // The environment and the line are rebuilt for each identity and torn down at the end of
        // each pass, so nothing carries over from the previous handset.
        LinkEnv env;
        SimConfig cfg;
        cfg.phoneType = id.phoneType;
        cfg.model = id.model;
        cfg.productReply = id.product;
        SimLine line(cfg);
        int32_t type = 0;
        QString reply;
        // There are no data rows here, so the model is given as the message to tell which identity
        // failed.
        QVERIFY2(IdentifyPhone(type, reply), id.model.constData());
        QCOMPARE(int(type), id.phoneType);
    }
}

void TestPhone::identifyTransferError_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("failing");
    // -1 means the handset stays silent; 0 or more is the error number it answers with.
    QTest::addColumn<int>("cme");
    QTest::addColumn<QString>("reply");
    QTest::newRow("model query silent") << QByteArray("GALICIA") << "AT+CGMM" << -1 << "";
    QTest::newRow("product query silent") << QByteArray("BRUSSELS") << "AT^WPPN" << -1 << "";
    // A refusal is still an answer, so the model read before it is kept as the reply. After
    // silence, in the row above, the reply is empty.
    QTest::newRow("product query refused")
        << QByteArray("BRUSSELS") << "AT^WPPN" << 4 << "BRUSSELS";
}

void TestPhone::identifyTransferError() {
    QFETCH(QByteArray, model);
    QFETCH(QString, failing);
    QFETCH(int, cme);
    LinkEnv env;
    SimConfig cfg;
    cfg.model = model;
    cfg.productReply = "^WPPN: 4,SL55";
    // Limits the fault to the one command, so the product rows get past the model query first.
    cfg.faultsOnlyFor = failing.toLatin1();
    if (cme >= 0)
        cfg.cmeError = cme;
    else
        cfg.silentFromCommand = failing == QLatin1String("AT+CGMM") ? 1 : 2;
    SimLine line(cfg);
    MsgBox::Scripted boxes;
    // The answer has to be queued before the call that opens the box.
    boxes.answer(MsgBox::Result::Ok);

    int32_t type = -1;
    QString reply = QStringLiteral("old");
    QVERIFY(!IdentifyPhone(type, reply));
    QCOMPARE(type, 0);
    QTEST(reply, "reply");
    // Exactly one box is expected. Its text is resource 2002 followed by the failed command with
    // its carriage return, for example "AT^WPPN\r".
    QCOMPARE(boxes.texts(), QStringList{GetResString(2002) + failing + QLatin1Char('\r')});
    QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
}

void TestPhone::parseWppn_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::newRow("SL55") << "^WPPN: 4,SL55" << true << "SL55";
    // The number counts every character of the name: T, o, BEL, blank, S, 6, 0, 0 make 8.
    QTest::newRow("BEL in the name") << "^WPPN: 8,To\a S600" << true << "To\a S600";
    QTest::newRow("blanks around") << "  ^WPPN: 9,Sinus 501  " << true << "Sinus 501";
    // 5 is announced but "SL55" has 4 characters, so the whole reply is refused.
    QTest::newRow("length differs") << "^WPPN: 5,SL55" << false << "";
    QTest::newRow("OK") << "OK" << false << "";
    QTest::newRow("no comma") << "^WPPN: 4 SL55" << false << "";
    QTest::newRow("too short") << "^WPPN:1,X" << false << "";
    QTest::newRow("length not a number") << "^WPPN: x,SL55" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestPhone::parseWppn() {
    QFETCH(QString, reply);
    // The failing rows expect an empty name, so the parser has to clear what was there before.
    QString name = QStringLiteral("old");
    QTEST(ParseWPPN(reply, name), "ok");
    QTEST(name, "name");
}

void TestPhone::modelText_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("text");
    QTest::newRow("BRUSSELS") << QByteArray("BRUSSELS") << "BRUSSELS [^WPPN: 4,SL55]";
    QTest::newRow("BORNEO") << QByteArray("BORNEO") << "BORNEO [^WPPN: 4,SL55]";
    // The handset has the same product reply as in the other rows, yet it is not added for this
    // model.
    QTest::newRow("Shark keeps the bare model") << QByteArray("Shark") << "Shark";
    QTest::newRow("GALICIA") << QByteArray("GALICIA") << "GALICIA";
}

void TestPhone::modelText() {
    QFETCH(QByteArray, model);
    LinkEnv env;
    SimConfig cfg;
    cfg.model = model;
    cfg.productReply = "^WPPN: 4,SL55";
    SimLine line(cfg);
    QString text;
    QVERIFY(GetPhoneModelText(text));
    QTEST(text, "text");
}

void TestPhone::signal_data() {
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    // The value 0 to 31 is scaled to a level from 0 to 99, and the text shows 2 * 5 - 113 = -103
    // dBm.
    QTest::newRow("one digit") << 5 << 16 << "-- 103 dBm";
    QTest::newRow("two digits") << 23 << 73 << "-- 67 dBm";
    QTest::newRow("best") << 31 << 99 << "-- 51 dBm";
    QTest::newRow("weakest") << 0 << 0 << "-- 113 dBm";
    // 99 lies outside the scale and means unknown: level 0 and no dBm figure, unlike the real 0 in
    // the row above.
    QTest::newRow("not known") << 99 << 0 << "--";
}

void TestPhone::signal() {
    QFETCH(int, rssi);
    LinkEnv env;
    SimConfig cfg;
    cfg.rssi = rssi;
    SimLine line(cfg);
    const SignalReading reading = GetSignalLevel();
    QTEST(int(reading.Level), "level");
    QTEST(reading.Text, "text");
}

void TestPhone::battery_data() {
    QTest::addColumn<int>("charge");
    // The three rows have three, two and one digits, so a parser that reads a fixed width would
    // fail one of them.
    QTest::newRow("100") << 100;
    QTest::newRow("85") << 85;
    QTest::newRow("5") << 5;
}

void TestPhone::battery() {
    QFETCH(int, charge);
    LinkEnv env;
    SimConfig cfg;
    cfg.batteryCharge = charge;
    SimLine line(cfg);
    QCOMPARE(int(GetBatteryLevel()), charge);
}

void TestPhone::clock_data() {
    QTest::addColumn<QByteArray>("clock");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("message"); // "could not be read" shown
    const QDateTime jan12(QDate(2024, 1, 12), QTime(10, 30, 5));
    QTest::newRow("plain") << QByteArray("24/01/12,10:30:05") << QByteArray() << true << jan12
                           << false;
    // The zone is ignored: with +04 or -32 the time stays 10:30:05 as the handset shows it.
    QTest::newRow("zone east") << QByteArray("24/01/12,10:30:05") << QByteArray("+04") << true
                               << jan12 << false;
    QTest::newRow("zone west") << QByteArray("24/01/12,10:30:05") << QByteArray("-32") << true
                               << jan12 << false;
    QTest::newRow("year 29") << QByteArray("29/12/31,23:59:59") << QByteArray() << true
                             << QDateTime(QDate(2029, 12, 31), QTime(23, 59, 59)) << false;
    // Two-digit years turn over between 29 and 30: 29 is read as 2029, 30 as 1930.
    QTest::newRow("year 30") << QByteArray("30/01/01,00:00:00") << QByteArray() << true
                             << QDateTime(QDate(1930, 1, 1), QTime(0, 0, 0)) << false;
    QTest::newRow("no such day") << QByteArray("24/02/30,10:30:05") << QByteArray() << false
                                 << QDateTime() << false;
    // The first field is far beyond two digits and must end in a plain failure, not in a wrapped
    // or invented date.
    QTest::newRow("date-time beyond its range")
        << QByteArray("300000000/01/12,01:00:51") << QByteArray("+04") << false << QDateTime()
        << false;
    QTest::newRow("time missing a part")
        << QByteArray("24/01/12,10:30") << QByteArray() << false << QDateTime() << false;
    // Without a comma there is no date and time to take apart. Of the failing rows this is the
    // only one that shows a box; the others just return false.
    QTest::newRow("no comma") << QByteArray("24/01/12 10:30:05") << QByteArray() << false
                              << QDateTime() << true;
}

void TestPhone::clock() {
    QFETCH(QByteArray, clock);
    QFETCH(QByteArray, zone);
    QFETCH(bool, ok);
    LinkEnv env;
    SimConfig cfg;
    cfg.clock = clock;
    cfg.clockZone = zone;
    SimLine line(cfg);
    // Installed in every row, also where no box is expected, so that the check for an empty list
    // below has something to look at.
    MsgBox::Scripted boxes;
    QFETCH(bool, message);
    if (message)
        boxes.answer(MsgBox::Result::Ok);
    QDateTime date;
    QCOMPARE(GetPhoneClock(date), ok);
    if (ok)
        QTEST(date, "date");
    if (message) {
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Uhrzeit des Telefon konnte nicht ermittelt werden.")});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Information);
        QCOMPARE(boxes.shown().front().title, QStringLiteral("Korvo"));
    } else {
        QVERIFY(boxes.shown().empty());
    }
}

void TestPhone::replyParsers_data() {
    // Replies no working handset gives: every one must be read without going out of bounds.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("signalText");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("clock"); // ClockParse
    QTest::newRow("empty") << "" << 0 << "" << 0 << int(ClockParse::NoComma);
    QTest::newRow("prefix only") << "+CSQ: " << 0 << "" << 0 << int(ClockParse::NoComma);
    // One digit at the very end of the text: 7 gives level 22 and 2 * 7 - 113 = -99 dBm.
    QTest::newRow("seven characters")
        << "+CSQ: 7" << 22 << "-- 99 dBm" << 0 << int(ClockParse::NoComma);
    // The comma gets the clock parser past its first check, so the result is Bad and not NoComma.
    QTest::newRow("letters") << "+CSQ: ab,cd" << 0 << "" << 0 << int(ClockParse::Bad);
    // The signal parser does not insist on its own prefix: it reads the 0 as a strength, which
    // gives -113 dBm. The charge after the comma is missing and counts as 0.
    QTest::newRow("battery cut short")
        << "+CBC: 0," << 0 << "-- 113 dBm" << 0 << int(ClockParse::Bad);
    // In a battery reply the charge follows "+CBC: 0," at index 8. Here the 24 of the year stands
    // at that index, hence a battery value of 24.
    QTest::newRow("clock without time")
        << "+CCLK: \"24/01/12,\"" << 0 << "" << 24 << int(ClockParse::Bad);
    // The zone sign comes where the seconds should be, so the time is incomplete.
    QTest::newRow("zone without seconds")
        << "+CCLK: \"24/01/12,10:30:+04\"" << 0 << "" << 24 << int(ClockParse::Bad);
}

void TestPhone::replyParsers() {
    QFETCH(QString, reply);
    // Each reply goes to all three parsers, whichever command its prefix belongs to. They work on
    // the text alone, so no link is opened.
    const SignalReading reading = ParseSignalReply(reply);
    QTEST(int(reading.Level), "level");
    QTEST(reading.Text, "signalText");
    QTEST(int(ParseBatteryReply(reply)), "battery");
    QDateTime date;
    QTEST(int(ParseClockReply(reply, date)), "clock");
}

void TestPhone::queryFailureShowsReply_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("signal") << "AT+CSQ";
    QTest::newRow("battery") << "AT+CBC";
    QTest::newRow("clock") << "AT+CCLK?";
}

void TestPhone::queryFailureShowsReply() {
    // A handset that stopped answering: the query says so in a plain box (no icon), with the
    // transfer error and its command rather than an empty text, and gives its neutral value.
    QFETCH(QString, command);
    LinkEnv env;
    SimConfig cfg;
    // Silent from the first command on, so whichever query is made fails at once.
    cfg.silentFromCommand = 1;
    SimLine line(cfg);
    MsgBox::Scripted boxes;
    boxes.answer(MsgBox::Result::Ok);
    if (command == QLatin1String("AT+CSQ")) {
        const SignalReading reading = GetSignalLevel();
        QCOMPARE(int(reading.Level), 0);
        QCOMPARE(reading.Text, QString());
    } else if (command == QLatin1String("AT+CBC")) {
        QCOMPARE(int(GetBatteryLevel()), 0);
    } else {
        QDateTime date;
        QVERIFY(!GetPhoneClock(date));
    }
    // One box and no more: after a transfer error GetPhoneClock() does not add its own message
    // that the time could not be read.
    QCOMPARE(boxes.shown().size(), size_t(1));
    const MsgBox::Request& box = boxes.shown().front();
    QCOMPARE(box.text, GetResString(2002) + command + QLatin1Char('\r'));
    QCOMPARE(box.icon, MsgBox::Icon::None);
    QCOMPARE(box.buttons, MsgBox::Buttons::Ok);
    QCOMPARE(box.title, QStringLiteral("Korvo"));
}

QTEST_MAIN(TestPhone)
#include "test_phone.moc"
