/*
 * Joins the application's port operations to a simulated handset by direct calls. What the host
 * writes goes straight into the handset's receive(); what the handset transmits collects in m_in
 * until ReadBytes() or InputText() takes it out. Opening, closing and configuring tell the handset
 * the line speed, with 0 for a closed port.
 */
#include "simport.h"

#include "simhandset.h"
#include "text/cp1252.h"

#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {
// Tested before a piece is added: a queue just below the limit still takes the next piece whole.
constexpr qsizetype kQueueLimit = 1 << 20;
}

SimPort::SimPort(SimHandset& handset, QObject* parent) : eCommControl(parent), m_handset(handset) {
    connect(&m_handset, &SimHandset::transmit, this, &SimPort::onTransmit);
}

// The handset is not owned and must still exist here.
SimPort::~SimPort() {
    if (m_open)
        m_handset.setLineSpeed(0);
}

// The error state is that of the latest call. Opening a port that is already open fails as busy
// but leaves it open, with its waiting input.
bool SimPort::Open(const QString& portName) {
    m_error.clear();
    m_permission = false;
    const SimConfig& cfg = m_handset.config();
    if (cfg.openPermissionDenied) {
        m_error = QStringLiteral("Permission denied");
        m_permission = true;
        return false;
    }
    if (cfg.openFails || m_open) {
        m_error = m_open ? QStringLiteral("Device or resource busy")
                         : QStringLiteral("No such file or directory");
        return false;
    }
    m_open = true;
    m_name = portName;
    m_in.clear();
    m_handset.setLineSpeed(m_baud);
    return true;
}

void SimPort::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_in.clear();
    m_handset.setLineSpeed(0);
}

bool SimPort::IsOpen() const {
    return m_open;
}

// Takes only the form "19200,N,8,1". A refused setting keeps the old speed; on a closed port the
// new one waits for Open().
bool SimPort::Configure(const QString& settings) {
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4 || parts[1].trimmed().toUpper() != QLatin1String("N") ||
        parts[2].trimmed() != QLatin1String("8") || parts[3].trimmed() != QLatin1String("1"))
        return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    m_baud = baud;
    if (m_open)
        m_handset.setLineSpeed(baud);
    return true;
}

int32_t SimPort::BaudRate() const {
    return m_baud;
}
void SimPort::setInBufferSize(int32_t size) {
    m_inSize = size;
}
int32_t SimPort::InBufferSize() const {
    return m_inSize;
}
void SimPort::setOutBufferSize(int32_t size) {
    m_outSize = size;
}
int32_t SimPort::OutBufferSize() const {
    return m_outSize;
}

// A line that never stops talking: whenever the host looks, more has arrived.
void SimPort::topUp() const {
    // Refills only an empty queue, so a host that reads until nothing is left never gets to the
    // end.
    if (m_open && m_in.isEmpty() && m_handset.config().endlessInput)
        m_in = QByteArray(64, char(0xF8));
}

int32_t SimPort::InCount() const {
    topUp();
    return static_cast<int32_t>(m_in.size());
}

int32_t SimPort::ReadBytes(uint8_t* buffer, int32_t count) {
    topUp();
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(m_in.size()));
    // Also stops a negative count, which would become a huge size in memcpy.
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_in.constData(), static_cast<size_t>(n));
    m_in.remove(0, n);
    return n;
}

int32_t SimPort::WriteBytes(const uint8_t* buffer, int32_t count) {
    if (!m_open || count < 0)
        return -1;
    ++m_writes;
    int32_t n = count;
    // With shortWriteAt = 3, the third and every later call passes on one byte less: 9 of 10, and
    // returns 9. WriteString() is neither counted nor shortened.
    const int from = m_handset.config().shortWriteAt;
    if (from > 0 && m_writes >= from)
        n = std::max(count - 1, 0);
    m_handset.receive(QByteArray(reinterpret_cast<const char*>(buffer), n));
    return n;
}

void SimPort::WriteString(const QString& text) {
    if (m_open)
        m_handset.receive(cp1252::fromUnicode(text));
}

QString SimPort::InputText() {
    topUp();
    const QString text = cp1252::toUnicode(m_in);
    m_in.clear();
    return text;
}

QString SimPort::lastError() const {
    return m_error;
}
bool SimPort::lastErrorWasPermission() const {
    return m_permission;
}

void SimPort::onTransmit(const QByteArray& bytes) {
    // A closed port hears nothing; a full queue drops what does not fit, as a driver does.
    if (!m_open || m_in.size() >= kQueueLimit)
        return;
    m_in += bytes;
    // Comes after the bytes are queued, so that a slot reading at once finds them.
    emit readyRead();
}
