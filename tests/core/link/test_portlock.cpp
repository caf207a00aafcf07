// QSerialPort's lock files: which file a port takes, and when its holder has ended.

#include "link/portlock.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool zombie(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

} // namespace

class TestPortLock : public QObject {
    Q_OBJECT

private slots:
    void lockFileOfAPort_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("pseudo-terminal") << "/dev/pts/7"
                                         << "LCK..pts_7";
        QTest::newRow("USB adapter") << "/dev/ttyUSB0"
                                     << "LCK..ttyUSB0";
        QTest::newRow("name below /dev") << "ttyS1"
                                         << "LCK..ttyS1";
        QTest::newRow("link outside /dev") << "/tmp/run/handset"
                                           << "LCK.._tmp_run_handset";
    }
    // The first folder that can be read and written takes it; a missing one is passed over.
    void lockFileOfAPort() {
        QFETCH(QString, port);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing"));
        QCOMPARE(PortLockFile(port, {missing, dir.path()}), dir.filePath(name));
    }

    // A lock names the process that holds the port (QLockFile's content: process, program,
    // host). Only a holder of this machine that has ended, or a file that is no lock at all,
    // decides; a zombie has ended.
    void staleLock_data() {
        QTest::addColumn<QString>("holder"); // ended, zombie, running
        QTest::addColumn<QString>("host");   // "" this machine
        QTest::addColumn<bool>("link");      // the lock's name is a symbolic link
        QTest::addColumn<bool>("stale");
        QTest::newRow("holder ended") << "ended"
                                      << "" << false << true;
        QTest::newRow("holder a zombie") << "zombie"
                                         << "" << false << true;
        QTest::newRow("holder running") << "running"
                                        << "" << false << false;
        QTest::newRow("holder on another machine") << "ended"
                                                   << "elsewhere" << false << false;
        QTest::newRow("no regular file") << "ended"
                                         << "" << true << false;
        QTest::newRow("no process named") << "garbage"
                                          << "" << false << false;
        QTest::newRow("no lock") << "none"
                                 << "" << false << false;
    }
    void staleLock() {
        QFETCH(QString, holder);
        QFETCH(QString, host);
        QFETCH(bool, link);
        QTemporaryDir dir;
        QByteArray pid = QByteArray::number(::getpid());
        pid_t child = -1;
        if (holder == QLatin1String("ended") || holder == QLatin1String("zombie")) {
            child = ::fork();
            if (child == 0)
                ::_exit(0);
            pid = QByteArray::number(child);
            if (holder == QLatin1String("ended"))
                QCOMPARE(::waitpid(child, nullptr, 0), child);
            else // exited, not yet reaped
                QTRY_VERIFY(zombie(child));
        } else if (holder == QLatin1String("garbage")) {
            pid = "abc";
        }
        const QString file = dir.filePath(QStringLiteral("LCK..pts_3"));
        if (holder != QLatin1String("none")) {
            const QString content = link ? dir.filePath(QStringLiteral("content")) : file;
            QFile f(content);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(pid + "\nKorvo\n" +
                    (host.isEmpty() ? QSysInfo::machineHostName() : host).toUtf8() + "\n");
            f.close();
            if (link)
                QVERIFY(QFile::link(content, file));
        }
        const StalePortLock found = FindStalePortLock(QStringLiteral("/dev/pts/3"), {dir.path()});
        if (holder == QLatin1String("zombie"))
            ::waitpid(child, nullptr, 0);
        QFETCH(bool, stale);
        QCOMPARE(found.file, stale ? file : QString());
        if (stale)
            QCOMPARE(found.owner, QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
    }
};

QTEST_GUILESS_MAIN(TestPortLock)
#include "test_portlock.moc"
