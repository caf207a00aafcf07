#pragma once
// The AT command link over the port control, and the raw send and receive used while the
// port carries OBEX.

#include "text/statussink.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class eCommControl;

struct ComBuffer {
    uint8_t Bytes[10000];
    int32_t Length = 0;
};

// Every function below that reads or writes the port belongs to a LinkOperation (see there).

// Sends an AT command (LF appended in LF mode).
void Tx(const QString& command);
// Waits for and checks the reply to `command`. `repeatable` false: the command changes the
// handset or steps through a list, so a lost reply fails at once instead of re-sending.
bool Rx(QString& reply, const QString& command, double timeoutSeconds, bool shortTail,
        bool repeatable = true);
void RxError();
void PurgeComInput();
void SPortPurgeQueue(eCommControl& port);
// What the port received as text, taken out of it.
QString TakeInputText();
// Raw send; false (after the message) when the data cannot be sent whole.
bool TxDir(const QByteArray& data);
// Waits for the AT answer that ends a data-channel switch: 32 complete, -1 time-out,
// RxDirDataAnswer when OBEX answer frames came instead (the handset is still in data mode and
// took the command for a packet). A timeout of exactly 0 means 5.5 s.
inline constexpr int16_t RxDirDataAnswer = -2;
int16_t RxDir(QByteArray& data, double timeoutSeconds);
// What RxDir would make of the input that has arrived by now, taken out without waiting: a
// late answer (32 or RxDirDataAnswer; -1 none).
int16_t RxDirArrived(QByteArray& data);
void CloseComPort();
// The device path of "COM n" through the port table.
QString ComPortName(int n);
void InitComPort();
// ---- a lost port ---------------------------------------------------------------------------
// The port control reports a loss (PortLost, linkEvents().connectionLost); every wait on the
// port then ends at once as failed and every write fails without a message of its own. The
// operation that was running takes its failure path and tells the user once; the next
// operation opens the port again. The port carries traffic only inside a LinkOperation.

// Lost, or closed: nothing can be sent.
bool PortGone();
// What a status panel shows: the lost-connection text while the port is lost.
QString StatusText(const QString& text);
// An operation's failure message: as it is while the port is there; after a loss the text
// followed by the lost-connection line, or nothing when this operation already told the
// user something. A step's message (`step` true) also stays away after a loss when the
// operation tells its own failure.
std::optional<QString> FailureText(const QString& text, bool step = false);
// Whether the running operation has shown a failure message.
bool FailureTold();
// A silent handset: an exchange of the running operation failed on its time-out. Its later
// requests are then refused, its waits end at once and its failure is told once, as after a
// loss (but inside a FreshStep); the next operation waits again.
void ExchangeTimedOut();
bool OperationTimedOut();
// The time-out holds here: requests are refused and waits end at once (no FreshStep runs).
bool TimeOutHolds();
// A pause of an operation: none while its time-out holds or after its loss, and it ends when
// the port goes.
void LinkPause(double seconds);
// While one lives, the link's own waits (Rx, RxDir, LinkPause) last `factor` times their
// length on the time base; every other wait (a lock, a dialog's) keeps its own. The search
// lengthens its waits so.
class LinkWaitFactor {
public:
    explicit LinkWaitFactor(double factor);
    ~LinkWaitFactor();
    LinkWaitFactor(const LinkWaitFactor&) = delete;
    LinkWaitFactor& operator=(const LinkWaitFactor&) = delete;

private:
    double m_before;
};
// A step the Part takes whatever the answer before it was. An earlier time-out does not hold
// inside it: it starts afresh (Tx and TxDir purge the input first), keeps its silences, and
// its requests are sent and awaited as usual. A lost port skips it.
// Closing: the commands that bring the handset back where the next operation expects it (the
// escape, the switch back, DISCONNECT, a list's close). Every one of them goes out, also after
// a time-out inside the sequence; a command that got no answer after a time-out is not sent
// again. The operation's time-out, from before or from inside, stands after it.
// GoesOn: the user's retry, or the step after an outcome the Part ignores. The time-out before
// it is over; a time-out inside it ends its later requests as usual and stands after it.
class FreshStep {
public:
    enum Kind { Closing, GoesOn };
    explicit FreshStep(Kind kind);
    ~FreshStep();
    FreshStep(const FreshStep&) = delete;
    FreshStep& operator=(const FreshStep&) = delete;

private:
    Kind m_kind;
};
// A lost port or a silent handset: what the screen showed stays.
bool LinkFailed();
// How the waits of the link ended, for the tests and the bench.
struct WaitEndings {
    int byLoss = 0;
    int byDeadline = 0;
    // timebase::pausesWaited() at the last wait that ended on its deadline.
    int pausesAtDeadline = 0;
    // Requests not sent because the operation had timed out.
    int refusedAfterTimeOut = 0;
};
WaitEndings& waitEndings();
class eCommControl;
// The first line of the port-open refusal, with the reason `control` found (no question
// after it).
QString PortOpenFailedText(int port, const eCommControl& control);

// The running operation's sinks for a scope. FillIn adds the sinks it lacks (and holds the
// window busy for the scope when it had no busy sink); Only reports this scope's status and
// progress to the given ones alone (a step that shows less), busy and cancel unchanged.
class OperationReports {
public:
    enum Mode { FillIn, Only };
    explicit OperationReports(const OperationSinks& sinks, Mode mode = FillIn);
    ~OperationReports();
    OperationReports(const OperationReports&) = delete;
    OperationReports& operator=(const OperationReports&) = delete;

private:
    OperationSinks m_outer;
    StatusSink* m_outerOwn = nullptr;
    BusySink* m_busy = nullptr;
};

// One operation the user started on the handset; scopes nest, the outermost counts. It
// opens a lost port again on the same device and settings; when that fails, ok() is false
// after one message. It owns the reports: the window is busy (sinks' busy) from the
// construction of the outermost scope, before its first byte, to its end; the procedures,
// the search and the OBEX client report status, progress and read cancel through sinks().
// A nested scope adds the sinks the running operation lacks, for its own lifetime; it never
// opens a lost port (the outer operation's state went with it) and tells that loss once.
class LinkOperation {
public:
    // OwnMessage: the operation ends with its own failure text, the steps keep quiet on a
    // loss.
    enum Telling { StepsTell, OwnMessage };
    explicit LinkOperation(Telling telling = StepsTell, const OperationSinks& sinks = {});
    explicit LinkOperation(const OperationSinks& sinks) : LinkOperation(StepsTell, sinks) {}
    ~LinkOperation();
    LinkOperation(const LinkOperation&) = delete;
    LinkOperation& operator=(const LinkOperation&) = delete;
    bool ok() const { return m_ok; }
    // The port was opened again: a session of the old port is gone.
    bool reopened() const { return m_reopened; }
    // The running operation's sinks (all null outside one).
    static const OperationSinks& sinks();
    // The operation's own status sink, which a step's Only scope does not narrow: the
    // client's count-down of a silent handset reaches it from every wait.
    static StatusSink* ownStatus();

private:
    OperationReports m_reports;
    bool m_ok = true;
    bool m_reopened = false;
};

// Port traffic outside a LinkOperation is a programming error. Each port function holds a
// LinkTraffic: in a test run (KORVO_LINK_GUARD=abort, set for every test) it ends the
// program, so the test fails; the shipped program writes one line to the debug log and runs
// the exchange as an operation of its own.
class LinkTraffic {
public:
    explicit LinkTraffic(const char* what);
    ~LinkTraffic();
    LinkTraffic(const LinkTraffic&) = delete;
    LinkTraffic& operator=(const LinkTraffic&) = delete;

private:
    std::unique_ptr<LinkOperation> m_own;
};

bool StringToByteArray(const QByteArray& text, ComBuffer& buffer);
QByteArray ByteArrayToString(const ComBuffer& buffer);
