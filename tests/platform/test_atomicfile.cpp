// The one file writer: whole or nothing under every failure, the modes of new and replaced
// files, links, a write cut short by a real size limit, the temporaries of a killed write,
// writers of one file in several processes, a pipe planted beside the target, file systems
// whose flock differs, and the longest names.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "../fixtures/childprocess.h"
#include "../fixtures/filesizelimit.h"
#include "../fixtures/flockas.h"
#include "atomicfile.h"

#include <QCryptographicHash>

#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Fault = FailingFileWriter::Fault;
using Step = FileWriteResult::Step;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed check leaves only this helper, not the calling test; the test is marked as failed
    // but runs on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

mode_t modeOf(const QString& path) {
    // Zeroed first, so a failed lstat gives mode 0, which no row expects. lstat looks at the name
    // itself and does not follow a link.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // Drops the file type bits: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

// Hidden entries are included because temporaries start with a dot, and System adds pipes and
// dangling links. Sorting by name makes the result comparable with a fixed list.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The name a temporary of `target` would start with.
QByteArray temporaryPrefixOf(const QString& target) {
    // Only the file name is hashed, not its folder. The prefix has 16 characters whatever the
    // name's length: 7 for ".korvo-", 8 hex digits from four hash bytes, and the dash. It has to
    // match the writer's own naming, or the planted pipe would be just an unrelated file and its
    // test would prove nothing.
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    return ".korvo-" + QCryptographicHash::hash(name, QCryptographicHash::Sha1).left(4).toHex() +
           '-';
}

// A write of `target` killed in the middle of its bytes: its temporary stays behind.
void killWriteMidway(const QString& target) {
    // The limit and the signal setting are changed in the child alone, so the test process keeps
    // its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // The size limit's signal kills the writer in the middle of its bytes.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // An ignored SIGXFSZ would be inherited through fork and turn the kill into a plain write
        // error; the default action ends the process.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered; the hard limit goes back as it was read. The 100000
        // bytes below run well past 4096, so the signal comes before the write can finish.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        WriteFileAtomic(target, QByteArray(100000, 'y'));
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // If the child survived its write it would exit with 0, and this check would fail instead of
    // letting the case go on without a temporary.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
}

// Sets the process-wide umask for one scope and puts the former one back, also when a failed check
// returns early.
struct Umask {
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

} // namespace

// The cases that write use a temporary folder of their own, so entries() shows exactly what a
// write leaves behind, stray temporaries included.
class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void faults_data() {
        QTest::addColumn<int>("fault");
        // Counted from 0 within the 10000 bytes that faults() writes, so 9999 is the last one.
        // Open and commit faults carry 0.
        QTest::addColumn<qint64>("byte");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<int>("step");
        for (const bool old : {true, false}) {
            const char* o = old ? "over an old file" : "new file";
            QTest::addRow("open, %s", o) << int(Fault::Open) << 0LL << old << int(Step::Open);
            QTest::addRow("first byte, %s", o)
                << int(Fault::Byte) << 0LL << old << int(Step::Write);
            QTest::addRow("middle byte, %s", o)
                << int(Fault::Byte) << 5000LL << old << int(Step::Write);
            QTest::addRow("last byte, %s", o)
                << int(Fault::Byte) << 9999LL << old << int(Step::Write);
            QTest::addRow("commit, %s", o) << int(Fault::Commit) << 0LL << old << int(Step::Commit);
        }
    }
    void faults() {
        QFETCH(int, fault);
        QFETCH(qint64, byte);
        QFETCH(bool, oldFile);
        QFETCH(int, step);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Korvo.ini"));
        const QByteArray old("[old]\r\nkept=1\r\n");
        if (oldFile)
            put(path, old);
        // Not handed to WriteFileAtomic(): being alive during the call is enough to make it fail.
        // Fault and step travel through the data table as int and are cast back here.
        FailingFileWriter twin(Fault(fault), byte);
        const FileWriteResult r = WriteFileAtomic(path, QByteArray(10000, 'x'));
        QVERIFY(!r.ok());
        QCOMPARE(int(r.failedAt), step);
        QVERIFY(r.error != 0);
        // Exactly one entry: the writer was asked once for this path, and a failure did not lead
        // to a second attempt.
        QCOMPARE(twin.paths, std::vector<QString>{path});
        QCOMPARE(readAll(path), oldFile ? old : QByteArray("<none>"));
        // The temporary has to be gone after a fault at any step, and a new file must not appear
        // under its final name.
        QCOMPARE(entries(dir.path()), oldFile ? QStringList{"Korvo.ini"} : QStringList{});
    }

    void byteBeyondTheEndWritesAll() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        // "abc" has the bytes 0 to 2, so a fault at byte 3 is not reached and the write succeeds.
        FailingFileWriter twin(Fault::Byte, 3);
        QVERIFY(WriteFileAtomic(path, "abc").ok());
        QCOMPARE(readAll(path), QByteArray("abc"));
    }

    // A real write that breaks off: the size limit fails it as a full disk does.
    void sizeLimitKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.tel"));
        put(path, "old");
        FileWriteResult r;
        {
            // The inner scope lifts the limit again before the checks read files and report
            // results.
            FileSizeLimit limit(4096);
            r = WriteFileAtomic(path, QByteArray(100000, 'y'));
        }
        QCOMPARE(int(r.failedAt), int(Step::Write));
        // The error for passing the file size limit when the signal does not end the process, in
        // contrast to killWriteMidway().
        QCOMPARE(r.error, EFBIG);
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(entries(dir.path()), QStringList{"b.tel"});
    }

    // A write killed half way leaves its temporary; the next write of the same target
    // removes it, unless a running writer still holds it.
    void killedWrite_data() {
        QTest::addColumn<QString>("killedTarget");
        QTest::addColumn<bool>("heldByAWriter");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("flock");
        // The flock kinds go through the table as int, so no metatype has to be declared for them.
        const int real = int(filelock::Flock::Real);
        const int nfs = int(filelock::Flock::Nfs);
        QTest::newRow("same target") << "Korvo.ini" << false << true << real;
        // The lock on the temporary is what marks its writer as running; the name and contents are
        // the same as in the row above.
        QTest::newRow("same target, writer still running") << "Korvo.ini" << true << false << real;
        // The prefix contains a hash of the target's name, so what Other.ini left behind does not
        // match when Korvo.ini is written.
        QTest::newRow("another target") << "Other.ini" << false << false << real;
        QTest::newRow("same target, on NFS") << "Korvo.ini" << false << true << nfs;
    }
    void killedWrite() {
        QFETCH(QString, killedTarget);
        QFETCH(bool, heldByAWriter);
        QFETCH(bool, removed);
        QFETCH(int, flock);
        // Set up before the fork, so the killed child starts with the same flock behaviour as the
        // write that follows.
        const FlockAs fs{filelock::Flock(flock)};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Korvo.ini"));
        put(path, "old");
        killWriteMidway(dir.filePath(killedTarget));
        // A failed check inside the helper returns from the helper alone; without this test the
        // case would go on with no temporary to look at.
        if (QTest::currentTestFailed())
            return;
        QStringList left = entries(dir.path());
        left.removeOne(QStringLiteral("Korvo.ini"));
        QCOMPARE(left.size(), 1);
        QVERIFY(left[0].startsWith(QLatin1Char('.')));
        // Lives until the end of the case. Closing the file would release the lock, and the write
        // below would then see an abandoned temporary.
        QFile held(dir.filePath(left[0]));
        if (heldByAWriter) {
            QVERIFY(held.open(QIODevice::ReadWrite));
            // flock locks belong to the open file, not to the process, so this lock stands in the
            // way of a write in the same process too. LOCK_NB makes a conflict fail here at once
            // instead of waiting.
            QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        }
        QVERIFY(WriteFileAtomic(path, "new").ok());
        QCOMPARE(readAll(path), QByteArray("new"));
        // The leftover comes first in the expected list because its leading dot sorts before the
        // "K".
        QCOMPARE(entries(dir.path()),
                 removed ? QStringList{"Korvo.ini"} : QStringList({left[0], "Korvo.ini"}));
    }

    // Korvos writing one file at the same time: each write either lands whole or is the one
    // replaced by a later one, none fails, and none takes another's temporary for a killed
    // write's; the one a killed write left is gone afterwards.
    void writersInSeveralProcesses_data() {
        QTest::addColumn<int>("flock");
        QTest::newRow("local file system") << int(filelock::Flock::Real);
        QTest::newRow("NFS") << int(filelock::Flock::Nfs);
    }
    void writersInSeveralProcesses() {
        QFETCH(int, flock);
        const FlockAs fs{filelock::Flock(flock)};
        constexpr int kWriters = 3;
        constexpr int kWrites = 500;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.csv"));
        // Each writer repeats a letter of its own, 'a', 'b' or 'c'. A file mixed from two writers
        // would match none of the three contents.
        const auto content = [](int writer) { return QByteArray(3000, char('a' + writer)); };
        // Leaves a temporary that the writers come across while their own are in use, so removing
        // the old one and sparing the live ones are tested together.
        killWriteMidway(path);
        std::vector<pid_t> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.push_back(ForkChild([&] {
                int failed = 0;
                for (int i = 0; i < kWrites; ++i)
                    failed += WriteFileAtomic(path, content(w)).ok() ? 0 : 1;
                // The count comes back as an exit status, which holds eight bits: 256 failures
                // would read as 0, so the number is capped at 100.
                return std::min(failed, 100);
            }));
        for (const pid_t pid : writers)
            QCOMPARE(WaitChild(pid), 0); // failed writes of that writer
        const QByteArray last = readAll(path);
        // Which writer comes last is open; the result only has to be one of the three contents in
        // full.
        QVERIFY(last == content(0) || last == content(1) || last == content(2));
        QCOMPARE(entries(dir.path()), QStringList{"book.csv"});
    }

    // A pipe of a temporary's name, planted by anyone who may write into the folder, neither
    // blocks the write nor is taken for a temporary.
    void pipeBesideTheTarget() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.csv"));
        put(path, "old");
        // Carries the prefix the writer uses for this target, so it looks like something a killed
        // write left behind.
        const QByteArray pipe =
            QFile::encodeName(dir.path()) + '/' + temporaryPrefixOf(path) + "zz";
        QCOMPARE(::mkfifo(pipe.constData(), 0666), 0);
        // Opening a pipe can block until its other end is opened, so the write runs in a child and
        // hands back its result as exit status.
        const int status =
            WaitChild(ForkChild([&] { return WriteFileAtomic(path, "new").ok() ? 0 : 1; }));
        QCOMPARE(status, 0);
        QCOMPARE(readAll(path), QByteArray("new"));
        // The pipe is still there afterwards: the matching name alone does not get an entry
        // removed.
        QCOMPARE(
            entries(dir.path()),
            QStringList({QString::fromLatin1(pipe.mid(pipe.lastIndexOf('/') + 1)), "book.csv"}));
    }

    // Where no lock can be had, nothing is written and the write says why.
    void noLockService() {
        const FlockAs fs{filelock::Flock::None};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.csv"));
        put(path, "old");
        const FileWriteResult r = WriteFileAtomic(path, "new");
        // The lock is part of opening: the write stops before any byte of the new content is
        // placed, and the old file stays as it was.
        QCOMPARE(int(r.failedAt), int(Step::Open));
        QCOMPARE(r.error, ENOLCK);
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(entries(dir.path()), QStringList{"book.csv"});
    }

    // Every name the folder takes can be written, up to the longest, in any script.
    void longNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("241 bytes") << QString(241, QLatin1Char('a'));
        // 251 letters and the four characters of ".ini" make 255 bytes.
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('b')) + QStringLiteral(".ini");
        // The letter takes two bytes in UTF-8: 127 times 2 plus the "x" is 255 bytes in only 128
        // characters.
        QTest::newRow("255 bytes, two-byte letters")
            << QString(127, QChar(0xe4)) + QStringLiteral("x");
    }
    void longNames() {
        QFETCH(QString, name);
        // The limit counts encoded bytes, so QString's own length would not do here.
        QCOMPARE(QFile::encodeName(name).size() <= 255, true);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The first write creates the file and the second replaces it, so both ways are tried with
        // the long name.
        QVERIFY(WriteFileAtomic(path, "first").ok());
        QVERIFY(WriteFileAtomic(path, "second").ok());
        QCOMPARE(readAll(path), QByteArray("second"));
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    void modes_data() {
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<int>("oldMode");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("expected");
        // With the umask 022 set in modes(), 0666 becomes 0644.
        QTest::newRow("new file follows the umask") << false << 0 << false << 0644;
        QTest::newRow("new owner-only file") << false << 0 << true << 0600;
        // A file made anew would get 0644, so 0640 proves that the mode was taken from the old
        // file.
        QTest::newRow("replaced file keeps its mode") << true << 0640 << false << 0640;
        // OwnerOnly wins over the mode of the old file: 0664 is narrowed to 0600.
        QTest::newRow("replaced owner-only file") << true << 0664 << true << 0600;
    }
    void modes() {
        QFETCH(bool, oldFile);
        QFETCH(int, oldMode);
        QFETCH(bool, ownerOnly);
        QFETCH(int, expected);
        // Fixed before any file is created, so the expected modes do not depend on the environment
        // the test runs in.
        const Umask mask(022);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.csv"));
        if (oldFile) {
            put(path, "old");
            // chmod is not subject to the umask, so the old file gets exactly the mode in the row,
            // 0664 included.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
        }
        QVERIFY(
            WriteFileAtomic(path, "new", ownerOnly ? FileAccess::OwnerOnly : FileAccess::Default)
                .ok());
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(int(modeOf(path)), expected);
    }

    void links_data() {
        QTest::addColumn<QString>("linkTo"); // relative to the folder; "" = no link
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("targetAfter");
        QTest::newRow("link to a file: written through") << "real.txt" << true << "new";
        QTest::newRow("dangling link: refused") << "missing.txt" << false << "<none>";
        QTest::newRow("link to a folder: refused") << "sub" << false << "<none>";
    }
    void links() {
        QFETCH(QString, linkTo);
        QFETCH(bool, ok);
        QFETCH(QString, targetAfter);
        QTemporaryDir dir;
        put(dir.filePath(QStringLiteral("real.txt")), "old");
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        // The relative name is stored as it stands and resolved from the link's folder, so it
        // works although the test runs elsewhere.
        QVERIFY(QFile::link(linkTo, link));
        // True in all rows: even a dangling link occupies its name, although nothing exists behind
        // it.
        QVERIFY(TargetNameTaken(link));
        const FileWriteResult r = WriteFileAtomic(link, "new");
        QCOMPARE(r.ok(), ok);
        // Tells the missing target apart from the other refusal: a link to a folder fails as well,
        // but is not reported as dangling.
        QCOMPARE(r.danglingLink(), linkTo == QLatin1String("missing.txt"));
        // A successful write replaces the file behind the link; the link itself must not turn into
        // a regular file.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QString::fromLatin1(readAll(dir.filePath(linkTo))), targetAfter);
        if (linkTo != QLatin1String("real.txt"))
            QCOMPARE(readAll(dir.filePath(QStringLiteral("real.txt"))), QByteArray("old"));
        QCOMPARE(entries(dir.path()), (QStringList{"link.txt", "real.txt", "sub"}));
    }

    void nameTaken() {
        QTemporaryDir dir;
        QVERIFY(!TargetNameTaken(dir.filePath(QStringLiteral("none"))));
        // An empty path counts as not taken.
        QVERIFY(!TargetNameTaken(QString()));
        put(dir.filePath(QStringLiteral("f")), "x");
        QVERIFY(TargetNameTaken(dir.filePath(QStringLiteral("f"))));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
