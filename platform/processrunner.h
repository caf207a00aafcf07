#pragma once
// Child processes: an absolute program path and an argument list (never a shell), a
// working folder and a time limit after which the child and everything it started is
// killed. Each child runs in a process group of its own.

#include <QString>
#include <QStringList>

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    bool crashed = false; // ended by a signal
    int exitCode = -1;
    QByteArray stdOut;
    QByteArray stdErr;
    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

class ProcessRunner {
public:
    // What happens to a child still running at its time limit. Leave suits a program that
    // may stay open on the desktop (a browser started by xdg-open): the wait ends, the child
    // goes on, and the result says timedOut.
    enum class OnTimeOut { Kill, Leave };

    virtual ~ProcessRunner() = default;
    // Waits with window events flowing; timeoutSeconds goes through the time base. A limit
    // of 0 or less is refused: nothing starts.
    virtual ProcessResult run(const QString& program, const QStringList& args,
                              const QString& workingDir, double timeoutSeconds,
                              OnTimeOut onTimeOut = OnTimeOut::Kill) = 0;

    static ProcessRunner& instance();
    static void setInstance(ProcessRunner* r); // nullptr restores the real one
};

// Test twin: records every call and answers with a queued result (default: started, 0).
class FakeProcessRunner : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList args;
        QString workingDir;
        double timeoutSeconds;
        OnTimeOut onTimeOut;
    };
    FakeProcessRunner();
    ~FakeProcessRunner() override;
    ProcessResult run(const QString& program, const QStringList& args, const QString& workingDir,
                      double timeoutSeconds, OnTimeOut onTimeOut = OnTimeOut::Kill) override;
    void queue(const ProcessResult& r) { m_results.push_back(r); }
    std::vector<Call> calls;

private:
    std::vector<ProcessResult> m_results;
};
