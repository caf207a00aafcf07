/*
 * Works out which lock file belongs to a serial port and whether the process named in it has
 * ended. FindStalePortLock() takes the path from PortLockFile(), reads the holder from the file
 * and asks ProcessEnded() about it. Nothing is removed here; the caller gets the path and the
 * owner's name.
 */
#include "portlock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

// A zombie still answers kill(pid, 0): its holder has ended all the same, and a parent that
// was killed stays one until whoever started it reaps it.
bool ProcessEnded(qint64 pid) {
    // Signal 0 only tests for the process. A refusal for lack of rights means that it exists, so
    // only ESRCH counts as ended.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // If the state cannot be read, the process is taken as running.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')'); // the program's name may hold anything
    // The state letter follows the closing bracket and one blank, as in "42 (a) b) Z".
    return close > 0 && line.size() > close + 2 && line[close + 2] == 'Z';
}

namespace {

QString userName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

} // namespace

QStringList PortLockFolders() {
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

QString PortLockFile(const QString& port, const QStringList& folders) {
    // "/dev/pts/7" becomes "pts_7" and the file "/LCK..pts_7".
    QString name = port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = QStringLiteral("/LCK..") + name;
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        // An existing lock counts even in a folder that is not writable.
        if (info.isReadable() && (QFile::exists(folder + file) || info.isWritable()))
            return folder + file;
    }
    return {};
}

StalePortLock FindStalePortLock(const QString& port, const QStringList& folders) {
    const QString path = PortLockFile(port, folders);
    struct stat st {};
    // lstat() looks at the entry itself, so a symbolic link is not followed and a pipe is never
    // opened.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    // Zero and negative numbers are refused below because kill() would address process groups with
    // them.
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    const QString host = QString::fromUtf8(lines.value(2).trimmed());
    // The host is compared before ProcessEnded(), since a process number from another machine
    // means nothing here. A file without a host line counts as local.
    if (!ok || pid <= 0 || (!host.isEmpty() && host != QSysInfo::machineHostName()) ||
        !ProcessEnded(pid))
        return {};
    return {path, userName(st.st_uid)};
}
