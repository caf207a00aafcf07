/*
 * Runs real child processes through the process runner and checks arguments, working folder,
 * captured output, exit state and the handling of the time limit. For many tests the child is this
 * same binary: main looks at the first argument and either plays the child or runs the tests.
 * Children that outlive or should not outlive their limit are found again in /proc by a marker
 * argument. The last tests turn to the fake runner, its queue of answers and its record of calls.
 * Limits are given in scaled seconds, with the scale set before the first test.
 */
#include "processrunner.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

// The test binary doubles as the child program: "--child-<mode>" runs one behaviour.
static int childMain(int argc, char** argv) {
    // Runs without a QCoreApplication, since main branches here before creating one.
    const QByteArray mode = argv[1];
    if (mode == "--child-args") {
        // argv[0] is the program and argv[1] the mode, so the arguments under test start at 2.
        for (int i = 2; i < argc; ++i) {
            std::fputs(argv[i], stdout);
            // A zero byte is the one byte an argument cannot contain, so line breaks and empty
            // arguments survive the trip.
            std::fputc('\0', stdout);
        }
        return 0;
    }
    if (mode == "--child-pwd") {
        std::fputs(qPrintable(QDir::currentPath()), stdout);
        return 0;
    }
    if (mode == "--child-exit") {
        // Different words go to the two streams, so a mix-up or a merge of them would show.
        std::fputs("out", stdout);
        std::fputs("err", stderr);
        return std::atoi(argv[2]);
    }
    if (mode == "--child-abort") {
        // A core limit of zero keeps the deliberate abort from leaving a dump file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    if (mode == "--child-read-stdin") {
        char c;
        // Had the child inherited a terminal, this read would wait for input and run into the time
        // limit.
        return fread(&c, 1, 1, stdin) == 0 ? 0 : 1; // end of input at once
    }
    // An unknown mode ends with a status that no row expects, so a mistyped mode cannot pass as
    // success.
    return 99;
}

// The process whose command line holds `marker`, 0 when none is alive.
static pid_t processWithArgument(const QByteArray& marker) {
    // The listing also holds folders that are not processes. Those without a readable cmdline are
    // skipped, as are processes that end between the listing and the opening.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The command line separates its arguments with zero bytes. Comparing whole arguments
        // keeps a marker from matching inside a longer one, such as a shell script text that
        // mentions it.
        if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(marker))
            return pid_t(pid.toInt());
    }
    return 0;
}

static bool processWithArgumentExists(const QByteArray& marker) {
    return processWithArgument(marker) != 0;
}

// Limits for children that are meant to finish: 60 s of real time at the test's scale,
// ample for a start on a loaded machine.
constexpr double kLimit = 6000;

class TestProcessRunner : public QObject {
    Q_OBJECT
    QString self() const { return QCoreApplication::applicationFilePath(); }

private slots:
    // At this scale a limit of 1.0 is 10 ms of real time, 200 is 2 s and 6000 is 60 s. Durations
    // given to sleep are not scaled.
    void initTestCase() { timebase::setScale(0.01); }

    // The values are ones that a shell would split, expand or run. They must arrive byte for byte.
    void argumentsPassUnchanged_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("blanks") << QStringList{"a b", "  lead", "trail  "};
        QTest::newRow("empty argument") << QStringList{"", "x", ""};
        QTest::newRow("shell variables") << QStringList{"$HOME", "${PATH}", "%TEMP%"};
        QTest::newRow("command substitution") << QStringList{"$(touch pwned)", "`touch pwned`"};
        QTest::newRow("separators and pipes") << QStringList{"a;touch pwned", "a|b", "a && b"};
        QTest::newRow("redirection") << QStringList{"> pwned", "<in", "2>&1"};
        QTest::newRow("quotes and backslash") << QStringList{"'q'", "\"dq\"", "back\\slash"};
        QTest::newRow("globs") << QStringList{"*", "?", "[a-z]*"};
        QTest::newRow("non-ASCII") << QStringList{"Grüße", "€ 5", "日本"};
        QTest::newRow("line break") << QStringList{"two\nlines"};
    }
    void argumentsPassUnchanged() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        QStringList childArgs{QStringLiteral("--child-args")};
        childArgs += args;
        const ProcessResult r =
            ProcessRunner::instance().run(self(), childArgs, dir.path(), kLimit);
        QVERIFY(r.ok());
        QList<QByteArray> got = r.stdOut.split('\0');
        // Splitting leaves an empty piece behind the final zero byte. For the row "", "x", "" the
        // split gives four pieces, and dropping the last restores the three.
        got.removeLast(); // after the last terminator
        QStringList received;
        for (const QByteArray& a : got)
            received << QString::fromLocal8Bit(a);
        QCOMPARE(received, args);
        // The child works in dir, so a "touch pwned" run by a shell would have left its file here.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    }

    void runsInTheWorkingFolder() {
        QTemporaryDir dir;
        const ProcessResult r = ProcessRunner::instance().run(
            self(), {QStringLiteral("--child-pwd")}, dir.path(), kLimit);
        QVERIFY(r.ok());
        // The child reports its folder with symbolic links resolved, so the expected path has to
        // be resolved as well.
        QCOMPARE(QString::fromLocal8Bit(r.stdOut), QDir(dir.path()).canonicalPath());
    }

    void reportsHowTheChildEnded_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("success") << QStringList{"--child-exit", "0"} << true << false << 0;
        QTest::newRow("non-zero exit") << QStringList{"--child-exit", "3"} << false << false << 3;
        // 255 must stay distinct from the -1 reported for a child ended by a signal.
        QTest::newRow("exit 255") << QStringList{"--child-exit", "255"} << false << false << 255;
        QTest::newRow("ended by a signal") << QStringList{"--child-abort"} << false << true << -1;
        QTest::newRow("stdin is empty, not inherited")
            << QStringList{"--child-read-stdin"} << true << false << 0;
    }
    void reportsHowTheChildEnded() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        const ProcessResult r = ProcessRunner::instance().run(self(), args, QString(), kLimit);
        QVERIFY(r.started);
        QVERIFY(!r.timedOut);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.crashed, crashed);
        QCOMPARE(r.exitCode, exitCode);
        // Of the modes used here, this is the one that writes to both streams.
        if (args.first() == QLatin1String("--child-exit")) {
            QCOMPARE(r.stdOut, QByteArray("out"));
            QCOMPARE(r.stdErr, QByteArray("err"));
        }
    }

    void refusesWhatCannotStart_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("workingDir");
        QTest::newRow("missing program") << "/nonexistent/korvo-helper" << QString();
        // The bare name is refused even where PATH would find it.
        QTest::newRow("name looked up in PATH") << "sleep" << QString();
        QTest::newRow("relative path") << "./bin/sleep" << QString();
        QTest::newRow("not executable") << QString(KORVO_SOURCE_DIR "/CMakeLists.txt") << QString();
        // Folders usually carry execute permission, so a check of that bit alone would accept
        // this.
        QTest::newRow("a folder") << "/usr/bin" << QString();
        // The program itself is fine, so the refusal has to come from the folder.
        QTest::newRow("missing working folder") << "/bin/true"
                                                << "/nonexistent/folder";
    }
    void refusesWhatCannotStart() {
        QFETCH(QString, program);
        QFETCH(QString, workingDir);
        const ProcessResult r = ProcessRunner::instance().run(program, {}, workingDir, kLimit);
        QVERIFY(!r.started);
        QVERIFY(!r.ok());
    }

    void timeOutKillsTheChild() {
        // A marker argument finds the child in /proc afterwards.
        const QByteArray marker = QByteArray::number(1000 + getpid() % 1000) + ".123";
        const ProcessResult r = ProcessRunner::instance().run(
            QStringLiteral("/bin/sleep"), {QString::fromLatin1(marker)}, QString(), 1.0);
        QVERIFY(r.started);
        QVERIFY(r.timedOut);
        QVERIFY(!r.ok());
        // Looked up once without waiting: by the time run() returns, the child must be gone.
        QVERIFY(!processWithArgumentExists(marker));
    }

    void timeOutKillsWhatTheChildStarted() {
        // The shell starts a sleeper in the background and becomes a second one; both carry
        // marker times, so that /proc finds them afterwards.
        const QByteArray base = QByteArray::number(3000 + getpid() % 1000);
        // exec turns the shell into the second sleeper, so that one is the direct child, while the
        // background sleeper is its own child.
        const QByteArray grandchild = base + ".111", child = base + ".222";
        // 2 s of real time: enough for the shell to start the grandchild under load.
        const ProcessResult r = ProcessRunner::instance().run(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("sleep %1 & exec sleep %2")
                 .arg(QString::fromLatin1(grandchild), QString::fromLatin1(child))},
            QString(), 200.0);
        QVERIFY(r.started);
        QVERIFY(r.timedOut);
        QVERIFY(!processWithArgumentExists(child));
        // SIGKILL to the group is delivered at once, but the grandchild's parent is gone:
        // give init a moment to reap it.
        QDeadlineTimer reaped(5000);
        while (processWithArgumentExists(grandchild) && !reaped.hasExpired())
            QThread::msleep(20);
        QVERIFY(!processWithArgumentExists(grandchild));
    }

    void limitIsRequired_data() {
        QTest::addColumn<double>("limit");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        // Comparisons with NaN are false, so a test for limit <= 0 would let it through.
        QTest::newRow("not a number") << std::nan("");
    }
    void limitIsRequired() {
        QFETCH(double, limit);
        QTemporaryDir dir;
        // touch would create this file, so its absence shows that the program did not run at all.
        const QString made = dir.filePath(QStringLiteral("made"));
        const ProcessResult r = ProcessRunner::instance().run(QStringLiteral("/usr/bin/touch"),
                                                              {made}, QString(), limit);
        QVERIFY(!r.started);
        QVERIFY(!QFile::exists(made));
    }

    void leftRunningAtTheLimit() {
        // Numbers from 4000 up keep this marker apart from those of the two kill tests.
        const QByteArray marker = QByteArray::number(4000 + getpid() % 1000) + ".333";
        const ProcessResult r = ProcessRunner::instance().run(
            QStringLiteral("/bin/sleep"), {QString::fromLatin1(marker)}, QString(), 1.0,
            ProcessRunner::OnTimeOut::Leave);
        QVERIFY(r.started);
        QVERIFY(r.timedOut);
        const pid_t left = processWithArgument(marker);
        // Must come before the kill: it returns on 0, and kill() with process id 0 would signal
        // the test's own process group.
        QVERIFY(left != 0);
        ::kill(left, SIGKILL);
    }

    void windowEventsFlowWhileWaiting() {
        bool fired = false;
        // A timer of 0 ms fires once an event loop runs, so fired turns true only if run()
        // processes events while it waits.
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        const ProcessResult r = ProcessRunner::instance().run(
            QStringLiteral("/bin/sleep"), {QStringLiteral("0.2")}, QString(), 6000);
        QVERIFY(r.ok());
        QVERIFY(fired);
    }

    void fakeAnswersInOrderAndRecords() {
        FakeProcessRunner fake;
        // Construction alone installs the fake. No further call is needed.
        QCOMPARE(&ProcessRunner::instance(), &fake);
        ProcessResult first;
        first.started = true;
        first.exitCode = 2;
        ProcessResult second;
        second.started = false;
        fake.queue(first);
        fake.queue(second);
        // Results come back in the order queued: status 2 first, then the one that did not start.
        QCOMPARE(ProcessRunner::instance().run("/a", {"x"}, "/w", 5).exitCode, 2);
        QVERIFY(!ProcessRunner::instance().run("/b", {}, "", 6).started);
        QVERIFY(ProcessRunner::instance().run("/c", {}, "", 7).ok()); // queue empty
        QCOMPARE(int(fake.calls.size()), 3);
        QCOMPARE(fake.calls[0].program, QStringLiteral("/a"));
        QCOMPARE(fake.calls[0].args, QStringList{"x"});
        QCOMPARE(fake.calls[0].workingDir, QStringLiteral("/w"));
        // The limit is recorded as passed in, without the time scale.
        QCOMPARE(fake.calls[2].timeoutSeconds, 7.0);
        // The call named no behaviour, so Kill is the default.
        QCOMPARE(fake.calls[2].onTimeOut, ProcessRunner::OnTimeOut::Kill);
    }

    void fakeRestoresTheRealRunner() {
        ProcessRunner* real = &ProcessRunner::instance();
        {
            // The inner block ends the life of the fake before the last check.
            FakeProcessRunner fake;
            QVERIFY(&ProcessRunner::instance() != real);
        }
        QCOMPARE(&ProcessRunner::instance(), real);
    }
};

int main(int argc, char** argv) {
    // Has to come before QCoreApplication and QtTest, which would try to read the child's
    // arguments as their own. The 8 is the length of "--child-".
    if (argc >= 2 && qstrncmp(argv[1], "--child-", 8) == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestProcessRunner t;
    // qExec returns 0 when the tests pass, and this becomes the exit status of the program.
    return QTest::qExec(&t, argc, argv);
}

#include "test_processrunner.moc"
