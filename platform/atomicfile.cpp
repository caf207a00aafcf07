#include "atomicfile.h"

#include "filelock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Step = FileWriteResult::Step;
using Fault = FailingFileWriter::Fault;

struct Injected {
    Fault fault = Fault::None;
    qint64 byte = 0;
};

FileWriteResult failed(Step step, int error) {
    FileWriteResult r;
    r.failedAt = step;
    r.error = error ? error : EIO;
    return r;
}

// The file that gets replaced: a link is followed to its end. Empty when the name cannot be
// written as a file (a link to nowhere, a folder, a device).
QString finalTarget(const QString& path, int& error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat ls {};
    if (::lstat(native.constData(), &ls) != 0)
        return errno == ENOENT ? path : (error = errno, QString());
    if (S_ISLNK(ls.st_mode)) {
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) {
            error = errno;
            return QString();
        }
        if (!S_ISREG(st.st_mode)) {
            error = EISDIR;
            return QString();
        }
        return QFileInfo(path).canonicalFilePath();
    }
    if (!S_ISREG(ls.st_mode)) {
        error = EISDIR;
        return QString();
    }
    return path;
}

// The temporaries of one target share a short prefix made from its name, so any name the
// folder takes still leaves room for the temporary's.
QByteArray temporaryPrefix(const QString& target) {
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    return ".korvo-" + QCryptographicHash::hash(name, QCryptographicHash::Sha1).left(4).toHex() +
           '-';
}

// A writer holds a lock on its temporary until it is renamed or removed; one without a lock
// was left by a writer that died mid-way. Only regular files are opened, and without waiting:
// anyone may plant a pipe of a temporary's name in a shared folder.
void removeStaleTemporaries(const QByteArray& folder, const QByteArray& prefix) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const int fd = filelock::openForLock(dirFd, entry->d_name, O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (filelock::lock(fd) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A fresh name beside the target for a file that is locked before anyone can see it: made
// without a name and linked once locked. Where the file system cannot do that, the name is
// created and locked at once; a sweep that got in first removes it, and another name is tried.
// -1 with the reason in `error`.
int openTemporary(const QString& target, mode_t mode, QByteArray& tempName, int& error) {
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray stem = folder + '/' + temporaryPrefix(target);
    const auto freshName = [&] {
        tempName = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    };
    if (const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); fd >= 0) {
        error = filelock::lock(fd);
        if (error != 0) {
            ::close(fd);
            return -1;
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            freshName();
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, tempName.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                return fd;
            if (errno != EEXIST)
                break;
        }
        ::close(fd);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        freshName();
        const int fd =
            ::open(tempName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = errno;
            return -1;
        }
        error = filelock::lock(fd);
        struct stat st {};
        if (error == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
        if (error != EWOULDBLOCK && error != 0) {
            ::unlink(tempName.constData());
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

bool writeAll(int fd, const char* data, qint64 size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

FileWriteResult writeFile(const QString& path, const QByteArray& bytes, FileAccess access,
                          const Injected& inject) {
    int error = 0;
    const QString target = finalTarget(path, error);
    if (target.isEmpty())
        return failed(Step::Target, error);

    struct stat old {};
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    if (inject.fault == Fault::Open)
        return failed(Step::Open, EACCES);
    removeStaleTemporaries(QFile::encodeName(QFileInfo(target).absolutePath()),
                           temporaryPrefix(target));
    QByteArray tempName;
    // 0666 lets the umask decide for a new file, as every other program's files.
    const int fd =
        openTemporary(target, access == FileAccess::OwnerOnly ? 0600 : 0666, tempName, error);
    if (fd < 0)
        return failed(Step::Open, error);
    // The lock lives on this copy until the rename is done: the close below must not hand
    // the finished temporary to another writer's sweep.
    const int lockFd = ::dup(fd);
    if (lockFd < 0) {
        error = errno;
        ::unlink(tempName.constData());
        ::close(fd);
        return failed(Step::Open, error);
    }
    const auto abandon = [&](Step step, int err) {
        ::unlink(tempName.constData());
        ::close(fd);
        ::close(lockFd);
        return failed(step, err);
    };
    // The mode is settled before the first byte, so no one reads an owner-only file early.
    if (access == FileAccess::OwnerOnly) {
        if (::fchmod(fd, 0600) != 0)
            return abandon(Step::Open, errno);
    } else if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return abandon(Step::Open, errno);
    }

    qint64 size = bytes.size();
    const bool cut = inject.fault == Fault::Byte && inject.byte < size;
    if (cut)
        size = qMax<qint64>(inject.byte, 0);
    if (!writeAll(fd, bytes.constData(), size, error))
        return abandon(Step::Write, error);
    if (cut)
        return abandon(Step::Write, ENOSPC);
    // A full disk may first show at the flush or the close.
    if (::fsync(fd) != 0)
        return abandon(Step::Write, errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        ::close(lockFd);
        return failed(Step::Write, err);
    }
    const int renamed = inject.fault == Fault::Commit
                            ? (errno = EIO, -1)
                            : ::rename(tempName.constData(), QFile::encodeName(target).constData());
    if (renamed != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        ::close(lockFd);
        return failed(Step::Commit, err);
    }
    ::close(lockFd);
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return FileWriteResult();
}

class RealFileWriter : public FileWriter {
public:
    FileWriteResult write(const QString& path, const QByteArray& bytes,
                          FileAccess access) override {
        return writeFile(path, bytes, access, Injected());
    }
};

RealFileWriter g_real;
FileWriter* g_current = nullptr;

} // namespace

QString DanglingLinkText(const QString& path) {
    return QStringLiteral("Die Datei \"") + path +
           QStringLiteral("\" ist eine Verknüpfung auf eine Datei, die es nicht gibt. Es wurde "
                          "nichts gespeichert. Bitte wählen Sie einen anderen Dateinamen.");
}

bool TargetNameTaken(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

FileWriter& FileWriter::instance() {
    return g_current ? *g_current : g_real;
}

void FileWriter::setInstance(FileWriter* w) {
    g_current = w;
}

FailingFileWriter::FailingFileWriter(Fault f, qint64 b) : fault(f), byte(b) {
    setInstance(this);
}

FailingFileWriter::~FailingFileWriter() {
    if (&instance() == this)
        setInstance(nullptr);
}

FileWriteResult FailingFileWriter::write(const QString& path, const QByteArray& bytes,
                                         FileAccess access) {
    paths.push_back(path);
    accesses.push_back(access);
    if (!onlyFor.isEmpty() && path != onlyFor)
        return writeFile(path, bytes, access, Injected());
    return writeFile(path, bytes, access, Injected{fault, byte});
}
