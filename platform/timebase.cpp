#include "timebase.h"

#include "cnumeric.h"
#include "userstep.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include <glib.h>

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

qint64 machineMs() {
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

int clampedMs(qint64 ms) {
    return int(std::clamp<qint64>(ms, 0, INT_MAX));
}
int g_pausesWaited = 0;
} // namespace

int pausesWaited() {
    return g_pausesWaited;
}
void countPause() {
    ++g_pausesWaited;
}

// The test clock: timers in due order, the live deadlines, our waits in progress, and an
// idle source in the event loop that moves the clock on when the loop would block.
struct Scheduler {
    // A wait of ours: the dispatch depth it runs the event loop from, whether it runs it now
    // (not a dialog opened by a timer it fired) and whether the loop had nothing left to do.
    struct Wait {
        int depth;
        bool running;
        bool idle;
    };

    bool on = false;
    qint64 clock = 0;
    quint64 seq = 0;
    int realWork = 0;
    std::map<std::pair<qint64, quint64>, Timer*> timers;
    std::multiset<qint64> deadlines;
    std::vector<Wait*> waits;
    GSource* idleSource = nullptr;

    static Scheduler& get() {
        static Scheduler s;
        return s;
    }

    void add(Timer* t) {
        t->m_seq = ++seq;
        timers.emplace(std::make_pair(t->m_due, t->m_seq), t);
    }
    void remove(Timer* t) { timers.erase(std::make_pair(t->m_due, t->m_seq)); }

    // Outside a wait the clock jumps no further than the first live deadline.
    qint64 bound() const { return deadlines.empty() ? LLONG_MAX : *deadlines.begin(); }

    // Moves the clock towards `target`, but no further than the next timer, and fires the
    // timers then due. Returns whether anything happened.
    bool step(qint64 target) {
        if (!timers.empty())
            target = std::min(target, timers.begin()->first.first);
        bool moved = false;
        if (target > clock) {
            clock = target;
            moved = true;
        }
        while (!timers.empty() && timers.begin()->first.first <= clock) {
            Timer* t = timers.begin()->second;
            timers.erase(timers.begin());
            t->fire();
            moved = true;
        }
        return moved;
    }

    bool ownedBy(int depth) const {
        return !waits.empty() && waits.back()->running && waits.back()->depth == depth;
    }

    // Whether the event loop, run from dispatch depth `depth`, would have the clock do
    // something once nothing else is left: end the innermost wait's round when it runs the
    // loop, or else (a test's own wait, a dialog) move on to the next timer.
    bool idleWork(int depth) const {
        if (!on || realWork > 0)
            return false;
        if (ownedBy(depth))
            return !waits.back()->idle;
        if (timers.empty())
            return false;
        const qint64 next = timers.begin()->first.first;
        return next <= clock || std::min(bound(), next) > clock;
    }
    void onIdle(int depth) {
        if (ownedBy(depth))
            waits.back()->idle = true;
        else
            step(bound());
    }

    // Glib runs a source of low priority only when no other source has anything to do: the
    // posted events, the due timers, the window system and the sockets all come first.
    static gboolean idlePrepare(GSource*, gint* timeout) {
        *timeout = -1;
        return get().idleWork(g_main_depth());
    }
    static gboolean idleCheck(GSource*) { return get().idleWork(g_main_depth()); }
    // Glib keeps the source ready from the check before its poll until it dispatches it,
    // also when a source of higher priority ran first in that round and took real work or
    // started a wait of its own (inside which this dispatch may come): ask again.
    static gboolean idleDispatch(GSource*, GSourceFunc, gpointer) {
        const int depth = g_main_depth() - 1; // the dispatch itself is one level deeper
        if (get().idleWork(depth))
            get().onIdle(depth);
        return G_SOURCE_CONTINUE;
    }

    void attachIdleSource() {
        if (idleSource)
            return;
        if (auto* d = QAbstractEventDispatcher::instance();
            d && !d->inherits("QEventDispatcherGlib"))
            qFatal("The test clock needs Qt's glib event dispatcher; unset QT_NO_GLIB.");
        static GSourceFuncs funcs = {idlePrepare, idleCheck, idleDispatch,
                                     nullptr,     nullptr,   nullptr};
        idleSource = g_source_new(&funcs, sizeof(GSource));
        g_source_set_priority(idleSource, G_PRIORITY_LOW);
        g_source_set_can_recurse(idleSource, TRUE); // a timer it fires may wait in turn
        g_source_attach(idleSource, g_main_context_default());
    }
};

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

void useTestClock(bool on) {
    Scheduler& s = Scheduler::get();
    if (s.on == on)
        return;
    s.clock = on ? std::max(s.clock, machineMs()) : s.clock;
    s.on = on;
    if (on)
        s.attachIdleSource();
}
bool testClock() {
    return Scheduler::get().on;
}
qint64 clockMs() {
    const Scheduler& s = Scheduler::get();
    return s.on ? s.clock : machineMs();
}

RealWork::RealWork() {
    ++Scheduler::get().realWork;
}
RealWork::~RealWork() {
    --Scheduler::get().realWork;
}

qint64 Stopwatch::restart() {
    const qint64 t = clockMs();
    const qint64 was = isValid() ? t - m_start : 0;
    m_start = t;
    return was;
}

Deadline::Deadline(double seconds) {
    const qint64 ms = scaledMs(seconds);
    const qint64 t = clockMs();
    m_due = ms > LLONG_MAX - t ? LLONG_MAX : t + ms;
    Scheduler& s = Scheduler::get();
    if (s.on) {
        s.deadlines.insert(m_due);
        m_bounds = true;
    }
}

Deadline::Deadline(const Deadline& other) : m_due(other.m_due), m_bounds(other.m_bounds) {
    if (m_bounds)
        Scheduler::get().deadlines.insert(m_due);
}

Deadline::~Deadline() {
    if (!m_bounds)
        return;
    auto& deadlines = Scheduler::get().deadlines;
    if (auto it = deadlines.find(m_due); it != deadlines.end())
        deadlines.erase(it);
}

qint64 Deadline::remainingMs() const {
    return std::max<qint64>(m_due - clockMs(), 0);
}

Timer::Timer(QObject* parent) : QObject(parent) {}

Timer::~Timer() {
    stop();
}

void Timer::start(qint64 ms) {
    stop();
    m_active = true;
    Scheduler& s = Scheduler::get();
    if (s.on) {
        m_due = s.clock + std::max<qint64>(ms, 0);
        s.add(this);
        return;
    }
    if (!m_real) {
        auto* real = new QTimer(this);
        real->setSingleShot(true);
        real->setTimerType(Qt::PreciseTimer);
        connect(real, &QTimer::timeout, this, &Timer::fire);
        m_real = real;
    }
    static_cast<QTimer*>(m_real)->start(clampedMs(ms));
}

void Timer::stop() {
    if (!m_active)
        return;
    m_active = false;
    if (m_real)
        static_cast<QTimer*>(m_real)->stop();
    Scheduler::get().remove(this);
}

void Timer::fire() {
    if (!m_active)
        return;
    m_active = false;
    const userstep::TimerDriven noStep;
    emit timeout();
}

void singleShot(qint64 ms, QObject* context, const std::function<void()>& fn) {
    auto* t = new Timer(context);
    QObject::connect(t, &Timer::timeout, t, [t, fn] {
        fn();
        t->deleteLater();
    });
    t->start(ms);
}

EventWait::~EventWait() {
    for (auto& c : m_connections)
        QObject::disconnect(c);
}

namespace {
// Runs the test clock until `done()` or `due`: first whatever the process can do now (the
// event loop until it would block), then the clock jumps to the next thing due. Child
// processes take real time: then it waits for their events on the machine's clock.
bool runTestClock(QEventLoop& loop, const std::function<bool()>& done, qint64 due,
                  QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    Scheduler& s = Scheduler::get();
    Scheduler::Wait wait{g_main_depth(), false, false};
    s.waits.push_back(&wait);
    const auto pop = qScopeGuard([&s] { s.waits.pop_back(); });
    for (;;) {
        wait.idle = false;
        while (!wait.idle && s.on && s.realWork == 0) {
            wait.running = true;
            QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
            wait.running = false;
        }
        if (done())
            return true;
        if (s.clock >= due || !s.on)
            return false;
        if (s.realWork > 0) {
            const qint64 before = machineMs();
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec(flags);
            s.step(std::min(due, s.clock + machineMs() - before));
            continue;
        }
        s.step(due);
    }
}
} // namespace

bool EventWait::until(const std::function<bool()>& done, const Deadline& deadline, int pollMs) {
    if (testClock())
        return runTestClock(m_loop, done, deadline.dueMs(), m_flags) || done();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &m_loop, [this] { m_loop.quit(); });
    while (!done()) {
        qint64 left = deadline.remainingMs();
        if (left <= 0)
            return done();
        timer.start(static_cast<int>(std::min<qint64>(left, pollMs)));
        m_loop.exec(m_flags);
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
    if (timebase::testClock()) {
        const timebase::Deadline until(seconds);
        timebase::runTestClock(
            loop, [] { return false; }, until.dueMs());
        return;
    }
    QTimer::singleShot(static_cast<int>(std::min<qint64>(ms, INT_MAX)), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}
