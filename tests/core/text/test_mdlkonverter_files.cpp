#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "controls/mdlkonverter_windows.h"
#include "filedialogs.h"
#include "fixtures/filesizelimit.h"
#include "fixtures/hostilefiles.h"
#include "fixtures/testclock.h"
#include "launcher.h"
#include "msgbox.h"
#include "processrunner.h"
#include "settings/sy.h"
#include "soundplayer.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"
#include "text/mdlmain.h"
#include "timebase.h"

// The childProcesses table has a column of this type, and table values pass through Qt's meta-type
// system.
Q_DECLARE_METATYPE(ProcessResult)

namespace {

// A failed QVERIFY2 leaves just this helper: the test is marked as failed, but the caller runs on.
// The file is closed when f goes out of scope, so the bytes are on disk when the caller continues.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// The marker text keeps a file that cannot be opened apart from an empty one, which would
// otherwise compare as equal.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray allBytes() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    return all;
}

} // namespace

class TestMdlKonverterFiles : public QObject {
    Q_OBJECT
    TestClock m_clock;
    // Shared by all tests and removed with everything in it when the object is destroyed.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        // Qt Test runs no test slot when this one fails, so nothing is written to a folder that
        // could not be created.
        QVERIFY(m_dir.isValid());
        // Points the program's storage at the test folder. ClearTempFolder works below this path,
        // so without it that test would not reach the files it has prepared.
        Sy.Paths.Storage = m_dir.path();
    }

    void existence_data() {
        QTest::addColumn<QString>("name"); // below the test folder; "" and dots as they are
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("dir");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("dot") << "." << false << false;
        QTest::newRow("dot dot") << ".." << false << false;
        // DirExists is true for a plain file as well: it tells that a visible entry of this name
        // exists, not that the entry is a folder. Callers who need a folder must check further.
        QTest::newRow("file") << "e/plain.txt" << true << true;
        // A hidden file counts as absent for both functions although it is on disk.
        QTest::newRow("hidden file") << "e/.hidden" << false << false;
        QTest::newRow("folder") << "e/sub" << false << true;
        QTest::newRow("missing") << "e/missing.txt" << false << false;
        // "*" and "?" are ordinary characters in a Linux name, never patterns.
        QTest::newRow("star in the name") << "e/a*b" << true << true;
        QTest::newRow("star as a pattern") << "e/*.txt" << false << false;
        QTest::newRow("question mark as a pattern") << "e/plain.tx?" << false << false;
    }
    void existence() {
        QFETCH(QString, name);
        QFETCH(bool, file);
        QFETCH(bool, dir);
        // The files are set up again for each row; creating an existing folder and overwriting the
        // files does no harm.
        QDir(m_dir.path()).mkpath(QStringLiteral("e/sub"));
        writeFile(path(QStringLiteral("e/plain.txt")), "x");
        writeFile(path(QStringLiteral("e/.hidden")), "x");
        writeFile(path(QStringLiteral("e/a*b")), "x");
        // Empty and dot names are passed on as they are. Joined with the test folder they would
        // become the path of a real folder and test something else.
        const QString full = name.startsWith(QLatin1String("e/")) ? path(name) : name;
        QCOMPARE(FileExists(full), file);
        QCOMPARE(DirExists(full), dir);
    }

    void sizes() {
        const QString big = path(QStringLiteral("big.bin"));
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 5368709243 bytes do not fit into 32 bits; a size cut to its low half would come back as
        // 1073741947.
        const qint64 fiveGB = 5LL * 1024 * 1024 * 1024 + 123;
        // Extending the file this way writes no data, so on most Linux file systems it takes
        // hardly any space. Where it is refused, the rest of this test is skipped too.
        if (!f.resize(fiveGB))
            QSKIP("no sparse 5 GB file here");
        f.close();
        QCOMPARE(FileSizeByFind(big), fiveGB);
        QFile::remove(big);
        // A missing file and a folder both give 0, so the result alone does not tell them from an
        // empty file.
        QCOMPARE(FileSizeByFind(path(QStringLiteral("missing"))), 0);
        QCOMPARE(FileSizeByFind(m_dir.path()), 0);

        // The low half arrives as a signed number but counts as unsigned: -1 stands for
        // 4294967295. In the last case the high half adds 4294967296 and the low half 2147483648,
        // where a sign-extended low half would give 2147483648 in all.
        QCOMPARE(SizeFromHiLo(0, -1), 4294967295LL);
        QCOMPARE(SizeFromHiLo(1, 0), 4294967296LL);
        QCOMPARE(SizeFromHiLo(1, static_cast<int32_t>(0x80000000u)), 6442450944LL);
    }

    void allBytesRoundTrip() {
        const QString file = path(QStringLiteral("bytes.bin"));
        QVERIFY(WriteStringToFile(file, cp1252::toUnicode(allBytes())));
        // One character becomes one byte on disk: the file holds the 256 bytes unchanged, with no
        // byte order mark and no translated line ends.
        QCOMPARE(readFile(file), allBytes());
        const QString text = ReadFileToString(file);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1252::fromUnicode(text), allBytes());
        // Missing files and folders are read as empty text, not reported as an error.
        QCOMPARE(ReadFileToString(path(QStringLiteral("missing"))), QString());
        QCOMPARE(ReadFileToString(m_dir.path()), QString());
    }

    // Template and separator readers return from every hostile file; only regular files
    // within the cap are read.
    void hostileFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        // The rows come from the fixture's own list, so a kind added there is tested here as well.
        // Unless its name starts with one of the three prefixes, it is expected to be readable.
        for (const QString& kind : HostileFiles::Kinds())
            QTest::newRow(qPrintable(kind))
                << kind
                << !(kind.startsWith("fifo") || kind.startsWith("link") ||
                     kind.startsWith("200 MB"));
    }
    void hostileFiles() {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        // The hexadecimal form of the kind serves as the file name. It is unique for each row and
        // free of blanks and slashes, whatever the kind is called.
        const QString file =
            HostileFiles::Make(m_dir.path(), kind, QString::fromLatin1(kind.toUtf8().toHex()));
        QVERIFY(!file.isEmpty());
        QCOMPARE(!ReadFileToString(file).isEmpty(), read);
        bool quoted = false;
        // Separator detection must follow the same limits as the text reader: an empty result for
        // a file that is not read, a separator for the others.
        QCOMPARE(!DetectCsvSeparator(file, quoted).isEmpty(), read);
    }

    void failedWriteKeepsTheOldFile() {
        const QString file = path(QStringLiteral("keep.txt"));
        writeFile(file, "old contents");
        MsgBox::Scripted boxes;
        // The answer has to be queued before the failing call, which shows its box while it runs.
        boxes.answer(MsgBox::Result::Ok);
        {
            // A hundred characters need a hundred bytes, well over the limit of 16, so the write
            // breaks off. The inner block ends the limit before the results are read and before
            // later tests write files.
            FileSizeLimit limit(16);
            QVERIFY(!WriteStringToFile(file, QString(100, QLatin1Char('n'))));
        }
        QCOMPARE(readFile(file), QByteArray("old contents"));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Fehler beim Schreiben der Datei ") + file});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        // No partly written file with a name derived from the target may stay beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("keep.txt*")}, QDir::Files),
                 QStringList{QStringLiteral("keep.txt")});
    }

    void killEx() {
        MsgBox::Scripted boxes; // any box here ends the test
        bool ok = false;
        // A file that does not exist counts as deleted, because the caller wants the name to be
        // free.
        KillEx(path(QStringLiteral("never-there")), ok);
        QVERIFY(ok);

        const QString file = path(QStringLiteral("doomed.txt"));
        writeFile(file, "x");
        // Reset, so that the true below has to come from this call and not from the one before.
        ok = false;
        KillEx(file, ok);
        QVERIFY(ok);
        QVERIFY(!QFile::exists(file));

        // A folder or a hidden file is no file to delete.
        const QString hidden = path(QStringLiteral(".keep"));
        writeFile(hidden, "x");
        // Both calls leave ok true without deleting anything, just as for a missing file. A true
        // result therefore does not prove that the path is free.
        KillEx(hidden, ok);
        KillEx(m_dir.path(), ok);
        QVERIFY(ok);
        QVERIFY(QFile::exists(hidden));
    }

    void killExAsksUntilTheUserGivesUp() {
        // Files of /proc cannot be deleted, not even by root.
        const QString undeletable = QStringLiteral("/proc/version");
        if (!FileExists(undeletable))
            QSKIP("no /proc here");
        MsgBox::Scripted boxes;
        // Retry leads to a second attempt, which fails as well and asks again; Cancel ends the
        // loop and leaves ok false. That makes two boxes for two attempts.
        boxes.answer(MsgBox::Result::Retry);
        boxes.answer(MsgBox::Result::Cancel);
        // Starts as true, so the failure must be written by the call.
        bool ok = true;
        KillEx(undeletable, ok);
        QVERIFY(!ok);
        QCOMPARE(boxes.shown().size(), size_t(2));
        const MsgBox::Request& box = boxes.shown().front();
        QCOMPARE(box.text,
                 QStringLiteral("Die Datei /proc/version konnte nicht ersetzt bzw. gelöscht "
                                "werden. Vermutlich haben Sie kein Schreibrecht in dem Ordner "
                                "oder aber die Datei ist aktuell von einem anderen Programm "
                                "geöffnet.\r\nVersuch wiederholen?"));
        QCOMPARE(box.buttons, MsgBox::Buttons::RetryCancel);
        QCOMPARE(box.icon, MsgBox::Icon::Question);
    }

    void renameNeverReplaces() {
        const QString from = path(QStringLiteral("r-old.txt"));
        const QString to = path(QStringLiteral("r-new.txt"));
        writeFile(from, "old");
        writeFile(to, "precious");
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        // The plain rename call of a POSIX system replaces an existing file without asking, so the
        // helper has to refuse by itself. Both files must keep their contents.
        RenameFileOrFolder(from, to);
        QCOMPARE(readFile(to), QByteArray("precious"));
        QCOMPARE(readFile(from), QByteArray("old"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die Datei bzw. der Ordner ") + from +
                                            QStringLiteral(" existiert bereits. Umbennen nicht "
                                                           "möglich.")});
    }
    void renameFilesAndFolders() {
        MsgBox::Scripted boxes;
        const QString from = path(QStringLiteral("r-file"));
        writeFile(from, "data");
        // No answer is queued yet: the renames that succeed, and the one with a missing source,
        // must show no box.
        RenameFileOrFolder(from, path(QStringLiteral("r-file2")));
        QCOMPARE(readFile(path(QStringLiteral("r-file2"))), QByteArray("data"));
        QVERIFY(!QFile::exists(from));

        QDir(m_dir.path()).mkpath(QStringLiteral("r-dir/inner"));
        RenameFileOrFolder(path(QStringLiteral("r-dir")), path(QStringLiteral("r-dir2")));
        QVERIFY(QFileInfo(path(QStringLiteral("r-dir2/inner"))).isDir());

        RenameFileOrFolder(path(QStringLiteral("no-such")), path(QStringLiteral("x"))); // quiet
        QVERIFY(!QFile::exists(path(QStringLiteral("x"))));

        // Queued this late on purpose, since the next call is the one that may ask. Its target
        // lies in a folder that does not exist, and the helper reports this instead of creating
        // the folder.
        boxes.answer(MsgBox::Result::Ok);
        RenameFileOrFolder(path(QStringLiteral("r-file2")), path(QStringLiteral("nodir/x")));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die Datei bzw. der Ordner ") +
                                            path(QStringLiteral("r-file2")) +
                                            QStringLiteral(" konnte nicht umbenannt werden.")});
    }

    void ensureDirExists() {
        MsgBox::Scripted boxes; // no box while folders can be made
        EnsureDirExists(path(QStringLiteral("d1/a/b/c")));
        QVERIFY(QFileInfo(path(QStringLiteral("d1/a/b/c"))).isDir());
        // A final slash must not produce a further, nameless folder level or a failure.
        EnsureDirExists(path(QStringLiteral("d2/x/")));
        QVERIFY(QFileInfo(path(QStringLiteral("d2/x"))).isDir());
        // Hidden folders on the way, or a hidden folder as the goal, are no failure.
        EnsureDirExists(path(QStringLiteral(".d3/.inner")));
        QVERIFY(QFileInfo(path(QStringLiteral(".d3/.inner"))).isDir());
        // The second call finds the folder in place. DirExists answers false for hidden names, so
        // a check built on it would take this for a failure and show a box.
        EnsureDirExists(path(QStringLiteral(".d3/.inner")));
        // The root exists already and needs no box, even though the variant without a box answers
        // false for it.
        EnsureDirExists(QStringLiteral("/"));

        QVERIFY(EnsureDirExistsNoMsgBox(path(QStringLiteral("d4/y/z/"))));
        QVERIFY(QFileInfo(path(QStringLiteral("d4/y/z"))).isDir());
    }

    // Only an empty folder text and the root are refused; a short name is a folder like any.
    void ensureDirShortTexts_data() {
        QTest::addColumn<QString>("folder"); // relative to the test folder
        QTest::addColumn<bool>("made");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("root written twice") << "//" << false;
        QTest::newRow("one letter") << "a" << true;
        QTest::newRow("two letters with a slash") << "ab/" << true;
        QTest::newRow("three letters") << "abc" << true;
    }
    void ensureDirShortTexts() {
        QFETCH(QString, folder);
        QFETCH(bool, made);
        // The rows hold relative texts, so the working folder is moved to the test folder for the
        // calls and put back afterwards.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        MsgBox::Scripted boxes; // never a box
        // The variant without a box runs first and creates the folder; EnsureDirExists then meets
        // an existing folder or a refused text, and must stay silent in both cases.
        const bool result = EnsureDirExistsNoMsgBox(folder);
        EnsureDirExists(folder);
        const bool isDir = QFileInfo(m_dir.filePath(folder)).isDir();
        // Restored before the comparisons, because a failing one leaves the function and would
        // keep the wrong working folder for the tests that follow.
        QDir::setCurrent(before);
        QCOMPARE(result, made);
        // Looks at the disk just for the rows that should create a folder. For the refused texts
        // the returned value decides, since the root is there in any case.
        QVERIFY(isDir || !made);
    }
    void ensureDirExistsFailure() {
        const QString blocker = path(QStringLiteral("blocker"));
        writeFile(blocker, "a file where a folder should go");
        // A path cannot continue below a plain file, so creating this folder fails for root too,
        // which a test based on missing rights would not.
        const QString wanted = blocker + QStringLiteral("/sub/");
        QVERIFY(!EnsureDirExistsNoMsgBox(wanted));

        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        EnsureDirExists(wanted);
        // The message names the path without its final slash, although the slash was passed in.
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Der Pfad \"") + blocker +
                             QStringLiteral("/sub\" konnte nicht erstellt werden. Bitte wenden Sie "
                                            "sich an den Programmautor.")});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Critical);
    }

    void writeTest_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("without final slash") << "";
        QTest::newRow("with final slash") << "/";
    }
    void writeTest() {
        QFETCH(QString, suffix);
        const QString folder = path(QStringLiteral("wt"));
        QDir().mkpath(folder);
        MsgBox::Scripted boxes;
        // No answer is queued, so a successful write test must be silent, with or without the
        // final slash.
        QVERIFY(WriteTest(folder + suffix));
        // The check may not leave a trace in the folder; hidden entries are listed as well, so a
        // forgotten hidden file would show.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
    void writeTestFailure() {
        const QString folder = path(QStringLiteral("not-there"));
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        // A missing folder counts as not writable: the result is false and the user is told which
        // path is meant.
        QVERIFY(!WriteTest(folder));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("In den Pfad ") + folder +
                                            QStringLiteral(" konnte nicht geschrieben werden.")});
    }

    void pathParts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("bareName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        // A dot in a folder name is no start of an extension; the name is cut at the last slash
        // first.
        QTest::newRow("dot only in a folder") << "/x.y/file"
                                              << ""
                                              << "file"
                                              << "file"
                                              << "/x.y/";
        // The extension starts after the last dot while the bare name ends at the first, so
        // "b.c.d" gives "d" and "b", and the "c" in the middle appears in neither. Joining the two
        // parts does not give back the full name.
        QTest::newRow("several dots") << "/a/b.c.d"
                                      << "d"
                                      << "b"
                                      << "b.c.d"
                                      << "/a/";
        // Without a slash the parent is empty, not the current folder.
        QTest::newRow("bare name") << "file.tar.gz"
                                   << "gz"
                                   << "file"
                                   << "file.tar.gz"
                                   << "";
        QTest::newRow("no extension") << "/home/u/file"
                                      << ""
                                      << "file"
                                      << "file"
                                      << "/home/u/";
        QTest::newRow("root file") << "/b.txt"
                                   << "txt"
                                   << "b"
                                   << "b.txt"
                                   << "/";
        // A path that ends in a slash has no file name and is its own parent, so asking for the
        // parent again does not climb a level.
        QTest::newRow("folder with final slash") << "/a/b/"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "/a/b/";
        // The leading dot counts as the first and the last one: the bare name is empty and the
        // rest of the name is the extension.
        QTest::newRow("hidden file") << "/a/.profile"
                                     << "profile"
                                     << ""
                                     << ".profile"
                                     << "/a/";
    }
    void pathParts() {
        // This local text hides the path() helper of the class. The paths are plain text, and none
        // of them has to exist on disk.
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QFETCH(QString, bareName);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QCOMPARE(GetFileExtension(path), extension);
        QCOMPARE(GetFileNameOfPath(path, false), bareName);
        QCOMPARE(GetFileNameOfPath(path, true), name);
        QCOMPARE(GetParentFolder(path), parent);
    }

    void clearTempFolder() {
        // Lies below the storage path set in initTestCase, which is where ClearTempFolder looks.
        const QString temp = path(QStringLiteral("config/temp"));
        QDir().mkpath(temp + QStringLiteral("/sub"));
        writeFile(temp + QStringLiteral("/conv.mid"), "x");
        // A file without a dot must go as well, so the clearing may not depend on an extension.
        writeFile(temp + QStringLiteral("/noext"), "x");
        writeFile(temp + QStringLiteral("/.hidden"), "x");
        writeFile(temp + QStringLiteral("/sub/inner"), "x");
        ClearTempFolder();
        // Visible files directly in the folder are deleted, while hidden files and subfolders
        // stay. Sorting by name makes the order of the list predictable.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name),
                 (QStringList{QStringLiteral(".hidden"), QStringLiteral("sub")}));
        QVERIFY(QFile::exists(temp + QStringLiteral("/sub/inner")));
    }

    void browseForFolder() {
        ScriptedFileDialogs dialogs;
        dialogs.answer({QStringLiteral("/home/u/Downloads")});
        // An empty answer stands for a cancelled dialog and comes back as an empty text.
        dialogs.answer({});
        QCOMPARE(BrowseForFolder(), QStringLiteral("/home/u/Downloads"));
        QCOMPARE(BrowseForFolder(nullptr, QStringLiteral("Zielordner für Download auswählen")),
                 QString());
        QCOMPARE(dialogs.calls.size(), size_t(2));
        // The first call passes no title and gets the default one.
        QCOMPARE(dialogs.calls[0].title, QStringLiteral("Wählen Sie einen Ordner aus"));
        QCOMPARE(dialogs.calls[1].title, QStringLiteral("Zielordner für Download auswählen"));
    }

    void childProcesses_data() {
        QTest::addColumn<ProcessResult>("result");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("exitCode");
        // One result is changed from row to row, and each row stores a copy of its state at that
        // moment. Untouched, it describes a program that did not start.
        ProcessResult r;
        QTest::newRow("could not start") << r << false << -1;
        r.started = true;
        r.exitCode = 0;
        QTest::newRow("exit 0") << r << true << 0;
        r.exitCode = 2;
        QTest::newRow("exit 2") << r << false << 2;
        // Back to 0, so that the time limit alone makes the row fail. An exit code of 0 does not
        // count as success after a timeout or a crash.
        r.exitCode = 0;
        r.timedOut = true;
        QTest::newRow("time limit") << r << false << -1;
        // Cleared, so that the last row tests the crash by itself.
        r.timedOut = false;
        r.crashed = true;
        QTest::newRow("crashed") << r << false << -1;
    }
    void childProcesses() {
        QFETCH(ProcessResult, result);
        QFETCH(bool, success);
        QFETCH(int, exitCode);
        FakeProcessRunner runner;
        // Queued twice, because both helpers below take one result each.
        runner.queue(result);
        runner.queue(result);
        QWidget owner;
        // The argument with a blank must reach the program as one entry; joined into a command
        // line and split again it would become two.
        const QStringList args{QStringLiteral("-enc"), QStringLiteral("in raw"),
                               QStringLiteral("out")};
        QCOMPARE(ShellExecuteAndWait(&owner, QStringLiteral("/usr/lib/korvo/g722enc"), args,
                                     QStringLiteral("/tmp/w"), true),
                 success);
        // The window passed as owner must be usable again once the wait is over, also when the
        // program failed or did not start.
        QVERIFY(owner.isEnabled());
        // Returns the exit code where ShellExecuteAndWait gives just success or failure; -1 covers
        // a failed start, a timeout and a crash alike.
        QCOMPARE(ShellAndWait(QStringLiteral("/usr/bin/sox"), args, QStringLiteral("/tmp/w"), 30),
                 exitCode);
        QCOMPARE(runner.calls.size(), size_t(2));
        QCOMPARE(runner.calls[0].program, QStringLiteral("/usr/lib/korvo/g722enc"));
        QCOMPARE(runner.calls[0].args, args);
        QCOMPARE(runner.calls[0].workingDir, QStringLiteral("/tmp/w"));
        // The first helper takes no limit from its caller but must still set one, so that a
        // hanging program cannot block the wait for ever. The second passes on the 30 seconds it
        // was given.
        QVERIFY(runner.calls[0].timeoutSeconds > 0);
        QCOMPARE(runner.calls[1].timeoutSeconds, 30.0);
    }

    void noAssociatedApp_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<QString>("title");
        // Stored as a plain number, which needs no meta-type declaration, and cast back before it
        // is queued.
        QTest::addColumn<int>("answer"); // MsgBox::Result
        QTest::addColumn<QStringList>("openedFolders");
        const QString assoc = QStringLiteral("Korvo - fehlende Dateiassoziation");
        const QString video = QStringLiteral(
            "Auf Ihrem Rechner ist aktuell kein Programm zum Öffnen von *.3GP Videos oder *.AMR "
            "Daeien installiert.\r\nBitte installieren Sie sich das passende Programm. Eine "
            "Auswahl finden Sie auf der Pellora! Homepage im Internet im Bereich Software > "
            "Download.");
        const QString ringtone = QStringLiteral(
            "Aus urheberrechtlichen Gründen können mit Korvo keine Klingeltöne aus dem Telefon "
            "zurück in weit verbreitete Audioformate (*.wav oder *.mp3) umgewandelt werden.\r\n\r\n"
            "Sie können den Klingelton aber auf Ihrem Computer speichern und auf ein anderes "
            "Telefon übertragen, indem Sie oben die Knöpfe \"PC -> Tel\" bzw. \"PC <- Tel\" "
            "verwenden.");
        const int ok = int(MsgBox::Result::Ok);
        // The extension is compared without regard to case: "amr" and "3GP" lead to the same text.
        QTest::newRow("amr, lower case") << "/d/clip.amr" << video << assoc << ok << QStringList();
        QTest::newRow("3gp") << "/d/clip.3GP" << video << assoc << ok << QStringList();
        QTest::newRow("l22") << "/d/ton.L22" << ringtone << "Korvo" << ok << QStringList();
        const QString other =
            QStringLiteral("Für die Datei /d/doc.Xyz ist auf Ihrem Rechner aktuell kein Programm "
                           "als Standard zum Öffnen dieses Dateityps festgelegt.\r\nBitte "
                           "installieren Sie ein Programm, das mit *.Xyz Dateien umgehen kann.");
        // For other types the message repeats the extension as it is written, and the box is a
        // real question: Yes opens the folder of the file, given without its final slash, and No
        // opens nothing.
        QTest::newRow("other, yes opens the folder")
            << "/d/doc.Xyz" << other << assoc << int(MsgBox::Result::Yes)
            << QStringList{QStringLiteral("/d")};
        QTest::newRow("other, no")
            << "/d/doc.Xyz" << other << assoc << int(MsgBox::Result::No) << QStringList();
    }
    void noAssociatedApp() {
        QFETCH(QString, file);
        QFETCH(QString, textStart);
        QFETCH(QString, title);
        QFETCH(int, answer);
        QFETCH(QStringList, openedFolders);
        FakeLauncher launcher;
        MsgBox::Scripted boxes;
        boxes.answer(static_cast<MsgBox::Result>(answer));
        HandleNoAssociatedApp(file);
        QCOMPARE(boxes.shown().size(), size_t(1));
        // Compares the start of the text, which leaves room for a further sentence behind it, such
        // as the question in the last two cases.
        QVERIFY2(boxes.shown().front().text.startsWith(textStart),
                 qPrintable(boxes.shown().front().text));
        QCOMPARE(boxes.shown().front().title, title);
        QCOMPARE(QStringList(launcher.openedFolders.begin(), launcher.openedFolders.end()),
                 openedFolders);
        // Whatever the answer, the file itself is not handed to the launcher, as there is no
        // program for it.
        QVERIFY(launcher.openedFiles.empty());
    }

    void soundPlayback() {
        FakeSoundPlayer player;
        // Connected before the first playback, because MciPlay already emits the signal once.
        QSignalSpy stopping(&mciEvents(), &MciEvents::stopping);
        QVERIFY(MciPlay(QStringLiteral("/d/ring.mid")));
        // The remembered name carries quotation marks while the player gets the bare path, so the
        // two cannot be compared directly.
        QCOMPARE(MciCurrentFile, QStringLiteral("\"/d/ring.mid\""));
        QCOMPARE(player.played, QStringList{QStringLiteral("/d/ring.mid")});

        MciStop();
        QVERIFY(MciCurrentFile.isEmpty());
        QVERIFY(!player.isPlaying());
        // MciPlay stops whatever is running before it starts, which emits the first signal even
        // though nothing was playing.
        QCOMPARE(stopping.count(), 2); // before the playback and now

        // After a failed start no file may be remembered as the current one.
        player.succeed = false;
        QVERIFY(!MciPlay(QStringLiteral("/d/broken.wav")));
        QVERIFY(MciCurrentFile.isEmpty());
    }
};

// childProcesses creates a QWidget, which needs the full QApplication that this macro sets up.
QTEST_MAIN(TestMdlKonverterFiles)
#include "test_mdlkonverter_files.moc"
