#pragma once
// Reading files the user chose: only regular files, checked on the opened descriptor, so a
// name that leads to a pipe or a device is refused instead of blocking or reading for ever,
// and never more than the caller's cap.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace RegularFile {

enum class Result { Ok, Missing, NotRegular, TooLarge, Unreadable };

// Opens `file` for reading when `path` is a regular file of at most `maxBytes`.
Result Open(const QString& path, qint64 maxBytes, QFile& file);
// The whole file; `bytes` stays empty unless the result is Ok.
Result Read(const QString& path, qint64 maxBytes, QByteArray& bytes);

} // namespace RegularFile
