#pragma once
// The simulator's program on a pseudo-terminal, for the link benchmarks.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

class BenchSim {
public:
    BenchSim(const QString& program, const QStringList& args) {
        // The simulator ends with the bench, however the bench ends.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, QStringList{QStringLiteral("--pty")} + args);
        if (!m_process.waitForStarted(10000))
            fail("cannot start " + program);
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                fail("the simulator printed no terminal path");
        m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~BenchSim() { end(); }
    // Ends the simulator, as a pulled cable ends the handset.
    void end() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString path() const { return m_path; }

    [[noreturn]] static void fail(const QString& why) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(why));
        std::exit(1);
    }

private:
    QProcess m_process;
    QString m_path;
};
