#include "fixtures/testclock.h"
#include "processrunner.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

// Emits its signal whenever asked, so a wait can be woken from a queued call.
class Pinger : public QObject {
    Q_OBJECT
signals:
    void ping();
};

// Hands `fn` on through `hops` queued calls, as an answer passes through the layers of the
// program before anyone sees it.
void relay(QObject* context, int hops, const std::function<void()>& fn) {
    if (hops == 0) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(
        context, [=] { relay(context, hops - 1, fn); }, Qt::QueuedConnection);
}

class TestTimebase : public QObject {
    Q_OBJECT
private slots:
    void init() { timebase::setScale(0.01); }
    void cleanupTestCase() { timebase::setScale(1.0); }

    void scaleTurnsSecondsIntoMilliseconds_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("production") << 1.0 << 2.5 << qint64(2500);
        QTest::newRow("tests shrink") << 0.01 << 5.5 << qint64(55);
        QTest::newRow("rounded") << 0.001 << 0.0015 << qint64(0);
        QTest::newRow("zero factor means 1") << 0.0 << 1.0 << qint64(1000);
        QTest::newRow("negative factor means 1") << -3.0 << 1.0 << qint64(1000);
        QTest::newRow("negative seconds") << 1.0 << -4.0 << qint64(0);
        QTest::newRow("not a number")
            << 1.0 << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("huge is capped") << 1.0 << 1.0e300 << qint64(9000000000000000LL);
    }
    void scaleTurnsSecondsIntoMilliseconds() {
        QFETCH(double, scale);
        QFETCH(double, seconds);
        QFETCH(qint64, ms);
        timebase::setScale(scale);
        QCOMPARE(timebase::scaledMs(seconds), ms);
    }

    void scaleStartsFromTheEnvironment_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("factor") << "0.25"
                                << "0.25";
        QTest::newRow("not a number") << "fast"
                                      << "1";
        QTest::newRow("negative") << "-2"
                                  << "1";
        QTest::newRow("zero") << "0"
                              << "1";
    }
    void scaleStartsFromTheEnvironment() {
        QFETCH(QString, env);
        QFETCH(QString, expected);
        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("KORVO_TIME_SCALE"), env);
        child.setProcessEnvironment(e);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-scale")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), expected);
    }

    void deadlineIsScaled() {
        timebase::setScale(0.01);
        const timebase::Deadline d(100.0); // one real second
        QVERIFY(d.remainingMs() <= 1000);
        QVERIFY(!d.expired());
        const timebase::Deadline zero(0.0);
        QVERIFY(zero.expired());
    }

    void pauseKeepsEventsFlowing() {
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        Pause(1.0);
        QVERIFY(fired);
    }

    void eventWaitWakesOnTheSignal() {
        Pinger pinger;
        bool done = false;
        QTimer::singleShot(0, &pinger, [&] {
            done = true;
            emit pinger.ping();
        });
        // The safety-net poll is far beyond the deadline: only the signal can end the wait
        // before the deadline passes.
        const timebase::Deadline deadline(600.0);
        timebase::EventWait wait;
        wait.wakeOn(&pinger, &Pinger::ping);
        QVERIFY(wait.until([&] { return done; }, deadline, std::numeric_limits<int>::max()));
        QVERIFY(!deadline.expired());
    }

    void eventWaitHonoursTheDeadline() {
        Pinger pinger;
        int pings = 0;
        QObject::connect(&pinger, &Pinger::ping, [&pings] { ++pings; });
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, &pinger, &Pinger::ping);
        ticker.start(1);
        const timebase::Deadline deadline(2.0);
        timebase::EventWait wait;
        wait.wakeOn(&pinger, &Pinger::ping);
        QVERIFY(!wait.until([] { return false; }, deadline));
        QVERIFY(deadline.expired());
        QVERIFY(pings > 0); // the wait let the ticker run and was woken by it
    }

    void eventWaitReturnsAtOnceWhenAlreadyDone() {
        const timebase::Deadline deadline(0.0);
        timebase::EventWait wait;
        QVERIFY(wait.until([] { return true; }, deadline));
    }

    // Under the test clock an answer due at `answerMs` meets a wait of `limitMs` exactly when
    // it is due first, whatever the machine does meanwhile: `workMs` of real time spent in an
    // event handler (as on a starved machine) moves program time by nothing, and an answer
    // `hops` queued calls away from its timer arrives at its own time, however long the chain.
    void testClockDecidesByProgramTime_data() {
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("workMs");
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answer in time") << 4000 << 5000 << 0 << 0 << true;
        QTest::newRow("answer too late") << 6000 << 5000 << 0 << 0 << false;
        QTest::newRow("answer due as time runs out") << 5000 << 5000 << 0 << 0 << true;
        QTest::newRow("busy machine, short limit") << 10 << 20 << 300 << 0 << true;
        QTest::newRow("busy machine, answer too late") << 30 << 20 << 300 << 0 << false;
        QTest::newRow("answer four queued hops away") << 4000 << 5000 << 0 << 4 << true;
        QTest::newRow("answer seven queued hops away") << 4000 << 5000 << 0 << 7 << true;
        QTest::newRow("answer 200 queued hops away") << 4000 << 5000 << 0 << 200 << true;
        QTest::newRow("deep chain due as time runs out") << 5000 << 5000 << 0 << 30 << true;
        QTest::newRow("busy machine, deep chain") << 10 << 20 << 300 << 30 << true;
    }
    void testClockDecidesByProgramTime() {
        QFETCH(int, answerMs);
        QFETCH(int, limitMs);
        QFETCH(int, workMs);
        QFETCH(int, hops);
        TestClock clock;
        Pinger pinger;
        bool came = false;
        // Real work queued as a window event: the machine's time passes, program time not.
        bool worked = false;
        QTimer::singleShot(0, &pinger, [&] {
            QThread::msleep(ulong(workMs));
            worked = true;
        });
        timebase::singleShot(answerMs, &pinger, [&] {
            relay(&pinger, hops, [&] {
                came = true;
                emit pinger.ping();
            });
        });
        const qint64 start = timebase::clockMs();
        const timebase::Deadline deadline(limitMs / 1000.0);
        timebase::EventWait wait;
        wait.wakeOn(&pinger, &Pinger::ping);
        QFETCH(bool, answered);
        QCOMPARE(wait.until([&] { return came; }, deadline), answered);
        QCOMPARE(timebase::clockMs() - start, qint64(answered ? answerMs : limitMs));
        QVERIFY(worked);
    }

    // Timers fire in due order, at their due time; a pause moves the clock by itself only.
    void testClockTimersAndPauses() {
        TestClock clock;
        QObject context;
        QList<qint64> fired;
        const qint64 start = timebase::clockMs();
        for (int ms : {300, 100, 200, 100})
            timebase::singleShot(ms, &context, [&] { fired << timebase::clockMs() - start; });
        Pause(0.25);
        QCOMPARE(timebase::clockMs() - start, qint64(250));
        QCOMPARE(fired, (QList<qint64>{100, 100, 200}));
        // Outside every wait, timers still come due while the event loop runs.
        QTRY_COMPARE(fired.size(), 4);
        QCOMPARE(fired.last(), qint64(300));
    }

    // Outside every wait of ours (a test's own wait, a dialog) the clock moves on only once
    // the queue is empty: a chain of queued calls ends before the next timer comes due.
    void testClockOutsideWaitsLetsQueuedWorkEndFirst() {
        TestClock clock;
        QObject context;
        const qint64 start = timebase::clockMs();
        bool fired = false;
        qint64 chainEnded = -1;
        timebase::singleShot(100, &context, [&] { fired = true; });
        relay(&context, 50, [&] { chainEnded = timebase::clockMs() - start; });
        QTRY_VERIFY(fired);
        QCOMPARE(chainEnded, qint64(0));
        QCOMPARE(timebase::clockMs() - start, qint64(100));
    }

    // A child process takes real time: meanwhile the test clock follows the machine's, so a
    // wait for the child neither ends at once nor never.
    void testClockFollowsTheMachineDuringRealWork() {
        TestClock clock;
        bool done = false;
        QTimer::singleShot(50, [&done] { done = true; });
        const qint64 start = timebase::clockMs();
        {
            const timebase::RealWork childRuns;
            timebase::EventWait wait;
            QVERIFY(wait.until([&] { return done; }, timebase::Deadline(600.0)));
        }
        QVERIFY(timebase::clockMs() - start >= 50);
        QVERIFY(!timebase::Deadline(600.0).expired());
    }

    // Glib keeps the idle source ready from the check before its poll until it dispatches
    // it. When a readable socket wins that round and its handler starts a child, the idle
    // source still runs, inside the child's wait: it must see the real work and leave the
    // clock alone, or program time jumps to the child's limit while the child runs.
    void testClockHoldsStillForAChildStartedBySocketHandler() {
        TestClock clock;
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        const auto closeFds = qScopeGuard([&fds] {
            ::close(fds[0]);
            ::close(fds[1]);
        });
        QSocketNotifier readable(fds[0], QSocketNotifier::Read);
        ProcessResult child;
        bool handled = false;
        connect(&readable, &QSocketNotifier::activated, this, [&] {
            readable.setEnabled(false);
            child = ProcessRunner::instance().run(QStringLiteral("/bin/sleep"),
                                                  {QStringLiteral("0.2")}, QString(), 600.0);
            handled = true;
        });
        // The byte comes from a timer the idle source fires; a later timer keeps the idle
        // source ready in the next round, whose poll then finds the socket readable.
        QObject context;
        timebase::Timer write;
        connect(&write, &timebase::Timer::timeout, &context,
                [&fds] { QCOMPARE(::write(fds[1], "x", 1), ssize_t(1)); });
        write.start(100);
        timebase::Timer later;
        later.start(3600 * 1000);
        QTRY_VERIFY(handled);
        QVERIFY(child.started);
        QVERIFY2(!child.timedOut, "the clock jumped over the running child");
        QCOMPARE(child.exitCode, 0);
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--child-scale") == 0) {
        std::printf("%g\n", timebase::scale());
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestTimebase t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_timebase.moc"
