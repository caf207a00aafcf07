#pragma once
// Reads and sets the time stamps of a local file in local time. Linux keeps no settable
// creation time: DateCreated reads the birth time where the file system has one and
// cannot be set.

#include <QDateTime>
#include <QString>

class cFileSystemTimes {
public:
    // Error numbers of the last failed call: 53 file not found, 75 path/file access error.
    static constexpr int ErrFileNotFound = 53;
    static constexpr int ErrPathFileAccess = 75;

    // False (error 53) when the file does not exist.
    bool setFile(const QString& path);
    QString File() const { return m_path; }

    QDateTime DateCreated();
    QDateTime DateLastAccessed();
    QDateTime DateLastModified();
    bool setDateLastAccessed(const QDateTime& t);
    bool setDateLastModified(const QDateTime& t);

    int lastError() const { return m_error; }

private:
    bool verifyFileExists();
    QDateTime read(int selector);
    bool write(int selector, const QDateTime& t);

    QString m_path;
    int m_error = 0;
};
