// The AT link: reply framing and cuts, recovery and re-sends, raw sends and receives,
// draining the input, and the port names.

#include "linkfixture.h"

#include "fixtures/recordingsinks.h"
#include "settings/debuglog.h"

#include "link/comporttable.h"
#include "link/datamode.h"
#include "link/mdlkommunikation.h"
#include "obexserver.h"
#include "settings/settingsstore.h"
#include "simhandset.h"
#include "simport.h"

#include <QtTest>
#include <optional>

// Drives the link functions with a scripted port, or with a simulated handset where data mode
// matters, and checks what went out, what came back and which message boxes appeared. init()
// starts a LinkOperation, then the case builds its LinkEnv and port, and setEComm() makes that
// port the one that Tx, Rx, TxDir and RxDir use. The cases share global state such as Sy, the
// current port and the port-lost flag, so a LinkEnv has to exist before a case changes Sy or the
// registry.
class TestAtLink : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Runs after the case's locals are destroyed, so ~LinkEnv has already called setEComm(nullptr)
    // when this operation ends. Resetting an empty optional does nothing, which lets a case end
    // the operation early itself.
    void cleanup() { m_op.reset(); }
    // Qt Test pairs a slot with the `_data` slot of the same name and runs it once per row, with
    // init() and cleanup() around each row. A column name must match the string in QFETCH or QTEST
    // exactly.
    void rxReplies_data();
    void rxReplies();
    void rxReadsLongReplyOverSeveralPolls();
    void rxTakesReplyCompletedWhenTimeRunsOut();
    void rxRefusesNestedExchange();
    void txLineEnd_data();
    void txLineEnd();
    void txDir_data();
    void txDir();
    void txDirTraceKeepsOnlyTheHead();
    void rxDir_data();
    void rxDir();
    void leftDataModeEnded_data();
    void leftDataModeEnded();
    void purgeQueue_data();
    void purgeQueue();
    void comPortName_data();
    void comPortName();
    void nestedScopeTellsALostPort();
    void scopesShareTheOperationsSinks();
};

namespace {
// Stands in the reply before Rx is called, so a row can tell "Rx left the string alone" from "Rx
// emptied it".
const QString kUnchanged = QStringLiteral("<unchanged>");
}

void TestAtLink::rxReplies_data() {
    QTest::addColumn<QByteArray>("command");
    // One answer per send (the last one repeats); "|" splits an answer into the pieces in
    // which it arrives; an empty answer is silence.
    QTest::addColumn<QByteArrayList>("answers");
    // Delivers each byte of the answer as its own chunk; "|" is not treated as a separator then.
    QTest::addColumn<bool>("singleBytes");
    // Selects how much Rx cuts off the end: six characters for "\r\nOK\r\n", or eight when a blank
    // line comes before the OK.
    QTest::addColumn<bool>("shortTail");
    QTest::addColumn<bool>("lfMode");
    // Whether Rx may send the command again after a failure. Rows with false expect one send
    // whatever the outcome.
    QTest::addColumn<bool>("repeatable");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("sends");
    // Recoveries (two ATZ each) between the sends, and after a send that must not repeat.
    QTest::addColumn<int>("recoveries");

    const QByteArray cgmm = "AT+CGMM\r";
    const QByteArray wsre = "AT^WSRE=1\r";
    const QByteArray entryShort = "AT^WSRE=1\r\r\n^WSRE: 1,\"0301\",\"Anna\"\r\nOK\r\n";
    const QByteArray cgmi = "AT+CGMI\r";
    const QByteArray cgmiError = "AT+CGMI\r\r\nERROR\r\n";
    const QByteArray wswe = "AT^WSWE=3,\"0301\",\"Anna\"\r";

    // The echo "AT+CGMM\r" and the "\r\n" after it go from the front, and the eight characters
    // "\r\n\r\nOK\r\n" from the end, which leaves GALICIA.
    QTest::newRow("long tail") << cgmm << QByteArrayList{"AT+CGMM\r\r\nGALICIA\r\n\r\nOK\r\n"}
                               << false << false << false << true << true << "GALICIA" << 1 << 0;
    QTest::newRow("short tail") << wsre << QByteArrayList{entryShort} << false << true << false
                                << true << true << "^WSRE: 1,\"0301\",\"Anna\"" << 1 << 0;
    // The same bytes as the row above, but cut by eight instead of six, so the last two characters
    // of the entry, a and the quote, are lost. The caller has to choose the framing that fits the
    // command.
    QTest::newRow("short framing cut as long")
        << wsre << QByteArrayList{entryShort} << false << false << false << true << true
        << "^WSRE: 1,\"0301\",\"Ann" << 1 << 0;
    // Here the echo ends in "\r\n". Taking off the command's 8 characters plus 2 leaves "\nS820",
    // and LF mode then drops that LF.
    QTest::newRow("LF mode drops the leading LF")
        << cgmm << QByteArrayList{"AT+CGMM\r\n\r\nS820\r\n\r\nOK\r\n"} << false << false << true
        << true << true << "S820" << 1 << 0;
    QTest::newRow("LF mode drops one LF only")
        << cgmm << QByteArrayList{"AT+CGMM\r\n\r\n\nS820\r\n\r\nOK\r\n"} << false << false << true
        << true << true << "\nS820" << 1 << 0;
    QTest::newRow("single bytes") << cgmm << QByteArrayList{"AT+CGMM\r\r\nGALICIA\r\n\r\nOK\r\n"}
                                  << true << false << false << true << true << "GALICIA" << 1 << 0;
    // The first piece ends in "ROR\r\n" and is read before the OK arrives. It must not pass for an
    // ERROR line.
    QTest::newRow("data line ending in ROR")
        << cgmm << QByteArrayList{"AT+CGMM\r\r\nMIRROR\r\n|\r\nOK\r\n"} << false << false << false
        << true << true << "MIRROR" << 1 << 0;
    // A CME error is final: no second send and no recovery although the command is repeatable, and
    // the reply string stays as it was.
    QTest::newRow("CME error ends at once")
        << QByteArray("AT^WSRE=9\r") << QByteArrayList{"AT^WSRE=9\r\r\n+CME ERROR: 21\r\n"} << false
        << true << false << true << false << kUnchanged << 1 << 0;
    // The error text counts only as a line of its own. Inside a quoted field it is data, and the
    // reply goes on to its OK.
    QTest::newRow("CME text inside an entry")
        << wsre << QByteArrayList{"AT^WSRE=1\r\r\n^WSRE: 1,\"+CME ERROR: 3\"\r\nOK\r\n"} << false
        << true << false << true << true << "^WSRE: 1,\"+CME ERROR: 3\"" << 1 << 0;
    // Three sends have two gaps, and each gap holds one recovery. After the last failure the reply
    // is empty, unlike in the CME case.
    QTest::newRow("ERROR three times") << cgmi << QByteArrayList{cgmiError} << false << false
                                       << false << true << false << "" << 3 << 2;
    QTest::newRow("ERROR twice then OK")
        << cgmi << QByteArrayList{cgmiError, cgmiError, "AT+CGMI\r\r\nSIEMENS\r\n\r\nOK\r\n"}
        << false << false << false << true << true << "SIEMENS" << 3 << 2;
    QTest::newRow("silence") << cgmi << QByteArrayList{""} << false << false << false << true
                             << false << "" << 3 << 2;
    // The answer has six characters, fewer than the echo and tail to be removed. The cut must
    // yield an empty reply and still report success.
    QTest::newRow("reply shorter than the cut")
        << QByteArray("AT+CMEE=0\r") << QByteArrayList{"\r\nOK\r\n"} << false << false << false
        << true << true << "" << 1 << 0;
    // The "> " prompt ends the wait as a success without any OK, and it does not appear in the
    // reply.
    QTest::newRow("prompt") << QByteArray("AT^SBNW=5\r") << QByteArrayList{"AT^SBNW=5\r\r\n> "}
                            << false << false << false << true << true << "" << 1 << 0;
    QTest::newRow("write answered ERROR is not sent again")
        << wswe << QByteArrayList{wswe + "\r\nERROR\r\n"} << false << true << false << false
        << false << "" << 1 << 1;
    // The time-out ends the operation: the close command follows, no reset.
    QTest::newRow("write with lost reply is not sent again")
        << wswe << QByteArrayList{""} << false << true << false << false << false << "" << 1 << 0;
}

// Sends the command once with Tx, lets Rx do any repeating, and counts sends and resets at the
// port.
void TestAtLink::rxReplies() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArrayList, answers);
    QFETCH(bool, singleBytes);
    QFETCH(bool, shortTail);
    QFETCH(bool, lfMode);
    QFETCH(bool, repeatable);

    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    Sy.blnTxLfTermina = lfMode;
    int sends = 0;
    port.responder = [&](const QByteArray& written) -> QByteArrayList {
        // Resets are met with silence and are not counted, so `sends` indexes the answers by sends
        // of the command alone.
        if (written.startsWith("ATZ"))
            return {};
        // The index stops at the last answer: with one answer the third send gets min(2, 0) = 0,
        // with three answers min(2, 2) = 2.
        const QByteArray answer = answers.value(std::min<qsizetype>(sends, answers.size() - 1));
        ++sends;
        // An empty answer splits into one empty chunk, which the port discards, so the reader gets
        // silence.
        if (!singleBytes)
            return answer.split('|');
        QByteArrayList bytes;
        for (char c : answer)
            bytes.append(QByteArray(1, c));
        return bytes;
    };

    QString reply = kUnchanged;
    Tx(QString::fromLatin1(command));
    const bool ok = Rx(reply, QString::fromLatin1(command), 1.0, shortTail, repeatable);
    QTEST(ok, "ok");
    QTEST(reply, "reply");
    QTEST(sends, "sends");
    QTEST(port.sendsOf("ATZ\r") / 2, "recoveries");
}

// The answer is 25018 bytes: 10 of echo and line end, 25000 of data and 8 of tail. At no more than
// 10000 bytes a read, that takes at least three reads.
void TestAtLink::rxReadsLongReplyOverSeveralPolls() {
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    const QByteArray data(25000, 'x');
    port.responder = [&](const QByteArray&) -> QByteArrayList {
        return {"AT^SBNR\r\r\n" + data + "\r\n\r\nOK\r\n"};
    };
    QString reply;
    Tx(QStringLiteral("AT^SBNR\r"));
    QVERIFY(Rx(reply, QStringLiteral("AT^SBNR\r"), 1.0, false));
    QCOMPARE(reply, QString::fromLatin1(data));
    QVERIFY(port.readRequests.size() >= 3);
    // Checks the size asked for, not the size returned, so a request above the limit fails even
    // when fewer bytes were waiting.
    for (int32_t asked : std::as_const(port.readRequests))
        QVERIFY(asked <= 10000);
}

void TestAtLink::rxTakesReplyCompletedWhenTimeRunsOut() {
    // The reply is complete in the queue when the deadline passes, but no signal said so:
    // the poll at the deadline must take it rather than send the command again.
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    port.arriveSilently("AT+CGSN\r\r\n3580190007215\r\n\r\nOK\r\n", 20);
    QString reply;
    // Nothing was sent with Tx before, so an empty write list shows that Rx took the waiting reply
    // and sent nothing itself.
    QVERIFY(Rx(reply, QStringLiteral("AT+CGSN\r"), 0.2, false));
    QCOMPARE(reply, QStringLiteral("3580190007215"));
    QVERIFY(port.writes.isEmpty());
}

void TestAtLink::rxRefusesNestedExchange() {
    // A click handled while a reply is awaited must not put its command between ours.
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    port.arrive("AT+CGMM\r\r\nGALICIA\r\n\r\nOK\r\n", 30);
    // Starts as true so that the check below also fails if the nested call never ran.
    bool nestedResult = true;
    // Fires at 5 ms, while the outer Rx is still waiting for the reply that comes at 30 ms.
    timebase::singleShot(5, &port, [&] {
        Tx(QStringLiteral("AT+CGSN\r"));
        QString nestedReply;
        nestedResult = Rx(nestedReply, QStringLiteral("AT+CGSN\r"), 1.0, false);
    });
    QString reply;
    QVERIFY(Rx(reply, QStringLiteral("AT+CGMM\r"), 10.0, false));
    QCOMPARE(reply, QStringLiteral("GALICIA"));
    QVERIFY(!nestedResult);
    // Refusing only the nested Rx would not be enough: Tx must keep its command off the wire as
    // well.
    QCOMPARE(port.sendsOf("AT+CGSN"), 0);
}

void TestAtLink::txLineEnd_data() {
    QTest::addColumn<bool>("lfMode");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("CR only") << false << "ATZ\r" << QByteArray("ATZ\r");
    QTest::newRow("LF mode adds LF") << true << "ATZ\r" << QByteArray("ATZ\r\n");
    // LF is added only where the command does not already end in one, so the line end is not
    // doubled.
    QTest::newRow("LF mode keeps a final LF") << true << "AT^SBNW=1\r\n"
                                              << QByteArray("AT^SBNW=1\r\n");
    // The umlaut must go out as the single byte FC, not as its two UTF-8 bytes. The escape in the
    // literal ends before "l", which is no hex digit.
    QTest::newRow("code page byte") << false << QString::fromUtf8("AT^WSWE=1,\"Müller\"\r")
                                    << QByteArray("AT^WSWE=1,\"M\xFCller\"\r");
}

void TestAtLink::txLineEnd() {
    QFETCH(bool, lfMode);
    QFETCH(QString, command);
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    Sy.blnTxLfTermina = lfMode;
    port.inject("stale input");
    Tx(command);
    // One write only: the added LF goes out together with the command, not as a second write.
    QCOMPARE(port.writes.size(), 1);
    QTEST(port.writes.first(), "wire");
    QCOMPARE(port.InCount(), 0); // what waited before the command is gone
}

void TestAtLink::txDir_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("writeLimit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("whole") << 10000 << -1 << true << "";
    // One byte over the limit of 10000 is refused before anything reaches the port; the row above
    // shows that exactly 10000 still passes.
    QTest::newRow("too long to convert")
        << 10001 << -1 << false
        << "Obex Sendefehler. Bitte starten Sie Ihr Telefon und Korvo neu. Taucht das Problem "
           "wieder auf, wenden Sie sich bitte an den Programmautor.";
    // The port takes 150 of 200 bytes, and the message names both numbers, the length asked for
    // first.
    QTest::newRow("short write")
        << 200 << 150 << false
        << QString::fromUtf8(
               "Obex Sendefehler (200<>150) Bitte starten Sie Ihr Telefon und Korvo "
               "neu und stellen Sie sicher, daß der richtige COM Port gewählt ist.\r\n"
               "Taucht das Problem wieder auf, wenden Sie sich bitte an den "
               "Programmautor.");
}

void TestAtLink::txDir() {
    QFETCH(int, length);
    QFETCH(int, writeLimit);
    QFETCH(QString, message);
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    port.writeLimit = writeLimit;
    // Records a data channel as open before the send, so the end of the case can check that
    // neither success nor failure removes the record.
    QVERIFY(WriteIniStr(QStringLiteral("Reminder"), QStringLiteral("LastUnclosedObexDevice"),
                        QStringLiteral("^WPPN: 6,SL400H")));
    MsgBox::Scripted boxes;
    if (!message.isEmpty())
        boxes.answer(MsgBox::Result::Ok);

    // Runs through all byte values in turn, zero included, so a conversion that alters or stops at
    // any of them shows up in the comparison.
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<char>(i % 256);
    QTEST(TxDir(data), "ok");

    QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        QCOMPARE(boxes.shown().front().title, QStringLiteral("Korvo"));
    }
    // The port records only what it accepted, so a short write is compared with the first
    // `writeLimit` bytes.
    if (length <= 10000)
        QCOMPARE(port.writes.value(0), writeLimit < 0 ? data : data.left(writeLimit));
    else
        QVERIFY(port.writes.isEmpty());
    // The program goes on with the port open, and the data channel counts as open until
    // it is closed properly.
    QVERIFY(port.IsOpen());
    QCOMPARE(ReadIniStr(QStringLiteral("Reminder"), QStringLiteral("LastUnclosedObexDevice")),
             QStringLiteral("^WPPN: 6,SL400H"));
}

void TestAtLink::txDirTraceKeepsOnlyTheHead() {
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    DebugMode = true;
    DebugLogFile = env.path() + QStringLiteral("/trace.log");
    QByteArray body(3000, 'B');
    // Replaces six bytes by six, so the body keeps its 3000 bytes; the marker lies at offset 2000,
    // well behind the head.
    body.replace(2000, 6, "SECRET");
    QVERIFY(TxDir(body));
    // Tracing is switched off before the file is read, and the path is cleared once QFile holds
    // its own copy; LinkEnv resets neither.
    DebugMode = false;
    QFile log(DebugLogFile);
    DebugLogFile.clear();
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The packet's length is logged, its later bytes (file contents, contacts) are not.
    QVERIFY(text.contains("(3000 Bytes)"));
    QVERIFY(!text.contains("SECRET"));
    // The same marker written as hex digits, in case the trace dumps bytes instead of text.
    QVERIFY(!text.contains("534543524554"));
}

// Code 32 means a final OK or ERROR arrived, -1 that the time ran out, and -2 that OBEX packets
// came back instead of text.
void TestAtLink::rxDir_data() {
    QTest::addColumn<double>("timeout");
    QTest::addColumn<double>("arrivesAfter"); // program seconds
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    // A time-out of 0 selects the default rather than no wait, so an answer after 1 s is still
    // taken.
    QTest::newRow("0 means 5.5 s")
        << 0.0 << 1.0 << QByteArray("\r\nOK\r\n") << 32 << QByteArray("\r\nOK\r\n");
    QTest::newRow("ERROR ends it too") << 2.0 << 0.5 << QByteArray("AT^SQWE=0\r\r\nERROR\r\n") << 32
                                       << QByteArray("AT^SQWE=0\r\r\nERROR\r\n");
    QTest::newRow("time-out") << 0.5 << 3.0 << QByteArray("\r\nOK\r\n") << -1 << QByteArray();
    QTest::newRow("negative gives up at once")
        << -1.0 << 0.3 << QByteArray("\r\nOK\r\n") << -1 << QByteArray();
    // A handset still in data mode answers the command as bad packets, well before the time-out.
    const QByteArray bad = QByteArray::fromHex("C00003");
    QTest::newRow("OBEX answer: still in data mode") << 5.0 << 0.1 << bad << -2 << bad;
    QTest::newRow("two OBEX answers") << 5.0 << 0.1 << bad + bad << -2 << bad + bad;
    // The length field says 5 bytes but only 4 arrive. An incomplete packet decides nothing, so
    // the wait runs to its end and the data comes back empty.
    QTest::newRow("half an OBEX answer waits")
        << 0.5 << 0.1 << QByteArray::fromHex("C00005AA") << -1 << QByteArray();
}

void TestAtLink::rxDir() {
    QFETCH(double, timeout);
    QFETCH(double, arrivesAfter);
    QFETCH(QByteArray, answer);
    LinkEnv env;
    ScriptedPort port;
    setEComm(&port);
    port.arrive(answer, static_cast<int>(timebase::scaledMs(arrivesAfter)));
    // Filled beforehand so that the -1 rows prove RxDir empties the buffer.
    QByteArray data = "before";
    const WaitEndings endings = waitEndings();
    // QTEST needs the exact type of the column, hence the cast to int.
    QTEST(int(RxDir(data, timeout)), "code");
    QTEST(data, "data");
    QFETCH(int, code);
    // Only a -1 result may add to the count of waits ended by their deadline, and the negative
    // time-out counts as one too. The snapshot is needed because earlier rows may have raised the
    // counter.
    QCOMPARE(waitEndings().byDeadline, endings.byDeadline + (code == -1 ? 1 : 0));
    QCOMPARE(OperationTimedOut(), code == -1);
}

void TestAtLink::leftDataModeEnded_data() {
    QTest::addColumn<int>("busyMs");
    QTest::addColumn<bool>("stuck");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("escapes");
    QTest::newRow("escape taken") << 0 << false << true << 1;
    // Busy when "+++" came, it takes the escape in with the command and answers both as one
    // bad packet: the escape is sent again with its silences.
    QTest::newRow("escape taken in late") << 3000 << false << true << 2;
    // The escape is tried three times before the link gives up and asks the user to unplug.
    QTest::newRow("deaf to the escape") << 0 << true << false << 3;
}

// Starts the simulated handset in data mode with an unclosed channel on record, then checks that
// the result, the record and the handset's own state agree.
void TestAtLink::leftDataModeEnded() {
    QFETCH(int, busyMs);
    QFETCH(bool, stuck);
    QFETCH(bool, ended);
    LinkEnv env;
    SimConfig sc;
    sc.phoneType = 8;
    sc.dataModeAtStart = true;
    SimHandset handset(sc);
    ObexSimConfig oc;
    oc.stuckDataChannel = stuck;
    ObexServer server(oc);
    handset.setDataPeer(&server);
    SimPort port(handset);
    port.Configure(QStringLiteral("115200,N,8,1"));
    port.Open(QStringLiteral("sim"));
    setEComm(&port);
    QVERIFY(WriteIniStr(QStringLiteral("Reminder"), QStringLiteral("LastUnclosedObexDevice"),
                        QStringLiteral("S45")));
    MsgBox::Scripted boxes;
    if (!ended)
        boxes.answer(MsgBox::Result::Ok);
    // The handset is made busy just before the call, so that the first escape falls into the busy
    // time.
    if (busyMs > 0)
        handset.busyFor(busyMs);

    QCOMPARE(EndLeftDataMode(), ended);
    QCOMPARE(DataChannelLeftOpen(), !ended);
    QCOMPARE(handset.inDataMode(), !ended);
    QCOMPARE(boxes.texts(), ended ? QStringList() : QStringList{UnplugText()});
    QTEST(int(handset.receivedBytes().count("+++")), "escapes");
    // Seeing the escape and the command together in one packet proves that the late row really
    // took the path that needs a second escape.
    QCOMPARE(server.packets().contains("+++AT^SQWE=0\r\n"), busyMs > 0);
}

void TestAtLink::purgeQueue_data() {
    QTest::addColumn<int>("endlessReads");
    QTest::addColumn<int>("readsLeft");
    QTest::addColumn<bool>("message");
    QTest::newRow("drains") << 3 << 0 << false;
    QTest::newRow("drains at the eleventh read") << 11 << 0 << true;
    // Purging gives up after 11 reads: 50 - 11 = 39 are left. The row above shows that the message
    // appears at the eleventh read even if that read empties the queue.
    QTest::newRow("never drains") << 50 << 39 << true;
}

void TestAtLink::purgeQueue() {
    QFETCH(int, endlessReads);
    QFETCH(bool, message);
    LinkEnv env;
    ScriptedPort port;
    port.endlessReads = endlessReads;
    MsgBox::Scripted boxes;
    if (message)
        boxes.answer(MsgBox::Result::Ok);
    // The port is passed in directly, so this case needs no setEComm().
    SPortPurgeQueue(port);
    QTEST(port.endlessReads, "readsLeft");
    QCOMPARE(boxes.shown().size(), size_t(message ? 1 : 0));
    if (message) {
        QCOMPARE(boxes.shown().front().text,
                 QStringLiteral("SPortPurgeQueue mehrfach gescheitert. Bitte wenden Sie sich an "
                                "den Programmautor."));
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Critical);
    }
}

void TestAtLink::comPortName_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("path");
    QTest::newRow("entered") << 12 << "/dev/pts/7";
    QTest::newRow("by-id link") << 3 << "/dev/serial/by-id/usb-Gigaset_SL400H-if00";
    // Without an entry the number maps to the serial device one lower: 1 gives ttyS0 and 10 gives
    // ttyS9.
    QTest::newRow("not entered, first") << 1 << "/dev/ttyS0";
    QTest::newRow("not entered, tenth") << 10 << "/dev/ttyS9";
}

void TestAtLink::comPortName() {
    QFETCH(int, number);
    LinkEnv env;
    // Both entries exist in every row, so the fallback rows also show that entries for other
    // numbers do not affect them.
    QVERIFY(ComPortTable::enter(12, QStringLiteral("/dev/pts/7")));
    QVERIFY(ComPortTable::enter(3, QStringLiteral("/dev/serial/by-id/usb-Gigaset_SL400H-if00")));
    QTEST(ComPortName(number), "path");
}

// A scope inside an operation cannot open a lost port under it: it fails, and says so once.
void TestAtLink::nestedScopeTellsALostPort() {
    LinkEnv env;
    MsgBox::Scripted boxes;
    boxes.answer(MsgBox::Result::Ok);
    // The operation from init() is already running, which makes both scopes below nested ones.
    SetPortLost(true);
    {
        LinkOperation nested;
        QVERIFY(!nested.ok());
    }
    {
        // Fails like the first scope but adds no box; the single text compared at the end proves
        // it.
        LinkOperation again;
        QVERIFY(!again.ok());
    }
    // Cleared before the comparison, because QCOMPARE leaves the method when it fails and the flag
    // would outlive the case.
    SetPortLost(false);
    QCOMPARE(boxes.texts(), QStringList{kConnectionLostText});
}

// The outermost operation holds the window busy from its start to its end; a scope inside
// adds the sinks it lacks for its own lifetime, and a quiet step shows nothing.
void TestAtLink::scopesShareTheOperationsSinks() {
    // Ends the operation from init(); otherwise `op` would be nested in it and not the outermost
    // one that switches busy on and off.
    m_op.reset();
    LinkEnv env;
    BusyCount busy;
    TextSink status;
    BusyCount innerBusy;
    {
        LinkOperation op(OperationSinks{nullptr, nullptr, &busy});
        QCOMPARE(busy.changes, QList<bool>{true});
        QVERIFY(!LinkOperation::sinks().status);
        {
            // Supplies the missing status sink. Its busy sink is passed over because the operation
            // already has one, so `innerBusy` must record nothing.
            const OperationReports inner({&status, nullptr, &innerBusy});
            QCOMPARE(LinkOperation::sinks().status, &status);
            QCOMPARE(LinkOperation::sinks().busy, &busy);
            {
                // With Only and no sinks, the outer status is hidden rather than inherited, while
                // the operation's busy sink stays in place. The status returns when this scope
                // ends.
                const OperationReports quiet({}, OperationReports::Only);
                QVERIFY(!LinkOperation::sinks().status);
                QCOMPARE(LinkOperation::sinks().busy, &busy);
            }
            QCOMPARE(LinkOperation::sinks().status, &status);
        }
        QVERIFY(!LinkOperation::sinks().status);
    }
    // Exactly one switch on and one off: the inner scopes must not have touched the window's
    // state.
    QCOMPARE(busy.changes, (QList<bool>{true, false}));
    QVERIFY(innerBusy.changes.isEmpty());
    QVERIFY(!LinkOperation::sinks().busy);
}

// The test class is declared in this .cpp, so the moc output has to be included here for its slots
// to be found and the file to link.
QTEST_MAIN(TestAtLink)
#include "test_atlink.moc"
