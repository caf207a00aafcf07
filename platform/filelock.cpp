#include "filelock.h"

#include "timebase.h"
#include "userstep.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filelock {

namespace {

Flock g_flock = Flock::Real;

// Between two tries of a waiting writer.
constexpr qint64 kPollMs = 10;

int tryFlock(int fd) {
    if (g_flock == Flock::None) {
        errno = ENOLCK;
        return -1;
    }
    if (g_flock == Flock::Nfs) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

// 0, EWOULDBLOCK while another holds it, or why no lock can be had.
int tryOnce(int fd) {
    for (;;) {
        if (tryFlock(fd) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// The marks of the user step they were set in (window thread); the next step starts clean.
struct StepMarks {
    quint64 step = userstep::kNoStep;
    bool gaveUp = false;
    bool reported = false;
};
StepMarks g_marks;

StepMarks& marksOf(quint64 step) {
    if (g_marks.step != step)
        g_marks = StepMarks{step};
    return g_marks;
}

// Tries again every few milliseconds of program time until `until`; the event loop runs
// meanwhile, the user's input waits (the action that writes is still on the stack).
int waitForLock(int fd, const timebase::Deadline& until) {
    int result = tryOnce(fd);
    const auto settled = [&] {
        if (result == EWOULDBLOCK)
            result = tryOnce(fd);
        return result != EWOULDBLOCK;
    };
    if (result != EWOULDBLOCK || until.expired())
        return result;
    if (!QCoreApplication::instance()) {
        while (!settled() && !until.expired()) {
            const timespec pause{0, kPollMs * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        return result;
    }
    // On the test clock too: the clock moves on to the bound once nothing else is to be done.
    timebase::EventWait wait(QEventLoop::ExcludeUserInputEvents);
    wait.until(settled, until, int(kPollMs));
    return result;
}

} // namespace

int lock(int fd, const timebase::Deadline* until) {
    if (!until)
        return tryOnce(fd);
    const quint64 step = userstep::current();
    if (step == userstep::kNoStep)
        return waitForLock(fd, *until);
    if (marksOf(step).gaveUp)
        return tryOnce(fd);
    const int result = waitForLock(fd, *until);
    if (result == EWOULDBLOCK)
        marksOf(step).gaveUp = true;
    return result;
}

bool actionGaveUp() {
    const quint64 step = userstep::current();
    return step != userstep::kNoStep && marksOf(step).gaveUp;
}

bool reportFailure() {
    const quint64 step = userstep::current();
    if (step == userstep::kNoStep)
        return true;
    StepMarks& marks = marksOf(step);
    if (marks.reported)
        return false;
    marks.reported = true;
    return true;
}

int openForLock(int dirFd, const char* name, int extraFlags) {
    // Looked at before the open: opening a serial device can already move its lines.
    struct stat st {};
    if (::fstatat(dirFd, name, &st, (extraFlags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
        !S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // Without blocking: the name may have been swapped for a pipe since.
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags;
    int fd = ::openat(dirFd, name, O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::openat(dirFd, name, O_RDONLY | flags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

void setFlockForTests(Flock mode) {
    g_flock = mode;
}

} // namespace filelock

FileUpdateLock::FileUpdateLock(const QString& path) : m_name(QFile::encodeName(path)) {
    const timebase::Deadline deadline(filelock::kWaitSeconds);
    // Each new round follows another writer's step; only a name that neither opens nor can be
    // made (a link that points nowhere) would go round for ever.
    int vanished = 0;
    while (m_fd < 0) {
        bool created = false;
        int fd = filelock::openForLock(AT_FDCWD, m_name.constData());
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST && ++vanished < 100)
                continue;
        }
        if (fd < 0) {
            m_error = errno;
            return;
        }
        const int error = filelock::lock(fd, &deadline);
        if (error != 0) {
            if (created)
                ::unlink(m_name.constData());
            ::close(fd);
            m_error = error;
            return;
        }
        if (sameFile(fd)) {
            m_fd = fd;
            m_created = created;
        } else {
            ::close(fd);
        }
    }
}

FileUpdateLock::~FileUpdateLock() {
    if (m_fd < 0)
        return;
    struct stat st {};
    if (m_created && !written && sameFile(m_fd) && ::fstat(m_fd, &st) == 0 && st.st_size == 0)
        ::unlink(m_name.constData());
    ::close(m_fd);
}

bool FileUpdateLock::sameFile(int fd) const {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(m_name.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
