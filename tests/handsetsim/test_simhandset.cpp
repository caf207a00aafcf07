// The simulated handset on the wire: what each phone type says, the framings, the line
// speeds and terminators, the fault switches and the commands it refuses.

#include "fixtures/identification.h"
#include "fixtures/testclock.h"
#include "simat.h"
#include "simhandset.h"
#include "timebase.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <functional>
#include <utility>

using Tweak = std::function<void(SimConfig&)>;
// Registers the std::function type with Qt's meta-type system, so the _data slots can carry one as
// a test column and QFETCH can read it back. The rows write Tweak(...) around each lambda because
// the type of a streamed value must match its column, and a bare lambda has a type of its own.
Q_DECLARE_METATYPE(Tweak)

namespace {

// The identification table as the application reads it: model replies and whole
// product-name replies -> phone type.
const QMap<QByteArray, int> kModels = [] {
    // Filled in a lambda that is called on the spot, so the map itself can stay const. A reply
    // listed twice would keep the type inserted last.
    QMap<QByteArray, int> m;
    for (const auto& [reply, type] : identification::kModels)
        m.insert(reply, type);
    return m;
}();
const QSet<QByteArray> kFamilies(identification::kFamilies.begin(),
                                 identification::kFamilies.end());
const QMap<QByteArray, int> kProducts = [] {
    QMap<QByteArray, int> m;
    for (const auto& [reply, type] : identification::kProducts)
        m.insert(reply, type);
    return m;
}();

// A handset with everything it sends collected.
struct Line {
    // The lambdas capture this and are connected without a context object, so they run directly
    // inside the handset's emit and depend on this Line staying at its address. The connections
    // are made before the speed is set, so anything sent from then on is collected.
    explicit Line(const SimConfig& cfg = {}) : h(cfg) {
        QObject::connect(&h, &SimHandset::transmit, [this](const QByteArray& b) {
            out += b;
            pieces << b;
        });
        QObject::connect(&h, &SimHandset::violation,
                         [this](const QString& what) { violations << what; });
        const QList<int> speeds = h.effectiveSpeeds();
        // Starts the line at a speed this handset answers at. The list must not be empty, as
        // first() requires an element. Tests that want a wrong speed or a closed line call
        // setLineSpeed() again afterwards.
        h.setLineSpeed(speeds.first());
    }
    // Sends and returns what came back once the handset has nothing more to say.
    QByteArray ask(const QByteArray& bytes) {
        // The offset is taken before receive(), so bytes sent during that call count as part of
        // the answer. The first "ATZ\r" on a default handset leaves 10 bytes in out, so a second
        // ask() returns what starts at offset 10.
        const qsizetype from = out.size();
        h.receive(bytes);
        settle();
        return out.mid(from);
    }
    // A minute of program time, which costs no real time: a late reply stays late.
    void settle() {
        timebase::EventWait wait;
        // A failing QVERIFY leaves only settle(), not the test that called it: ask() still returns
        // what has arrived so far, and the test is marked as failed.
        QVERIFY(wait.until([this] { return h.idle(); }, timebase::Deadline(60.0)));
    }
    // The command with the line end this handset wants.
    QByteArray cmd(const QByteArray& c) const { return c + (h.lfMode() ? "\r\n" : "\r"); }

    SimHandset h;
    QByteArray out;
    // Keeps the borders between transmissions, which out loses by joining them. The split test
    // depends on these borders.
    QList<QByteArray> pieces;
    QStringList violations;
};

// The data line of a long-tail reply, as the application cuts it.
QByteArray body(const QByteArray& reply, const QByteArray& sent) {
    // The argument sent must include its line end, since the echo repeats it. For "AT+CGMM\r" the
    // reply has 25 bytes: 8 of echo, 2 of CR LF, 7 of "GALICIA" and 8 of tail, so mid(10, 7) cuts
    // out the name. A short tail, a missing echo or an ERROR gives the marker text instead, which
    // then shows up in the failed comparison.
    if (!reply.startsWith(sent + "\r\n") || !reply.endsWith("\r\n\r\nOK\r\n"))
        return "<not a data reply: " + reply + ">";
    return reply.mid(sent.size() + 2, reply.size() - sent.size() - 2 - 8);
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the one it is
// named after. The tests that talk to a handset build their own Line in the body, so fault
// counters, clock and data mode do not carry over from one row to the next.
class TestSimHandset : public QObject {
    Q_OBJECT
    TestClock m_clock;

private slots:

    // Checks the simulator's identities against the application's table. An identity without a
    // product reply must be recognised by its model alone. One with a product reply has only a
    // family name as its model, and the product decides the type.
    void identityTable() {
        int products = 0;
        QSet<int> types;
        for (const SimIdentity& id : simat::identities()) {
            types << id.phoneType;
            if (id.product.isEmpty()) {
                // The default of -1 lies outside the types 1 to 13, so a reply missing from the
                // table fails the comparison.
                QCOMPARE(kModels.value(id.model, -1), id.phoneType);
                continue;
            }
            ++products;
            QVERIFY2(kFamilies.contains(id.model), id.model.constData());
            QCOMPARE(kProducts.value(id.product, -1), id.phoneType);
            // The number in front of the comma is the length of the name behind it.
            const qsizetype comma = id.product.indexOf(',');
            // The name starts after the 7 characters of "^WPPN: ". In "^WPPN: 8,To\x07 S600" the
            // comma is at index 8 and the size is 17, so the number 8 must equal 17 - 8 - 1.
            // Control characters count as bytes of the name.
            QCOMPARE(id.product.mid(7, comma - 7).toInt(), id.product.size() - comma - 1);
        }
        QCOMPARE(products, kProducts.size());
        // The comparison above would still pass if both tables lost an entry together; the fixed
        // number catches that.
        QCOMPARE(products, 42);
        for (int t = 1; t <= 13; ++t) {
            QVERIFY(types.contains(t));
            QCOMPARE(simat::defaultIdentity(t).phoneType, t);
        }
    }

    void identifiesAsItsType_data() {
        QTest::addColumn<int>("type");
        for (int t = 1; t <= 13; ++t)
            QTest::addRow("type %d", t) << t;
    }
    // Plays the two identification queries for each type and looks the answers up in the
    // application's table, so simulator and application must agree on the result and not just on
    // the wording.
    void identifiesAsItsType() {
        QFETCH(int, type);
        SimConfig cfg;
        cfg.phoneType = type;
        Line line(cfg);
        QCOMPARE(line.h.lfMode(), type >= 11);

        const QByteArray model = body(line.ask(line.cmd("AT+CGMM")), line.cmd("AT+CGMM"));
        const QByteArray wppn = line.ask(line.cmd("AT^WPPN"));
        if (type <= 4) {
            QCOMPARE(kModels.value(model, -1), type);
            // Types up to 4 refuse this query, so the raw reply is compared; body() would only
            // return its marker text.
            QCOMPARE(wppn, line.cmd("AT^WPPN") + "\r\nERROR\r\n");
        } else {
            QVERIFY2(kFamilies.contains(model), model.constData());
            QCOMPARE(kProducts.value(body(wppn, line.cmd("AT^WPPN")), -1), type);
        }
        // Includes the refused AT^WPPN: a plain ERROR for a query the handset does not know is not
        // a violation.
        QVERIFY(line.violations.isEmpty());
    }

    void framing_data() {
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("expected");
        auto none = [](SimConfig&) {};
        // After the echo, the data line and the result each stand between their own CR LF pairs,
        // which puts two pairs between "GALICIA" and "OK". The short tail in the next row drops
        // one of them.
        QTest::newRow("long tail") << Tweak(none) << QByteArray("AT+CGMM\r")
                                   << QByteArray("AT+CGMM\r\r\nGALICIA\r\n\r\nOK\r\n");
        QTest::newRow("short tail")
            << Tweak([](SimConfig& c) { c.tail = SimConfig::Tail::Short; })
            << QByteArray("AT+CGMM\r") << QByteArray("AT+CGMM\r\r\nGALICIA\r\nOK\r\n");
        QTest::newRow("final result only")
            << Tweak(none) << QByteArray("AT+CMEE=0\r") << QByteArray("AT+CMEE=0\r\r\nOK\r\n");
        QTest::newRow("LF mode echoes the LF")
            << Tweak([](SimConfig& c) { c.phoneType = 12; }) << QByteArray("AT+CGMM\r\n")
            << QByteArray("AT+CGMM\r\n\r\nRaptor\r\n\r\nOK\r\n");
        // The CR already completes the command, yet the LF behind it still lands ahead of the
        // reply in the output.
        QTest::newRow("CR LF to a CR handset: LF echoed before the reply")
            << Tweak(none) << QByteArray("ATZ\r\n") << QByteArray("ATZ\r\n\r\nOK\r\n");
        QTest::newRow("no echo") << Tweak([](SimConfig& c) { c.echo = false; })
                                 << QByteArray("ATZ\r") << QByteArray("\r\nOK\r\n");
        QTest::newRow("unknown command")
            << Tweak(none) << QByteArray("AT+COPS?\r") << QByteArray("AT+COPS?\r\r\nERROR\r\n");
        QTest::newRow("lower case") << Tweak(none) << QByteArray("at+cgmi\r")
                                    << QByteArray("at+cgmi\r\r\nSIEMENS\r\n\r\nOK\r\n");
        QTest::newRow("signal unknown")
            << Tweak([](SimConfig& c) { c.rssi = 99; }) << QByteArray("AT+CSQ\r")
            << QByteArray("AT+CSQ\r\r\n+CSQ: 99,99\r\n\r\nOK\r\n");
        QTest::newRow("battery full")
            << Tweak([](SimConfig& c) { c.batteryCharge = 100; }) << QByteArray("AT+CBC\r")
            << QByteArray("AT+CBC\r\r\n+CBC: 0,100\r\n\r\nOK\r\n");
        // The zone is appended to the time inside the quotes. With the clock given in the
        // configuration the reply is an exact text, so no tolerance is needed here.
        QTest::newRow("clock with zone")
            << Tweak([](SimConfig& c) {
                   c.clock = "24/01/12,10:30:05";
                   c.clockZone = "+04";
               })
            << QByteArray("AT+CCLK?\r")
            << QByteArray("AT+CCLK?\r\r\n+CCLK: \"24/01/12,10:30:05+04\""
                          "\r\n\r\nOK\r\n");
        QTest::newRow("product name with BEL")
            << Tweak([](SimConfig& c) {
                   // A type above 4 is needed, as the lower ones answer this query with ERROR. The
                   // BEL must pass through unchanged and counts as one of the 8 bytes.
                   c.phoneType = 5;
                   c.productReply = QByteArray("^WPPN: 8,To\x07 S600");
               })
            << QByteArray("AT^WPPN\r")
            << QByteArray("AT^WPPN\r\r\n^WPPN: 8,To\x07 S600\r\n\r\nOK\r\n");
    }
    void framing() {
        QFETCH(Tweak, tweak);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, expected);
        SimConfig cfg;
        // The tweak has to run before the Line is built, because the handset receives its
        // configuration in the constructor.
        tweak(cfg);
        Line line(cfg);
        QCOMPARE(line.ask(sent), expected);
    }

    void lineSpeedAndTerminator_data() {
        QTest::addColumn<int>("type");
        // With -1 the phone type decides the line end; 0 forces CR even on a type that would want
        // CR LF, as the type 11 row shows.
        QTest::addColumn<int>("lfTerminator");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answers");
        QTest::newRow("type 3 at 19200") << 3 << -1 << 19200 << QByteArray("ATZ\r") << true;
        QTest::newRow("type 3 at 115200") << 3 << -1 << 115200 << QByteArray("ATZ\r") << false;
        QTest::newRow("type 5 at 115200") << 5 << -1 << 115200 << QByteArray("ATZ\r") << true;
        QTest::newRow("type 12, CR LF") << 12 << -1 << 115200 << QByteArray("ATZ\r\n") << true;
        QTest::newRow("type 12, CR only") << 12 << -1 << 115200 << QByteArray("ATZ\r") << false;
        QTest::newRow("type 12 at 19200") << 12 << -1 << 19200 << QByteArray("ATZ\r\n") << false;
        // The bare CRs do not complete a command here, but what they leave behind must not spoil
        // the properly ended one that follows.
        QTest::newRow("type 12 after CR-only probes")
            << 12 << -1 << 115200 << QByteArray("ATZ\rATZ\rATZ\r\n") << true;
        QTest::newRow("type 11 set to CR") << 11 << 0 << 115200 << QByteArray("ATZ\r") << true;
        QTest::newRow("port closed") << 3 << -1 << 0 << QByteArray("ATZ\r") << false;
    }
    void lineSpeedAndTerminator() {
        QFETCH(int, type);
        QFETCH(int, lfTerminator);
        QFETCH(int, speed);
        QFETCH(QByteArray, sent);
        QFETCH(bool, answers);
        SimConfig cfg;
        cfg.phoneType = type;
        cfg.lfTerminator = lfTerminator;
        Line line(cfg);
        line.h.setLineSpeed(speed);
        const QByteArray reply = line.ask(sent);
        QCOMPARE(reply.contains("OK"), answers);
        // There are two kinds of silence. At a wrong speed or on a closed line nothing at all
        // comes back. At the right speed with the wrong line end the handset may still echo, so
        // only the missing OK is checked then.
        if (!answers && !line.h.answersAtCurrentSpeed())
            QCOMPARE(reply, QByteArray()); // out of step: not even an echo
        // The record holds what was put on the line, whether or not the handset could understand
        // it.
        QCOMPARE(line.h.receivedBytes(), sent);
    }

    // The default handset answers at 19200, so 115200 is out of step. With this switch the four
    // bytes sent bring four unreadable ones back instead of silence, and no command is recognised.
    void garbageAtWrongSpeed() {
        SimConfig cfg;
        cfg.garbageAtWrongSpeed = true;
        Line line(cfg);
        line.h.setLineSpeed(115200);
        const QByteArray reply = line.ask("ATZ\r");
        QCOMPARE(reply.size(), 4);
        QVERIFY(!reply.contains("ATZ") && !reply.contains("OK"));
        QVERIFY(line.h.commands().isEmpty());
    }

    void faults_data() {
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QList<QByteArray>>("replies");
        const QByteArray ok = "ATZ\r\r\nOK\r\n", err = "ATZ\r\r\nERROR\r\n";
        // The count is used up by the commands: two ERRORs, then the third ATZ is answered
        // normally.
        QTest::newRow("ERROR twice")
            << Tweak([](SimConfig& c) { c.errorTimes = 2; })
            << QList<QByteArray>{"ATZ\r", "ATZ\r", "ATZ\r"} << QList<QByteArray>{err, err, ok};
        QTest::newRow("CME error")
            << Tweak([](SimConfig& c) { c.cmeError = 3; }) << QList<QByteArray>{"AT+CGMM\r"}
            << QList<QByteArray>{"AT+CGMM\r\r\n+CME ERROR: 3\r\n"};
        // The ATZ on either side gets its OK although five errors are pending, so the filter
        // leaves other commands alone.
        QTest::newRow("faults for one command only")
            << Tweak([](SimConfig& c) {
                   c.errorTimes = 5;
                   c.faultsOnlyFor = "AT+CGMM";
               })
            << QList<QByteArray>{"ATZ\r", "AT+CGMM\r", "ATZ\r"}
            << QList<QByteArray>{ok, "AT+CGMM\r\r\nERROR\r\n", ok};
        // Commands are counted from 1. From the second on even the echo is missing, whatever the
        // command is.
        QTest::newRow("silent from the second command")
            << Tweak([](SimConfig& c) { c.silentFromCommand = 2; })
            << QList<QByteArray>{"ATZ\r", "ATZ\r", "AT+CGMM\r"} << QList<QByteArray>{ok, "", ""};
        // Only ATZ counts as a probe. The first and second are echoed without a result, AT+CGMI in
        // between is answered and not counted, and the third ATZ, the fourth command sent, gets
        // the first OK.
        QTest::newRow("OK from the third probe")
            << Tweak([](SimConfig& c) { c.okFromProbe = 3; })
            << QList<QByteArray>{"ATZ\r", "AT+CGMI\r", "ATZ\r", "ATZ\r", "ATZ\r"}
            << QList<QByteArray>{"ATZ\r", "AT+CGMI\r\r\nSIEMENS\r\n\r\nOK\r\n", "ATZ\r", ok, ok};
    }
    void faults() {
        QFETCH(Tweak, tweak);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QList<QByteArray>, replies);
        SimConfig cfg;
        tweak(cfg);
        Line line(cfg);
        // One Line serves the whole list, because the fault counters live in the handset. Both
        // lists of a row must have the same length.
        for (qsizetype i = 0; i < sent.size(); ++i)
            QCOMPARE(line.ask(sent[i]), replies[i]);
    }

    void lateReplyComesAfterAPromptOne() {
        SimConfig late;
        // Ten minutes of program time, far more than the 60 second deadline in settle(), so the
        // reply cannot slip in while the prompt handset is being waited for.
        late.lateReplyMs = 600000;
        Line prompt, slow(late);
        prompt.h.receive("ATZ\r");
        slow.h.receive("ATZ\r");
        prompt.settle();
        QCOMPARE(prompt.out, QByteArray("ATZ\r\r\nOK\r\n"));
        QCOMPARE(slow.out, QByteArray("ATZ\r")); // the echo is never late
        QVERIFY(!slow.h.idle());
    }

    void split_data() {
        QTest::addColumn<int>("split");
        QTest::addRow("single bytes") << int(SimConfig::Split::SingleBytes);
        QTest::addRow("merged") << int(SimConfig::Split::Merged);
    }
    void split() {
        QFETCH(int, split);
        SimConfig cfg;
        cfg.split = SimConfig::Split(split);
        Line line(cfg);
        const QByteArray expected = "AT+CGMM\r\r\nGALICIA\r\n\r\nOK\r\n";
        // The joined text must be the same for both modes; only the cutting differs. That is 25
        // pieces for single bytes and one piece, echo included, when merged.
        QCOMPARE(line.ask("AT+CGMM\r"), expected);
        if (cfg.split == SimConfig::Split::Merged) {
            QCOMPARE(line.pieces, QList<QByteArray>{expected});
        } else {
            QCOMPARE(line.pieces.size(), expected.size());
        }
    }

    // Separates commands that count as violations from those that are merely unknown: AT+CPBR=1 is
    // not reported, while a known command with a wrong argument is. The clock has to be set
    // without quotes, with a two-digit year and a valid date.
    void forbiddenCommands_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("forbidden");
        QTest::newRow("unknown data mode") << QByteArray("AT^SQWE=55\r") << true;
        QTest::newRow("data mode 1") << QByteArray("AT^SQWE=1\r") << true;
        QTest::newRow("verbose errors") << QByteArray("AT+CMEE=2\r") << true;
        QTest::newRow("clock in quotes") << QByteArray("AT+CCLK=\"24/01/12,10:30:05\"\r") << true;
        QTest::newRow("clock with 4-digit year")
            << QByteArray("AT+CCLK=2024/01/12,10:30:05\r") << true;
        QTest::newRow("no 13th month") << QByteArray("AT+CCLK=24/13/12,10:30:05\r") << true;
        QTest::newRow("erase unknown list") << QByteArray("AT^WSEL=\"SM\"\r") << true;
        QTest::newRow("erase phone book") << QByteArray("AT^WSEL=\"TB\"\r") << false;
        QTest::newRow("unknown command") << QByteArray("AT+CPBR=1\r") << false;
        QTest::newRow("clock set") << QByteArray("AT+CCLK=31/03/05,07:08:09\r") << false;
    }
    void forbiddenCommands() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, forbidden);
        Line line;
        const QByteArray reply = line.ask(sent);
        QCOMPARE(line.violations.size(), forbidden ? 1 : 0);
        // The violations reported by signal and those the handset stores must be the same list.
        QCOMPARE(line.h.violations(), line.violations);
        if (forbidden)
            QVERIFY(reply.endsWith("\r\nERROR\r\n"));
    }

    void clockKeepsWhatWasSet() {
        Line line;
        QCOMPARE(line.ask("AT+CCLK=31/03/05,07:08:09\r"),
                 QByteArray("AT+CCLK=31/03/05,07:08:09\r\r\nOK\r\n"));
        const QByteArray reply = body(line.ask("AT+CCLK?\r"), "AT+CCLK?\r");
        static const QRegularExpression form(
            QStringLiteral("^\\+CCLK: \"(\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d)\"$"));
        const auto m = form.match(QString::fromLatin1(reply));
        QVERIFY2(m.hasMatch(), reply.constData());
        // The century is put in front because Qt reads a two-digit year as 19xx, which would turn
        // 31 into 1931.
        const QDateTime read =
            QDateTime::fromString(QStringLiteral("20") + m.captured(1), "yyyy/MM/dd,HH:mm:ss");
        const QDateTime set(QDate(2031, 3, 5), QTime(7, 8, 9));
        // The clock may run on between setting and reading, so a few seconds of difference are
        // accepted.
        QVERIFY2(qAbs(set.secsTo(read)) <= 5, qPrintable(read.toString()));
    }

    void dataChannel() {
        // The peer is declared before the Line and so outlives the handset that holds a pointer to
        // it. Its angle brackets show in the output how the bytes were grouped when they reached
        // it.
        struct Peer : DataChannelPeer {
            QByteArray feed(const QByteArray& b) override {
                got += b;
                return "<" + b + ">";
            }
            void reset() override { ++resets; }
            QByteArray got;
            int resets = 0;
        } peer;
        Line line;
        line.h.setDataPeer(&peer);
        // The LF after the CR is echoed and belongs to the command; it must not reach the peer as
        // its first data byte, which the check of peer.got further down confirms.
        QCOMPARE(line.ask("AT^SQWE=3\r\n"), QByteArray("AT^SQWE=3\r\n\r\nOK\r\n"));
        QVERIFY(line.h.inDataMode());
        QCOMPARE(peer.resets, 1);
        QCOMPARE(line.ask("ATZ\r"), QByteArray("<ATZ\r>"));
        // Here "+++" follows another byte without a pause, so it is plain data and the handset
        // stays in data mode.
        QCOMPARE(line.ask("a+++"), QByteArray("<a+++>"));

        // "+++" counts only between two guard times of silence.
        QVERIFY(!line.h.guardTimeKept());
        // One second of silence satisfies the guard time. The "+++" sent next is taken as the
        // escape: the peer does not see it and nothing is sent back.
        Pause(1.0);
        QVERIFY(line.h.guardTimeKept());
        QCOMPARE(line.ask("+++"), QByteArray());
        QVERIFY(!line.h.inDataMode());
        QCOMPARE(line.ask("AT^SQWE=0\r\n"), QByteArray("AT^SQWE=0\r\n\r\nOK\r\n"));
        QCOMPARE(peer.resets, 2);
        QCOMPARE(peer.got, QByteArray("ATZ\ra+++"));
        QCOMPARE(line.ask("ATZ\r"), QByteArray("ATZ\r\r\nOK\r\n"));
    }

    // A handset the machine does not run for a while after an answer takes in the host's
    // bytes that came meanwhile only afterwards, all at once, in order.
    void busyAfterAnswer() {
        struct Peer : DataChannelPeer {
            QByteArray feed(const QByteArray& b) override {
                got << b;
                return "ok";
            }
            void reset() override {}
            // Hands out the 3000 ms once and 0 from then on, so only the first answer is followed
            // by a busy spell.
            int busyAfterMs() override { return std::exchange(busyMs, 0); }
            QList<QByteArray> got;
            int busyMs = 3000;
        } peer;
        Line line;
        line.h.setDataPeer(&peer);
        line.ask("AT^SQWE=3\r\n");
        QCOMPARE(line.ask("first"), QByteArray("ok"));
        // Both writes arrive during the busy spell and are joined, so the peer gets "+++second" in
        // a single feed() and "+++" does not act as an escape.
        line.h.receive("+++");
        line.h.receive("second");
        QCOMPARE(peer.got, QList<QByteArray>{"first"});
        // The extra parentheses keep the preprocessor from splitting the list at its comma into
        // two macro arguments.
        QTRY_COMPARE(peer.got, (QList<QByteArray>{"first", "+++second"}));
        line.settle();
        line.h.receive("third");
        // No waiting here: once the handset is idle again, receive() hands the bytes to the peer
        // before it returns.
        QCOMPARE(peer.got.last(), QByteArray("third"));
    }

    // A loaded line hands the host's bytes on in pieces: the handset takes them so, in order,
    // and a packet split anywhere is still one packet to the data side.
    void hostBytesInPieces() {
        struct Peer : DataChannelPeer {
            QByteArray feed(const QByteArray& b) override {
                pieces << b;
                // Answers only at the end mark, so a packet fed in three parts gets one "ok" and
                // not three.
                return b.endsWith('!') ? QByteArray("ok") : QByteArray();
            }
            void reset() override {}
            QList<QByteArray> pieces;
        } peer;
        SimConfig cfg;
        // Seven bytes cut by three give "pac", "ket" and "!". The command that opens data mode is
        // cut in the same way and must still be understood.
        cfg.rxPieceBytes = 3;
        cfg.rxPieceGapMs = 1;
        Line line(cfg);
        line.h.setDataPeer(&peer);
        QCOMPARE(line.ask("AT^SQWE=3\r\n"), QByteArray("AT^SQWE=3\r\n\r\nOK\r\n"));
        QCOMPARE(line.ask("packet!"), QByteArray("ok"));
        QCOMPARE(peer.pieces, (QList<QByteArray>{"pac", "ket", "!"}));
        // The record keeps the write as the host made it, before it is cut into pieces.
        QCOMPARE(line.h.received().last().bytes, QByteArray("packet!"));
    }

    void recordsEveryByte() {
        Line line;
        line.h.setLineSpeed(115200);
        line.ask("ATZ\r"); // not understood at this speed, but still on the wire
        line.h.setLineSpeed(19200);
        line.ask("AT+CG");
        line.ask("MM\rATZ\r");
        QCOMPARE(line.h.receivedBytes(), QByteArray("ATZ\rAT+CGMM\rATZ\r"));
        // One entry for each receive() call, not for each command: the second and third calls
        // together carry two commands.
        QCOMPARE(line.h.received().size(), 3);
        for (qsizetype i = 1; i < line.h.received().size(); ++i)
            QVERIFY(line.h.received()[i].ms >= line.h.received()[i - 1].ms);
        // Lists only what was understood, without the line end. The ATZ sent at 115200 is missing,
        // and "AT+CG" and "MM" from two writes are joined.
        QCOMPARE(line.h.commands(), (QStringList{"AT+CGMM", "ATZ"}));
    }
};

QTEST_GUILESS_MAIN(TestSimHandset)
#include "test_simhandset.moc"
