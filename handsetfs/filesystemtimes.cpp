/*
 * Routes all getters through read and all setters through write, with a selector for the time
 * stamp meant. Each call first checks anew that the file exists, which also clears m_error, so
 * lastError speaks only of the latest call.
 */
#include "filesystemtimes.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr int kCreated = 1;
constexpr int kModified = 2;
constexpr int kAccessed = 4;
} // namespace

// The path is kept even if the file is missing, so later calls work once it appears.
bool cFileSystemTimes::setFile(const QString& path) {
    m_path = path;
    return verifyFileExists();
}

bool cFileSystemTimes::verifyFileExists() {
    m_error = 0;
    if (!QFileInfo::exists(m_path)) {
        m_error = ErrFileNotFound;
        return false;
    }
    return true;
}

QDateTime cFileSystemTimes::read(int selector) {
    if (!verifyFileExists())
        return {};
    QFileInfo fi(m_path);
    QDateTime t;
    if (selector == kCreated)
        t = fi.birthTime();
    else if (selector == kModified)
        t = fi.lastModified();
    else
        t = fi.lastRead();
    // Also reached for a creation time the file system does not record.
    if (!t.isValid()) {
        m_error = ErrPathFileAccess;
        return {};
    }
    t = t.toLocalTime();
    // Cuts to whole seconds: 12:00:05.730 becomes 12:00:05.000.
    return t.addMSecs(-t.time().msec());
}

bool cFileSystemTimes::write(int selector, const QDateTime& t) {
    if (!verifyFileExists())
        return false;
    QFile f(m_path);
    const QFileDevice::FileTime which =
        selector == kModified ? QFileDevice::FileModificationTime : QFileDevice::FileAccessTime;
    // setFileTime needs an open file; ReadOnly leaves the contents untouched.
    if (!t.isValid() || !f.open(QIODevice::ReadOnly) || !f.setFileTime(t, which)) {
        m_error = ErrPathFileAccess;
        return false;
    }
    return true;
}

QDateTime cFileSystemTimes::DateCreated() {
    return read(kCreated);
}
QDateTime cFileSystemTimes::DateLastAccessed() {
    return read(kAccessed);
}
QDateTime cFileSystemTimes::DateLastModified() {
    return read(kModified);
}
bool cFileSystemTimes::setDateLastAccessed(const QDateTime& t) {
    return write(kAccessed, t);
}
bool cFileSystemTimes::setDateLastModified(const QDateTime& t) {
    return write(kModified, t);
}
