// The OBEX client against the in-process handset simulator: the data-channel switch and the
// session, navigation, listing, memory, transfers at the packet boundaries, the failure
// endings, late answers, re-entry, and the IrMC store.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "atomicfile.h"
#include "clsmmc.h"
#include "fixtures/recordingsinks.h"
#include "fixtures/testclock.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexpacket.h"
#include "obexrecodes.h"
#include "obexserver.h"
#include "registrystore.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"

#include <memory>

namespace {

// One fixed point in time serves as the simulator's clock and as the date of listed files, so the
// expected dates do not depend on the day the tests run. Tests that need another date derive it
// from this one, such as addYears(-3).
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// The box texts these tests expect, written out once (not taken from the code under test).
QString errText(int16_t code) {
    // Negative keys are failures the client finds on its own side. Positive keys are the handset's
    // answer byte as an unsigned value, so 0xC4 is looked up as 196 and not as a negative char.
    // 0x20 is success without the final bit, which counts as an error for a rename.
    static const QHash<int, QString> texts{
        {-1, QStringLiteral(
                 "TimeOut - Das Telefon hat in der vorgegebenen Zeit nicht geantwortet. Bitte "
                 "wiederholen Sie die letzte Aktion.\r\n\r\nSollte dieser Fehler sofort wieder "
                 "auftauchen, muß das aktuelle Programmfenster geschlossen und wieder aufgerufen "
                 "werden, um die Kommunikation mit dem Telefon erneut aufzubauen. Taucht der "
                 "Fehler danach immer noch sofort wieder auf, muß das Telefon einmal aus- und "
                 "wieder eingeschaltet und Korvo neu gestartet werden.")},
        {-3, QStringLiteral("Vorzeitiger Abbruch durch den Benutzer.")},
        {-6, QStringLiteral("Protokollfehler - Die Antwort des Telefons ist ungültig. Bitte "
                            "wiederholen Sie die letzte Aktion.")},
        {-7, QStringLiteral("Die Daten vom Telefon überschreiten die zulässige Größe. Die "
                            "Übertragung wurde abgebrochen.")},
        {-8, QStringLiteral("Die lokale Datei konnte nicht gelesen oder geschrieben werden.")},
        {-9, QStringLiteral("Der Name ist für die Übertragung zum Telefon zu lang oder nicht "
                            "zulässig.")},
        {-1212,
         QStringLiteral("Das Telefon reagiert nicht mehr auf Fernsteuerbefehle. Das Telefon MUSS "
                        "einmal aus- und wieder eingeschaltet und Korvo neu gestartet werden.\r\n"
                        "Häufigster Grund für diesen Fehler ist eine Unterbrechnung während der "
                        "Kommunikation (Kabel Abziehen, IrDA / Bluetooth Verbindungsabbrüche) - "
                        "Bitte vermeiden Sie diese Unterbrechnungen.")},
        {0x20, QStringLiteral("ReCode: 200 OK, Success")},
        {0xC3, QStringLiteral("ReCode: 403 Forbidden - operation is understood but refused")},
        {0xC4, QStringLiteral("ReCode: 404 Data Not Found")},
        {0xD0, QStringLiteral("ReCode: 500 Internal Server Error\r\n\r\nBitte wiederholen Sie "
                              "die letzte Aktion.")},
    };
    // A code without a text ends the test program at once through qFatal. That keeps a wrong code
    // in a test from being compared with an empty or made-up message. A test for a further code
    // has to add its text to the table first.
    const auto it = texts.constFind(code);
    if (it == texts.constEnd())
        qFatal("no expected text for code %d", int(code));
    return QStringLiteral(
               "Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:\r\n\r\n") +
           *it;
}

// The i / 257 term breaks the period of 256 that i * 13 alone would have: byte 1 is 13, byte 257
// is 13 + 1 = 14. A chunk that is lost, doubled or put in the wrong place therefore changes the
// content instead of matching by chance.
QByteArray patterned(qsizetype n) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 13 + i / 257) & 0xFF);
    return b;
}

// Reads the key back through the settings store, as the program does. A cleared or never written
// marker comes back as kNoValue, so tests compare with that constant and not with an empty string.
QString marker() {
    return ReadIniStr(QStringLiteral("Reminder"), QStringLiteral("LastUnclosedObexDevice"));
}

// The crash marker's keys as the INI file's writes changed them, in the order of the writes.
struct MarkerWrites : FailingFileWriter {
    // One entry per changed key, in the form "key=value". A cleared key shows up as "=<no value>",
    // which is how the expected lists in openClose_data spell it.
    QStringList changes;
    IniText last;
    FileWriteResult write(const QString& path, const QByteArray& bytes,
                          FileAccess access) override {
        // Other files pass through unrecorded. The INI file arrives whole with each write, so the
        // marker's state is parsed out of the new bytes and compared with the state after the
        // previous write; a write that changes other keys adds no entry.
        if (path.endsWith(QLatin1String("Korvo.ini"))) {
            IniText now(bytes);
            for (const char* key : {"LastUnclosedObexDevice", "LastUnclosedObexDeviceCOM"}) {
                const QString k = QString::fromLatin1(key);
                const QString value = now.str(QStringLiteral("Reminder"), k);
                if (value != last.str(QStringLiteral("Reminder"), k))
                    changes << k + QLatin1Char('=') + value;
            }
            last = std::move(now);
        }
        // The bytes still go to the base class, so the recording does not replace the write and
        // marker() can read the value back during the same test.
        return FailingFileWriter::write(path, bytes, access);
    }
};

// One handset (AT side and OBEX server) on the in-process port, a private storage folder,
// scripted message boxes and a client with its events counted.
struct Session {
    // Members are destroyed in reverse order: the client goes before the port, and the port before
    // the handset it was built on. Keep that order when adding members that refer to one another.
    TestClock clock;
    QTemporaryDir dir;
    MsgBox::Scripted boxes;
    std::unique_ptr<SimHandset> handset;
    ObexServer server;
    std::unique_ptr<SimPort> port;
    clsMmc mmc;
    QStringList dirChanges;
    QList<float> rxed;

    // The constructor starts by resetting the global Sy, since it would otherwise carry settings
    // over from the previous case. The phone ID and the COM settings set here are the values the
    // crash marker is expected to hold in openClose. The port must be open before setEComm makes
    // it the program's link.
    explicit Session(int phoneType = 8, ObexSimConfig oc = {}, SimConfig sc = {})
        : server(withNow(oc)) {
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.path();
        Sy.PhoneType = phoneType;
        Sy.PhoneID = QStringLiteral("S45");
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
        sc.phoneType = phoneType;
        handset = std::make_unique<SimHandset>(sc);
        handset->setDataPeer(&server);
        port = std::make_unique<SimPort>(*handset);
        port->Configure(QStringLiteral("115200,N,8,1"));
        port->Open(QStringLiteral("sim"));
        setEComm(port.get());
        QObject::connect(&mmc, &clsMmc::DirChange, [this](const QString& d) { dirChanges << d; });
        QObject::connect(&mmc, &clsMmc::BytesRxed, [this](float n) { rxed << n; });
    }
    // The body runs before the members are destroyed, so the global link no longer points at this
    // session's port by the time the port goes. Both process-wide settings made by the constructor
    // are taken back here.
    ~Session() {
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
    }
    // Static because the constructor's initializer list calls it to build the server, before the
    // rest of the session exists. A time the test has set itself is kept.
    static ObexSimConfig withNow(ObexSimConfig oc) {
        if (!oc.now.isValid())
            oc.now = kNow;
        return oc;
    }
    // Clears the records after connecting, so that packet counts and folder changes in a test
    // begin with its own first request and leave out the CONNECT. The BytesRxed values are not
    // cleared. The records are cleared after a failed connect as well.
    bool open(int target = 0) {
        const bool ok = mmc.Online(target);
        server.clearRecords();
        dirChanges.clear();
        return ok;
    }
    // Request packets since the last clear, by opcode.
    QByteArray opcodes() const {
        // The first byte of an OBEX packet is its opcode, with the final bit included. 0x02 and
        // 0x82 are therefore counted apart, and a test that wants the number of PUT packets adds
        // both counts.
        QByteArray ops;
        for (const QByteArray& p : server.packets())
            ops += p.left(1);
        return ops;
    }
    int count(uint8_t opcode) const { return int(opcodes().count(char(opcode))); }
    // Puts a local file into the session's temporary folder and returns its full path. The file
    // goes away with the session, so tests need no clean-up of their own.
    QString write(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }
};

// A handset that answers every GET with continue frames that break the rules: bodies far
// beyond the announced length, or a header that runs past its frame.
class BadGetPeer : public DataChannelPeer {
public:
    // Overlong sends 1000 body bytes after announcing 10, HeaderPastFrame a header longer than the
    // room left in its frame, and ShortLength a frame length smaller than the three bytes each
    // frame begins with.
    enum class Mode { Overlong, HeaderPastFrame, ShortLength } mode = Mode::Overlong;
    QList<QByteArray> requests;

    QByteArray feed(const QByteArray& bytes) override {
        m_in += bytes;
        QByteArray out;
        // Requests may arrive in pieces. Three bytes are needed before the length can be read
        // (opcode, then the length with its high byte first), and the loop stops until the whole
        // packet is there. What is left stays in m_in for the next call, and two packets in one
        // call give two answers.
        while (m_in.size() >= 3) {
            const int len = (uint8_t(m_in[1]) << 8) | uint8_t(m_in[2]);
            if (m_in.size() < len)
                break;
            const QByteArray req = m_in.left(len);
            m_in.remove(0, len);
            requests << req;
            out += answer(uint8_t(req[0]));
        }
        return out;
    }
    void reset() override { m_in.clear(); }

private:
    QByteArray answer(uint8_t op) {
        // The CONNECT answer is a correct one: success, length 7, version 1.0, no flags, and
        // 0x0400 = 1024 as the largest packet. The session can thus be opened normally, and the
        // rule is broken only when a GET follows.
        if (op == 0x80)
            return QByteArray::fromHex("A0000710000400");
        if (op != 0x83)
            return QByteArray::fromHex("A00003");
        // 0x90 is "continue", but the length field says 2, one less than the opcode and the length
        // field take up themselves.
        if (mode == Mode::ShortLength)
            return QByteArray::fromHex("900002");
        // The frame is 7 bytes long, which leaves 4 behind the opcode and length. The body header
        // 0x48 in it claims 9 bytes, so a reader that trusts the header would run 5 bytes past the
        // frame.
        if (mode == Mode::HeaderPastFrame)
            return QByteArray::fromHex("90000748000941");
        QByteArray body =
            obex::LengthHeader(10) + obex::Header2(obex::HiBody, QByteArray(1000, 'b'));
        return obex::Packet(0x90, body);
    }
    QByteArray m_in;
};

// Compares the files on disk with the cmp program instead of Qt's file classes. If cmp cannot be
// started, execute returns a negative value, so the check fails rather than passing unnoticed.
bool cmpEqual(const QString& a, const QString& b) {
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

} // namespace

// Each case builds its own Session as a local variable, so no handset state is carried from one
// case to the next. Slots ending in _data supply the rows for the slot of the same name, and QTEST
// compares a value with the column named in its second argument.
class TestClsMmcSession : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Qt calls this after each row, also when a check has failed and left the test function early.
    // The local Session is already destroyed then, so the operation ends after the link has been
    // taken away.
    void cleanup() { m_op.reset(); }
    void freshClient();
    void openClose_data();
    void openClose();
    void secondConnectSwitchesTarget();
    void connectAnswer_data();
    void connectAnswer();
    void navigation();
    void navigationNeverCreates();
    void folderWithBackslash();
    void listingAndCache();
    void memory();
    void memoryWithoutParameters();
    void roundTrip_data();
    void roundTrip();
    void getAcrossFrames_data();
    void getAcrossFrames();
    void downloadLocalFaults();
    void downloadStamp_data();
    void downloadStamp();
    void badGetAnswers_data();
    void badGetAnswers();
    void endlessContinue_data();
    void endlessContinue();
    void trickledFrame();
    void downloadLengthMismatch_data();
    void downloadLengthMismatch();
    void namesWithPlaceholders_data();
    void namesWithPlaceholders();
    void putEndings_data();
    void putEndings();
    void putName_data();
    void putName();
    void timeOutThenLateAnswer();
    void secondOperationRefusedWhileWaiting();
    void deleteRenamePermissions();
    void folderStatistics();
    void irmcInfo_data();
    void irmcInfo();
    void irmcReadRetries_data();
    void irmcReadRetries();
    void irmcWriteAndDelete();
    void irmcWithoutParameters_data();
    void irmcWithoutParameters();
    void irmcContinueOnLastPacket();
    void deleteRefused_data();
    void deleteRefused();
    void organizerWrite_data();
    void organizerWrite();
};

// Needs no handset: it pins the values a client has before any connect. The 25 seconds are also
// the value later tests expect after a write or delete, to show that a time-out changed for the
// operation has been put back.
void TestClsMmcSession::freshClient() {
    clsMmc mmc;
    QCOMPARE(mmc.IsOnline(), 0);
    QCOMPARE(mmc.DirAct(), QString());
    QCOMPARE(mmc.RxTimeOut(), 25.0f);
}

// The values travel through the data table as int and are cast back in openClose, which turns each
// one into a simulator setting and the message boxes to be expected. A new fault needs a row, a
// setting and its boxes.
enum class OpenFault {
    None,
    SwitchErrorCancel,
    SwitchErrorRetry,
    SwitchSilentCancel,
    ConnectRefused,
    DisconnectRefused,
    StuckChannel,
    EscapeTakenLate
};

void TestClsMmcSession::openClose_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("offline");
    // IsOnline is 0 when the session never came up and 2 once Offline has been called. It is 2
    // even where Offline returned false, so the refused DISCONNECT and the stuck channel both end
    // with 2.
    QTest::addColumn<int>("isOnlineAfter");
    QTest::addColumn<bool>("markerAfter");
    QTest::addColumn<bool>("channelAfter");
    // Counts AT^SQWE=3 in the commands the simulator lists. The silent handset lists none although
    // the client did try, which the marker writes of that row show.
    QTest::addColumn<int>("switchOnSent");
    QTest::addColumn<int>("escapesSent");
    // The marker's writes, each attempt of the switch set before it: the device key first,
    // whether set or cleared.
    QTest::addColumn<QStringList>("markerWrites");
    // The marker has two keys: the phone's ID and the port settings, so that a later start can
    // name the handset and reach it. The values are the ones the Session constructor puts into Sy.
    const QStringList set = {"LastUnclosedObexDevice=S45",
                             "LastUnclosedObexDeviceCOM=115200,N,8,1"};
    const QStringList setAndCleared = set + QStringList{"LastUnclosedObexDevice=<no value>",
                                                        "LastUnclosedObexDeviceCOM=<no value>"};
    QTest::newRow("clean") << int(OpenFault::None) << true << true << 2 << false << false << 1 << 1
                           << setAndCleared;
    QTest::newRow("ERROR to the switch, cancelled")
        << int(OpenFault::SwitchErrorCancel) << false << false << 0 << false << false << 1 << 0
        << setAndCleared;
    // Each attempt writes and clears the marker on its own, hence the list twice. The first
    // attempt ended with ERROR and never reached data mode, so it needs no "+++": two switch
    // commands, but a single escape at the end.
    QTest::newRow("ERROR to the switch, retried")
        << int(OpenFault::SwitchErrorRetry) << true << true << 2 << false << false << 2 << 1
        << setAndCleared + setAndCleared;
    // The switch may have taken effect with its answer lost: the handset is brought back;
    // silent to that too, it keeps the marker, and the next start warns.
    QTest::newRow("silent switch, cancelled: brought back, silent keeps the marker")
        << int(OpenFault::SwitchSilentCancel) << false << false << 0 << true << false << 0 << 1
        << set;
    // The switch to data mode has worked by the time CONNECT is refused, so the handset must be
    // taken back to command mode. That is the one escape in this row, though Online fails and
    // Offline is not called.
    QTest::newRow("CONNECT refused leaves data mode")
        << int(OpenFault::ConnectRefused) << false << false << 0 << false << false << 1 << 1
        << setAndCleared;
    QTest::newRow("DISCONNECT refused still leaves data mode")
        << int(OpenFault::DisconnectRefused) << true << false << 2 << false << false << 1 << 1
        << setAndCleared;
    // The escape is tried three times before the client gives up. The marker then stays set and
    // the data channel counts as open, because the handset was not seen to return to command mode.
    QTest::newRow("stuck data channel keeps the marker")
        << int(OpenFault::StuckChannel) << true << false << 2 << true << true << 1 << 3 << set;
    // Busy when "+++" came, the handset takes it in together with the switch-off command and
    // answers both as one bad packet: the escape is tried again with its silences.
    QTest::newRow("escape taken in late is tried again")
        << int(OpenFault::EscapeTakenLate) << true << true << 2 << false << false << 1 << 2
        << setAndCleared;
}

void TestClsMmcSession::openClose() {
    QFETCH(int, fault);
    const auto f = OpenFault(fault);
    ObexSimConfig oc;
    if (f == OpenFault::ConnectRefused)
        oc.refusals << ObexRefusal{0x80, QString(), 1, 0, 0xC3};
    if (f == OpenFault::DisconnectRefused)
        oc.refusals << ObexRefusal{0x81, QString(), 1, 0, 0xC3};
    oc.stuckDataChannel = f == OpenFault::StuckChannel;
    if (f == OpenFault::EscapeTakenLate)
        oc.busyAfter = {0x81, 1, 3000};
    SimConfig sc;
    if (f == OpenFault::SwitchErrorCancel || f == OpenFault::SwitchErrorRetry)
        sc.errorTimes = 1;
    if (f == OpenFault::SwitchSilentCancel)
        sc.silentFromCommand = 1;
    Session s(8, oc, sc);
    // Must exist before Online is called, as the first marker write comes during the switch to
    // data mode.
    MarkerWrites writes;

    QStringList expectedBoxes;
    const QString question = QStringLiteral(
        "Der Datenkanal zum Telefon konnte nicht geöffnet werden.\r\n\r\nEine mögliche Ursache "
        "ist ein aufgerufenes Untermenü am Telefon. Stellen Sie sicher, daß das Telefon in "
        "keinem Menüpunkt ist - ggf. die rote Taste mehrfach drücken.\r\n\r\nVersuch "
        "wiederholen?");
    // The scripted answers are used in the order they are queued. The silent handset needs two:
    // Cancel to the question about another attempt, then Ok to the notice that the switch back
    // failed. The order of expectedBoxes has to match.
    if (f == OpenFault::SwitchErrorCancel || f == OpenFault::SwitchSilentCancel) {
        s.boxes.answer(MsgBox::Result::Cancel);
        expectedBoxes << question;
        if (f == OpenFault::SwitchSilentCancel) {
            s.boxes.answer(MsgBox::Result::Ok);
            expectedBoxes << errText(recode::NoSwitchBack);
        }
    } else if (f == OpenFault::SwitchErrorRetry) {
        s.boxes.answer(MsgBox::Result::Ok);
        expectedBoxes << question;
    } else if (f == OpenFault::ConnectRefused || f == OpenFault::DisconnectRefused) {
        s.boxes.answer(MsgBox::Result::Ok);
        expectedBoxes << errText(0xC3);
    } else if (f == OpenFault::StuckChannel) {
        s.boxes.answer(MsgBox::Result::Ok);
        expectedBoxes << errText(recode::NoSwitchBack);
    }

    QTEST(s.mmc.Online(), "online");
    // Only rows that got online enter here. While the session lasts, both marker keys are set and
    // the handset is in data mode; Offline is called in this block alone, so the checks after it
    // see the final state of both kinds of rows.
    if (s.mmc.IsOnline() == 1) {
        QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\"));
        QCOMPARE(s.dirChanges, QStringList{QStringLiteral("Mobile:\\")});
        QCOMPARE(marker(), QStringLiteral("S45"));
        QCOMPARE(
            ReadIniStr(QStringLiteral("Reminder"), QStringLiteral("LastUnclosedObexDeviceCOM")),
            QStringLiteral("115200,N,8,1"));
        QVERIFY(s.handset->inDataMode());
        QTEST(s.mmc.Offline(), "offline");
    }
    QTEST(s.mmc.IsOnline(), "isOnlineAfter");
    QFETCH(bool, markerAfter);
    QCOMPARE(marker() != kNoValue, markerAfter);
    QTEST(s.mmc.DataChannelOpen(), "channelAfter");
    // A cleared marker claims that the handset is back in command mode, so that claim is checked
    // against the handset itself. Rows that keep the marker make no such claim.
    if (!markerAfter)
        QVERIFY(!s.handset->inDataMode());
    QCOMPARE(s.boxes.texts(), expectedBoxes);
    const QStringList commands = s.handset->commands();
    QTEST(int(commands.count(QStringLiteral("AT^SQWE=3"))), "switchOnSent");
    // Escapes are counted in the raw bytes, because "+++" is no AT command and, in data mode, may
    // end up in an OBEX packet instead.
    QTEST(int(s.handset->receivedBytes().count("+++")), "escapesSent");
    QTEST(writes.changes, "markerWrites");
    // The first "+++" and the switch-off command reached the OBEX server as one packet, which it
    // answered with C0 00 03, a bad request. Only the second escape was understood, so the AT side
    // saw AT^SQWE=0 once even though the client sent it with both attempts.
    if (f == OpenFault::EscapeTakenLate) {
        QCOMPARE(s.server.packets().last(), QByteArray("+++AT^SQWE=0\r\n"));
        QCOMPARE(s.server.replies().last(), QByteArray::fromHex("C00003"));
        QCOMPARE(commands.count(QStringLiteral("AT^SQWE=0")), 1);
    }
}

// A connect on an open session goes out directly as a CONNECT for the new target, with no
// DISCONNECT ahead of it. open has cleared the records, so the first packet seen is the one from
// connect(1). The current folder is the root again afterwards.
void TestClsMmcSession::secondConnectSwitchesTarget() {
    Session s;
    QVERIFY(s.open(0));
    QVERIFY(s.mmc.connect(1));
    QCOMPARE(s.server.target(), ObexServer::Target::IrmcSync);
    QCOMPARE(s.mmc.IsOnline(), 1);
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\"));
    QCOMPARE(s.server.packets().first(), obex::ConnectPacket(1));
}

void TestClsMmcSession::connectAnswer_data() {
    QTest::addColumn<uint>("connectionId");
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("used");
    QTest::newRow("Who and Connection-Id headers") << 0x01020304u << 0x0400 << 0x0400;
    // 0x8000 would be -32768 in a signed 16-bit variable and could pass as "smaller than the
    // limit". Read as unsigned it is 32768 and is cut down to kMaxSendPacket.
    QTest::newRow("above 32767 is no negative size") << 0u << 0x8000 << obex::kMaxSendPacket;
    QTest::newRow("the largest announcement") << 7u << 0xFFFF << obex::kMaxSendPacket;
    // 100 is less than any OBEX device has to accept, so the client uses the minimum instead of
    // building packets with hardly any room for data.
    QTest::newRow("below the OBEX minimum") << 0u << 100 << obex::kMinMaxPacket;
}

void TestClsMmcSession::connectAnswer() {
    QFETCH(uint, connectionId);
    QFETCH(int, announced);
    ObexSimConfig oc;
    oc.connectionId = connectionId;
    oc.maxPacket = quint16(announced);
    Session s(8, oc);
    s.server.fs().mkdirs(QStringLiteral("a"));
    // The answer's own headers are read past; nothing of them is sent back.
    QVERIFY(s.open());
    QTEST(int(ObexMaxPacket), "used");
    QVERIFY(s.mmc.Cd(QStringLiteral("a")));
    QCOMPARE(s.server.packets(),
             QList<QByteArray>{obex::SetPathPacket(QStringLiteral("a"), false)});
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::navigation() {
    Session s;
    s.server.fs().mkdirs(QStringLiteral("a/b"));
    QVERIFY(s.open());

    // The folder is entered one component at a time: "Mobile:\a\b" gives a SETPATH for "a" and one
    // for "b", and DirChange reports each step. No request for the root goes first, as the client
    // is already there.
    QVERIFY(s.mmc.Cd(QStringLiteral("Mobile:\\a\\b")));
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\a\\b"));
    QCOMPARE(s.dirChanges, (QStringList{"Mobile:\\a", "Mobile:\\a\\b"}));
    QCOMPARE(s.server.packets(),
             (QList<QByteArray>{obex::SetPathPacket(QStringLiteral("a"), false),
                                obex::SetPathPacket(QStringLiteral("b"), false)}));

    s.server.clearRecords();
    // Going up is done by going to the root and entering the remaining folders again. From a\b
    // that makes two packets (root, a), from a just the one for the root.
    QVERIFY(s.mmc.CdUp());
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\a"));
    QCOMPARE(s.server.packets(),
             (QList<QByteArray>{obex::SetPathRootPacket(),
                                obex::SetPathPacket(QStringLiteral("a"), false)}));
    s.server.clearRecords();
    QVERIFY(s.mmc.CdUp());
    QCOMPARE(s.server.packets(), QList<QByteArray>{obex::SetPathRootPacket()});
    s.server.clearRecords();
    QVERIFY(s.mmc.CdUp()); // at the root: nothing is sent
    QVERIFY(s.server.packets().isEmpty());

    // Empty components are skipped, so leading, doubled and trailing backslashes make no
    // difference: "\a\\b\" leads to the same folder as "a\b".
    QVERIFY(s.mmc.Cd(QStringLiteral("\\a\\\\b\\")));
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\a\\b"));
    QCOMPARE(s.server.currentPath(), (QStringList{"a", "b"}));

    s.dirChanges.clear();
    // CdNull leaves the client without a current folder, and the change is reported twice, both
    // times with an empty text. CdRoot is needed afterwards to have a known folder again before
    // the next relative path.
    QVERIFY(s.mmc.CdNull());
    QCOMPARE(s.mmc.DirAct(), QString());
    QCOMPARE(s.dirChanges, (QStringList{QString(), QString()}));
    QVERIFY(s.mmc.CdRoot());

    // A missing folder: one box, the folders entered so far stay entered.
    s.boxes.answer(MsgBox::Result::Ok);
    // The walk stops at "nope", so "b" is not asked for. DirAct has to agree with the place where
    // the handset really is, which is "a", not the folder before the call.
    QVERIFY(!s.mmc.Cd(QStringLiteral("a\\nope\\b")));
    QCOMPARE(s.boxes.texts(), QStringList{errText(0xC4)});
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\a"));
    QVERIFY(!s.server.fs().find(QStringLiteral("a/nope")));

    QVERIFY(s.mmc.CdRoot());
    // Unlike Cd, Md creates the folders that are missing, here two levels at once, and ends inside
    // the last one.
    QVERIFY(s.mmc.Md(QStringLiteral("x\\y")));
    QVERIFY(s.server.fs().find(QStringLiteral("x/y")));
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\x\\y"));
}

void TestClsMmcSession::navigationNeverCreates() {
    Session s;
    s.server.fs().mkdirs(QStringLiteral("a/b"));
    QVERIFY(s.open());
    QVERIFY(s.mmc.Cd(QStringLiteral("a\\b")));
    // Stores "a\b" so that DirActRestore has to enter it again later, when it no longer exists.
    // Both CdUp and the restore rebuild the path from the root, and both meet "not found" at "a".
    s.mmc.DirActSave();
    // Someone removes the folders on the handset meanwhile.
    s.server.fs().remove(s.server.fs().find(QStringLiteral("a")));
    s.boxes.answer(MsgBox::Result::Ok);
    QVERIFY(!s.mmc.CdUp());
    s.boxes.answer(MsgBox::Result::Ok);
    QVERIFY(!s.mmc.DirActRestore());
    QVERIFY(!s.server.fs().find(QStringLiteral("a")));
    QCOMPARE(s.boxes.texts(), (QStringList{errText(0xC4), errText(0xC4)}));
    // Byte 0 is the SETPATH opcode, bytes 1 and 2 are the length and byte 3 holds the flags. The
    // flag value 2 means "do not create"; 0 would let the handset create the missing folder. The
    // size check keeps a shorter packet from being read past its end.
    for (const QByteArray& p : s.server.packets())
        QVERIFY2(!(uint8_t(p[0]) == 0x85 && p.size() > 3 && p[3] == 0), "a create form was sent");
}

void TestClsMmcSession::folderWithBackslash() {
    Session s;
    s.server.fs().addFolder(s.server.fs().root(), QStringLiteral("a\\b"));
    QVERIFY(s.open());
    // CdFolder takes its argument as one folder name, whereas Cd would split it at the backslash
    // and look for "b" inside "a".
    QVERIFY(s.mmc.CdFolder(QStringLiteral("a\\b")));
    QCOMPARE(s.server.currentPath(), QStringList{QStringLiteral("a\\b")});
    QVERIFY(s.mmc.CdRoot());
    QVERIFY(s.mmc.CdFolder(QStringLiteral("a\\b")));
    s.server.fs().addFolder(s.server.fs().find(QStringList{QStringLiteral("a\\b")}),
                            QStringLiteral("c"));
    QVERIFY(s.mmc.CdFolder(QStringLiteral("c")));
    // The displayed path reads "a\b\c" here and cannot tell one folder "a\b" from two. CdUp must
    // therefore rebuild the path from the separate names it has entered; splitting the text would
    // ask for a folder "a" that does not exist.
    QVERIFY(s.mmc.CdUp());
    QCOMPARE(s.server.currentPath(), QStringList{QStringLiteral("a\\b")});
}

void TestClsMmcSession::listingAndCache() {
    ObexSimConfig oc;
    oc.hostileNames = ObexSimConfig::defaultHostileNames();
    Session s(8, oc);
    SimNode* pics = s.server.fs().mkdirs(QStringLiteral("Pictures"));
    s.server.fs().addFile(pics, QStringLiteral("Bär.jpg"), QByteArray(1500, 'x'), kNow);
    s.server.fs().addFolder(pics, QStringLiteral("sub"));
    QVERIFY(s.open());
    QList<MmcDirEntry> entries;
    QString raw;
    QVERIFY(!s.mmc.IsFileInActDir(QStringLiteral("Bär.jpg"))); // no listing yet
    QVERIFY(s.mmc.Cd(QStringLiteral("Pictures")));
    QVERIFY(s.mmc.Dir(entries, nullptr, raw));
    QVERIFY(raw.contains(QStringLiteral("Bär.jpg")));
    // Names are compared without regard to case, for umlauts too. A comparison that folds only A
    // to Z would find "bär.JPG" but miss "BÄR".
    QVERIFY(s.mmc.IsFileInActDir(QStringLiteral("BÄR.JPG")));
    QVERIFY(s.mmc.IsFileInActDir(QStringLiteral("bär.jpg")));
    QVERIFY(!s.mmc.IsFileInActDir(QStringLiteral("sub"))); // folders are not in the cache
    qint64 size = 0;
    QVERIFY(s.mmc.GetFileSizeInActDir(QStringLiteral("Bär.jpg"), size));
    QCOMPARE(size, qint64(1500));
    QVERIFY(!s.mmc.GetFileSizeInActDir(QStringLiteral("none"), size));
    // The hostile names are listed as they are, and a listed file can be fetched again.
    QStringList names;
    for (const MmcDirEntry& e : entries)
        names << e.Name;
    // Names holding a slash or "../" are passed on unchanged, since the caller needs the handset's
    // exact name to refer to the object again. Making them fit for a local path is a separate step
    // at download.
    QVERIFY(names.contains(QStringLiteral("a/b")));
    QVERIFY(names.contains(QStringLiteral("../x")));
    QByteArray data;
    QVERIFY(s.mmc.GetFile(QStringLiteral("Bär.jpg"), data));
    QCOMPARE(data, QByteArray(1500, 'x'));
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::memory() {
    ObexSimConfig oc;
    oc.flashTotal = 4000000;
    // 3 GiB is 3221225472, more than a signed 32-bit number can hold (2147483647). A size cut to
    // 32 bits on its way through the client would fail the comparison below.
    oc.cardTotal = 3LL * 1024 * 1024 * 1024;
    Session s(8, oc);
    s.server.fs().addFile(QString(), QStringLiteral("f"), QByteArray(1000, 'x'));
    QVERIFY(s.open());
    qint64 v = 0;
    // The second argument allows a cached value, but nothing is cached yet, so this call still
    // asks the handset. Together with the three that follow it makes the four packets counted
    // below.
    QVERIFY(s.mmc.GetSpaceTotal(v, true));
    QCOMPARE(v, qint64(4000000));
    QVERIFY(s.mmc.GetSpaceFree(v));
    QCOMPARE(v, qint64(3999000));
    QVERIFY(s.mmc.GetSpaceTotalMmc(v));
    QCOMPARE(v, 3LL * 1024 * 1024 * 1024);
    QVERIFY(s.mmc.GetSpaceFreeMmc(v));
    QCOMPARE(s.server.packets().size(), 4);
    QCOMPARE(s.server.packets()[2], obex::MemoryQueryPacket(true, false));

    s.server.clearRecords();
    QVERIFY(s.mmc.GetSpaceTotal(v, true)); // cached
    QCOMPARE(v, qint64(4000000));
    QVERIFY(s.server.packets().isEmpty());

    // A full memory is no cached value: the handset is asked every time.
    ObexSimConfig fullConfig;
    fullConfig.flashTotal = 1000;
    // From here on the global link and Sy belong to this second session, as its constructor
    // replaces both. The first session must not send anything any more, though its object lives on
    // to the end of the function.
    Session full(8, fullConfig);
    full.server.fs().addFile(QString(), QStringLiteral("f"), QByteArray(1000, 'x'));
    QVERIFY(full.open());
    // Zero free bytes look the same as "nothing cached yet". Both calls allow the cache and both
    // send a request, so two packets are expected.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(full.mmc.GetSpaceFree(v, true));
        QCOMPARE(v, qint64(0));
    }
    QCOMPARE(full.server.packets().size(), 2);
}

void TestClsMmcSession::memoryWithoutParameters() {
    ObexSimConfig oc;
    oc.noAppParams = true;
    Session s(8, oc);
    QVERIFY(s.open());
    s.boxes.answer(MsgBox::Result::Ok);
    // Starts with a value other than 0, so that the check below shows that the failed call has set
    // it to 0 and has not just left it alone.
    qint64 v = 7;
    QVERIFY(!s.mmc.GetSpaceFree(v, true));
    QCOMPARE(v, qint64(0));
    QCOMPARE(s.boxes.texts(), QStringList{errText(recode::ProtocolError)});
}

void TestClsMmcSession::roundTrip_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("putPackets");
    QTest::newRow("empty") << 0 << 1;
    // With packets of 1000 bytes and the name "a.bin", the headers of the first packet take 2 * 5
    // + 34 = 44 bytes, which leaves 956 for data. Later packets lose 6 bytes and carry 994. A
    // different name length moves these limits.
    QTest::newRow("exactly the first chunk") << 956 << 1;
    QTest::newRow("one byte more") << 957 << 2;
    QTest::newRow("first chunk and two middle ones") << 956 + 2 * 994 << 3;
    // 956 + 994 + 994 = 2944 bytes fit into three packets, and the remaining 56 need a fourth. An
    // empty file still takes one packet, as the object has to be created.
    QTest::newRow("3000 bytes") << 3000 << 4;
}

void TestClsMmcSession::roundTrip() {
    QFETCH(int, size);
    ObexSimConfig oc;
    oc.maxPacket = 1000;
    Session s(8, oc);
    SimNode* folder = s.server.fs().mkdirs(QStringLiteral("Bilder"));
    const QByteArray data = patterned(size);
    const QString local = s.write(QStringLiteral("a.bin"), data);
    QVERIFY(s.open());
    QVERIFY(s.mmc.Cd(QStringLiteral("Bilder")));
    s.server.clearRecords();

    QVERIFY(s.mmc.PutFile(local));
    QTEST(s.count(0x02) + s.count(0x82), "putPackets");
    for (const QByteArray& p : s.server.packets()) {
        QVERIFY(p.size() <= 1000);
        // Opcode 0x02 marks a packet with more to follow. These must use the agreed size to the
        // last byte; just the final one may be shorter.
        if (uint8_t(p[0]) == 0x02)
            QCOMPARE(p.size(), 1000); // every packet but the last is full
    }
    const SimNode* stored = folder->child(QStringLiteral("a.bin"));
    QVERIFY(stored);
    QCOMPARE(stored->data, data);
    // Dates the stored file three years back, so that the later check cannot succeed by the local
    // file simply having the current time. It has to happen before Dir, because the download takes
    // the date from the listing cache.
    const_cast<SimNode*>(stored)->modified = kNow.addYears(-3);

    QList<MmcDirEntry> entries;
    QString raw;
    QVERIFY(s.mmc.Dir(entries, nullptr, raw));
    const QString back = s.dir.filePath(QStringLiteral("back.bin"));
    QByteArray got;
    QVERIFY(s.mmc.GetFile(QStringLiteral("a.bin"), got, back));
    QCOMPARE(got, data);
    // Checks the file on disk as well as the bytes returned in memory, since GetFile delivers both
    // and they could differ.
    QVERIFY(cmpEqual(local, back));
    // The handset's date became the file's modification time.
    QCOMPARE(QFileInfo(back).lastModified(), kNow.addYears(-3));
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::getAcrossFrames_data() {
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<bool>("noFinalBit");
    QTest::addColumn<bool>("singleBytes");
    QTest::addColumn<QByteArray>("surplus");
    QTest::newRow("length announced") << true << false << false << QByteArray();
    QTest::newRow("no length") << false << false << false << QByteArray();
    // Some answers come as 0x20 instead of 0xA0. The client must take both as success and hand the
    // code on as it was received, which the test checks further down.
    QTest::newRow("codes without final bit") << true << true << false << QByteArray();
    QTest::newRow("answers byte by byte") << true << false << true << QByteArray();
    QTest::newRow("surplus bytes behind frames")
        << true << false << false << QByteArray("\xA0\x00");
}

void TestClsMmcSession::getAcrossFrames() {
    QFETCH(bool, sendLength);
    QFETCH(bool, noFinalBit);
    QFETCH(bool, singleBytes);
    QFETCH(QByteArray, surplus);
    ObexSimConfig oc;
    oc.maxPacket = 300;
    oc.sendLength = sendLength;
    oc.noFinalBit = noFinalBit;
    oc.surplusBytes = surplus;
    SimConfig sc;
    if (singleBytes)
        sc.split = SimConfig::Split::SingleBytes;
    Session s(8, oc, sc);
    const QByteArray data = patterned(2000);
    s.server.fs().addFile(QString(), QStringLiteral("big.bin"), data);
    s.server.fs().mkdirs(QStringLiteral("a"));
    QVERIFY(s.open());
    QByteArray got;
    int16_t code = 0;
    QVERIFY(s.mmc.GetFile(QStringLiteral("big.bin"), got, QString(), &code));
    QCOMPARE(got, data);
    QCOMPARE(code, int16_t(noFinalBit ? 0x20 : 0xA0));
    // More than three progress reports show that the content came in several frames. They start at
    // 0 and must rise each time; a repeated or falling value would mean that a frame was counted
    // twice or not at all.
    QVERIFY(s.rxed.size() > 3);
    QCOMPARE(s.rxed.first(), 0.0f);
    for (qsizetype i = 1; i < s.rxed.size(); ++i)
        QVERIFY(s.rxed[i] > s.rxed[i - 1]);
    // The session is still in step: the next request gets its own answer.
    QVERIFY(s.mmc.Cd(QStringLiteral("a")));
    QCOMPARE(s.server.currentPath(), QStringList{QStringLiteral("a")});
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::downloadLocalFaults() {
    Session s;
    s.server.fs().addFile(QString(), QStringLiteral("f.txt"), "hello");
    QVERIFY(s.open());
    QByteArray got;
    int16_t code = 0;
    // A target whose last component is no safe file name: nothing is asked for.
    s.boxes.answer(MsgBox::Result::Ok);
    // The name ".." is refused before anything is sent, so the packet count stays at 0. Asking
    // first and checking later would move the whole file over the line for nothing.
    QVERIFY(
        !s.mmc.GetFile(QStringLiteral("f.txt"), got, s.dir.filePath(QStringLiteral("..")), &code));
    QCOMPARE(code, recode::NameRefused);
    QCOMPARE(s.server.packets().size(), 0);
    // A folder that does not exist: the read succeeds, the write fails, the session stays.
    s.boxes.answer(MsgBox::Result::Ok);
    QVERIFY(!s.mmc.GetFile(QStringLiteral("f.txt"), got,
                           s.dir.filePath(QStringLiteral("missing/f.txt")), &code));
    QCOMPARE(code, recode::LocalFileError);
    // The bytes did arrive, but the caller gets none of them when the local file could not be
    // written. A filled buffer next to a false result could be taken for a finished download.
    QCOMPARE(got, QByteArray());
    QCOMPARE(s.boxes.texts(),
             (QStringList{errText(recode::NameRefused), errText(recode::LocalFileError)}));
    // An existing file is replaced whole, a shorter content leaves nothing behind.
    const QString target = s.write(QStringLiteral("f.txt"), "a much longer old content");
    QVERIFY(s.mmc.GetFile(QStringLiteral("f.txt"), got, target));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("hello"));
    // A handset error with the flag set shows nothing.
    QVERIFY(!s.mmc.GetFile(QStringLiteral("nope"), got, QString(), &code, true));
    QCOMPARE(code, int16_t(0xC4));
    QCOMPARE(s.boxes.shown().size(), size_t(2));
    // A name from outside reaches the status panel as it is (the label shows it as plain text).
    TextSink pn;
    const OperationReports reports({&pn});
    QVERIFY(!s.mmc.GetFile(QStringLiteral("<b>x</b>"), got, QString(), &code, true));
    QCOMPARE(pn.text(), QStringLiteral("Download <b>x</b> nicht abgeschlossen."));
}

void TestClsMmcSession::downloadStamp_data() {
    QTest::addColumn<QDateTime>("listed");
    QTest::addColumn<bool>("listFirst");
    QTest::addColumn<bool>("applied");
    const QDateTime first(QDate(2001, 1, 1), QTime(0, 0));
    QTest::newRow("listed date") << kNow.addYears(-3) << true << true;
    // The limit is strict. A listed date is used only when it lies after 1 January 2001, 00:00:00:
    // one second later it is applied, the exact moment is not.
    QTest::newRow("one second after the first of 2001") << first.addSecs(1) << true << true;
    QTest::newRow("the first of 2001") << first << true << false;
    QTest::newRow("before 2001") << first.addYears(-5) << true << false;
    // GetFile does not ask the handset for the date itself. Without a listing beforehand the file
    // keeps the time of writing, even though the handset has a usable date.
    QTest::newRow("not in the listing cache") << kNow.addYears(-3) << false << false;
}

void TestClsMmcSession::downloadStamp() {
    QFETCH(QDateTime, listed);
    QFETCH(bool, listFirst);
    QFETCH(bool, applied);
    Session s;
    s.server.fs().addFile(s.server.fs().root(), QStringLiteral("f.txt"), "hello", listed);
    QVERIFY(s.open());
    if (listFirst) {
        QList<MmcDirEntry> entries;
        QString raw;
        QVERIFY(s.mmc.Dir(entries, nullptr, raw));
    }
    const QString target = s.dir.filePath(QStringLiteral("f.txt"));
    QByteArray got;
    QVERIFY(s.mmc.GetFile(QStringLiteral("f.txt"), got, target));
    // One comparison serves both kinds of rows: where the date is not applied, the file has the
    // time at which it was written, which differs from each of the listed dates.
    QCOMPARE(QFileInfo(target).lastModified() == listed, applied);
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::badGetAnswers_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("aborted");
    QTest::newRow("more than announced")
        << int(BadGetPeer::Mode::Overlong) << int(recode::TooLarge) << true;
    QTest::newRow("header past its frame")
        << int(BadGetPeer::Mode::HeaderPastFrame) << int(recode::ProtocolError) << true;
    // No ABORT is expected in this row: the last request the peer sees is still the GET. In the
    // other two rows the client ends the running transfer with an ABORT.
    QTest::newRow("frame length below 3")
        << int(BadGetPeer::Mode::ShortLength) << int(recode::ProtocolError) << false;
}

void TestClsMmcSession::badGetAnswers() {
    QFETCH(int, mode);
    QFETCH(int, code);
    Session s;
    BadGetPeer peer;
    peer.mode = BadGetPeer::Mode(mode);
    // Replaces the OBEX server that the Session constructor has connected. It must be done before
    // open, as the CONNECT already goes to this peer. The requests are then found in
    // peer.requests, and the session's own server records none.
    s.handset->setDataPeer(&peer);
    QVERIFY(s.open());
    s.boxes.answer(MsgBox::Result::Ok);
    QByteArray got;
    int16_t re = 0;
    QVERIFY(!s.mmc.GetFile(QStringLiteral("x"), got, QString(), &re));
    QCOMPARE(int(re), code);
    QVERIFY(got.isEmpty());
    QCOMPARE(s.boxes.texts(), QStringList{errText(int16_t(code))});
    // 0xFF is the opcode of ABORT. The peer keeps the requests from CONNECT onwards, so the last
    // entry is the client's reaction to the bad answer.
    QTEST(uint8_t(peer.requests.last()[0]) == 0xFF, "aborted");
    // Far fewer continuation requests than an endless answer would draw.
    QVERIFY(peer.requests.size() < 100);
}

void TestClsMmcSession::endlessContinue_data() {
    QTest::addColumn<bool>("listing");
    QTest::newRow("file") << false;
    QTest::newRow("listing") << true;
}

// Continue answers that never bring a byte: the client gives up, aborts and can go on.
void TestClsMmcSession::endlessContinue() {
    QFETCH(bool, listing);
    Session s;
    s.server.fs().addFile(QString(), QStringLiteral("a.txt"), QByteArray(10, 'a'), kNow);
    QVERIFY(s.open());
    // Switched on only after open, so that connecting still works. It is switched off again below
    // to show that a listing and a download succeed in the same session once the ABORT has gone
    // out.
    s.server.config().endlessContinue = true;
    s.boxes.answer(MsgBox::Result::Ok);
    QList<MmcDirEntry> entries;
    QString raw;
    QByteArray got;
    int16_t re = 0;
    if (listing)
        QVERIFY(!s.mmc.Dir(entries, nullptr, raw));
    else
        QVERIFY(!s.mmc.GetFile(QStringLiteral("a.txt"), got, QString(), &re));
    QCOMPARE(s.boxes.texts(), QStringList{errText(-6)});
    if (!listing)
        QCOMPARE(int(re), -6);
    // The request, 100 continue requests after the empty answers that were let pass, ABORT.
    QCOMPARE(s.count(0x83), 1 + 100);
    QCOMPARE(s.count(0xFF), 1);
    QCOMPARE(uint8_t(s.server.packets().last()[0]), uint8_t(0xFF));
    s.server.config().endlessContinue = false;
    QVERIFY(s.mmc.Dir(entries, nullptr, raw));
    QVERIFY(s.mmc.GetFile(QStringLiteral("a.txt"), got));
    QCOMPARE(got, QByteArray(10, 'a'));
    QCOMPARE(s.boxes.texts().size(), 1);
}

// A frame that comes one byte at a time, each well inside the silence time-out, still has
// to be complete in the time-out plus its length at the line rate.
void TestClsMmcSession::trickledFrame() {
    Session s;
    s.server.fs().addFile(QString(), QStringLiteral("a.bin"), patterned(600), kNow);
    QVERIFY(s.open());
    // Gaps of 0.2 s stay below this time-out of 1 s, so a limit on silence alone would never end
    // the wait. At 115200 baud with 10 bits a byte, the 600 bytes add only about 0.05 s to the
    // time allowed for the frame.
    s.mmc.setRxTimeOut(1.0f);
    // 0.2 s a byte: some 120 s for the frame, against a limit of about 1 s.
    s.server.config().trickleMs = 200;
    s.boxes.answer(MsgBox::Result::Ok);
    QByteArray got;
    int16_t re = 0;
    QVERIFY(!s.mmc.GetFile(QStringLiteral("a.bin"), got, QString(), &re));
    QCOMPARE(int(re), -1);
    QVERIFY(got.isEmpty());
    QCOMPARE(s.boxes.texts(), QStringList{errText(-1)});
}

void TestClsMmcSession::downloadLengthMismatch_data() {
    QTest::addColumn<int>("shortBy");
    QTest::addColumn<int>("size");
    QTest::newRow("fewer bytes than announced") << 1 << 100;
    QTest::newRow("fewer bytes over several frames") << 10 << 3000;
    // A negative value makes the body longer than announced: -3 sends 103 bytes for an announced
    // length of 100. A positive one cuts it: 10 sends 2990 for 3000.
    QTest::newRow("more bytes than announced") << -3 << 100;
    QTest::newRow("more bytes over several frames") << -1 << 3000;
}

// A cut or padded download is neither kept nor passed on; a file already there stays.
void TestClsMmcSession::downloadLengthMismatch() {
    QFETCH(int, shortBy);
    QFETCH(int, size);
    ObexSimConfig oc;
    oc.maxPacket = 1000;
    oc.shortBody = shortBy;
    Session s(8, oc);
    s.server.fs().addFile(QString(), QStringLiteral("a.bin"), patterned(size), kNow);
    const QString target = s.write(QStringLiteral("old.bin"), "old content");
    const QString fresh = s.dir.filePath(QStringLiteral("fresh.bin"));
    QVERIFY(s.open());
    // Two downloads follow, one onto an existing file and one to a new name, and each shows its
    // own box. Both answers are queued beforehand.
    s.boxes.answer(MsgBox::Result::Ok);
    s.boxes.answer(MsgBox::Result::Ok);
    QByteArray got;
    int16_t re = 0;
    QVERIFY(!s.mmc.GetFile(QStringLiteral("a.bin"), got, target, &re));
    QCOMPARE(int(re), -6);
    QVERIFY(got.isEmpty());
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    QVERIFY(!s.mmc.GetFile(QStringLiteral("a.bin"), got, fresh, &re));
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(s.boxes.texts(), (QStringList{errText(-6), errText(-6)}));
    // The pattern ends in a star so that it also finds a temporary file named after the target
    // with something appended. After both failures only the old file may be left in the folder.
    QVERIFY(QDir(s.dir.path()).entryList({QStringLiteral("*.bin*")}, QDir::Files) ==
            QStringList{QStringLiteral("old.bin")});
}

void TestClsMmcSession::namesWithPlaceholders_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("%1 inside") << "a%1b.mid";
    QTest::newRow("%1%2") << "%1%2";
    // The markers in descending order catch a message built from several arg calls in a row: a
    // "%2" that came in with the name would be replaced by the next value.
    QTest::newRow("all four") << "%4%3%2%1.txt";
}

// Outside text goes into messages as it is: a file name holding "%1" is not substituted again.
void TestClsMmcSession::namesWithPlaceholders() {
    QFETCH(QString, name);
    ObexSimConfig oc;
    oc.maxPacket = 1000;
    oc.earlyFinalAtPacket = 1;
    Session s(8, oc);
    // Three packets: the first carries 1000 - (2 * name length + 34) bytes, the others 994.
    const QString local = s.write(name, patterned(1000 - (2 * name.size() + 34) + 2 * 994));
    QVERIFY(s.open());
    s.boxes.answer(MsgBox::Result::Ok);
    TextSink pn;
    const OperationReports reports({&pn});
    QVERIFY(!s.mmc.PutFile(local));
    // The expected text is put together with plain "+", so the test itself cannot replace a "%1"
    // in the name. The same goes for the panel texts below.
    QCOMPARE(s.boxes.texts(),
             QStringList{
                 QStringLiteral("Das Telefon hat behauptet, bereits die komplette Datei "
                                "\"") +
                 name +
                 QStringLiteral("\" erhalten zu haben, obwohl erst 2 von 4 Teilen übertragen "
                                "wurden.\r\nHöchstwahrscheinlich ist die Datei damit auf dem "
                                "Telefon unbrauchbar. Löschen Sie die Datei im Telefon und "
                                "übertragen Sie sie erneut.\r\nTritt dieser Fehler sofort wieder "
                                "auf, muß das Telefon einmal aus- und wieder eingeschaltet und "
                                "Korvo neu gestartet werden. Hilft auch diese Prozedur nicht, "
                                "wenden Sie sich bitte an den Programmautor.")});
    QCOMPARE(pn.text(),
             QStringLiteral("Übertragung ") + name + QStringLiteral(" nicht abgeschlossen."));
    // The same file is now sent and fetched without the fault, to show that such names pass
    // through the transfer itself and through the messages of success, not only through the error
    // box.
    s.server.config().earlyFinalAtPacket = 0;
    QByteArray got;
    QVERIFY(s.mmc.PutFile(local));
    QVERIFY(s.mmc.GetFile(name, got));
    QCOMPARE(pn.text(), QStringLiteral("Download ") + name + QStringLiteral(" abgeschlossen."));
}

// Cancel and CancelAfterLast both have the flag set from the start. Only the file size tells them
// apart, that is, whether a packet is still to be sent when the flag is looked at.
enum class PutFault { EarlySuccess, Refused, Cancel, CancelAfterLast, ContinueOnLast, LongName };

void TestClsMmcSession::putEndings_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("opcodes");
    const QString early = QStringLiteral(
        "Das Telefon hat behauptet, bereits die komplette Datei \"a.bin\" erhalten zu haben, "
        "obwohl erst 2 von 4 Teilen übertragen wurden.\r\nHöchstwahrscheinlich ist die Datei "
        "damit auf dem Telefon unbrauchbar. Löschen Sie die Datei im Telefon und übertragen Sie "
        "sie erneut.\r\nTritt dieser Fehler sofort wieder auf, muß das Telefon einmal aus- und "
        "wieder eingeschaltet und Korvo neu gestartet werden. Hilft auch diese Prozedur nicht, "
        "wenden Sie sich bitte an den Programmautor.");
    QTest::newRow("early success")
        << int(PutFault::EarlySuccess) << 956 + 2 * 994 << false << early << QByteArray("\x02");
    QTest::newRow("refused") << int(PutFault::Refused) << 100 << false << errText(0xC3)
                             << QByteArray("\x82");
    // 3000 bytes need several packets. The flag is seen after the first one has been answered, so
    // one PUT goes out and the ABORT follows it.
    QTest::newRow("cancelled") << int(PutFault::Cancel) << 3000 << false << errText(-3)
                               << QByteArray("\x02\xFF");
    // 100 bytes fit into the single final packet. Once the handset has confirmed it the file is
    // stored, so the cancel comes too late: the result is true, with no box and no ABORT.
    QTest::newRow("cancel after the last reply")
        << int(PutFault::CancelAfterLast) << 100 << true << QString() << QByteArray("\x82");
    QTest::newRow("continue after the last packet")
        << int(PutFault::ContinueOnLast) << 100 << false << errText(recode::ProtocolError)
        << QByteArray("\x82");
    // The headers alone need 2 * 120 + 34 = 274 bytes, more than the 255 of a whole packet. The
    // client reports the name as refused and sends nothing, hence the empty list of opcodes.
    QTest::newRow("name too long for the packet")
        << int(PutFault::LongName) << 10 << false << errText(recode::NameRefused) << QByteArray();
}

void TestClsMmcSession::putEndings() {
    QFETCH(int, fault);
    QFETCH(int, size);
    QFETCH(QString, box);
    const auto f = PutFault(fault);
    ObexSimConfig oc;
    oc.maxPacket = f == PutFault::LongName ? 255 : 1000;
    if (f == PutFault::EarlySuccess)
        oc.earlyFinalAtPacket = 1;
    if (f == PutFault::Refused)
        oc.refusals << ObexRefusal{0x82, QString(), 1, 0, 0xC3};
    if (f == PutFault::ContinueOnLast)
        oc.refusals << ObexRefusal{0x82, QString(), 1, 0, 0x90};
    Session s(8, oc);
    const QString name =
        f == PutFault::LongName ? QString(120, QLatin1Char('n')) : QStringLiteral("a.bin");
    const QString local = s.write(name, patterned(size));
    QVERIFY(s.open());
    // The sink stands for the cancel box of a window and takes the fourth place in the list of
    // sinks; the places not needed stay null. OperationReports has to live until PutFile has
    // returned.
    FlagSink cancel;
    cancel.setChecked(f == PutFault::Cancel || f == PutFault::CancelAfterLast);
    const OperationReports reports({nullptr, nullptr, nullptr, &cancel});
    if (!box.isEmpty())
        s.boxes.answer(MsgBox::Result::Ok);
    QTEST(s.mmc.PutFile(local), "result");
    QCOMPARE(s.boxes.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
    if (f == PutFault::EarlySuccess)
        QCOMPARE(s.boxes.shown().front().title, QStringLiteral("Korvo - OBEX Übertragungsfehler"));
    QTEST(s.opcodes(), "opcodes");
    QCOMPARE(s.mmc.IsOnline(), 1); // the session stays
}

void TestClsMmcSession::putName_data() {
    QTest::addColumn<int>("phoneType");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("sent");
    QTest::newRow("type 8 at the root") << 8 << ""
                                        << "ab.txt";
    // Types 12 and 13 get the whole path as "/" + folder + "/" + name. At the root the folder part
    // is empty, which leaves the two slashes side by side. Type 8 gets the bare name and relies on
    // the current folder.
    QTest::newRow("type 12 at the root") << 12 << ""
                                         << "//ab.txt";
    QTest::newRow("type 12 in a folder") << 12 << "Sounds"
                                         << "/Sounds/ab.txt";
    // Only the ends of the folder part get a slash; the backslash between its levels stays as it
    // is.
    QTest::newRow("type 13 two levels down") << 13 << "Sounds\\x"
                                             << "/Sounds\\x/ab.txt";
}

void TestClsMmcSession::putName() {
    QFETCH(int, phoneType);
    QFETCH(QString, folder);
    QFETCH(QString, sent);
    Session s(phoneType);
    s.server.fs().mkdirs(QStringLiteral("Sounds/x"));
    // The comma and the semicolon are dropped from the name that is sent, so "a,b;.txt" becomes
    // "ab.txt". The delete further down therefore uses the shortened name.
    const QString local = s.write(QStringLiteral("a,b;.txt"), "x");
    QVERIFY(s.open());
    QVERIFY(s.mmc.Cd(folder));
    s.server.clearRecords();
    // The handset may store such names or not; only the Name header matters here.
    s.boxes.answer(MsgBox::Result::Ok);
    s.mmc.PutFile(local);
    QVERIFY(!s.server.packets().isEmpty());
    QVERIFY(s.server.packets().first().contains(obex::NameHeader(sent)));
    // A delete names the object the same way.
    int16_t code = 0;
    s.mmc.Del(QStringLiteral("ab.txt"), &code, true);
    QCOMPARE(s.server.packets().last(), obex::DeletePacket(sent));
}

void TestClsMmcSession::timeOutThenLateAnswer() {
    SimConfig sc;
    Session s(8, {}, sc);
    s.server.fs().mkdirs(QStringLiteral("a"));
    QVERIFY(s.open());
    // The answer is delayed by 2200 ms, so it arrives 0.2 s after this limit: late enough to count
    // as missing, early enough to get in the way of the next request.
    s.mmc.setRxTimeOut(2.0f);
    TextSink notices;
    {
        const OperationReports reports(OperationSinks{&notices});
        // The answer to the memory query comes after the time-out ...
        s.handset->config().lateReplyMs = 2200;
        s.boxes.answer(MsgBox::Result::Ok);
        qint64 v = 0;
        QVERIFY(!s.mmc.GetSpaceFree(v));
    }
    QCOMPARE(s.boxes.texts(), QStringList{errText(recode::TimeOut)});
    const QStringList counted = notices.texts.filter(QStringLiteral("Telefon reorganisiert"));
    QVERIFY2(!counted.isEmpty(), qPrintable(notices.texts.join('|')));
    QCOMPARE(counted.first(), QStringLiteral("Telefon reorganisiert... 1"));
    // ... and must not be taken as the answer to the next request, the user's next operation.
    m_op.reset();
    m_op.emplace();
    s.handset->config().lateReplyMs = 0;
    s.boxes.answer(MsgBox::Result::Ok);
    // The stale answer reports success. If it were taken for the answer to this request, Cd would
    // return true for a folder that does not exist, and each later answer would be one request
    // behind. The client must see this request's own 0xC4.
    QVERIFY(!s.mmc.Cd(QStringLiteral("missing")));
    QCOMPARE(s.boxes.texts().last(), errText(0xC4));
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\"));
    QVERIFY(s.mmc.Cd(QStringLiteral("a")));
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\a"));
}

void TestClsMmcSession::secondOperationRefusedWhileWaiting() {
    ObexSimConfig oc;
    oc.maxPacket = 300;
    Session s(8, oc);
    s.server.fs().addFile(QString(), QStringLiteral("big.bin"), patterned(3000));
    s.server.fs().mkdirs(QStringLiteral("a"));
    QVERIFY(s.open());
    QList<bool> nested;
    int packetsSeen = -1;
    // The handler only queues the second operation; it runs once the transfer lets the event loop
    // work while it waits for the next frame. The check on nested lets one attempt be recorded.
    QObject::connect(&s.mmc, &clsMmc::BytesRxed, [&](float) {
        if (!nested.isEmpty())
            return;
        packetsSeen = int(s.server.packets().size());
        qint64 v = 0;
        // A window event handler that tries to start another operation mid-transfer.
        QTimer::singleShot(
            0, [&] { nested << s.mmc.Cd(QStringLiteral("a")) << s.mmc.GetSpaceFree(v); });
    });
    QByteArray got;
    QVERIFY(s.mmc.GetFile(QStringLiteral("big.bin"), got));
    QCOMPARE(got, patterned(3000));
    // Exactly two refusals show two things: the queued call did run before GetFile returned, as
    // nothing handles events after that, and neither operation was let in. No SETPATH reached the
    // handset, and the user sees no box.
    QCOMPARE(nested, (QList<bool>{false, false}));
    QCOMPARE(s.count(0x85), 0);
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\"));
    QVERIFY(packetsSeen > 0);
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::deleteRenamePermissions() {
    Session s(9);
    SimNode* bilder = s.server.fs().mkdirs(QStringLiteral("Bilder"));
    s.server.fs().addFile(bilder, QStringLiteral("a.jpg"), "A");
    s.server.fs().addFile(bilder, QStringLiteral("c.jpg"), "C");
    QVERIFY(s.open());
    QString from = QStringLiteral("Mobile:\\Bilder\\a.jpg");
    QString to = QStringLiteral("Mobile:\\Bilder\\\\b.jpg");
    QVERIFY(s.mmc.Rename(from, to));
    // Rename writes the form it has sent back into the caller's strings: without the "Mobile:\" in
    // front and with doubled backslashes made single. Callers that still need the original text
    // must keep a copy.
    QCOMPARE(from, QStringLiteral("Bilder\\a.jpg"));
    QCOMPARE(to, QStringLiteral("Bilder\\b.jpg"));
    QVERIFY(bilder->child(QStringLiteral("b.jpg")));
    QVERIFY(!bilder->child(QStringLiteral("a.jpg")));

    QVERIFY(s.mmc.Cd(QStringLiteral("Bilder")));
    QVERIFY(s.mmc.SetPermissionReadOnly(QStringLiteral("b.jpg")));
    QCOMPARE(bilder->child(QStringLiteral("b.jpg"))->groupPerm, QStringLiteral("R"));

    // Forced delete: the permission packet first (its refusal stays silent), then the delete.
    s.server.config().refusals << ObexRefusal{0x82, QStringLiteral("c.jpg"), 1, 1, 0xC3};
    s.server.clearRecords();
    int16_t code = 0;
    QVERIFY(s.mmc.Del(QStringLiteral("c.jpg"), &code, false, true));
    // The code is that of the delete, 0xA0, and not the 0xC3 with which the permission packet was
    // refused. A forced delete stands or falls with its second packet.
    QCOMPARE(code, int16_t(0xA0));
    QCOMPARE(s.server.packets().size(), 2);
    QCOMPARE(s.server.packets()[0],
             obex::PermissionPacket(QStringLiteral("c.jpg"), QStringLiteral("RWD"),
                                    QStringLiteral("RWD")));
    QCOMPARE(s.server.packets()[1], obex::DeletePacket(QStringLiteral("c.jpg")));
    QVERIFY(!bilder->child(QStringLiteral("c.jpg")));

    // A rename counts only the final success.
    s.server.config().noFinalBit = true;
    s.boxes.answer(MsgBox::Result::Ok);
    QString again = QStringLiteral("Bilder\\b.jpg"), other = QStringLiteral("Bilder\\d.jpg");
    // 0x20 is success without the final bit. A download accepts it, but here the rename returns
    // false and the box shows the text of the code, "200 OK", as an error.
    QVERIFY(!s.mmc.Rename(again, other));
    QCOMPARE(s.boxes.texts(), QStringList{errText(0x20)});
    s.server.config().noFinalBit = false;
    s.boxes.clear();

    // A refused delete with the box suppressed.
    s.server.config().refusals << ObexRefusal{0x82, QStringLiteral("b.jpg"), 1, 0, 0xC3};
    QVERIFY(!s.mmc.Del(QStringLiteral("b.jpg"), &code, true));
    QCOMPARE(code, int16_t(0xC3));
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::folderStatistics() {
    Session s;
    SimNode* top = s.server.fs().mkdirs(QStringLiteral("t"));
    s.server.fs().addFile(top, QStringLiteral("a"), QByteArray(100, 'a'));
    s.server.fs().addFile(top, QStringLiteral("b"), QByteArray(200, 'b'));
    SimNode* sub = s.server.fs().addFolder(top, QStringLiteral("sub"));
    s.server.fs().addFile(sub, QStringLiteral("c"), QByteArray(50, 'c'));
    // A chain deeper than the walk goes.
    SimNode* deep = s.server.fs().addFolder(top, QStringLiteral("deep"));
    // Each level gets one file of one byte, so the bytes and files counted below tell directly how
    // many levels the walk has visited.
    for (int i = 0; i < kMaxFolderDepth + 5; ++i) {
        deep = s.server.fs().addFolder(deep, QStringLiteral("d"));
        s.server.fs().addFile(deep, QStringLiteral("f"), QByteArray(1, 'f'));
    }
    QVERIFY(s.open());
    qint64 bytes = 0, files = 0;
    QVERIFY(
        s.mmc.GetFolderInfosRec(QStringLiteral("t"), bytes, files, QStringLiteral("Mobile:\\")));
    QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\"));
    // "t" is the first level and "deep" the second, which leaves kMaxFolderDepth - 2 levels of the
    // chain. With a limit of 10 that would be 8 more files and 8 more bytes: 358 bytes in 11
    // files. The 350 are 100 + 200 from "t" and 50 from "sub".
    const qint64 deepCounted = kMaxFolderDepth - 2; // levels below "t\deep" within the limit
    QCOMPARE(bytes, 350 + deepCounted);
    QCOMPARE(files, 3 + deepCounted);
}

void TestClsMmcSession::irmcInfo_data() {
    QTest::addColumn<QByteArray>("infoLog");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kap");
    QTest::addColumn<int>("used");
    QTest::addColumn<bool>("box");
    QTest::newRow("generated") << QByteArray() << true << 500 << 2 << false;
    // A handset that reports room for 800 entries is treated as having 500, while the number in
    // use is taken as reported.
    QTest::newRow("capacity capped")
        << QByteArray("Maximum-Records:800\r\nTotal-Records: 3\r\n") << true << 500 << 3 << false;
    QTest::newRow("last value without line end")
        << QByteArray("Total-Records:7\r\nMaximum-Records:200") << true << 200 << 7 << false;
    // A missing key makes the call fail without a box, whereas a value that is no number or far
    // too large is reported as a protocol error.
    QTest::newRow("a key missing")
        << QByteArray("Maximum-Records:200\r\n") << false << 0 << 0 << false;
    QTest::newRow("not a number") << QByteArray("Maximum-Records:lots\r\nTotal-Records:1\r\n")
                                  << false << 0 << 0 << true;
    QTest::newRow("too many in use")
        << QByteArray("Maximum-Records:200\r\nTotal-Records:99999\r\n") << false << 0 << 0 << true;
}

void TestClsMmcSession::irmcInfo() {
    QFETCH(QByteArray, infoLog);
    QFETCH(bool, ok);
    QFETCH(bool, box);
    Session s;
    s.server.phoneBook().addEntry("BEGIN:VCARD\r\nN:A;B\r\nEND:VCARD\r\n");
    s.server.phoneBook().addEntry("BEGIN:VCARD\r\nN:C;D\r\nEND:VCARD\r\n");
    // Tests for null, not for empty: the default QByteArray() of the first row keeps the log the
    // simulator makes from the two cards above.
    if (!infoLog.isNull())
        s.server.phoneBook().infoLogOverride = infoLog;
    QVERIFY(s.open());
    if (box)
        s.boxes.answer(MsgBox::Result::Ok);
    VcfInfo info;
    QCOMPARE(s.mmc.VcfGetInfo(info), ok);
    if (ok) {
        QTEST(int(info.intKap), "kap");
        QTEST(int(info.intBelegt), "used");
        QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\"));
    }
    QCOMPARE(s.boxes.texts(), box ? QStringList{errText(recode::ProtocolError)} : QStringList{});
}

void TestClsMmcSession::irmcReadRetries_data() {
    QTest::addColumn<int>("unavailable");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("reads");
    QTest::newRow("three refusals") << 3 << true << 4;
    // The client asks at most sixteen times. After three refusals the fourth request succeeds;
    // after sixteen there is no further one and the user sees the last error.
    QTest::newRow("sixteen refusals") << 16 << false << 16;
}

void TestClsMmcSession::irmcReadRetries() {
    QFETCH(int, unavailable);
    QFETCH(bool, ok);
    ObexSimConfig oc;
    oc.refusals << ObexSimConfig::serviceUnavailable(unavailable);
    Session s(8, oc);
    s.server.phoneBook().addEntry("BEGIN:VCARD\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:B=C3="
                                  "A4r;Zo=C3=AB\r\nEND:VCARD\r\n");
    QVERIFY(s.open());
    if (!ok)
        s.boxes.answer(MsgBox::Result::Ok);
    QString text;
    QCOMPARE(s.mmc.VcxRead(0, text), ok);
    // Only packets that carry the name "pb.vcf" are counted. Folder changes and the requests for
    // further parts of an answer have no such header and would spoil the number of attempts.
    int reads = 0;
    for (const QByteArray& p : s.server.packets())
        reads += p.contains(obex::NameHeader(QStringLiteral("pb.vcf"))) ? 1 : 0;
    QTEST(reads, "reads");
    if (ok) {
        // "=C3=A4" is the UTF-8 form of "ä" in quoted-printable. The text comes back decoded, and
        // the ENCODING and CHARSET parameters are gone from the line, since they no longer
        // describe it.
        QVERIFY(text.contains(QStringLiteral("N:Bär;Zoë\r\n")));
        QCOMPARE(s.mmc.DirAct(), QStringLiteral("Mobile:\\telecom"));
    } else {
        QCOMPARE(s.boxes.texts(), QStringList{errText(0xD0)});
    }
}

void TestClsMmcSession::irmcWriteAndDelete() {
    Session s(8);
    s.mmc.setUtf8ContactsSource([] { return true; });
    s.server.phoneBook().changeCounter = 17;
    QVERIFY(s.open(0));
    QVERIFY(s.mmc.connect(1));
    QVERIFY(s.mmc.CDluidPB());
    qint64 cc = 0;
    QVERIFY(s.mmc.VcxGetCc(cc));
    QCOMPARE(cc, qint64(17));

    VcfRecord r;
    // The names hold the characters that are hard to write in a card: "=" starts an escape in
    // quoted-printable, ";" separates the parts of a name, and "€" has no place in Latin-1. A
    // missing escape would change or split the name.
    r.LastName = QStringLiteral("Bär=ß");
    r.FirstName = QStringLiteral("Zoë;€");
    r.MobilePhone = QStringLiteral("0171");
    r.Email = QStringLiteral("z@example.org");
    QString luid;
    QVERIFY(s.mmc.VcFWrite(r, cc, luid, 1, 1));
    QCOMPARE(s.mmc.RxTimeOut(), 25.0f);
    const IrmcChange& change = s.server.phoneBook().changes().last();
    QCOMPARE(change.object, s.mmc.BuildVcard(r));
    // The write sends the counter the client has read, and cc then takes the handset's new one.
    // The delete below has to send that new value; with the old one it would look like a change
    // based on outdated data.
    QCOMPARE(change.sentCounter, QByteArray("17"));
    QCOMPARE(luid.toLatin1(), change.luid);
    QCOMPARE(quint32(cc), change.counterAfter);

    // A program we did not write reads the card the handset received.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, vobject\n"
                             "c = vobject.readOne(sys.stdin.buffer.read().decode('latin-1'))\n"
                             "n = c.n.value\n"
                             "sys.stdout.buffer.write((n.family + '|' + n.given + '|' + "
                             "c.tel.value).encode('utf-8'))\n")});
    // The script reads the bytes as Latin-1, which maps each byte to one character and so loses
    // nothing. Undoing the quoted-printable and the UTF-8 is left to the foreign library, which is
    // the point of the check.
    py.write(change.object);
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished(30000));
    QCOMPARE(py.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()), QStringLiteral("Bär=ß|Zoë;€|0171"));

    // VcxDel takes the LUID by reference and may change it, so it is given a copy.
    QString delLuid = luid;
    QVERIFY(s.mmc.VcxDel(0, delLuid, cc, 1, 1));
    QVERIFY(s.server.phoneBook().entries().isEmpty());
    QCOMPARE(s.server.phoneBook().changes().last().sentCounter,
             QByteArray::number(change.counterAfter));
    QVERIFY(s.boxes.shown().empty());
}

void TestClsMmcSession::irmcWithoutParameters_data() {
    QTest::addColumn<int>("phoneType");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("counterAfter");
    QTest::addColumn<QString>("box");
    const QString writeBox = QStringLiteral("LUID konnte beim Schreiben nicht berechnet werden. "
                                            "Bitte wenden Sie sich an den Programmautor.");
    // With a counter of 0 or 255 the write is accepted without an answer to it, and a substitute
    // LUID is made up. With 17 the same silence is an error, and the counter is set to 0.
    QTest::newRow("write, counter 0") << 8 << false << qint64(0) << true << qint64(0) << QString();
    QTest::newRow("write, counter 255")
        << 8 << false << qint64(255) << true << qint64(255) << QString();
    QTest::newRow("write, counter 17")
        << 8 << false << qint64(17) << false << qint64(0) << writeBox;
    // Type 9 accepts a delete without a new counter and marks the counter as unknown with -1. For
    // type 6 the same answer is an error that sets it to 0.
    QTest::newRow("delete, type 9") << 9 << true << qint64(5) << true << qint64(-1) << QString();
    QTest::newRow("delete, type 6")
        << 6 << true << qint64(5) << false << qint64(0)
        << QStringLiteral("LUID konnte beim schreiben auf Adressbuch nicht berechnet werden. "
                          "Bitte wenden Sie sich an den Programmautor.");
}

void TestClsMmcSession::irmcWithoutParameters() {
    QFETCH(int, phoneType);
    QFETCH(bool, remove);
    QFETCH(qint64, counter);
    QFETCH(QString, box);
    ObexSimConfig oc;
    oc.noAppParams = true;
    Session s(phoneType, oc);
    const QByteArray existing =
        s.server.phoneBook().addEntry("BEGIN:VCARD\r\nN:A;B\r\nEND:VCARD\r\n");
    QVERIFY(s.open(1));
    QVERIFY(s.mmc.CDluidPB());
    if (!box.isEmpty())
        s.boxes.answer(MsgBox::Result::Ok);
    qint64 cc = counter;
    QString luid = remove ? QString::fromLatin1(existing) : QString();
    bool ok;
    if (remove) {
        ok = s.mmc.VcxDel(0, luid, cc);
    } else {
        VcfRecord r;
        r.LastName = QStringLiteral("Neu");
        ok = s.mmc.VcFWrite(r, cc, luid, 0, 0);
    }
    QTEST(ok, "ok");
    QTEST(cc, "counterAfter");
    QCOMPARE(s.boxes.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
    if (!box.isEmpty())
        QCOMPARE(s.boxes.shown().front().icon, MsgBox::Icon::Critical);
    if (!remove && ok) {
        // The substitute LUID holds the current date in the short format of the default locale, so
        // the expected text is built the same way at run time and not written out. The 9 in the
        // length check is the blank plus eight more characters.
        const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QVERIFY2(luid.startsWith(QStringLiteral("NOVALIDLUID_") + date + QLatin1Char(' ')),
                 qPrintable(luid));
        QCOMPARE(luid.size(), QStringLiteral("NOVALIDLUID_").size() + date.size() + 9);
    }
    QCOMPARE(s.mmc.RxTimeOut(), 25.0f);
}

void TestClsMmcSession::irmcContinueOnLastPacket() {
    ObexSimConfig oc;
    oc.maxPacket = 255;
    Session s(8, oc);
    QVERIFY(s.open(1));
    QVERIFY(s.mmc.CDluidPB());
    // A card longer than one packet; the handset answers "continue" to every packet.
    s.server.config().refusals << ObexRefusal{0x82, QString(), 1, 0, 0x90};
    VcfRecord r;
    // The values alone come to 16 + 16 + 60 + 3 * 32 = 188 characters. With the property names and
    // the packet's headers the card passes 255 bytes, so at least one packet goes out before the
    // final one.
    r.LastName = QString(16, QLatin1Char('L'));
    r.FirstName = QString(16, QLatin1Char('F'));
    r.Email = QString(60, QLatin1Char('e'));
    r.HomePhone = r.WorkPhone = r.MobilePhone = QString(32, QLatin1Char('1'));
    qint64 cc = 3;
    QString luid;
    s.boxes.answer(MsgBox::Result::Ok);
    QVERIFY(!s.mmc.VcFWrite(r, cc, luid, 0, 0));
    QCOMPARE(s.boxes.texts(), QStringList{errText(recode::ProtocolError)});
    QVERIFY(s.count(0x02) >= 1);
    QCOMPARE(s.count(0x82), 1); // the final packet went once, not again
}

void TestClsMmcSession::deleteRefused_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    // "Continue" makes no sense as the answer to a finished request and has its own short box. The
    // panel then keeps the progress text, whose "(2 / 5)" comes from the last two arguments of
    // VcxDel in reverse order.
    QTest::newRow("continue") << 0x90 << QStringLiteral("?")
                              << QStringLiteral("Lösche Eintrag Adressbuch... (2 / 5)");
    QTest::newRow("not found") << 0xC4 << errText(0xC4)
                               << QStringLiteral("Löschen Eintrag Adressbuch fehlgeschlagen.");
}

void TestClsMmcSession::deleteRefused() {
    QFETCH(int, code);
    QFETCH(QString, status);
    ObexSimConfig oc;
    oc.refusals << ObexRefusal{0x82, QString(), 1, 0, quint8(code)};
    Session s(9, oc);
    QVERIFY(s.open(1));
    QVERIFY(s.mmc.CDluidPB());
    s.boxes.answer(MsgBox::Result::Ok);
    QString luid = QStringLiteral("3");
    qint64 cc = 12;
    TextSink pn;
    const OperationReports reports({&pn});
    QVERIFY(!s.mmc.VcxDel(0, luid, cc, 5, 2));
    QTEST(s.boxes.texts().value(0), "box");
    QCOMPARE(pn.text(), status);
    // A refused delete must leave the LUID and the counter as they were, because the entry still
    // exists and the caller may try again with the same values.
    QCOMPARE(luid, QStringLiteral("3"));
    QCOMPARE(cc, qint64(12));
    // A delete is a final PUT with a name and the counter but no body. The object's name is the
    // LUID with ".vcf" added, so entry 3 is "3.vcf".
    QCOMPARE(s.server.packets().last(),
             obex::Packet(obex::OpPutFinal, obex::NameHeader(QStringLiteral("3.vcf")) +
                                                obex::ChangeCounterHeader(12)));
    QCOMPARE(s.mmc.RxTimeOut(), 25.0f);
}

void TestClsMmcSession::organizerWrite_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("earlyFinal");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("packets");
    QTest::newRow("appointment") << 1 << 40 << false << "L7.vcs" << 1;
    QTest::newRow("task") << 2 << 40 << false << "L7.vcs" << 1;
    QTest::newRow("note") << 3 << 40 << false << "L7.vnt" << 1;
    // 1000 characters would need several packets of 255 bytes. The success after the first one
    // ends the sending, so the count is 1 here as well.
    QTest::newRow("success before the end stops the sending") << 1 << 1000 << true << "L7.vcs" << 1;
}

// A folder outside the IrMC store answers without LUID and counter: the organizer write
// always reports that.
void TestClsMmcSession::organizerWrite() {
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(bool, earlyFinal);
    QFETCH(QString, object);
    ObexSimConfig oc;
    oc.maxPacket = 255;
    oc.earlyFinalAtPacket = earlyFinal ? 1 : 0;
    Session s(8, oc);
    // Opened with the default target and without entering the IrMC store, so the object lands in
    // an ordinary folder. That is what leaves the answer without a LUID.
    QVERIFY(s.open());
    VcxRecord r;
    r.Text = QString(size, QLatin1Char('x'));
    r.Luid = QStringLiteral("L7");
    qint64 cc = 0; // not even a counter of 0 excuses the missing answer here
    // Set to a text beforehand so that the check for an empty LUID shows that the failed write has
    // cleared it. A stale one could be stored as the LUID of the new entry.
    QString luid = QStringLiteral("old");
    s.boxes.answer(MsgBox::Result::Ok);
    QVERIFY(!s.mmc.VcxWrite(type, r, cc, luid, 0, 0));
    QCOMPARE(s.boxes.texts(), QStringList{QStringLiteral("LUID konnte beim Schreiben nicht "
                                                         "berechnet werden. Bitte wenden Sie "
                                                         "sich an den Programmautor.")});
    QCOMPARE(luid, QString());
    QTEST(s.count(0x02) + s.count(0x82), "packets");
    QVERIFY(s.server.packets().first().contains(obex::NameHeader(object)));
    QCOMPARE(s.mmc.RxTimeOut(), 25.0f);
}

// The .moc file included below holds the meta-object code of the test class. It has to be included
// here because the class with its Q_OBJECT macro is defined in this source file and not in a
// header.
QTEST_MAIN(TestClsMmcSession)
#include "test_clsmmc_session.moc"
