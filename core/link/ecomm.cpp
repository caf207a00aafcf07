#include "ecomm.h"

#include "settings/debuglog.h"
#include "text/cp1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The real port: 8N1, no flow control, DTR and RTS on. InCount also counts what the
// kernel holds but Qt has not fetched yet, so a tight purge loop sees input that keeps
// arriving, as the callers expect of a driver queue.
class SerialPortControl : public eCommControl {
public:
    SerialPortControl() {
        m_port.setBaudRate(19200);
        applyFraming();
        // Qt's own buffer grows as needed: never smaller than the size the callers ask for.
        m_port.setReadBufferSize(0);
        connect(&m_port, &QSerialPort::readyRead, this, &eCommControl::readyRead);
        connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortControl::onError);
    }

    bool Open(const QString& portName) override {
        m_lastError.clear();
        m_lastPermission = false;
        m_lastBusy = false;
        m_staleLock = {};
        m_lost = false;
        ++m_openCount;
        if (m_port.isOpen())
            m_port.close();
        m_port.setPortName(portName);
        if (!m_port.open(QIODevice::ReadWrite)) {
            if (m_port.error() == QSerialPort::PermissionError) {
                const QString path = portName.startsWith(QLatin1Char('/'))
                                         ? portName
                                         : QStringLiteral("/dev/") + portName;
                m_lastBusy = ClassifyOpenRefusal(path) == OpenRefusal::Busy;
                m_lastPermission = !m_lastBusy;
                if (m_lastBusy)
                    m_staleLock = FindStalePortLock(portName);
            }
            m_lastError = m_port.errorString();
            if (!m_staleLock.file.isEmpty())
                m_lastError += QStringLiteral(" (lock file %1 of user %2, its process has ended)")
                                   .arg(m_staleLock.file, m_staleLock.owner);
            m_port.clearError();
            return false;
        }
        applyFraming();
        SetPortLost(false);
        // A pseudo-terminal has no modem lines; that is no reason to give up the port.
        m_port.setDataTerminalReady(true);
        m_port.setRequestToSend(true);
        m_port.clearError();
        return true;
    }

    void Close() override {
        ++m_openCount;
        m_lost = false;
        if (m_port.isOpen())
            m_port.close();
    }

    bool IsOpen() const override { return m_port.isOpen() && !m_lost; }

    bool Configure(const QString& settings) override {
        static const QRegularExpression re(
            QStringLiteral("^\\s*(\\d+)\\s*,\\s*[Nn]\\s*,\\s*8\\s*,\\s*1\\s*$"));
        auto m = re.match(settings);
        if (!m.hasMatch())
            return false;
        bool ok = false;
        int baud = m.captured(1).toInt(&ok);
        if (!ok || baud <= 0)
            return false;
        if (!m_port.setBaudRate(baud))
            return false;
        applyFraming();
        m_port.clearError();
        return true;
    }

    int32_t BaudRate() const override { return m_port.baudRate(); }

    void setInBufferSize(int32_t size) override { m_inBufferSize = size; }
    int32_t InBufferSize() const override { return m_inBufferSize; }
    void setOutBufferSize(int32_t size) override { m_outBufferSize = size; }
    int32_t OutBufferSize() const override { return m_outBufferSize; }

    int32_t InCount() const override {
        if (!IsOpen())
            return 0;
        return static_cast<int32_t>(m_port.bytesAvailable()) + kernelCount();
    }

    int32_t ReadBytes(uint8_t* buffer, int32_t count) override {
        if (!IsOpen() || count <= 0 || !buffer)
            return 0;
        fetchFromKernel(count);
        qint64 n = m_port.read(reinterpret_cast<char*>(buffer), count);
        return n > 0 ? static_cast<int32_t>(n) : 0;
    }

    int32_t WriteBytes(const uint8_t* buffer, int32_t count) override {
        if (!IsOpen() || count <= 0 || !buffer)
            return 0;
        qint64 n = m_port.write(reinterpret_cast<const char*>(buffer), count);
        // Push out what the kernel takes now; the rest leaves from the event loop.
        m_port.flush();
        return n > 0 ? static_cast<int32_t>(n) : 0;
    }

    void WriteString(const QString& text) override {
        QByteArray bytes = cp1252::fromUnicode(text);
        WriteBytes(reinterpret_cast<const uint8_t*>(bytes.constData()),
                   static_cast<int32_t>(bytes.size()));
    }

    QString InputText() override {
        if (!IsOpen())
            return QString();
        fetchFromKernel(INT32_MAX);
        return cp1252::toUnicode(m_port.readAll());
    }

    QString lastError() const override { return m_lastError; }
    bool lastErrorWasPermission() const override { return m_lastPermission; }
    bool lastErrorWasBusy() const override { return m_lastBusy; }
    StalePortLock lastErrorStaleLock() const override { return m_staleLock; }

private:
    // A vanished device keeps reporting "readable" while every read returns nothing: left
    // open, the port would spin the event loop at a full core.
    void onError(QSerialPort::SerialPortError error) {
        if (m_lost || !m_port.isOpen())
            return;
        if (error != QSerialPort::ResourceError && !(error == QSerialPort::ReadError && hungUp()))
            return;
        m_lost = true;
        SetPortLost(true);
        DebugTrace(QStringLiteral("eComm"),
                   QStringLiteral("Connection lost: ") + m_port.errorString());
        // Not closed here: the port's own notifier is what called us.
        const int openCount = m_openCount;
        QMetaObject::invokeMethod(
            this,
            [this, openCount] {
                if (openCount != m_openCount || !m_lost)
                    return;
                m_port.close();
                emit linkEvents().connectionLost(kConnectionLostText);
            },
            Qt::QueuedConnection);
    }

    bool hungUp() const {
        pollfd p{};
        p.fd = static_cast<int>(m_port.handle());
        if (p.fd < 0)
            return true;
        p.events = POLLIN;
        if (::poll(&p, 1, 0) < 0)
            return false;
        return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    void applyFraming() {
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
    }

    int32_t kernelCount() const {
        int n = 0;
        int fd = static_cast<int>(m_port.handle());
        if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0 || n < 0)
            return 0;
        return n;
    }

    void fetchFromKernel(qint64 wanted) {
        if (m_port.bytesAvailable() >= wanted || kernelCount() <= 0)
            return;
        // Returns at once: the kernel already holds bytes.
        m_port.waitForReadyRead(0);
        m_port.clearError();
    }

    QSerialPort m_port;
    int32_t m_inBufferSize = 16600;
    int32_t m_outBufferSize = 4096;
    QString m_lastError;
    bool m_lastPermission = false;
    bool m_lastBusy = false;
    StalePortLock m_staleLock;
    bool m_lost = false;
    int m_openCount = 0;
};

SerialPortControl* realControl() {
    // Lives to the end of the process; the port is closed when the application goes.
    static SerialPortControl* control = [] {
        auto* c = new SerialPortControl;
        qAddPostRoutine([] {
            if (control)
                control->Close();
        });
        return c;
    }();
    return control;
}

eCommControl* g_installed = nullptr;
bool g_portLost = false;

} // namespace

LinkEvents& linkEvents() {
    static LinkEvents* events = new LinkEvents;
    return *events;
}

bool PortLost() {
    return g_portLost;
}

void SetPortLost(bool lost) {
    g_portLost = lost;
}

OpenRefusal ClassifyOpenRefusal(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? OpenRefusal::Busy : OpenRefusal::Permission;
    // The system lets us in: what refused was the lock of another program on the port.
    ::close(fd);
    return OpenRefusal::Busy;
}

eCommControl& eComm() {
    if (g_installed)
        return *g_installed;
    return *realControl();
}

void setEComm(eCommControl* control) {
    g_installed = control;
}
