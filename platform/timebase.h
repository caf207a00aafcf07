#pragma once
// One time base for every fixed pause and time-out. Waiting runs a local event loop so
// window events keep flowing and no CPU is burnt; the scale lets tests shrink all waits.
//
// Tests may switch to the test clock: program time then stands still while anything is left
// to do and jumps to the next thing due (a timer, a deadline) once the process has nothing
// else to do (its event loop would block). Waits, deadlines and the in-process handset simulator
// all read this one clock, so a time-out happens exactly when nothing came in time, however slow
// the machine is.

#include <QDateTime>
#include <QEventLoop>
#include <QObject>
#include <functional>
#include <vector>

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

// Test only: program time follows the test clock (see above) instead of the machine's.
void useTestClock(bool on);
bool testClock();
// Milliseconds on the program's monotonic clock (the test clock while it is on).
qint64 clockMs();

// While one lives, the test clock does not jump: something outside the process (a child
// process) is being waited for and takes real time.
class RealWork {
public:
    RealWork();
    ~RealWork();
    RealWork(const RealWork&) = delete;
    RealWork& operator=(const RealWork&) = delete;
};

// Measures program time since start()/restart() (in place of QElapsedTimer).
class Stopwatch {
public:
    void start() { m_start = clockMs(); }
    qint64 restart();
    bool isValid() const { return m_start >= 0; }
    qint64 elapsed() const { return isValid() ? clockMs() - m_start : 0; }

private:
    qint64 m_start = -1;
};

// A deadline on the program's monotonic clock, `seconds` of program time from now.
// Under the test clock a live deadline also bounds how far the clock jumps outside a wait,
// so that code polling between its waits sees it pass in order with the answers.
class Deadline {
public:
    explicit Deadline(double seconds);
    Deadline(const Deadline& other);
    Deadline& operator=(const Deadline& other) = delete;
    ~Deadline();
    bool expired() const { return clockMs() >= m_due; }
    qint64 remainingMs() const;
    qint64 dueMs() const { return m_due; }

private:
    qint64 m_due;
    bool m_bounds = false;
};

// A single-shot timer on the program's clock (in place of QTimer); milliseconds are real
// ones (callers scale them).
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;
    void start(qint64 ms);
    // Starts with the delay set before, in seconds of program time (scaled at the start).
    void start() { start(scaledMs(m_delay)); }
    void setDelay(double seconds) { m_delay = seconds; }
    void stop();
    bool isActive() const { return m_active; }
signals:
    void timeout();

private:
    friend struct Scheduler;
    void fire();
    QObject* m_real = nullptr; // a QTimer on the machine's clock
    double m_delay = 0;
    qint64 m_due = 0;
    quint64 m_seq = 0;
    bool m_active = false;
};

// Runs `fn` once, `ms` real milliseconds from now on the program's clock, unless `context`
// is gone by then (in place of QTimer::singleShot).
void singleShot(qint64 ms, QObject* context, const std::function<void()>& fn);

// Waits until `done()` holds or the deadline passes; re-checks whenever one of the wake
// signals fires (and at least every `pollMs` as a safety net). Returns done(). `flags` limit
// what the event loop handles meanwhile (the user's input may wait for the end).
class EventWait {
public:
    explicit EventWait(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
        : m_flags(flags) {}
    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal) {
        m_connections.push_back(
            QObject::connect(sender, signal, &m_loop, [this] { m_loop.quit(); }));
    }
    ~EventWait();
    bool until(const std::function<bool()>& done, const Deadline& deadline, int pollMs = 250);

private:
    QEventLoop m_loop;
    QEventLoop::ProcessEventsFlags m_flags;
    std::vector<QMetaObject::Connection> m_connections;
};

// How many pauses have waited (one of no time does not count): tests check that an operation
// waits no more after its time-out. A pause of its own that waits counts itself.
int pausesWaited();
void countPause();

} // namespace timebase

// Returns after `seconds` (scaled) while window events keep being processed.
void Pause(double seconds);
