#pragma once
// The lock files QSerialPort keeps for an open port (LCK..<name>, QLockFile's content: the
// holder's process, program and host). QSerialPort replaces a stale one only where it may
// remove it: a lock that an ended program of another user left in the shared lock folder
// refuses the port to everyone else until somebody removes it.

#include <QString>
#include <QStringList>

// QSerialPort's lock folders, in its order (it takes the first readable one that holds the
// port's lock or may hold it).
QStringList PortLockFolders();

// The lock file QSerialPort takes for `port` (a device path such as /dev/pts/7 or a name
// below /dev), in the folder it would choose among `folders`.
QString PortLockFile(const QString& port, const QStringList& folders = PortLockFolders());

// Whether process `pid` has ended: gone, or a zombie (its main thread ended; the rest of a
// killed process follows).
bool ProcessEnded(qint64 pid);

struct StalePortLock {
    QString file;  // empty: none
    QString owner; // the file's user
};
// The lock of `port` when it names a process of this machine that has ended (a zombie
// counts as ended); none when there is no lock, it names a running process or another host.
StalePortLock FindStalePortLock(const QString& port,
                                const QStringList& folders = PortLockFolders());
