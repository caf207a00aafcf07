#include "regularfile.h"

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Result failure(int error) {
    return error == ENOENT || error == ENOTDIR ? Result::Missing : Result::Unreadable;
}

} // namespace

Result Open(const QString& path, qint64 maxBytes, QFile& file) {
    if (path.isEmpty())
        return Result::Missing;
    const QByteArray name = QFile::encodeName(path);
    // Looked at before the open too: opening a serial device can already move its lines.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return Result::NotRegular;
    // Without blocking: the name may have been swapped for a pipe since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failure(errno);
    Result result = Result::Ok;
    if (::fstat(fd, &st) != 0)
        result = Result::Unreadable;
    else if (!S_ISREG(st.st_mode))
        result = Result::NotRegular;
    else if (st.st_size > maxBytes)
        result = Result::TooLarge;
    if (result == Result::Ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            result = Result::Unreadable;
    }
    if (result != Result::Ok) {
        ::close(fd);
        return result;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Result::Unreadable;
    return Result::Ok;
}

Result Read(const QString& path, qint64 maxBytes, QByteArray& bytes) {
    bytes.clear();
    QFile file;
    const Result opened = Open(path, maxBytes, file);
    if (opened != Result::Ok)
        return opened;
    // One byte more than allowed tells a file that grew since the check. Read as the file
    // is, not as the cap allows: a buffer of the cap for every small file costs its size.
    QByteArray read;
    const qint64 limit = maxBytes + 1;
    for (;;) {
        const qint64 want = std::min(limit - read.size(), std::max<qint64>(file.size() + 1, 4096));
        const QByteArray piece = want > 0 ? file.read(want) : QByteArray();
        if (file.error() != QFileDevice::NoError)
            return Result::Unreadable;
        read += piece;
        if (piece.isEmpty() || read.size() >= limit)
            break;
    }
    if (read.size() > maxBytes)
        return Result::TooLarge;
    bytes = std::move(read);
    return Result::Ok;
}

} // namespace RegularFile
