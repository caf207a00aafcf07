/*
 * Runs a child process until it ends or its time limit passes, and sorts the outcome into a
 * ProcessResult. Callers reach a runner through ProcessRunner::instance(), which answers the
 * installed one or else g_real. FakeProcessRunner installs itself while it lives. g_current owns
 * nothing and has no lock, so an installed runner must outlive its use.
 */
#include "processrunner.h"

#include "timebase.h"

#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

class RealProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const QString& program, const QStringList& args, const QString& workingDir,
                      double timeoutSeconds, OnTimeOut onTimeOut) override {
        // Refused arguments and a failed start both return this with `started` false and exitCode
        // -1.
        ProcessResult result;
        // Every child gets a limit: one that never ends would hold the window forever.
        if (!(timeoutSeconds > 0))
            return result;
        // The program is named by its absolute path: no search through PATH, no shell.
        const QFileInfo fi(program);
        if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable())
            return result;
        if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir())
            return result;

        auto proc = std::make_unique<QProcess>();
        proc->setProgram(fi.absoluteFilePath());
        proc->setArguments(args);
        if (!workingDir.isEmpty())
            proc->setWorkingDirectory(workingDir);
        // A child that reads its input meets end of file instead of waiting for it.
        proc->setStandardInputFile(QProcess::nullDevice());
        // A group of its own, so that a time-out reaches what the child started, too.
        proc->setChildProcessModifier([] { ::setpgid(0, 0); });
        proc->start();

        const timebase::RealWork childRuns;
        const timebase::Deadline deadline(timeoutSeconds);
        timebase::EventWait wait;
        wait.wakeOn(proc.get(), &QProcess::finished);
        // A failed start emits errorOccurred but not finished, so this wakes the wait for that
        // case.
        wait.wakeOn(proc.get(), &QProcess::errorOccurred);
        const bool ended =
            wait.until([&proc] { return proc->state() == QProcess::NotRunning; }, deadline);

        if (proc->error() == QProcess::FailedToStart)
            return result;
        result.started = true;
        if (!ended) {
            result.timedOut = true;
            if (onTimeOut == OnTimeOut::Leave) {
                // It goes on without us; the object goes once it has ended.
                QProcess* left = proc.release();
                QObject::connect(left, &QProcess::finished, left, &QObject::deleteLater);
                return result;
            }
            const qint64 pid = proc->processId();
            // A negative pid signals the whole group, so grandchildren end too.
            if (pid > 0)
                ::kill(-pid_t(pid), SIGKILL);
            proc->kill();
            // SIGKILL cannot be refused; this only reaps the child.
            proc->waitForFinished(10000);
        } else if (proc->exitStatus() == QProcess::CrashExit) {
            result.crashed = true;
        } else {
            result.exitCode = proc->exitCode();
        }
        result.stdOut = proc->readAllStandardOutput();
        result.stdErr = proc->readAllStandardError();
        return result;
    }
};

RealProcessRunner g_real;
ProcessRunner* g_current = nullptr;

} // namespace

ProcessRunner& ProcessRunner::instance() {
    return g_current ? *g_current : g_real;
}

void ProcessRunner::setInstance(ProcessRunner* r) {
    g_current = r;
}

FakeProcessRunner::FakeProcessRunner() {
    setInstance(this);
}

FakeProcessRunner::~FakeProcessRunner() {
    // A fake replaced by a later one must not uninstall its successor.
    if (g_current == this)
        setInstance(nullptr);
}

ProcessResult FakeProcessRunner::run(const QString& program, const QStringList& args,
                                     const QString& workingDir, double timeoutSeconds,
                                     OnTimeOut onTimeOut) {
    calls.push_back({program, args, workingDir, timeoutSeconds, onTimeOut});
    if (m_results.empty()) {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        return r;
    }
    // Results are handed out in the order they were queued, whatever the call's arguments or time
    // limit.
    ProcessResult r = m_results.front();
    m_results.erase(m_results.begin());
    return r;
}
