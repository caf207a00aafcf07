#include "simpty.h"

#include "simhandset.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The kernel's termios with free speeds (glibc does not declare it), for a host that set a
// speed outside the B-table; TCGETS2 names it by this name.
struct termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

namespace {

// Bytes a terminal that nobody reads can hold before the handset's further bytes are lost.
constexpr qsizetype kPendingLimit = 1 << 16;

int speedOf(speed_t code) {
    static const struct {
        speed_t code;
        int baud;
    } table[] = {{B0, 0},          {B300, 300},       {B1200, 1200},     {B2400, 2400},
                 {B4800, 4800},    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                 {B57600, 57600},  {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                 {B921600, 921600}};
    for (const auto& e : table)
        if (e.code == code)
            return e.baud;
    return -1;
}

} // namespace

SimPty::SimPty(SimHandset& handset, QObject* parent) : QObject(parent), m_handset(handset) {
    connect(&m_handset, &SimHandset::transmit, this, &SimPty::write);
}

SimPty::~SimPty() {
    hangUp();
}

void SimPty::hangUp() {
    // Called from the read notifier's own signal: it goes once that has returned.
    for (QSocketNotifier* n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = m_writeNotifier = nullptr;
    m_pending.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    removeLink();
}

bool SimPty::linkAs(const QString& link, QString* error) {
    const QByteArray name = QFile::encodeName(link);
    const QByteArray fresh = name + ".new";
    ::unlink(fresh.constData());
    if (::symlink(QFile::encodeName(m_path).constData(), fresh.constData()) != 0 ||
        ::rename(fresh.constData(), name.constData()) != 0) {
        if (error)
            *error = QStringLiteral("link %1: %2")
                         .arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_link = link;
    return true;
}

// The terminal's number is handed to the next terminal opened on the machine: a link left
// behind would lead a host that reconnects into a stranger's handset. A link a newer handset
// has taken over stays.
void SimPty::removeLink() {
    if (!m_link.isEmpty() && QFile::symLinkTarget(m_link) == m_path)
        QFile::remove(m_link);
    m_link.clear();
}

void SimPty::stall() {
    m_stalled = true;
    m_pending.clear();
    for (QSocketNotifier* n : {m_readNotifier, m_writeNotifier})
        if (n)
            n->setEnabled(false);
}

bool SimPty::open(QString* error) {
    auto fail = [error](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return fail("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail("grantpt/unlockpt");
    const char* name = ::ptsname(m_master);
    if (!name)
        return fail("ptsname");
    m_path = QString::fromLocal8Bit(name);
    // Holding the slave open keeps the master from reporting a hang-up between two opens
    // by the host, and lets raw mode be set before the host comes.
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail("open slave");
    termios t{};
    if (::tcgetattr(m_slave, &t) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(m_slave, TCSANOW, &t) != 0)
        return fail("tcsetattr");

    termios probe{};
    m_speedVisible = ::tcgetattr(m_master, &probe) == 0;
    updateLineSpeed();

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimPty::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SimPty::onWritable);
    return true;
}

// On Linux the master reports the terminal settings of the slave side, so the speed the
// host configured is visible exactly as a handset's receiver would feel it. Read it with
// every arrival: the host always configures before it sends.
void SimPty::updateLineSpeed() {
    int baud = -1;
    if (m_speedVisible) {
        termios t{};
        if (::tcgetattr(m_master, &t) == 0) {
            baud = speedOf(::cfgetospeed(&t));
#ifdef TCGETS2
            termios2 t2{};
            if (baud < 0 && ::ioctl(m_master, TCGETS2, &t2) == 0)
                baud = int(t2.c_ospeed);
#endif
        }
    }
    if (baud < 0) {
        const QList<int> speeds = m_handset.effectiveSpeeds();
        baud = speeds.isEmpty() ? 0 : speeds.first();
    }
    if (baud != m_handset.lineSpeed())
        m_handset.setLineSpeed(baud);
}

void SimPty::onReadable() {
    char buf[4096];
    while (m_master >= 0 && !m_stalled) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            updateLineSpeed();
            m_handset.receive(QByteArray(buf, qsizetype(n)));
            emit received();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}

void SimPty::write(const QByteArray& bytes) {
    if (m_master < 0 || m_stalled)
        return;
    if (m_pending.size() + bytes.size() > kPendingLimit)
        return;
    m_pending += bytes;
    onWritable();
}

void SimPty::onWritable() {
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}
