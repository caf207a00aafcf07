#pragma once
// Small helpers shared by the OBEX client's source files.

#include <QByteArray>
#include <QCheckBox>
#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;

namespace mmc {

// The debug log holds at most this much of any body.
inline constexpr int kTraceBytes = 256;

void setPanel(QLabel* pn, const QString& text);
void progressStart(QProgressBar* prg, int maximum);
void progressStep(QProgressBar* prg);
void progressHide(QProgressBar* prg);
// Length and the first bytes in hex, for the debug log.
QString traceBytes(const QByteArray& bytes);
bool isSuccess(int16_t code);
inline bool isChecked(const QCheckBox* box) {
    return box && box->isChecked();
}
// A request the handset would not take in one packet (or Korvo could not send).
bool tooLong(const QByteArray& packet);

} // namespace mmc
