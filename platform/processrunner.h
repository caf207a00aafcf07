#pragma once
// Child processes: an absolute program path and an argument list (never a shell), a
// working folder and a time limit after which the child is killed.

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
    virtual ~ProcessRunner() = default;
    // Waits with window events flowing; timeoutSeconds goes through the time base.
    virtual ProcessResult run(const QString& program, const QStringList& args,
                              const QString& workingDir, double timeoutSeconds) = 0;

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
    };
    FakeProcessRunner();
    ~FakeProcessRunner() override;
    ProcessResult run(const QString& program, const QStringList& args, const QString& workingDir,
                      double timeoutSeconds) override;
    void queue(const ProcessResult& r) { m_results.push_back(r); }
    std::vector<Call> calls;

private:
    std::vector<ProcessResult> m_results;
};
