#include "processrunner.h"

#include "timebase.h"

#include <QFileInfo>
#include <QProcess>

namespace {

class RealProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const QString& program, const QStringList& args, const QString& workingDir,
                      double timeoutSeconds) override {
        ProcessResult result;
        // The program is named by its absolute path: no search through PATH, no shell.
        const QFileInfo fi(program);
        if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable())
            return result;
        if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir())
            return result;

        QProcess proc;
        proc.setProgram(fi.absoluteFilePath());
        proc.setArguments(args);
        if (!workingDir.isEmpty())
            proc.setWorkingDirectory(workingDir);
        proc.setStandardInputFile(QProcess::nullDevice());
        proc.start();

        // A non-positive limit waits for the child's end, however long it takes.
        const timebase::Deadline deadline(timeoutSeconds > 0 ? timeoutSeconds : 1.0e12);
        timebase::EventWait wait;
        wait.wakeOn(&proc, &QProcess::finished);
        wait.wakeOn(&proc, &QProcess::errorOccurred);
        const bool ended =
            wait.until([&proc] { return proc.state() == QProcess::NotRunning; }, deadline);

        if (proc.error() == QProcess::FailedToStart)
            return result;
        result.started = true;
        if (!ended) {
            result.timedOut = true;
            proc.kill();
            // SIGKILL cannot be refused; this only reaps the child.
            proc.waitForFinished(10000);
        } else if (proc.exitStatus() == QProcess::CrashExit) {
            result.crashed = true;
        } else {
            result.exitCode = proc.exitCode();
        }
        result.stdOut = proc.readAllStandardOutput();
        result.stdErr = proc.readAllStandardError();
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
    if (g_current == this)
        setInstance(nullptr);
}

ProcessResult FakeProcessRunner::run(const QString& program, const QStringList& args,
                                     const QString& workingDir, double timeoutSeconds) {
    calls.push_back({program, args, workingDir, timeoutSeconds});
    if (m_results.empty()) {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        return r;
    }
    ProcessResult r = m_results.front();
    m_results.erase(m_results.begin());
    return r;
}
