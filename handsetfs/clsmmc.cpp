// The OBEX client: session, data channel, packet exchange, navigation, memory queries and
// error texts. File transfers are in clsmmc_files.cpp, the IrMC store in clsmmc_irmc.cpp.

#include "clsmmc.h"

#include "clsmmc_p.h"
#include "irmcreplies.h"
#include "link/datamode.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexanswer.h"
#include "obexpacket.h"
#include "obexrecodes.h"
#include "settings/debuglog.h"
#include "settings/liveoptions.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "timebase.h"

#include <algorithm>
#include <cmath>
#include <functional>

// These three come from the last accepted CONNECT answer. connect() writes them, and neither a
// disconnect nor a lost port resets them. ObexMaxPacket is 0 until the first session, which
// tooLong() reads as "nothing agreed yet".
int16_t ObexVersion = 0;
int16_t ObexFlags = 0;
uint16_t ObexMaxPacket = 0;

namespace mmc {

// The sinks are looked up at each call and may be null. The helpers below accept null, so callers
// pass the results on without testing them.
StatusSink* opPanel() {
    return LinkOperation::sinks().status;
}
ProgressSink* opGauge() {
    return LinkOperation::sinks().progress;
}
CancelSink* opCancel() {
    return LinkOperation::sinks().cancel;
}

void setPanel(StatusSink* pn, const QString& text) {
    if (!pn)
        return;
    pn->setText(StatusText(text));
}

void progressStart(ProgressSink* prg, int maximum) {
    if (!prg)
        return;
    prg->setMaximum(maximum);
    prg->setValue(0);
    prg->setVisible(true);
}

// The step is capped at the maximum, so a caller that counts more steps than it announced leaves
// the bar full: at 4 of 4 a further step stays at 4.
void progressStep(ProgressSink* prg) {
    if (prg)
        prg->setValue(qMin(prg->value() + 1, prg->maximum()));
}

void progressHide(ProgressSink* prg) {
    if (prg)
        prg->setVisible(false);
}

// Unlike progressStart, this keeps the maximum an earlier call has set; only the value goes back
// to 0.
void progressShow(ProgressSink* prg) {
    if (!prg)
        return;
    prg->setValue(0);
    prg->setVisible(true);
}

// The total comes before the current count in the parameters but after it in the text: all=10 and
// act=3 give "base (3 / 10)". With both at 0 the bare text is shown.
void countedPanel(StatusSink* pn, const QString& base, qint64 all, qint64 act) {
    if (all + act == 0)
        setPanel(pn, base);
    else
        setPanel(pn,
                 base +
                     QStringLiteral(" (%1 / %2)").arg(QString::number(act), QString::number(all)));
}

// The length is that of the whole buffer even when only the first kTraceBytes are written as hex;
// the dots mark the cut.
QString traceBytes(const QByteArray& bytes) {
    QString s = QStringLiteral("len=%1 ").arg(bytes.size());
    s += obex::StrToHex(bytes.left(kTraceBytes));
    if (bytes.size() > kTraceBytes)
        s += QStringLiteral("...");
    return s;
}

// Both values are the OBEX success code, 0xA0 with the final bit set and 0x20 without it. Some
// callers, such as CdRoot and Abort, accept 0xA0 alone.
bool isSuccess(int16_t code) {
    return code == 0xA0 || code == 0x20;
}

bool tooLong(const QByteArray& packet) {
    const int limit = ObexMaxPacket > 0 ? ObexMaxPacket : obex::kMaxSendPacket;
    return packet.size() > limit;
}

// Cuts the next piece out of data and moves offset past it. With 2500 bytes and a chunk of 1000
// the offset goes 1000, 2000, 2500, and the third packet is the final one. An exact multiple ends
// with a full final packet, and empty data gives one final packet with an empty body. The chunk
// must be above 0 or offset would stand still. finalSent is only ever set to true, so the caller
// starts it at false.
QByteArray nextPutPacket(const QByteArray& head, const QByteArray& data, qint64 chunk,
                         qint64& offset, bool& finalSent) {
    const qint64 total = data.size();
    if (total - offset <= chunk) {
        const QByteArray rest = data.mid(offset);
        offset = total;
        finalSent = true;
        return obex::Packet(obex::OpPutFinal, head + obex::Header2(obex::HiEndOfBody, rest));
    }
    const QByteArray part = data.mid(offset, chunk);
    offset += chunk;
    return obex::Packet(obex::OpPut, head + obex::Header2(obex::HiBody, part));
}

} // namespace mmc

using namespace mmc;

// ---- waits and re-entry ----------------------------------------------------------------

class clsMmc::WaitScope {
public:
    // Waiting lets window events run, and those can call back into the client. The depth counts
    // nested waits; while it is above 0, refused() turns new operations away. Copying is barred
    // because a copy would count down twice.
    explicit WaitScope(clsMmc* m) : m_m(m) { ++m_m->m_waitDepth; }
    ~WaitScope() { --m_m->m_waitDepth; }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    clsMmc* m_m;
};

// Returns true when the operation must not start. Public operations ask this before opening a wait
// of their own, since their own WaitScope would make them refuse themselves. The port is tested
// first, so a loss is reported as such even from inside a wait; a re-entrant call is only traced,
// without a message box.
bool clsMmc::refused(const char* operation) {
    if (PortLost()) {
        // The rest of an operation whose port went away; the loss is told once.
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("%1 skipped: the port is lost").arg(QLatin1String(operation)));
        ErrMsg(recode::LinkLost);
        return true;
    }
    if (m_waitDepth == 0)
        return false;
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("%1 refused: another operation is waiting for the handset")
                   .arg(QLatin1String(operation)));
    return true;
}

// The pause counts as a wait, so an operation started from an event during it is refused.
void clsMmc::pause(double seconds) {
    WaitScope w(this);
    LinkPause(seconds);
}

// Runs from the connectionLost signal and again from RxObxFra when it sees the loss itself, so it
// must stay harmless when repeated.
void clsMmc::forgetSession() {
    // Whatever the handset is in now, a new port starts from AT mode without a session.
    m_isOnline = 0;
    m_channelOpen = false;
    m_suspect = false;
    m_lateBytes.clear();
}

// ---- construction and properties --------------------------------------------------------

clsMmc::clsMmc(QObject* parent) : QObject(parent) {
    // 0 marks a memory figure as not yet asked for; memoryQuery relies on it.
    for (qint64& c : m_cache)
        c = 0;
    setRxTimeOut(25.0f);
    // With this as the context object, Qt drops the connection when the client is destroyed, so
    // the lambda cannot run on a dead object.
    QObject::connect(&linkEvents(), &LinkEvents::connectionLost, this, [this] { forgetSession(); });
    m_utf8Contacts = LiveUtf8Contacts;
}

clsMmc::~clsMmc() {
    // Deleted from an event handled during one of its own waits, the client would run on
    // in freed memory: the owner defers the deletion (see isWaiting()).
    if (m_waitDepth > 0)
        qFatal("clsMmc deleted while one of its calls waits for the handset");
}

// In seconds. Other limits derive from it: RxObxFra shows its count-down after a fifth of it, and
// drainLateAnswer uses that same fifth as its quiet time. With 25 that is 5 seconds.
void clsMmc::setRxTimeOut(float sngTimeout) {
    m_rxTimeOut = sngTimeout;
}
float clsMmc::RxTimeOut() const {
    return m_rxTimeOut;
}
void clsMmc::ComSet(QObject* cCom) {
    m_com = cCom;
}
QString clsMmc::DirAct() const {
    return m_dirAct;
}
// 0 means no session, 1 an accepted CONNECT, 2 a session that was closed by DISCONNECT or by
// Offline().
int32_t clsMmc::IsOnline() const {
    return m_isOnline;
}
bool clsMmc::DataChannelOpen() const {
    return m_channelOpen;
}
bool clsMmc::isWaiting() const {
    return m_waitDepth > 0;
}

void clsMmc::setUtf8ContactsSource(std::function<bool()> source) {
    m_utf8Contacts = std::move(source);
}

// ---- packet exchange --------------------------------------------------------------------

bool clsMmc::ObxTx(const QByteArray& packet) {
    // Must come before the send: a late answer to the previous request would otherwise be read as
    // the answer to this packet.
    drainLateAnswer();
    WaitScope w(this);
    return TxDir(packet);
}

// Sends one packet and reads one answer frame. A packet that did not go out gives SendFailed and
// an empty frame. No message is shown here; reporting is up to the caller.
int16_t clsMmc::transact(const QByteArray& packet, Frame& frame) {
    frame = Frame{};
    if (!ObxTx(packet))
        return recode::SendFailed;
    return RxObxFra(frame);
}

namespace {

// Appends what the port holds; true when something came.
bool readWaiting(QByteArray& buf) {
    const LinkTraffic traffic("RxObxFra");
    bool grew = false;
    QByteArray chunk(10000, Qt::Uninitialized);
    while (eComm().InCount() > 0) {
        const int32_t n =
            eComm().ReadBytes(reinterpret_cast<uint8_t*>(chunk.data()), int32_t(chunk.size()));
        // The port may announce bytes and still deliver none; without this exit the loop would
        // spin.
        if (n <= 0)
            break;
        buf.append(chunk.constData(), n);
        grew = true;
        if (buf.size() > 0x20000)
            break; // more than any frame: the caller decides
    }
    return grew;
}

// Runs `step` whenever input arrives, at least twice a second (program time) for the
// count-down, and right when the silence passes `limitMs`; window events flow meanwhile.
void waitQuietly(const std::function<bool()>& step, const timebase::Stopwatch& quiet,
                 qint64 limitMs) {
    // The lower bound keeps the wait at 1 ms or more when program time is scaled down strongly.
    const qint64 tick = std::clamp<qint64>(timebase::scaledMs(0.5), 1, 500);
    timebase::EventWait wait;
    // Input and a lost port both wake the wait, so neither has to sit out the tick.
    wait.wakeOn(&eComm(), &eCommControl::readyRead);
    wait.wakeOn(&linkEvents(), &LinkEvents::connectionLost);
    while (!step()) {
        // The steps test for "longer than the limit", so the wake-up is set 1 ms past it. With a
        // limit of 25000 and 24900 ms of silence the wait is 101 ms instead of the usual 500.
        const qint64 toLimit = limitMs - quiet.elapsed() + 1;
        const qint64 wakeMs = std::clamp<qint64>(toLimit, 1, tick);
        wait.until(step, timebase::Deadline(double(wakeMs) / 1000.0 / timebase::scale()),
                   int(wakeMs));
    }
}

// Bytes a second the port carries (10 bits a byte); an unknown rate counts as the slowest
// a handset uses.
double lineRate() {
    // At 115200 baud this gives 11520 bytes a second, at the fallback 960.
    const int32_t baud = eComm().BaudRate();
    return (baud > 0 ? baud : 9600) / 10.0;
}

} // namespace

// Waits for exactly one answer frame and returns its OBEX code, or one of the recode values on
// failure, when frame stays empty. The step lambda does the work: it collects bytes, works out the
// frame length and decides between finished, broken, too slow and silent. Everything after the
// wait only deals with the outcome.
int16_t clsMmc::RxObxFra(Frame& frame) {
    frame = Frame{};
    // While an earlier time-out holds, no new wait is started. A lost port goes on into the wait
    // all the same: the first step then ends it as LinkLost and the session is forgotten.
    if (TimeOutHolds() && !PortLost())
        return recode::TimeOut;
    QByteArray buf;
    timebase::Stopwatch quiet;
    quiet.start();
    const qint64 timeoutMs = timebase::scaledMs(m_rxTimeOut);
    const qint64 noticeMs = timebase::scaledMs(m_rxTimeOut / 5.0);
    // Silence alone does not bound a frame that trickles in byte by byte: from its first
    // byte it gets the time-out plus its own length at the line rate.
    timebase::Stopwatch sinceFirst;
    // -1 means the frame's length, and with it its time limit, is not known yet.
    qint64 frameLimitMs = -1;
    int16_t code = 0;
    bool finished = false;
    bool trickled = false;
    int frameLen = 0;
    const auto step = [&]() -> bool {
        // The step is called both by waitQuietly's loop and by the wait inside it, so once a
        // result is fixed further calls must leave it unchanged.
        if (finished)
            return true;
        if (readWaiting(buf)) {
            quiet.restart();
            if (!sinceFirst.isValid())
                sinceFirst.start();
        }
        if (PortLost()) {
            code = recode::LinkLost;
            finished = true;
            return true;
        }
        // Negative is an impossible length, 0 means too few bytes to tell, and a positive value is
        // the whole frame including its 3 leading bytes.
        frameLen = obex::FrameLength(buf);
        // Set once, when the length first becomes known, and measured from the first byte. A frame
        // of 960 bytes at 9600 baud needs 1 second, so with a time-out of 25 seconds it gets 26.
        if (frameLen > 0 && frameLimitMs < 0)
            frameLimitMs = timeoutMs + timebase::scaledMs(frameLen / lineRate());
        if (frameLen < 0) {
            code = recode::ProtocolError;
            finished = true;
        } else if (frameLen > 0 && buf.size() >= frameLen) {
            // Completeness is tested before both time limits, so a frame whose last byte arrives
            // just at the limit still counts.
            code = static_cast<uint8_t>(buf[0]);
            finished = true;
        } else if (frameLimitMs >= 0 && sinceFirst.elapsed() > frameLimitMs) {
            code = recode::TimeOut;
            trickled = true;
            finished = true;
        } else if (quiet.elapsed() > timeoutMs) {
            code = recode::TimeOut;
            finished = true;
        } else if (quiet.elapsed() > noticeMs) {
            // Real milliseconds are turned back into program seconds before the subtraction. With
            // a time-out of 25 and 7.2 seconds of silence the panel shows 17.
            const double silent = quiet.elapsed() / 1000.0 / timebase::scale();
            const int left = int(std::floor(double(m_rxTimeOut) - silent));
            const QString note =
                QStringLiteral("Telefon reorganisiert... ") + QString::number(qMax(left, 0));
            // Whichever step waits, the operation shows it.
            setPanel(LinkOperation::ownStatus(), note);
        }
        return finished;
    };
    {
        WaitScope w(this);
        waitQuietly(step, quiet, timeoutMs);
    }
    // Handled apart from the time-out: with the port gone no late answer can follow, so nothing is
    // marked for draining and the session state is dropped.
    if (code == recode::LinkLost) {
        ++waitEndings().byLoss;
        DebugTrace(QStringLiteral("RxObxFra (HEX)"),
                   QStringLiteral("Port lost: ") + traceBytes(buf));
        forgetSession();
        return code;
    }
    if (code == recode::TimeOut) {
        ++waitEndings().byDeadline;
        waitEndings().pausesAtDeadline = timebase::pausesWaited();
        ExchangeTimedOut();
    }
    if (code == recode::TimeOut || code == recode::ProtocolError) {
        DebugTrace(QStringLiteral("RxObxFra (HEX)"),
                   (trickled                  ? QStringLiteral("Frame incomplete in time: ")
                    : code == recode::TimeOut ? QStringLiteral("Timeout Buffer: ")
                                              : QStringLiteral("Bad frame length: ")) +
                       traceBytes(buf));
        // Whatever the handset still sends belongs to this request, not the next one.
        m_suspect = true;
        // After a time-out the partial frame is kept so that the drain can tell where it ends.
        // After a bad length the bytes give no frame boundary and are thrown away.
        m_lateBytes = code == recode::TimeOut ? buf : QByteArray();
        return code;
    }
    frame.code = code;
    // An OBEX frame starts with the code and a two-byte length, which the callers do not need: a
    // 7-byte frame leaves 4 bytes of data.
    frame.data = buf.mid(3, frameLen - 3);
    if (buf.size() > frameLen)
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("RxObxFra: %1 bytes behind the frame dropped")
                       .arg(buf.size() - frameLen));
    DebugTrace(QStringLiteral("RxObxFra (HEX)"),
               QStringLiteral("RE=%1 RXall: ").arg(code) + traceBytes(buf.left(frameLen)));
    return code;
}

// Does nothing unless the last exchange broke off. If the operation has already timed out it also
// returns, but leaves the mark set, so a later send can still drain.
void clsMmc::drainLateAnswer() {
    if (!m_suspect || OperationTimedOut())
        return;
    m_suspect = false;
    // Starting from the bytes kept at the time-out lets the length be read from the frame's real
    // beginning.
    QByteArray buf = m_lateBytes;
    m_lateBytes.clear();
    timebase::Stopwatch quiet;
    quiet.start();
    const qint64 quietMs = timebase::scaledMs(m_rxTimeOut / 5.0);
    // A handset that trickles forever is not waited for longer than one time-out.
    timebase::Stopwatch total;
    total.start();
    const qint64 totalMs = timebase::scaledMs(m_rxTimeOut);
    const auto step = [&]() -> bool {
        if (PortLost())
            return true;
        if (readWaiting(buf))
            quiet.restart();
        const int len = obex::FrameLength(buf);
        if (len > 0 && buf.size() >= len)
            return true;
        // Without a complete frame, the drain ends after a fifth of the time-out in silence or one
        // whole time-out in total, 5 and 25 seconds with the default. An impossible length does
        // not end it early, as more bytes may still be on their way.
        return quiet.elapsed() > quietMs || total.elapsed() > totalMs;
    };
    {
        WaitScope w(this);
        waitQuietly(step, quiet, quietMs);
    }
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("Late answer drained: ") + traceBytes(buf));
}

// Collects an answer that may span several frames; the request must already have been sent. Each
// frame goes into the chain, which says whether to go on, stop or give up, and a continue packet
// asks for the next one. answer is emptied first and filled only on success, so a partial body is
// not handed out.
int16_t clsMmc::ObxRx(GetAnswer& answer, ProgressSink* prg, CancelSink* chkUserCancel,
                      qint64 maxBytes) {
    answer = GetAnswer{};
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("ObxRx"));
    progressStart(prg, 100);
    obex::AnswerChain chain(maxBytes, kAnnouncedLengthMargin);
    int16_t code = 0;
    for (;;) {
        Frame frame;
        const qint64 before = chain.body().size();
        const int16_t frameCode = RxObxFra(frame);
        const obex::AnswerChain::Step step = chain.add(frameCode, frame.data);
        code = chain.code();
        if (step == obex::AnswerChain::Step::Failed) {
            if (chain.abortNeeded()) {
                DebugTrace(QStringLiteral("Warning:"),
                           QStringLiteral("ObxRx: answer broken after %1 frames (%2 bytes)")
                               .arg(QString::number(chain.frames()),
                                    QString::number(chain.body().size())));
                // The handset may still be in the middle of its answer and has to be told to stop.
                // The quiet form leaves the original code as the one the caller reports.
                abortQuietly();
            }
            break;
        }
        emit BytesRxed(float(before));
        if (step == obex::AnswerChain::Step::Done)
            break;
        const qint64 expected = chain.announced();
        // Skipped when no length was announced. With 3000 of 12000 bytes and a maximum of 100 the
        // bar stands at 25; the cap covers a body that outgrows its announced length.
        if (prg && expected > 0)
            prg->setValue(
                int(qMin<qint64>(prg->maximum(), chain.body().size() * prg->maximum() / expected)));
        // Looked at only between frames, when more data is due, so an answer that is already
        // complete is not discarded. RxObxFra has closed its wait by now, which matters because
        // Abort() would otherwise be refused.
        if (isChecked(chkUserCancel)) {
            Abort();
            progressHide(prg);
            DebugTrace(QStringLiteral("Exit"), QStringLiteral("ObxRx=-3"));
            return recode::Cancelled;
        }
        if (!ObxTx(obex::GetContinuePacket())) {
            code = recode::SendFailed;
            break;
        }
    }
    progressHide(prg);
    if (isSuccess(code)) {
        answer.body = chain.body();
        answer.appParams = chain.appParams();
        answer.announced = chain.announced();
    }
    DebugTrace(QStringLiteral("Exit"), QStringLiteral("ObxRx=%1").arg(code));
    return code;
}

// Differs from Abort() in that it neither asks refused() nor shows a message: it cleans up within
// a running operation whose caller reports the failure.
void clsMmc::abortQuietly() {
    Frame frame;
    const int16_t code = transact(obex::AbortPacket(), frame);
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("Abort after a bad answer: %1").arg(code));
}

bool clsMmc::Abort() {
    if (refused("Abort"))
        return false;
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("Abort"));
    Frame frame;
    const int16_t code = transact(obex::AbortPacket(), frame);
    const bool ok = code == 0xA0;
    if (!ok)
        ErrMsg(code);
    DebugTrace(QStringLiteral("Exit"), QStringLiteral("Abort=%1").arg(code));
    return ok;
}

// ---- data channel and session -----------------------------------------------------------

void clsMmc::setCrashMarker(bool set) {
    // The marker stands for "the handset may be in data mode". It is set before the switch is sent
    // and cleared only when the handset has answered as in AT mode.
    if (set)
        SetCrashMarker(Sy.PhoneID, Sy.ComSettings);
    else
        ClearCrashMarker(MarkerKeyFirst::Device);
}

namespace {
// Data: OBEX answers to the command, so the handset never left data mode. Ok and Error are
// both final result codes: the handset read the command in AT mode.
enum class SwitchAnswer { Ok, Error, Silent, Data };

// Only 32 counts as a final result here; any code other than that and RxDirDataAnswer is taken as
// silence. The text then separates Error from Ok.
SwitchAnswer switchAnswer(int16_t rc, const QByteArray& data) {
    if (rc == RxDirDataAnswer)
        return SwitchAnswer::Data;
    if (rc != 32)
        return SwitchAnswer::Silent;
    return data.contains("ERROR") ? SwitchAnswer::Error : SwitchAnswer::Ok;
}
} // namespace

// Repeats the switch to data mode until it succeeds, the port is lost or the user gives up. After
// a silent attempt the handset's mode is unknown, so the crash marker stays set and giving up goes
// through bringBack().
bool clsMmc::OpenDataChannel(StatusSink* pn, ProgressSink* prg) {
    for (bool retry = false;; retry = true) {
        // The user's retry starts afresh; a final result that came late meanwhile is the
        // answer (a second switch would reach a handset in data mode as a packet).
        std::optional<FreshStep> fresh;
        if (retry)
            fresh.emplace(FreshStep::GoesOn);
        progressStart(prg, 5);
        setPanel(pn, QStringLiteral("Datenkanal wird geöffnet..."));
        // From the moment the switch is sent the handset may be in data mode.
        setCrashMarker(true);
        SwitchAnswer answer = SwitchAnswer::Silent;
        {
            WaitScope w(this);
            QByteArray data;
            // Only a late Ok is taken as the result. A late ERROR means the handset is still in AT
            // mode, so the switch is sent again.
            if (retry && switchAnswer(RxDirArrived(data), data) == SwitchAnswer::Ok)
                answer = SwitchAnswer::Ok;
            else if (TxDir(QByteArrayLiteral("AT^SQWE=3\r\n")))
                answer = switchAnswer(RxDir(data, 0), data);
        }
        if (answer == SwitchAnswer::Ok)
            break;
        if (answer == SwitchAnswer::Error)
            setCrashMarker(false); // it answered as an AT command: still in AT mode
        if (PortLost()) {
            setPanel(pn, QStringLiteral("Fehler beim Öffnen des Datenkanals."));
            progressHide(prg);
            ErrMsg(recode::LinkLost);
            return false;
        }
        MsgBox::Result r;
        {
            // The open message box lets events run, so it has to count as a wait as well.
            WaitScope w(this);
            r = MsgBox::show(
                QStringLiteral(
                    "Der Datenkanal zum Telefon konnte nicht geöffnet werden.\r\n\r\n"
                    "Eine mögliche Ursache ist ein aufgerufenes Untermenü am Telefon. Stellen Sie "
                    "sicher, daß das Telefon in keinem Menüpunkt ist - ggf. die rote Taste "
                    "mehrfach drücken.\r\n\r\nVersuch wiederholen?"),
                MsgBox::Buttons::OkCancel, MsgBox::Icon::Question, QString::fromLatin1(kAppName));
        }
        if (r != MsgBox::Result::Ok) {
            setPanel(pn, QStringLiteral("Fehler beim Öffnen des Datenkanals."));
            progressHide(prg);
            // A switch without a final result may have been carried out all the same.
            if (answer != SwitchAnswer::Error)
                bringBack(prg);
            return false;
        }
    }
    m_channelOpen = true;
    // The channel starts clean: bytes still expected from an earlier exchange must not trigger a
    // drain before the first packet.
    m_suspect = false;
    m_lateBytes.clear();
    progressStep(prg);
    setPanel(pn, QStringLiteral("Datenkanal geöffnet."));
    pause(0.5);
    progressStep(prg);
    pause(0.5);
    progressStep(prg);
    progressHide(prg);
    setPanel(pn, QStringLiteral("Fertig"));
    return true;
}

// Leaves data mode after a failed start. The null panel keeps the caller's failure text in view,
// and the pause gives the "+++" escape the silence it needs before it. The result is dropped, as
// CloseDataChannel shows its own error.
void clsMmc::bringBack(ProgressSink* prg) {
    if (PortLost())
        return;
    const FreshStep closing(FreshStep::Closing);
    pause(1.0);
    CloseDataChannel(nullptr, prg);
}

// Sends the escape, waits, then sends the command back to AT mode, in up to three attempts. If all
// fail, the crash marker and m_channelOpen stay as they were, since the handset may still be in
// data mode.
bool clsMmc::CloseDataChannel(StatusSink* pn, ProgressSink* prg) {
    const FreshStep closing(FreshStep::Closing);
    // A handset that stayed silent through a time-out and the switch back's own wait does not
    // answer a second try; one that answered with OBEX frames was late over the escape.
    const bool lateBefore = OperationTimedOut();
    for (int attempts = 0;;) {
        if (PortLost()) {
            setPanel(pn, QStringLiteral("Fehler beim Schließen des Datenkanals."));
            progressHide(prg);
            ErrMsg(recode::LinkLost);
            return false;
        }
        progressStart(prg, 4);
        setPanel(pn, QStringLiteral("Datenkanal wird geschlossen..."));
        SwitchAnswer answer = SwitchAnswer::Silent;
        // If the escape could not be sent, the AT command is left out too: in data mode it would
        // arrive as packet bytes. The answer then stays Silent and the attempt counts as failed.
        bool sent;
        {
            WaitScope w(this);
            sent = TxDir(QByteArrayLiteral("+++"));
        }
        // Four times 0.35 gives 1.4 seconds of silence after the escape, which it needs to be
        // recognised, and moves the bar to its end.
        for (int i = 0; i < 4; ++i) {
            pause(0.35);
            progressStep(prg);
        }
        if (sent) {
            WaitScope w(this);
            if (TxDir(QByteArrayLiteral("AT^SQWE=0\r\n"))) {
                QByteArray data;
                const int16_t rc = RxDir(data, 0);
                answer = switchAnswer(rc, data);
            }
        }
        // ERROR is as good as OK here: either one proves that the handset is reading AT commands
        // again.
        if (answer == SwitchAnswer::Ok || answer == SwitchAnswer::Error) {
            progressHide(prg);
            setPanel(pn, QStringLiteral("Datenkanal geschlossen."));
            setCrashMarker(false);
            m_channelOpen = false;
            m_suspect = false;
            m_lateBytes.clear();
            return true;
        }
        // After an earlier time-out one silent attempt is enough to give up; in the other cases,
        // including OBEX answers, the third failure ends it.
        if (++attempts >= 3 || (lateBefore && answer == SwitchAnswer::Silent)) {
            ErrMsg(recode::NoSwitchBack);
            setPanel(pn, QStringLiteral("Fehler beim Schließen des Datenkanals."));
            progressHide(prg);
            return false;
        }
        // A handset that took its time over "+++" saw the command too soon after it, and took
        // both for a packet: the next escape needs its silence before it again.
        if (answer == SwitchAnswer::Data)
            pause(1.0);
    }
}

// Needs the data channel open. Opens the OBEX session with the given target and, on success, takes
// over the handset's packet limit and starts at the root folder. The code is preset to SendFailed,
// so a packet that did not go out takes the same failure path as a bad answer.
bool clsMmc::connect(int32_t intTarget) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("connect"))
        return false;
    m_isOnline = 0;
    progressStart(prg, 1);
    const QString name = obex::TargetDisplayName(intTarget);
    setPanel(pn, name + QStringLiteral(" wird geöffnet..."));
    Frame frame;
    int16_t code = recode::SendFailed;
    if (ObxTx(obex::ConnectPacket(intTarget))) {
        progressStep(prg);
        code = RxObxFra(frame);
    }
    if (isSuccess(code)) {
        // A CONNECT answer carries version, flags and a two-byte packet size before its headers. A
        // success code with fewer than 4 bytes, or with headers that cannot be walked, is treated
        // as a failure. The headers are only checked, not used.
        QList<obex::Header> headers;
        if (frame.data.size() < 4 || !obex::WalkHeaders(frame.data.mid(4), headers))
            code = recode::ProtocolError;
    }
    bool ok = false;
    if (isSuccess(code)) {
        const auto byte = [&](int i) { return static_cast<uint8_t>(frame.data[i]); };
        ObexVersion = byte(0);
        ObexFlags = byte(1);
        // High byte first: 0x04 0x00 is 1024. The bounds on the next line keep the value between
        // the smallest workable packet and the largest this client sends.
        const int announced = (byte(2) << 8) | byte(3);
        ObexMaxPacket = uint16_t(qBound(obex::kMinMaxPacket, announced, obex::kMaxSendPacket));
        m_isOnline = 1;
        m_dirParts.clear();
        setDirAct(QStringLiteral("Mobile:\\"));
        setPanel(pn, name + QStringLiteral(" geöffnet."));
        ok = true;
    } else {
        setPanel(pn, name + QStringLiteral(" nicht geöffnet."));
        ErrMsg(code);
    }
    progressHide(prg);
    return ok;
}

// The folder is cleared and the state set to 0 before the answer is known, so a failed DISCONNECT
// leaves 0 and not the 1 of a live session.
bool clsMmc::ObexDisconnect(StatusSink* pn, ProgressSink* /*prg*/) {
    setDirAct(QString());
    m_dirParts.clear();
    m_isOnline = 0;
    setPanel(pn, QStringLiteral("OBEX Verbindung wird geschlossen..."));
    Frame frame;
    const int16_t code = transact(obex::DisconnectPacket(), frame);
    if (isSuccess(code)) {
        m_isOnline = 2;
        setPanel(pn, QStringLiteral("OBEX Verbindung geschlossen."));
        return true;
    }
    ErrMsg(code);
    setPanel(pn, QStringLiteral("OBEX Verbindung nicht geschlossen."));
    return false;
}

bool clsMmc::Online(int32_t intTarget) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("Online"))
        return false;
    bool ok = false;
    if (OpenDataChannel(pn, prg)) {
        pause(0.15);
        ok = connect(intTarget);
        // Without a session the channel has no use; leave data mode at once.
        if (!ok)
            bringBack(prg);
    }
    return ok;
}

bool clsMmc::Offline() {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("Offline"))
        return false;
    const FreshStep closing(FreshStep::Closing);
    const bool disconnected = ObexDisconnect(pn, prg);
    pause(0.75);
    pause(0.25);
    // A failed DISCONNECT does not keep the handset in data mode; a lost port has no handset.
    const bool closed = !PortLost() && CloseDataChannel(pn, prg);
    // One successful step is enough for state 2, while the return value asks for both. A caller
    // that gets false may therefore still find IsOnline() at 2.
    if (disconnected || closed)
        m_isOnline = 2;
    return disconnected && closed;
}

// ---- navigation ---------------------------------------------------------------------------

void clsMmc::setDirAct(const QString& dir) {
    // The signal goes out on each call, changed or not: CdRoot sends an empty path first and the
    // root after the answer. An empty path means the position is not known.
    m_dirAct = dir;
    emit DirChange(m_dirAct);
}

// Goes down one level. Path and parts change only after the handset has agreed, so on failure they
// still name the folder it is in. A name too long for one packet is refused before sending.
// Reporting is left to the caller.
int16_t clsMmc::enterFolder(const QString& name, bool create) {
    const QByteArray packet = obex::SetPathPacket(name, create);
    if (tooLong(packet))
        return recode::NameRefused;
    Frame frame;
    const int16_t code = transact(packet, frame);
    if (code != 0xA0 && code != 0x20)
        return code;
    m_dirParts.append(name);
    // The root already ends in a backslash, so none is added after it: "Mobile:\" becomes
    // "Mobile:\telecom", and then "Mobile:\telecom\pb".
    setDirAct(m_dirAct == QLatin1String("Mobile:\\") ? m_dirAct + name
                                                     : m_dirAct + QLatin1Char('\\') + name);
    return code;
}

bool clsMmc::CdRoot() {
    if (refused("CdRoot"))
        return false;
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("CdRoot"));
    // The position counts as unknown until the handset confirms; if that fails, the path stays
    // empty.
    setDirAct(QString());
    m_dirParts.clear();
    Frame frame;
    const int16_t code = transact(obex::SetPathRootPacket(), frame);
    const bool ok = code == 0xA0;
    if (ok)
        setDirAct(QStringLiteral("Mobile:\\"));
    else
        ErrMsg(code);
    pause(0.01);
    DebugTrace(QStringLiteral("Exit"), QStringLiteral("CdRoot=%1").arg(code));
    return ok;
}

// Asks the handset to go up one level but leaves the path empty even on success. Code that needs a
// known position afterwards has to go through CdRoot; CdUp does not use this method.
bool clsMmc::CdNull() {
    if (refused("CdNull"))
        return false;
    setDirAct(QString());
    m_dirParts.clear();
    Frame frame;
    const int16_t code = transact(obex::SetPathUpPacket(), frame);
    const bool ok = code == 0xA0;
    if (ok)
        setDirAct(QString());
    else
        ErrMsg(code);
    return ok;
}

// Enters the parts of a path one packet at a time. If one fails, the walk stops in the folder
// reached so far and does not go back.
bool clsMmc::cdPath(QString path, bool create, bool dropPrefix, const QString& traceName,
                    bool closingPause) {
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("%1 (%2)").arg(traceName, path));
    // The prefix is only cut off. The walk still begins in the current folder, so a full path
    // needs a CdRoot before it.
    if (dropPrefix && path.left(8).compare(QLatin1String("Mobile:\\"), Qt::CaseInsensitive) == 0)
        path.remove(0, 8);
    QString last;
    // The preset success code covers a path without parts: nothing is sent and the call returns
    // true. Doubled or trailing backslashes add no parts either.
    int16_t code = 0xA0;
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        code = enterFolder(part, create);
        if (code != 0xA0 && code != 0x20) {
            ErrMsg(code);
            DebugTrace(
                QStringLiteral("Exit"),
                QStringLiteral("%1 (%2) - Error=%3").arg(traceName, part, QString::number(code)));
            return false;
        }
        last = part;
    }
    if (closingPause)
        pause(0.01);
    DebugTrace(QStringLiteral("Exit"),
               QStringLiteral("%1 (%2)=%3")
                   .arg(traceName, closingPause ? last : path, QString::number(code)));
    return true;
}

bool clsMmc::Cd(QString strDirName, bool blnCreateIfNotExists) {
    if (refused("Cd"))
        return false;
    return cdPath(strDirName, blnCreateIfNotExists, true, QStringLiteral("Cd"), true);
}

// Besides creating the folders it enters them, so the last one is the current folder afterwards.
// The "Mobile:\" prefix is not removed here and would be taken for a folder name.
bool clsMmc::Md(QString strDirName) {
    if (refused("Md"))
        return false;
    return cdPath(strDirName, true, false, QStringLiteral("Md"), false);
}

// Takes the name as a single folder and does not split it at backslashes. An empty name counts as
// success without sending anything.
bool clsMmc::CdFolder(const QString& strName) {
    if (refused("CdFolder"))
        return false;
    if (strName.isEmpty())
        return true;
    const int16_t code = enterFolder(strName, false);
    const bool ok = code == 0xA0 || code == 0x20;
    if (!ok)
        ErrMsg(code);
    return ok;
}

// The list must not be m_dirParts itself, because enterFolder appends to that while this loop
// runs.
bool clsMmc::cdParts(const QStringList& parts) {
    for (const QString& part : parts) {
        const int16_t code = enterFolder(part, false);
        if (code != 0xA0 && code != 0x20) {
            ErrMsg(code);
            return false;
        }
    }
    return true;
}

// Each step is relative to the one before, so the handset must be in the folder that holds
// "telecom", normally the root. The first failure stops the chain.
bool clsMmc::CDluidPB() {
    return Cd(QStringLiteral("telecom")) && Cd(QStringLiteral("pb")) && Cd(QStringLiteral("luid"));
}
bool clsMmc::CDluidCAL() {
    return Cd(QStringLiteral("telecom")) && Cd(QStringLiteral("cal")) && Cd(QStringLiteral("luid"));
}
bool clsMmc::CDluidNT() {
    return Cd(QStringLiteral("telecom")) && Cd(QStringLiteral("nt")) && Cd(QStringLiteral("luid"));
}

bool clsMmc::CdUp() {
    if (refused("CdUp"))
        return false;
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("CdUp"));
    if (m_dirAct == QLatin1String("Mobile:\\")) {
        DebugTrace(QStringLiteral("Exit"), QStringLiteral("CdUp=OK, already in RootDir"));
        return true;
    }
    // A copy, because CdRoot empties m_dirParts. From telecom, pb, luid the way up is the root,
    // then telecom, then pb. If the position is unknown and there are no parts, it ends in the
    // root.
    QStringList parent = m_dirParts;
    if (!parent.isEmpty())
        parent.removeLast();
    const bool ok = CdRoot() && cdParts(parent);
    DebugTrace(QStringLiteral("Exit"), QStringLiteral("CdUp=Complete"));
    return ok;
}

void clsMmc::DirActSave() {
    m_savedDir = m_dirAct;
    m_savedParts = m_dirParts;
}

bool clsMmc::DirActRestore() {
    if (refused("DirActRestore"))
        return false;
    // Copied because DirActSave is not refused during a wait: an event handler could replace the
    // saved list while it is being walked.
    const QStringList parts = m_savedParts;
    return returnToParts(parts);
}

bool clsMmc::returnToParts(const QStringList& parts) {
    if (!CdRoot())
        return false;
    const bool ok = cdParts(parts);
    return ok;
}

// ---- memory queries -----------------------------------------------------------------------

namespace {
struct MemoryKind {
    const char* name;
    const char* asking;
    const char* done;
    const char* failed;
    bool card;
    bool freeSpace;
};
// The index doubles as the index into m_cache and is hard-coded in the four GetSpace methods, so
// the order of rows must not change. The two flags choose card or handset memory, and free or
// total space.
const MemoryKind kMemory[4] = {
    {"GetSpaceTotal", "Kapazität wird ermittelt...", "Kapazität ermittelt.",
     "Kapazität nicht ermittelt.", false, false},
    {"GetSpaceFree", "Freier Speicherplatz wird ermittelt...", "Freier Speicherplatz ermittelt.",
     "Freier Speicherplatz nicht ermittelt.", false, true},
    {"GetSpaceFreeMmc", "Freier Speicherplatz MMC wird ermittelt...",
     "Freier Speicherplatz MMC ermittelt.", "Freier Speicherplatz MMC nicht ermittelt.", true,
     true},
    {"GetSpaceTotalMmc", "Kapazität MMC wird ermittelt...", "Kapazität MMC ermittelt.",
     "Kapazität MMC nicht ermittelt.", true, false},
};
} // namespace

// useCache governs only the reading; a fresh result is stored in either case. Since 0 marks an
// empty entry, a true result of 0 is asked for again each time. A failed query sets value to 0 and
// leaves the cached figure, whereas a refused call does not touch value.
bool clsMmc::memoryQuery(int which, qint64& value, StatusSink* pn, ProgressSink* prg,
                         bool useCache) {
    const MemoryKind& k = kMemory[which];
    const QString name = QString::fromLatin1(k.name);
    if (refused(k.name))
        return false;
    DebugTrace(QStringLiteral("Enter"), name);
    if (useCache && m_cache[which] != 0) {
        value = m_cache[which];
        DebugTrace(QStringLiteral("Exit"), name + QStringLiteral(": UseCache=%1").arg(value));
        return true;
    }
    setPanel(pn, QString::fromUtf8(k.asking));
    GetAnswer answer;
    int16_t code = recode::SendFailed;
    if (ObxTx(obex::MemoryQueryPacket(k.card, k.freeSpace)))
        code = ObxRx(answer, prg, nullptr);
    std::optional<qint64> number;
    if (isSuccess(code)) {
        // A success code alone is not enough: an answer whose parameters hold no readable number
        // is reported as a protocol error.
        number = irmc::MemoryAnswerValue(answer.appParams);
        if (!number)
            code = recode::ProtocolError;
    }
    const bool ok = number.has_value();
    if (ok) {
        setPanel(pn, QString::fromUtf8(k.done));
        value = *number;
        m_cache[which] = value;
    } else {
        value = 0;
        setPanel(pn, QString::fromUtf8(k.failed));
        ErrMsg(code);
    }
    DebugTrace(QStringLiteral("Exit"), name + QStringLiteral("=%1").arg(value));
    return ok;
}

bool clsMmc::GetSpaceTotal(qint64& lngSpaceTotal, bool blnUseCache) {
    return memoryQuery(0, lngSpaceTotal, opPanel(), opGauge(), blnUseCache);
}
bool clsMmc::GetSpaceFree(qint64& lngSpaceFree, bool blnUseCache) {
    return memoryQuery(1, lngSpaceFree, opPanel(), opGauge(), blnUseCache);
}
bool clsMmc::GetSpaceFreeMmc(qint64& lngSpaceFree, bool blnUseCache) {
    return memoryQuery(2, lngSpaceFree, opPanel(), opGauge(), blnUseCache);
}
bool clsMmc::GetSpaceTotalMmc(qint64& lngSpaceTotal, bool blnUseCache) {
    return memoryQuery(3, lngSpaceTotal, opPanel(), opGauge(), blnUseCache);
}

// ---- error texts --------------------------------------------------------------------------

QString clsMmc::GetFriedlyErrMsg(int16_t intReCode) const {
    return ObexReCodeText(intReCode);
}

void clsMmc::ErrMsg(int16_t intReCode) {
    // The cast to unsigned makes negative codes readable as four digits: -3 is traced as FFFD.
    const QString hex = QString::number(static_cast<uint16_t>(intReCode), 16).toUpper();
    DebugTrace(QStringLiteral("Warning:"), QStringLiteral("ErrCode: &H") + hex);
    if (intReCode == recode::SendFailed && !PortLost())
        return; // the raw send has shown its own message
    const QString head =
        QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:");
    // After a loss the code says nothing more than the loss itself.
    const std::optional<QString> text = FailureText(
        PortLost() ? head : head + QStringLiteral("\r\n\r\n") + GetFriedlyErrMsg(intReCode), true);
    if (!text)
        return;
    // The box runs window events, so operations started from them are refused until it is closed.
    WaitScope w(this);
    MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                 QString::fromLatin1(kAppName));
}
