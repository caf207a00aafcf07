#pragma once
// The AT command link over the port control, and the raw send and receive used while the
// port carries OBEX.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class eCommControl;

struct ComBuffer {
    uint8_t Bytes[10000];
    int32_t Length = 0;
};

// Sends an AT command (LF appended in LF mode).
void Tx(const QString& command);
// Waits for and checks the reply to `command`. `repeatable` false: the command changes the
// handset or steps through a list, so a lost reply fails at once instead of re-sending.
bool Rx(QString& reply, const QString& command, double timeoutSeconds, bool shortTail,
        bool repeatable = true);
void RxError();
void PurgeComInput();
void SPortPurgeQueue(eCommControl& port);
// Raw send; false (after the message) when the data cannot be sent whole.
bool TxDir(const QByteArray& data);
// Waits for the AT answer that ends a data-channel switch: 32 complete, -1 time-out,
// RxDirDataAnswer when OBEX answer frames came instead (the handset is still in data mode and
// took the command for a packet). A timeout of exactly 0 means 5.5 s.
inline constexpr int16_t RxDirDataAnswer = -2;
int16_t RxDir(QByteArray& data, double timeoutSeconds);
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
// waits then end at once and its failure is told once, as after a loss; the next operation
// waits again.
void ExchangeTimedOut();
bool OperationTimedOut();
// A lost port or a silent handset: what the screen showed stays.
bool LinkFailed();
// How the waits of the link ended, for the tests and the bench.
struct WaitEndings {
    int byLoss = 0;
    int byDeadline = 0;
};
WaitEndings& waitEndings();
// The first line of the port-open refusal, with its reason (no question after it).
QString PortOpenFailedText(int port, bool permission, bool busy);

// One operation the user started on the handset; scopes nest, the outermost counts. It
// opens a lost port again on the same device and settings; when that fails, ok() is false
// after one message.
class LinkOperation {
public:
    // OwnMessage: the operation ends with its own failure text, the steps keep quiet on a
    // loss.
    enum Telling { StepsTell, OwnMessage };
    explicit LinkOperation(Telling telling = StepsTell);
    ~LinkOperation();
    LinkOperation(const LinkOperation&) = delete;
    LinkOperation& operator=(const LinkOperation&) = delete;
    bool ok() const { return m_ok; }
    // The port was opened again: a session of the old port is gone.
    bool reopened() const { return m_reopened; }

private:
    bool m_ok = true;
    bool m_reopened = false;
};

// Port traffic outside a LinkOperation is a programming error: it ends the program, so every
// test that reaches it fails. Tx, Rx, TxDir, RxDir and the OBEX frame reader call it.
void RequireLinkOperation(const char* what);

bool StringToByteArray(const QByteArray& text, ComBuffer& buffer);
QByteArray ByteArrayToString(const ComBuffer& buffer);
