#include "timebase.h"

#include "cnumeric.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace timebase {
namespace {
double initialScale() {
    const char* env = std::getenv("KORVO_TIME_SCALE");
    if (env) {
        const CNumericScope cNumbers; // "0.05" on any desktop
        char* end = nullptr;
        double v = std::strtod(env, &end);
        if (end != env && v > 0 && std::isfinite(v))
            return v;
    }
    return 1.0;
}
double g_scale = initialScale();
QDateTime g_wallClock;
int g_pausesWaited = 0;
} // namespace

int pausesWaited() {
    return g_pausesWaited;
}
void countPause() {
    ++g_pausesWaited;
}

QDateTime now() {
    return g_wallClock.isValid() ? g_wallClock : QDateTime::currentDateTime();
}
void setWallClock(const QDateTime& fixed) {
    g_wallClock = fixed;
}

double scale() {
    return g_scale;
}
void setScale(double factor) {
    g_scale = factor > 0 ? factor : 1.0;
}

qint64 scaledMs(double seconds) {
    if (!(seconds > 0))
        return 0;
    double ms = seconds * 1000.0 * g_scale;
    if (ms > 9.0e15)
        ms = 9.0e15;
    return static_cast<qint64>(std::llround(ms));
}

Deadline::Deadline(double seconds) : m_timer(scaledMs(seconds), Qt::PreciseTimer) {}

EventWait::~EventWait() {
    for (auto& c : m_connections)
        QObject::disconnect(c);
}

bool EventWait::until(const std::function<bool()>& done, const Deadline& deadline, int pollMs) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &m_loop, [this] { m_loop.quit(); });
    while (!done()) {
        qint64 left = deadline.remainingMs();
        if (left <= 0)
            return done();
        timer.start(static_cast<int>(std::min<qint64>(left, pollMs)));
        m_loop.exec();
    }
    return true;
}

} // namespace timebase

void Pause(double seconds) {
    qint64 ms = timebase::scaledMs(seconds);
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    timebase::countPause();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::min<qint64>(ms, INT_MAX)), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}
