#pragma once
// One time base for every fixed pause and time-out. Waiting runs a local event loop so
// window events keep flowing and no CPU is burnt; the scale lets tests shrink all waits.

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <functional>

namespace timebase {

// Factor applied to every pause and time-out (1.0 in production; the environment
// variable KORVO_TIME_SCALE sets the start value).
double scale();
void setScale(double factor);

// The wall clock (local date and time). Tests fix it with setWallClock; an invalid value
// returns to the real clock.
QDateTime now();
void setWallClock(const QDateTime& fixed);

// Seconds of the program's own clock -> real milliseconds after scaling (at least 0).
qint64 scaledMs(double seconds);

// A deadline on the monotonic clock, `seconds` of program time from now.
class Deadline {
public:
    explicit Deadline(double seconds);
    bool expired() const { return m_timer.hasExpired(); }
    qint64 remainingMs() const { return m_timer.remainingTime(); }

private:
    QDeadlineTimer m_timer;
};

// Waits until `done()` holds or the deadline passes; re-checks whenever one of the wake
// signals fires (and at least every `pollMs` as a safety net). Returns done().
class EventWait {
public:
    EventWait() = default;
    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal) {
        m_connections.push_back(
            QObject::connect(sender, signal, &m_loop, [this] { m_loop.quit(); }));
    }
    ~EventWait();
    bool until(const std::function<bool()>& done, const Deadline& deadline, int pollMs = 250);

private:
    QEventLoop m_loop;
    std::vector<QMetaObject::Connection> m_connections;
};

// How many pauses have waited (one of no time does not count): tests check that an operation
// waits no more after its time-out. A pause of its own that waits counts itself.
int pausesWaited();
void countPause();

} // namespace timebase

// Returns after `seconds` (scaled) while window events keep being processed.
void Pause(double seconds);
