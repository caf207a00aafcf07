#pragma once
// Small helpers shared by the OBEX client's source files.

#include "text/statussink.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace mmc {

// The debug log holds at most this much of any body.
inline constexpr int kTraceBytes = 256;

// The running operation's panel, gauge and cancel: the client reports there.
StatusSink* opPanel();
ProgressSink* opGauge();
CancelSink* opCancel();

void setPanel(StatusSink* pn, const QString& text);
void progressStart(ProgressSink* prg, int maximum);
void progressStep(ProgressSink* prg);
void progressHide(ProgressSink* prg);
// Zero and shown, keeping the maximum.
void progressShow(ProgressSink* prg);
// "base" alone for a single entry, otherwise followed by " (act / all)".
void countedPanel(StatusSink* pn, const QString& base, qint64 all, qint64 act);
// Length and the first bytes in hex, for the debug log.
QString traceBytes(const QByteArray& bytes);
bool isSuccess(int16_t code);
inline bool isChecked(const CancelSink* box) {
    return box && box->isChecked();
}
// A request the handset would not take in one packet (or Korvo could not send).
bool tooLong(const QByteArray& packet);
// The next PUT packet of a transfer: `head`, then at most `chunk` bytes of `data` from
// `offset`, or the rest as end of body with the final bit once it fits. Advances `offset`;
// sets `finalSent` with the last packet.
QByteArray nextPutPacket(const QByteArray& head, const QByteArray& data, qint64 chunk,
                         qint64& offset, bool& finalSent);

} // namespace mmc
