// One Korvo per user, by the real program: two starts race for the lock while the first is
// held right after it opened the lock file (a preloaded library holds it there, as a start
// descheduled at that point is held). Exactly one runs; the other ends in silence.

#include "fixtures/childprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A start's way to its lock, however loaded the machine; Qt's QTRY waits twice as long again
// before it reports a failure, within the test function's limit.
constexpr int kStartMs = 60000;

// Whether some process holds the kernel's lock on `path`.
bool lockHeld(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

class TestOneKorvo : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QProcessEnvironment m_env;

    QString path(const QString& name) const { return m_root.filePath(name); }

    void start(Child& korvo, const QProcessEnvironment& env) {
        korvo.setProcessEnvironment(env);
        korvo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        korvo.start(QStringLiteral(KORVO_BINARY_DIR "/bin/Korvo"), {});
        QVERIFY2(korvo.waitForStarted(kChildHangGuardMs), qPrintable(korvo.errorString()));
    }

private slots:
    void init() {
        QVERIFY(m_root.isValid());
        for (const char* name : {"config", "data", "runtime", "hold"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(name))));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("runtime")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void oneOfTwoRacingStartsRuns() {
        const QString lock = path(QStringLiteral("runtime/Korvo.lock"));
        const QString hold = path(QStringLiteral("hold"));
        Child first;
        QProcessEnvironment held = m_env;
        held.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KORVO_HOLD_PRELOAD));
        held.insert(QStringLiteral("KORVO_HOLD_LOCK_OPEN"), hold);
        // A sanitizer build checks that its runtime comes first.
        held.insert(QStringLiteral("ASAN_OPTIONS"),
                    held.value(QStringLiteral("ASAN_OPTIONS")) +
                        QStringLiteral(":verify_asan_link_order=0"));
        start(first, held);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(hold + QStringLiteral("/opened")) ||
                                     first.state() == QProcess::NotRunning,
                                 kStartMs);
        QVERIFY2(first.state() == QProcess::Running, "the first start ended before its lock");

        Child second;
        start(second, m_env);
        QTRY_VERIFY_WITH_TIMEOUT(lockHeld(lock) || second.state() == QProcess::NotRunning,
                                 kStartMs);
        QFile go(hold + QStringLiteral("/go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();

        // One of the two ends at once and in silence; the other keeps the lock and runs.
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning ||
                                     second.state() == QProcess::NotRunning,
                                 kStartMs);
        Child& ended = first.state() == QProcess::NotRunning ? first : second;
        Child& running = &ended == &first ? second : first;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QCOMPARE(running.state(), QProcess::Running);
        QVERIFY(lockHeld(lock));

        // Killed, the winner leaves its file behind: the next start takes it over at once.
        running.kill();
        QVERIFY(running.waitForFinished(kChildHangGuardMs));
        QVERIFY(QFile::exists(lock));
        Child next;
        start(next, m_env);
        QTRY_VERIFY_WITH_TIMEOUT(lockHeld(lock) || next.state() == QProcess::NotRunning, kStartMs);
        QCOMPARE(next.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestOneKorvo)
#include "test_onekorvo.moc"
