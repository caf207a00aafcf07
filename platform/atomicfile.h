#pragma once
// The one way Korvo writes a file: the bytes go to a new file beside the target, every step
// is checked (each write, the flush to the disk, the close) and only then does the new file
// take the target's name. On any failure the old file stays as it was and nothing partial
// is left behind. The new file is hidden (".korvo-" and a short code of the target's name, so
// every name the folder takes works) and locked from before it has a name until it takes the
// target's; a write fails when no lock can be had (see filelock.h). Before a write, the
// unlocked ones of the same target, left by a writer that was killed, are removed.
//
// A target that is a symbolic link is written through: the file it points to is replaced and
// the link stays. A link that points nowhere is refused (nothing is created at its target).

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <vector>

enum class FileAccess {
    Default,   // a replaced file keeps its mode; a new one follows the umask
    OwnerOnly, // read and write for the owner only, set before the first byte
};

struct FileWriteResult {
    enum class Step { None, Target, Open, Write, Commit };
    Step failedAt = Step::None;
    int error = 0; // errno of the failed step
    bool ok() const { return failedAt == Step::None; }
    bool danglingLink() const { return failedAt == Step::Target && error == ENOENT; }
};

// Refusal of a link that points nowhere, for the messages of the callers.
QString DanglingLinkText(const QString& path);
// True when something of that name is there, also a link that points nowhere: it counts as
// an existing file for the question before overwriting.
bool TargetNameTaken(const QString& path);

class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual FileWriteResult write(const QString& path, const QByteArray& bytes,
                                  FileAccess access = FileAccess::Default) = 0;

    static FileWriter& instance();
    static void setInstance(FileWriter* w); // nullptr restores the real one
};

inline FileWriteResult WriteFileAtomic(const QString& path, const QByteArray& bytes,
                                       FileAccess access = FileAccess::Default) {
    return FileWriter::instance().write(path, bytes, access);
}

// Test twin: the real writer with a fault at one step. The byte fault writes the bytes before
// it for real and then fails as a full disk does; the commit fault fails the final rename.
class FailingFileWriter : public FileWriter {
public:
    enum class Fault { None, Open, Byte, Commit };
    explicit FailingFileWriter(Fault fault = Fault::None, qint64 byte = 0);
    ~FailingFileWriter() override;
    FileWriteResult write(const QString& path, const QByteArray& bytes,
                          FileAccess access = FileAccess::Default) override;
    Fault fault;
    qint64 byte;                // with Fault::Byte: bytes written before the failure
    QString onlyFor;            // when set, other targets are written without a fault
    std::vector<QString> paths; // every target asked for
    std::vector<FileAccess> accesses;
};
