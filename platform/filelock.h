#pragma once
// The one locking rule for files two Korvos may change at once (the INI, Korvo.conf, the
// writer's temporaries): an exclusive flock on a descriptor opened for writing where the file
// allows it (NFS grants an exclusive lock only there), its result always looked at, and no
// wait without an end. A lock that cannot be had fails the write; so does another holder that
// keeps it past the bound (a stopped Korvo), with EWOULDBLOCK.

#include <QByteArray>
#include <QString>

namespace timebase {
class Deadline;
}

namespace filelock {

// How long a write waits for another holder, in program seconds (scaled by the time base).
inline constexpr double kWaitSeconds = 5.0;

// 0 when `fd` is locked; EWOULDBLOCK when another holder keeps it (until `until` passes, when
// one is given and the user step may still wait, see below); else the reason no lock can be
// had on it. The wait keeps the event loop running, without the user's input.
int lock(int fd, const timebase::Deadline* until = nullptr);

// One user step (userstep.h: from one input of the user to the next) waits for another holder
// at most once: once a wait of the step gave up, its later locks take one try only;
// reportFailure() is true for the first of the step's failures alone, so it is told once. What
// a timer runs belongs to no step: each of its locks waits, each failure is told.
bool actionGaveUp();
bool reportFailure();

// Opens an existing regular file for locking without blocking on a pipe or a device: for
// writing where it may be, else for reading. -1 with errno set otherwise (EISDIR for a name
// that is no regular file).
int openForLock(int dirFd, const char* name, int extraFlags = 0);

// Tests make flock behave as on another file system, also in the processes they fork.
enum class Flock {
    Real,
    Nfs,  // an exclusive lock on a descriptor opened for reading only fails with EBADF
    None, // every flock fails with ENOLCK (a mount without a lock service)
};
void setFlockForTests(Flock mode);

} // namespace filelock

// A lock on a file that is replaced by a rename while it is held: whoever gets it checks that
// it sits on the file now under the name and otherwise takes it again there. A missing file
// is created empty to carry the lock and removed again when nothing was written into it.
class FileUpdateLock {
public:
    explicit FileUpdateLock(const QString& path);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

    bool locked() const { return m_fd >= 0; }
    int error() const { return m_error; } // why it is not locked
    bool written = false;

private:
    bool sameFile(int fd) const;

    QByteArray m_name;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
};
