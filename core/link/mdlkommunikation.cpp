/*
 * Carries AT commands and binary packets between the application and the handset. A LinkOperation
 * encloses the exchanges of one action: it shows busy, opens a lost port again and resets the
 * flags for time-out and told failures. Tx or TxDir purges old input and sends; Rx or RxDir then
 * polls for the answer until it is complete, the port is lost or the deadline passes. After a
 * time-out, sends and waits are refused until a FreshStep or the operation's end. This state is
 * file-wide, and waits run the event loop, so handlers can call in here meanwhile.
 */
#include "mdlkommunikation.h"

#include "link/atreply.h"
#include "link/comporttable.h"
#include "link/datamode.h"
#include "link/ecomm.h"
#include "msgbox.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Upper limit of one read. It must not exceed the size of ComBuffer::Bytes, because ReadBytes is
// told only this count.
constexpr int32_t kReadChunk = 10000;

// Packets carry the user's files and phone book: the debug log keeps their length and at
// most their first bytes.
constexpr int kTraceBytes = 256;
// 300 bytes give the first 256 as text, then " ... (300 Bytes)"; 256 or fewer are shown whole.
QString traceText(const QByteArray& d) {
    QString s = cp1252::toUnicode(d.left(kTraceBytes));
    if (d.size() > kTraceBytes)
        s += QStringLiteral(" ... (%1 Bytes)").arg(d.size());
    return s;
}
QString traceHex(const QByteArray& d) {
    QString s = StrToHexDump(d.left(kTraceBytes));
    if (d.size() > kTraceBytes)
        s += QStringLiteral(" ... (%1 Bytes)").arg(d.size());
    return s;
}

// True while Rx or RxDir waits: an event handler that tries to start a second exchange
// then is refused instead of interleaving its bytes with ours.
bool g_exchangeWaiting = false;

// Only the scope that set the flag clears it, so the end of a refused inner scope leaves the outer
// exchange protected.
class ExchangeScope {
public:
    ExchangeScope() : m_ok(!g_exchangeWaiting) {
        if (m_ok)
            g_exchangeWaiting = true;
    }
    ~ExchangeScope() {
        if (m_ok)
            g_exchangeWaiting = false;
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

bool refuseNested(const char* what) {
    if (!g_exchangeWaiting)
        return false;
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("%1 refused: another exchange is waiting").arg(QLatin1String(what)));
    return true;
}

// Reads what is waiting, at most one buffer's worth; more stays queued for the next poll.
QByteArray readWaiting(eCommControl& port) {
    if (port.InCount() <= 0)
        return QByteArray();
    auto buffer = std::make_unique<ComBuffer>();
    buffer->Length = port.ReadBytes(buffer->Bytes, kReadChunk);
    if (buffer->Length < 0)
        buffer->Length = 0;
    return ByteArrayToString(*buffer);
}

// Sleeps until input arrives, the port is lost or the deadline passes; no CPU meanwhile.
void waitForInput(const timebase::Deadline& deadline, int pollMs = 250) {
    timebase::EventWait wait;
    wait.wakeOn(&eComm(), &eCommControl::readyRead);
    wait.wakeOn(&linkEvents(), &LinkEvents::connectionLost);
    wait.until([] { return eComm().InCount() > 0 || PortLost(); }, deadline, pollMs);
}

// Nothing but whole OBEX answer frames: what a handset in data mode makes of an AT command.
bool obexFramesOnly(const QByteArray& d) {
    qsizetype at = 0;
    while (at + 3 <= d.size()) {
        // The big-endian length counts the 3 header bytes too: A0 00 03 is one whole frame, and
        // the walk ends at 3, the size. A length below 3 has to fail, since 0 would keep the walk
        // from moving on.
        const int len = (uint8_t(d[at + 1]) << 8) | uint8_t(d[at + 2]);
        if (!(uint8_t(d[at]) & 0x80) || len < 3 || at + len > d.size())
            return false;
        at += len;
    }
    return at > 0 && at == d.size();
}

// A write on a port that is gone fails at once; the operation tells the user.
bool refuseGone(const char* what) {
    if (!PortGone())
        return false;
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("%1 dropped: the port is gone").arg(QLatin1String(what)));
    return true;
}

// A wait ends at once on a lost port.
bool endedByLoss() {
    if (!PortLost())
        return false;
    ++waitEndings().byLoss;
    return true;
}

// Open LinkOperations, nested ones included; 0 means traffic has no operation around it.
int g_operationDepth = 0;
OperationSinks g_sinks;
StatusSink* g_ownStatus = nullptr;
// The user has heard of a failure in this operation. The start of the next outermost operation
// resets it, not the end of this one, so it can still be asked afterwards.
bool g_failureTold = false;
// The operation brings its own message, so its steps stay silent about a failed link (see
// FailureText).
bool g_ownMessage = false;
// Set by ExchangeTimedOut. A FreshStep other than Closing clears it, as do the start and the end
// of the outermost operation.
bool g_timedOut = false;
// Above 0 while a Closing step runs, which may talk to the handset although g_timedOut is still
// set.
int g_closingDepth = 0;
double g_waitFactor = 1.0;

// After a time-out only a fresh step speaks to the handset: an answer to anything else
// would arrive when nothing reads it and be taken for the next request's.
bool refuseLate(const char* what) {
    if (!TimeOutHolds())
        return false;
    ++waitEndings().refusedAfterTimeOut;
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("%1 not sent: the operation timed out").arg(QLatin1String(what)));
    return true;
}

// A wait of the operation that a time-out or a loss makes pointless; a fresh step keeps its
// silences after a time-out.
bool waitSkipped() {
    return PortLost() || TimeOutHolds();
}

// Returns whether the link can be used again: the port must open and, if the crash marker is set,
// the handset must answer the data-channel close.
bool reopenLostPort() {
    const QString name = ComPortName(Sy.ComNo);
    // On the real control this also drops a loss report still queued from the old opening, as the
    // open count changes.
    eComm().Close();
    if (eComm().Open(name)) {
        // Cleared before any traffic, since TxDir and the waits refuse to work while the port
        // counts as lost.
        SetPortLost(false);
        eComm().Configure(Sy.ComSettings);
        InitComPort();
        DebugTrace(QStringLiteral("eComm"), QStringLiteral("Opened again after a loss: ") + name);
        return EndLeftDataMode();
    }
    DebugTrace(QStringLiteral("eComm"),
               QStringLiteral("Open after a loss failed: ") + eComm().lastError());
    g_failureTold = true;
    MsgBox::show(PortOpenFailedText(Sy.ComNo, eComm()), MsgBox::Buttons::Ok,
                 MsgBox::Icon::Exclamation, QString::fromLatin1(kAppName));
    return false;
}

// Tx without the check for a waiting exchange: Rx resends and resets from inside its own exchange,
// where Tx would refuse.
void txImpl(const QString& command) {
    if (refuseGone("Tx") || refuseLate("Tx"))
        return;
    QString text = command;
    // With the setting on, "ATZ\r" goes out as "ATZ\r\n"; a command that already ends in a line
    // feed gets no second one.
    if (Sy.blnTxLfTermina && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // Leftovers of an earlier exchange would otherwise be read as the answer to this command.
    PurgeComInput();
    DebugTrace(QStringLiteral("Tx"), text);
    const int32_t outSize = eComm().OutBufferSize();
    if (outSize < text.size())
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("OutBufferOverflow Senden=%1 eComm.OutBufferSize=%2")
                       .arg(QString::number(text.size()), QString::number(outSize)));
    eComm().WriteString(text);
}

} // namespace

void Tx(const QString& command) {
    const LinkTraffic traffic("Tx");
    if (refuseNested("Tx"))
        return;
    txImpl(command);
}

// Waits for the answer to a command the caller has already sent with Tx; `command` serves to cut
// the reply and to send it again. True only with a complete reply. A CME error or a refused nested
// call leaves `reply` as it was, the other failures clear it.
bool Rx(QString& reply, const QString& command, double timeoutSeconds, bool shortTail,
        bool repeatable) {
    // Must come before the scope, here and in RxDir: outside an operation this opens one, and
    // reopening a lost port there can run TxDir and RxDir, which a held scope would refuse.
    const LinkTraffic traffic("Rx");
    ExchangeScope scope;
    if (!scope.ok()) {
        refuseNested("Rx");
        return false;
    }
    const int commandLength = static_cast<int>(static_cast<int16_t>(command.size()));
    int attempts = 0;
    for (;;) {
        if (endedByLoss() || PortGone() || TimeOutHolds()) {
            reply.clear();
            return false;
        }
        // Each round gets the whole time again. For a repeatable command with 2 seconds, factor 1
        // and a silent handset, three rounds and two resets of 0.8 seconds take about 7.6 seconds.
        const timebase::Deadline deadline(timeoutSeconds * g_waitFactor);
        bool late = false;
        QString input;
        for (;;) {
            QCoreApplication::processEvents();
            const QByteArray bytes = readWaiting(eComm());
            if (!bytes.isEmpty())
                input += cp1252::toUnicode(bytes);
            // A reply that completed in the poll where time ran out still counts.
            const AtReply::State state = AtReply::judge(input);
            if (state == AtReply::State::Complete) {
                reply = AtReply::cut(input, commandLength, shortTail, Sy.blnTxLfTermina);
                DebugTrace(QStringLiteral("Rx"), reply);
                return true;
            }
            if (state == AtReply::State::CmeError) {
                DebugTrace(QStringLiteral("Rx"), input);
                return false;
            }
            if (endedByLoss()) {
                DebugTrace(QStringLiteral("Rx"), QStringLiteral("Port lost: ") + input);
                reply.clear();
                return false;
            }
            if (state == AtReply::State::Failed)
                break;
            if (deadline.expired()) {
                ++waitEndings().byDeadline;
                waitEndings().pausesAtDeadline = timebase::pausesWaited();
                late = true;
                break;
            }
            if (eComm().InCount() <= 0)
                waitForInput(deadline);
        }
        ++attempts;
        // A command that changes the handset or steps through a list is never sent twice:
        // its reply may be lost although the handset carried it out. A handset silent through
        // a time-out does not answer a closing command's second try either.
        const bool silentHandset = late && g_timedOut && g_closingDepth > 0;
        // `attempts` counts finished rounds: after 1 and 2 the command is sent again, after 3 it
        // is given up. With the caller's own Tx it goes out at most three times.
        if (repeatable && attempts < 3 && !silentHandset) {
            RxError();
            txImpl(command);
            continue;
        }
        // A time-out ends the operation's waits. A command that is not sent again needs no
        // reset after it: the closing command follows instead.
        if (late)
            ExchangeTimedOut();
        else if (!repeatable)
            RxError();
        reply.clear();
        return false;
    }
}

// Resets the handset with two ATZ commands and throws away whatever it answers. The pauses add up
// to 0.2 + 2 x 0.3 = 0.8 seconds at factor 1.
void RxError() {
    const LinkTraffic traffic("RxError");
    if (PortGone())
        return;
    DebugTrace(QStringLiteral("RxError"), QStringLiteral("Proc ENTER"));
    LinkPause(0.2);
    for (int i = 0; i < 2; ++i) {
        LinkPause(0.15);
        txImpl(QStringLiteral("ATZ\r"));
        LinkPause(0.15);
        QCoreApplication::processEvents();
        PurgeComInput();
    }
    PurgeComInput();
    DebugTrace(QStringLiteral("RxError"), QStringLiteral("Proc EXIT"));
}

void PurgeComInput() {
    SPortPurgeQueue(eComm());
}

void SPortPurgeQueue(eCommControl& port) {
    const LinkTraffic traffic("SPortPurgeQueue");
    auto scratch = std::make_unique<ComBuffer>();
    // At most eleven reads of 10000 bytes, 110000 in all, so a device that keeps sending cannot
    // hold the loop; an empty queue ends it early.
    for (int i = 0; i < 11; ++i) {
        if (port.InCount() < 1)
            return;
        port.ReadBytes(scratch->Bytes, kReadChunk);
    }
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("SPortPurgeQueue_Manual - InCount=%1").arg(port.InCount()));
    MsgBox::show(QStringLiteral("SPortPurgeQueue mehrfach gescheitert. Bitte wenden Sie sich an "
                                "den Programmautor."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Critical);
}

QString TakeInputText() {
    const LinkTraffic traffic("InputText");
    return eComm().InputText();
}

// Sends one block of raw bytes without waiting for an answer. True means the port control took
// every byte, not that the handset has received them. Data larger than the buffer is refused
// before anything is sent.
bool TxDir(const QByteArray& data) {
    const LinkTraffic traffic("TxDir");
    if (refuseNested("TxDir") || refuseGone("TxDir") || refuseLate("TxDir"))
        return false;
    PurgeComInput();
    if (DebugMode) {
        DebugTrace(QStringLiteral("TxDir (ASC)"), traceText(data));
        DebugTrace(QStringLiteral("TxDir (ASC)"), traceHex(data));
    }
    const QString app = QString::fromLatin1(kAppName);
    auto buffer = std::make_unique<ComBuffer>();
    if (!StringToByteArray(data, *buffer)) {
        MsgBox::show(QStringLiteral("Obex Sendefehler. Bitte starten Sie Ihr Telefon und ") + app +
                         QStringLiteral(" neu. Taucht das Problem wieder auf, wenden Sie sich "
                                        "bitte an den Programmautor."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app);
        DebugTrace(QStringLiteral("TxDir"),
                   QStringLiteral("StringToByteArray-Error:") + traceText(data));
        return false;
    }
    const int32_t outSize = eComm().OutBufferSize();
    if (outSize < buffer->Length)
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("OutBufferOverflow TxDirectLen=%1 eComm.OutBufferSize=%2")
                       .arg(QString::number(buffer->Length), QString::number(outSize)));
    const int32_t written = eComm().WriteBytes(buffer->Bytes, buffer->Length);
    if (written == buffer->Length)
        return true;
    if (refuseGone("TxDir"))
        return false;
    // The data channel may still be on: the crash marker stays until it is really closed.
    MsgBox::show(QStringLiteral("Obex Sendefehler (%1<>%2) Bitte starten Sie Ihr Telefon und ")
                         .arg(QString::number(buffer->Length), QString::number(written)) +
                     app +
                     QStringLiteral(" neu und stellen Sie sicher, daß der richtige COM Port "
                                    "gewählt ist.\r\nTaucht das Problem wieder auf, wenden Sie "
                                    "sich bitte an den Programmautor."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app);
    DebugTrace(QStringLiteral("TxDir"),
               QStringLiteral("eComm TxLen: %1 Done:%2")
                   .arg(QString::number(buffer->Length), QString::number(written)));
    return false;
}

namespace {

// A data-channel switch's answer in `input`: a final result code (32) or OBEX frames.
int16_t judgeSwitchAnswer(const QByteArray& input, QByteArray& data) {
    // The code may stand anywhere in the input, so an echo before it does no harm. With -1 `data`
    // stays untouched.
    if (input.contains("OK\r\n") || input.contains("ERROR\r\n")) {
        data = input;
        DebugTrace(QStringLiteral("RxDir (ASC)"), QStringLiteral("OK: ") + traceText(data));
        DebugTrace(QStringLiteral("RxDir (HEX)"), QStringLiteral("OK: ") + traceHex(data));
        return 32;
    }
    if (obexFramesOnly(input)) {
        data = input;
        DebugTrace(QStringLiteral("RxDir (HEX)"), QStringLiteral("Data mode: ") + traceHex(data));
        return RxDirDataAnswer;
    }
    return -1;
}

} // namespace

// Judges what has already arrived, without a wait or a time-out. The whole queue is read, and
// input that forms no answer is consumed all the same.
int16_t RxDirArrived(QByteArray& data) {
    const LinkTraffic traffic("RxDirArrived");
    data.clear();
    if (PortGone())
        return -1;
    QCoreApplication::processEvents();
    QByteArray input;
    for (QByteArray more = readWaiting(eComm()); !more.isEmpty(); more = readWaiting(eComm()))
        input += more;
    return judgeSwitchAnswer(input, data);
}

// Waits for the answer to bytes sent with TxDir: 32 for a final result code, RxDirDataAnswer for
// OBEX frames, otherwise -1 with `data` empty. Unlike Rx it sends nothing again; a retry is up to
// the caller.
int16_t RxDir(QByteArray& data, double timeoutSeconds) {
    const LinkTraffic traffic("RxDir");
    ExchangeScope scope;
    if (!scope.ok()) {
        refuseNested("RxDir");
        data.clear();
        return -1;
    }
    // 0 stands for the standard 5.5 seconds; a wait factor of 2 makes that 11.
    const double t = timeoutSeconds == 0 ? 5.5 : timeoutSeconds;
    if (waitSkipped()) {
        data.clear();
        return -1;
    }
    const timebase::Deadline deadline(t * g_waitFactor);
    QByteArray input;
    for (;;) {
        QCoreApplication::processEvents();
        input += readWaiting(eComm());
        // An answer that completed in the poll where time ran out still counts.
        if (const int16_t rc = judgeSwitchAnswer(input, data); rc != -1)
            return rc;
        if (endedByLoss()) {
            data.clear();
            DebugTrace(QStringLiteral("RxDir (ASC)"), QStringLiteral("Port lost"));
            return -1;
        }
        if (deadline.expired()) {
            ++waitEndings().byDeadline;
            waitEndings().pausesAtDeadline = timebase::pausesWaited();
            ExchangeTimedOut();
            break;
        }
        if (eComm().InCount() <= 0)
            waitForInput(deadline, 1000);
    }
    data.clear();
    const QString prefix = QStringLiteral("RxDir Timeout (%1) - Exit RX - Buffer: ").arg(t);
    DebugTrace(QStringLiteral("RxDir (ASC)"), prefix + traceText(input));
    DebugTrace(QStringLiteral("RxDir (HEX)"), prefix + traceHex(input));
    return -1;
}

bool PortGone() {
    return PortLost() || !eComm().IsOpen();
}

QString StatusText(const QString& text) {
    return PortLost() ? kConnectionLostText : text;
}

// Gives the message to show, or nothing when the user is not to hear it. While the link works,
// `text` comes back every time; once it has failed, `text` is given only if nothing was told
// before, so one pulled cable does not bring a row of message boxes.
std::optional<QString> FailureText(const QString& text, bool step) {
    // Returns before g_failureTold is set, so a silent step does not use up the operation's one
    // message.
    if (step && g_ownMessage && LinkFailed())
        return std::nullopt;
    const bool told = g_failureTold;
    g_failureTold = true;
    if (!LinkFailed())
        return text;
    if (told)
        return std::nullopt;
    return PortLost() ? text + QStringLiteral("\r\n") + kConnectionLostText : text;
}

bool FailureTold() {
    return g_failureTold;
}

void ExchangeTimedOut() {
    // Outside an operation nothing is recorded, since no operation's end would clear it again.
    if (g_operationDepth > 0)
        g_timedOut = true;
}

bool OperationTimedOut() {
    return g_timedOut;
}

bool TimeOutHolds() {
    return g_timedOut && g_closingDepth == 0;
}

// Waits in the event loop and ends early when the port is lost. After a time-out the pause is left
// out, except in a Closing step.
void LinkPause(double seconds) {
    if (waitSkipped())
        return;
    seconds *= g_waitFactor;
    if (timebase::scaledMs(seconds) <= 0) {
        Pause(seconds);
        return;
    }
    timebase::countPause();
    timebase::EventWait wait;
    wait.wakeOn(&linkEvents(), &LinkEvents::connectionLost);
    wait.until([] { return PortLost(); }, timebase::Deadline(seconds));
}

// Factors do not multiply: an inner one replaces the outer until its end, which restores the
// former value. Zero or a negative number counts as 1.0.
LinkWaitFactor::LinkWaitFactor(double factor) : m_before(g_waitFactor) {
    g_waitFactor = factor > 0 ? factor : 1.0;
}

LinkWaitFactor::~LinkWaitFactor() {
    g_waitFactor = m_before;
}

// Closing lifts the time-out only for its own lifetime; the other kind clears it, and its end
// changes nothing.
FreshStep::FreshStep(Kind kind) : m_kind(kind) {
    if (kind == Closing)
        ++g_closingDepth;
    else
        g_timedOut = false;
}

FreshStep::~FreshStep() {
    if (m_kind == Closing)
        --g_closingDepth;
}

bool LinkFailed() {
    return PortLost() || g_timedOut;
}

WaitEndings& waitEndings() {
    static WaitEndings endings;
    return endings;
}

// The stale lock has to be asked for first: the real control reports it together with busy, and
// the busy text would hide the remedy.
QString PortOpenFailedText(int port, const eCommControl& control) {
    const QString crLf = QStringLiteral("\r\n");
    QString text =
        QStringLiteral("Der gewählte Anschluss (COM%1) konnte nicht geöffnet werden.").arg(port);
    // No program holds it: the remedy is the file's removal, which this user may not do.
    if (const StalePortLock stale = control.lastErrorStaleLock(); !stale.file.isEmpty())
        text += crLf + QStringLiteral("Die Sperrdatei %1 eines beendeten Programms des Benutzers "
                                      "%2 sperrt den Anschluss. Entfernen Sie sie mit: sudo rm %1")
                           .arg(stale.file, stale.owner);
    else if (control.lastErrorWasBusy())
        text +=
            crLf + QStringLiteral("Der Anschluss wird bereits von einem anderen Programm benutzt.");
    else if (control.lastErrorWasPermission())
        text += crLf + QStringLiteral(
                           "Ihr Benutzerkonto darf den Anschluss nicht öffnen. Nehmen Sie es in "
                           "die Gruppe \"dialout\" auf (sudo usermod -aG dialout $USER) und "
                           "melden Sie sich neu an.");
    return text;
}

namespace {

// The sinks `add` brings that `into` lacks.
void fillIn(OperationSinks& into, const OperationSinks& add) {
    // What is already set wins, so an outer operation's sinks stay in force over those of a nested
    // one.
    if (!into.status)
        into.status = add.status;
    if (!into.progress)
        into.progress = add.progress;
    if (!into.busy)
        into.busy = add.busy;
    if (!into.cancel)
        into.cancel = add.cancel;
}

// A nested scope cannot open the port again under its operation: it tells the loss instead.
void tellNestedLoss() {
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("A nested operation found the port lost"));
    if (g_failureTold)
        return;
    g_failureTold = true;
    MsgBox::show(kConnectionLostText, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                 QString::fromLatin1(kAppName));
}

// Set for every test run: traffic outside an operation ends it.
const bool g_guardAborts = qEnvironmentVariable("KORVO_LINK_GUARD") == QLatin1String("abort");

} // namespace

OperationReports::OperationReports(const OperationSinks& sinks, Mode mode)
    : m_outer(g_sinks), m_outerOwn(g_ownStatus) {
    // Only replaces status and progress outright, even with empty sinks, which silences them; busy
    // and cancel remain the outer ones.
    if (mode == Only) {
        g_sinks.status = sinks.status;
        g_sinks.progress = sinks.progress;
        return;
    }
    fillIn(g_sinks, sinks);
    if (!g_ownStatus)
        g_ownStatus = sinks.status;
    // Just the outermost scope with a busy sink switches it, so the end of a nested operation does
    // not end the busy state early.
    if (!m_outer.busy && sinks.busy) {
        m_busy = sinks.busy;
        m_busy->setBusy(true);
    }
}

OperationReports::~OperationReports() {
    if (m_busy)
        m_busy->setBusy(false);
    g_sinks = m_outer;
    g_ownStatus = m_outerOwn;
}

// Busy before the first byte: the reopen below is already traffic.
LinkOperation::LinkOperation(Telling telling, const OperationSinks& sinks) : m_reports(sinks) {
    // Counted before the port is opened again: the traffic of the reopening must find an operation
    // running, or LinkTraffic would start another. A nested operation leaves the outer one's flags
    // as they are.
    if (g_operationDepth++ > 0) {
        m_ok = !PortLost();
        if (!m_ok)
            tellNestedLoss();
        return;
    }
    g_failureTold = false;
    g_ownMessage = telling == OwnMessage;
    g_timedOut = false;
    if (PortLost())
        m_reopened = m_ok = reopenLostPort();
}

LinkOperation::~LinkOperation() {
    if (--g_operationDepth == 0)
        g_timedOut = false;
}

const OperationSinks& LinkOperation::sinks() {
    return g_sinks;
}

StatusSink* LinkOperation::ownStatus() {
    return g_ownStatus;
}

// Placed at the top of functions that touch the port. Inside an operation it does nothing; outside
// one it holds an operation of its own until the function returns, or ends the program when the
// guard is set to abort.
LinkTraffic::LinkTraffic(const char* what) {
    if (g_operationDepth > 0)
        return;
    if (g_guardAborts)
        qFatal("%s outside a LinkOperation: every exchange belongs to an operation the user "
               "started",
               what);
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("%1 outside a LinkOperation: run as an operation of its own")
                   .arg(QLatin1String(what)));
    m_own = std::make_unique<LinkOperation>();
}

LinkTraffic::~LinkTraffic() = default;

void CloseComPort() {
    if (eComm().IsOpen())
        eComm().Close();
}

QString ComPortName(int n) {
    return ComPortTable::pathOf(n);
}

void InitComPort() {
    const LinkTraffic traffic("InitComPort");
    eComm().setInBufferSize(16600);
    eComm().setOutBufferSize(4096);
    SPortPurgeQueue(eComm());
    TakeInputText();
}

bool StringToByteArray(const QByteArray& text, ComBuffer& buffer) {
    // Data of exactly the buffer's size still fits; larger data is refused with `buffer`
    // unchanged.
    if (text.size() > static_cast<qsizetype>(sizeof(buffer.Bytes)))
        return false;
    std::memcpy(buffer.Bytes, text.constData(), static_cast<size_t>(text.size()));
    buffer.Length = static_cast<int32_t>(text.size());
    return true;
}

QByteArray ByteArrayToString(const ComBuffer& buffer) {
    // Clamped to the array, so a negative length gives an empty result and one too large cannot
    // read past the end.
    const int32_t n = std::clamp<int32_t>(buffer.Length, 0, sizeof(buffer.Bytes));
    return QByteArray(reinterpret_cast<const char*>(buffer.Bytes), n);
}
