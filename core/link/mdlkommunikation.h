#pragma once
// The AT command link over the port control, and the raw send and receive used while the
// port carries OBEX.

#include <QByteArray>
#include <QString>
#include <cstdint>

class QLabel;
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
// Waits for the AT answer that ends a data-channel switch: 32 complete, -1 time-out.
// A timeout of exactly 0 means 5.5 s. `panel` shows the remaining seconds.
int16_t RxDir(QByteArray& data, double timeoutSeconds, QLabel* panel = nullptr);
void CloseComPort();
// The device path of "COM n" through the port table.
QString ComPortName(int n);
void InitComPort();
bool StringToByteArray(const QByteArray& text, ComBuffer& buffer);
QByteArray ByteArrayToString(const ComBuffer& buffer);
