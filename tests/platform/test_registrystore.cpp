/*
 * Checks a registry-like store that keeps keys and values in an INI file, mostly by changing it
 * through RegistryStore and then reading it back, or by looking at the file's raw text. Qt Test
 * calls init() before each test function and each row of its data table, so a test starts with no
 * store file and builds the keys it needs itself. The locking tests hold the store's lock from a
 * second descriptor or let two child processes write at once, and then compare what was reported
 * with what is stored. One test uses the native settings file instead, which works only because
 * main() redirects the configuration folders first.
 */
#include "fixtures/flockas.h"
#include "registrystore.h"

#include "../fixtures/childprocess.h"
#include "../fixtures/flockas.h"
#include "../fixtures/testclock.h"
#include "../fixtures/useraction.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/file.h>
#include <vector>

using RegistryStore::Root;

// The key that maps to the top of the store file: its values go to the file's general section and
// its sub-keys become sections. Tests reach sub-keys by appending a backslash and a name.
static const QString kOwnKey = QStringLiteral("Software\\Tannhoff Computer\\Korvo");

class TestRegistryStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the running test's store file. init() sets it, and tests use it to look at the file
    // behind the store's back or to lock it.
    QString m_file;

    // Gives an empty array when the file cannot be opened. Tests that compare the text before and
    // after a change therefore make a checked write first, so that there is a file to read.
    QByteArray fileText() const {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init() {
        // The name comes from the test function and not from the data row, so all rows of one
        // function share a path. That is why the file of the row before has to be removed next.
        m_file = m_dir.filePath(QStringLiteral("registry-%1.ini")
                                    .arg(QString::fromLatin1(QTest::currentTestFunction())));
        // Happens before the store is told the path, so the store meets a file that does not
        // exist. The result is ignored because there is usually nothing to delete.
        QFile::remove(m_file);
        RegistryStore::setFileForTests(m_file);
    }
    // An empty path sends the store back to the native file. Qt Test calls this after a failed
    // test too, so no path leaks into the next one.
    void cleanup() { RegistryStore::setFileForTests(QString()); }

    // Each row holds what is written and what must come back, including its type: text returns as
    // the same text, and integers return as qint32 whatever integer type went in.
    void valuesRoundTrip_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text") << QVariant("$DEFAULTPATH") << QVariant("$DEFAULTPATH");
        QTest::newRow("empty text") << QVariant("") << QVariant("");
        QTest::newRow("folder with blanks")
            << QVariant("/home/u/Meine Daten/Korvo") << QVariant("/home/u/Meine Daten/Korvo");
        // Qt's INI format splits an unquoted value at commas into a list, so this text must be
        // stored in a way that brings it back as one string.
        QTest::newRow("comma is not a list") << QVariant("a, b,c") << QVariant("a, b,c");
        QTest::newRow("blanks kept") << QVariant("  x  ") << QVariant("  x  ");
        // Quotes, the equals sign, the semicolon and a leading at sign have a meaning of their own
        // in Qt's INI syntax and must survive as plain characters.
        QTest::newRow("quotes and at") << QVariant("@\"q\"=;#") << QVariant("@\"q\"=;#");
        QTest::newRow("non-ASCII") << QVariant("Grüße €") << QVariant("Grüße €");
        // Hexadecimal 2a is 42, so a store that marks numbers with such a prefix could take this
        // text for a number. It must return as the same 14 characters.
        QTest::newRow("text looking like a number")
            << QVariant("dword:0000002a") << QVariant("dword:0000002a");
        QTest::newRow("text looking like a tag") << QVariant("sz:x") << QVariant("sz:x");
        // Together with the next row this pins the type: the text 42 stays a string while the
        // number 42 stays a number.
        QTest::newRow("digits stay text") << QVariant("42") << QVariant("42");
        QTest::newRow("number") << QVariant(42) << QVariant(qint32(42));
        QTest::newRow("negative number") << QVariant(-115200) << QVariant(qint32(-115200));
        QTest::newRow("16-bit number") << QVariant::fromValue<qint16>(7) << QVariant(qint32(7));
        // 4294967295 does not fit a qint32. Its 32 bits are kept and read as signed, which gives
        // -1.
        QTest::newRow("unsigned wraps like a DWORD")
            << QVariant(0xffffffffu) << QVariant(qint32(-1));
    }
    void valuesRoundTrip() {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", value), 0);
        const QVariant got = RegistryStore::read(Root::CurrentUser, kOwnKey, "StoragePath");
        // QVariant treats equal numbers of different integer types as equal, so comparing values
        // alone would accept a 64-bit 7 where a qint32 7 is expected. The type is checked first
        // for that reason.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }

    // Key paths and value names match in any mix of upper and lower case, for reading as well as
    // for writing.
    void keysAndNamesIgnoreCase() {
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3", "/dev/a"),
                 0);
        QCOMPARE(RegistryStore::read(Root::CurrentUser,
                                     "SOFTWARE\\tannhoff computer\\KORVO\\comports", "com3"),
                 QVariant("/dev/a"));
        // A write in another spelling replaces the value instead of adding a second one.
        QCOMPARE(RegistryStore::write(Root::CurrentUser,
                                      "software\\TANNHOFF COMPUTER\\korvo\\COMPORTS", "Com3",
                                      "/dev/b"),
                 0);
        // The list holds the name as it was first written, COM3, although the later write that
        // replaced its value spelled it Com3.
        QCOMPARE(RegistryStore::valueNames(Root::CurrentUser, kOwnKey + "\\ComPorts"),
                 QStringList{"COM3"});
        QCOMPARE(RegistryStore::read(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3"),
                 QVariant("/dev/b"));
    }

    // Looks at the raw text, because the layout of the file is part of what must hold: people can
    // edit it by hand.
    void ownKeyIsTheRootOfTheFile() {
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "$APPPATH"), 0);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM12", "/dev/x"),
                 0);
        // A key outside the program's own shares the same file, so it needs a place there that
        // cannot be mistaken for one of the program's values.
        QCOMPARE(RegistryStore::write(Root::CurrentUser, "Software\\Other", "Name", "v"), 0);
        const QByteArray text = fileText();
        // The searched text spans the section header and the line below it, so it proves in which
        // section the value sits and not merely that it exists. Passing the whole file as the
        // message shows the actual layout on failure.
        QVERIFY2(text.contains("[General]\nStoragePath=$APPPATH"), text.constData());
        QVERIFY2(text.contains("[ComPorts]\nCOM12=/dev/x"), text.constData());
        QCOMPARE(RegistryStore::read(Root::CurrentUser, "Software\\Other", "Name"), QVariant("v"));
        // Another key's values are not the program's own.
        QVERIFY(!RegistryStore::read(Root::CurrentUser, kOwnKey, "Name").isValid());
    }

    // Names belong to one key alone: the sub-key's three names do not show up in the parent's
    // list, nor the parent's name in the sub-key's.
    void valueNamesListTheKey() {
        for (const char* n : {"COM1", "COM12", "COM3"})
            QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\ComPorts", n, "/dev/n"),
                     0);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "x"), 0);
        // The order of the names is not part of the contract, so the list is sorted before
        // comparing. Sorting is by text, which puts COM12 between COM1 and COM3.
        QStringList names = RegistryStore::valueNames(Root::CurrentUser, kOwnKey + "\\ComPorts");
        names.sort();
        QCOMPARE(names, (QStringList{"COM1", "COM12", "COM3"}));
        QCOMPARE(RegistryStore::valueNames(Root::CurrentUser, kOwnKey), QStringList{"StoragePath"});
        // Asking a key that does not exist gives an empty list and is no error.
        QVERIFY(RegistryStore::valueNames(Root::CurrentUser, kOwnKey + "\\Missing").isEmpty());
    }

    // Keys exist by themselves: with values only, with sub-keys only, or empty.
    void keysExistAndList_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QStringList>("subKeys");
        // The root goes through the table as an int and is cast back to Root in the test.
        const int user = int(Root::CurrentUser);
        // Only direct children are expected, so Child is missing here and appears under Parent.
        // The names stand in sorted order because the test sorts what it gets.
        QTest::newRow("own key") << user << kOwnKey << true
                                 << QStringList{"ComPorts", "Empty", "Parent"};
        QTest::newRow("values only") << user << kOwnKey + "\\ComPorts" << true << QStringList();
        QTest::newRow("other spelling")
            << user << "software\\TANNHOFF COMPUTER\\korvo\\parent" << true << QStringList{"Child"};
        QTest::newRow("empty key") << user << kOwnKey + "\\Empty" << true << QStringList();
        QTest::newRow("missing key") << user << kOwnKey + "\\Missing" << false << QStringList();
        QTest::newRow("missing below an existing key")
            << user << kOwnKey + "\\Parent\\Missing" << false << QStringList();
        // The path exists under the current user only. A lookup that ignored the root would find
        // it here as well.
        QTest::newRow("local machine")
            << int(Root::LocalMachine) << kOwnKey << false << QStringList();
    }
    // Builds the same small tree for every row: ComPorts with a value, Parent with nothing but the
    // sub-key Child, and Empty with nothing at all. The row then says which key to ask about.
    void keysExistAndList() {
        QFETCH(int, root);
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QFETCH(QStringList, subKeys);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3", "/dev/a"),
                 0);
        // Parent is never created by name. It has to exist because a key below it does.
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\Parent\\Child", "V", "x"), 0);
        QVERIFY(RegistryStore::createKey(Root::CurrentUser, kOwnKey + "\\Empty"));
        QCOMPARE(RegistryStore::keyExists(Root(root), key), exists);
        QStringList names = RegistryStore::keyNames(Root(root), key);
        names.sort();
        QCOMPARE(names, subKeys);
    }

    // An INI section without entries has nothing to keep it alive, so the store needs something in
    // the file for an empty key, and callers must not get to see that as a value.
    void emptyKeyIsInTheFile() {
        QVERIFY(RegistryStore::createKey(Root::CurrentUser, kOwnKey + "\\Empty"));
        QVERIFY2(fileText().contains("[Empty]"), fileText().constData());
        // What keeps it is no value.
        QVERIFY(RegistryStore::valueNames(Root::CurrentUser, kOwnKey + "\\Empty").isEmpty());
        // Creating it again, or its first value, leaves one key with that value only.
        QVERIFY(RegistryStore::createKey(Root::CurrentUser, kOwnKey + "\\EMPTY"));
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\Empty", "V", "x"), 0);
        // Exactly one name may be listed, so whatever marked the key as empty is either gone or
        // still hidden once a real value is there.
        QCOMPARE(RegistryStore::valueNames(Root::CurrentUser, kOwnKey + "\\Empty"),
                 QStringList{"V"});
        // Creating the key again as EMPTY neither added a second key nor changed the first
        // spelling.
        QCOMPARE(RegistryStore::keyNames(Root::CurrentUser, kOwnKey), QStringList{"Empty"});
    }

    // A key goes with its values and sub-keys; its parent, and a value of the parent that
    // shares the key's name, stay.
    void removeKeyTakesItsSubtree_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("removed");
        // What the test's probes still find after the removal, in the order in which it probes.
        QTest::addColumn<QStringList>("remaining");
        const int user = int(Root::CurrentUser);
        // Everything the test sets up. Rows whose removal must fail expect this list unchanged.
        const QStringList all{"value ComPorts", "ComPorts", "ComPorts\\Old", "Parent",
                              "Parent\\Child"};
        // The lower-case path removes ComPorts along with its sub-key Old, while the value
        // ComPorts of the own key stays: a key and a value may share a name, and removing one must
        // not touch the other.
        QTest::newRow("key with sub-key")
            << user << kOwnKey + "\\comports" << true
            << QStringList{"value ComPorts", "Parent", "Parent\\Child"};
        QTest::newRow("sub-key of a key with values")
            << user << kOwnKey + "\\ComPorts\\Old" << true
            << QStringList{"value ComPorts", "ComPorts", "Parent", "Parent\\Child"};
        // Parent has no values and loses its only sub-key here, so it would vanish with it unless
        // the store keeps it as an empty key.
        QTest::newRow("last sub-key leaves its parent")
            << user << kOwnKey + "\\Parent\\Child" << true
            << QStringList{"value ComPorts", "ComPorts", "ComPorts\\Old", "Parent"};
        QTest::newRow("own key") << user << kOwnKey << true << QStringList();
        QTest::newRow("missing key") << user << kOwnKey + "\\Missing" << false << all;
        // An empty path would match every key if it were taken as a prefix. It has to be refused
        // and nothing may go.
        QTest::newRow("root of the hive") << user << "" << false << all;
        QTest::newRow("local machine") << int(Root::LocalMachine) << kOwnKey << false << all;
    }
    // Builds the full tree, removes one key and then probes each piece on its own, so a removal
    // that takes too much is noticed just like one that takes too little.
    void removeKeyTakesItsSubtree() {
        QFETCH(int, root);
        QFETCH(QString, key);
        QFETCH(bool, removed);
        QFETCH(QStringList, remaining);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "ComPorts", "v"), 0);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3", "/dev/a"),
                 0);
        QVERIFY(RegistryStore::createKey(Root::CurrentUser, kOwnKey + "\\ComPorts\\Old"));
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\Parent\\Child", "V", "x"), 0);

        QCOMPARE(RegistryStore::removeKey(Root(root), key), removed);
        QStringList found;
        if (RegistryStore::read(Root::CurrentUser, kOwnKey, "ComPorts") == QVariant("v"))
            found << "value ComPorts";
        // The list comparison depends on order, so these names must stay in the same order as in
        // the rows of the data table.
        for (const QString k : {"ComPorts", "ComPorts\\Old", "Parent", "Parent\\Child"})
            if (RegistryStore::keyExists(Root::CurrentUser, kOwnKey + "\\" + k))
                found << k;
        QCOMPARE(found, remaining);
        // The own key disappears only when it is the one removed, and that is the single row with
        // nothing remaining.
        QCOMPARE(RegistryStore::keyExists(Root::CurrentUser, kOwnKey), !remaining.isEmpty());
    }

    // A value goes alone: a sub-key of the same name and the key itself stay.
    void removingAValueKeepsKeys() {
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "ComPorts", "v"), 0);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3", "/dev/a"),
                 0);
        // The name fits both a value and a sub-key, and only the value may go. The read that
        // follows shows that the sub-key still has its content.
        QVERIFY(RegistryStore::remove(Root::CurrentUser, kOwnKey, "ComPorts"));
        QCOMPARE(RegistryStore::read(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3"),
                 QVariant("/dev/a"));
        QVERIFY(RegistryStore::remove(Root::CurrentUser, kOwnKey + "\\ComPorts", "COM3"));
        // COM3 was the last value of ComPorts. The key must outlive it and become an empty key.
        QVERIFY(RegistryStore::keyExists(Root::CurrentUser, kOwnKey + "\\ComPorts"));
        QVERIFY(RegistryStore::valueNames(Root::CurrentUser, kOwnKey + "\\ComPorts").isEmpty());
    }

    // Pairs of key and name that all miss the one value the test stores, each in another way.
    void missingReadsAsNotFound_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing value") << kOwnKey << "Nothing";
        QTest::newRow("missing key") << kOwnKey + "\\Missing"
                                     << "StoragePath";
        QTest::newRow("value name of another key") << kOwnKey + "\\ComPorts"
                                                   << "StoragePath";
        // The Windows registry has an unnamed default value for each key. Here an empty name
        // simply finds nothing.
        QTest::newRow("empty value name") << kOwnKey << "";
    }
    // Something is stored first, so that a miss is due to the key or name asked for and not to an
    // empty store. An invalid QVariant is how the store says not found, which keeps it apart from
    // a stored empty text.
    void missingReadsAsNotFound() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "x"), 0);
        QVERIFY(!RegistryStore::read(Root::CurrentUser, key, name).isValid());
    }

    // The machine-wide root reads as empty and refuses every change. The same key and name exist
    // under the current user throughout, so a mix-up of the roots would show at once.
    void localMachineHasNothing() {
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "user"), 0);
        QVERIFY(!RegistryStore::read(Root::LocalMachine, kOwnKey, "StoragePath").isValid());
        QVERIFY(RegistryStore::valueNames(Root::LocalMachine, kOwnKey).isEmpty());
        QVERIFY(!RegistryStore::remove(Root::LocalMachine, kOwnKey, "StoragePath"));
        QVERIFY(RegistryStore::write(Root::LocalMachine, kOwnKey, "StoragePath", "machine") != 0);
        QVERIFY(!RegistryStore::createKey(Root::LocalMachine, kOwnKey + "\\Sub"));
        // The refused removal and write must not have landed in the user's part of the store.
        QCOMPARE(RegistryStore::read(Root::CurrentUser, kOwnKey, "StoragePath"), QVariant("user"));
    }

    // Values that are neither text nor an integer of 32 bits, and names that cannot belong to a
    // value.
    void refusedWritesStoreNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("fraction") << "V" << QVariant(1.5);
        QTest::newRow("boolean") << "V" << QVariant(true);
        // Two to the power of 40 is 1099511627776, too large for 32 bits. It is refused and not
        // cut down, unlike the unsigned 32-bit number in valuesRoundTrip_data(), whose bits all
        // fit.
        QTest::newRow("64-bit number") << "V" << QVariant(qint64(1) << 40);
        QTest::newRow("bytes") << "V" << QVariant(QByteArray("raw"));
        QTest::newRow("no value") << "V" << QVariant();
        QTest::newRow("empty name") << "" << QVariant("x");
        // A slash separates groups in Qt's settings and a backslash separates registry keys, so
        // either one in a name could make the value land in a sub-key.
        QTest::newRow("slash in name") << "a/b" << QVariant("x");
        QTest::newRow("backslash in name") << "a\\b" << QVariant("x");
    }
    void refusedWritesStoreNothing() {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QVERIFY(RegistryStore::write(Root::CurrentUser, kOwnKey, name, value) != 0);
        QVERIFY(RegistryStore::valueNames(Root::CurrentUser, kOwnKey).isEmpty());
        // init() removed the file, so it can only exist if the refused write got as far as
        // creating it.
        QVERIFY(!QFile::exists(m_file));
    }

    void failedWriteIsReported() {
        // The store's folder cannot be created: its parent is a file.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a regular file can be neither created nor opened, even by a user with all
        // rights, so the failure does not depend on who runs the test.
        const QString file = blocker.fileName() + QStringLiteral("/registry.ini");
        RegistryStore::setFileForTests(file);
        QVERIFY(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "x") != 0);
        // The store must not answer from memory with a value that never reached the disk.
        QVERIFY(!RegistryStore::read(Root::CurrentUser, kOwnKey, "StoragePath").isValid());
        QVERIFY(!RegistryStore::createKey(Root::CurrentUser, kOwnKey + "\\Empty"));
        QVERIFY(!RegistryStore::keyExists(Root::CurrentUser, kOwnKey + "\\Empty"));
    }

    // The return value tells whether something was deleted: true for the stored value in another
    // spelling, false the second time and false for a missing key, even though a value named Other
    // exists elsewhere.
    void removeDeletesOnlyWhatExists() {
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "x"), 0);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "Other", "y"), 0);
        QVERIFY(RegistryStore::remove(Root::CurrentUser, kOwnKey, "storagepath"));
        QVERIFY(!RegistryStore::read(Root::CurrentUser, kOwnKey, "StoragePath").isValid());
        QCOMPARE(RegistryStore::read(Root::CurrentUser, kOwnKey, "Other"), QVariant("y"));
        QVERIFY(!RegistryStore::remove(Root::CurrentUser, kOwnKey, "StoragePath"));
        QVERIFY(!RegistryStore::remove(Root::CurrentUser, kOwnKey + "\\Missing", "Other"));
    }

    void handEditedListReadsAsOneText() {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written without quotes, as a person would do it. Qt's INI reader turns this into a list
        // of two items, and the store has to put them together again with the comma and the blank.
        f.write("[General]\nStoragePath=/home/u/a, b\n");
        f.close();
        QCOMPARE(RegistryStore::read(Root::CurrentUser, kOwnKey, "StoragePath"),
                 QVariant("/home/u/a, b"));
    }

    // Two Korvos changing the store at once keep each other's values, also where flock wants
    // a descriptor open for writing: the store holds exactly the values whose writes said so
    // (a write may give up when the other holds the lock beyond the bound, on a slow machine),
    // and each writer stored most of its values.
    void twoProcessesKeepEachOthersValues_data() {
        // The kind of flock the row imitates, carried as an int and cast back in the test.
        QTest::addColumn<int>("flock");
        QTest::newRow("local file system") << int(filelock::Flock::Real);
        QTest::newRow("NFS") << int(filelock::Flock::Nfs);
    }
    void twoProcessesKeepEachOthersValues() {
        QFETCH(int, flock);
        // Set before the writers start and kept until the test ends.
        const FlockAs fs{filelock::Flock(flock)};
        constexpr int kWrites = 200;
        const QStringList names{QStringLiteral("first"), QStringLiteral("second")};
        std::vector<std::unique_ptr<ReportingChild>> writers;
        // Both writers are started before either is waited for, so that their writes overlap.
        // Their names never collide, first0 to first199 and second0 to second199, so a value can
        // only be lost when one process writes back a state that lacks the other's change.
        for (const QString& name : names)
            writers.push_back(std::make_unique<ReportingChild>([&](const auto& report) {
                for (int i = 0; i < kWrites; ++i)
                    report(RegistryStore::write(Root::CurrentUser, kOwnKey,
                                                name + QString::number(i), i) == 0);
            }));
        std::vector<QByteArray> stored(writers.size());
        for (size_t w = 0; w < writers.size(); ++w) {
            // Both writers must have ended before the store is read, or values still on their way
            // would count as lost.
            QCOMPARE(writers[w]->wait(stored[w]), 0);
            // One report for each write, so position i in the reports belongs to the value
            // numbered i.
            QCOMPARE(stored[w].size(), kWrites);
        }
        const QList<RegistryStore::Value> values =
            RegistryStore::values(Root::CurrentUser, kOwnKey);
        QStringList wrong;
        for (size_t w = 0; w < writers.size(); ++w)
            for (int i = 0; i < kWrites; ++i) {
                const QString key = names[int(w)] + QString::number(i);
                // Checks both directions: if first7 was reported as stored it must read as 7, and
                // if its write was reported as failed it must be absent.
                const QVariant expected = stored[w][i] == '1' ? QVariant(qint32(i)) : QVariant();
                if (RegistryStore::valueIn(values, key) != expected)
                    wrong << key + QLatin1Char('/') + QLatin1Char(stored[w][i]);
            }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
        // A writer that stored nothing would pass the check above.
        for (size_t w = 0; w < writers.size(); ++w)
            QVERIFY2(stored[w].count('1') > kWrites / 2, stored[w].constData());
    }

    // A stopped Korvo keeps the store's lock (here the test's own second descriptor): one user
    // action waits for it once, its later changes fail at once, and the next action waits
    // again.
    void oneWaitPerAction_data() {
        QTest::addColumn<int>("changes"); // of each action
        QTest::addColumn<int>("actions");
        QTest::newRow("three changes of one action") << 3 << 1;
        QTest::newRow("two actions of two changes") << 2 << 2;
    }
    void oneWaitPerAction() {
        // Number of writes made before endUserAction() is called.
        QFETCH(int, changes);
        QFETCH(int, actions);
        // Creates the file, which has to exist with known content before its lock is taken and its
        // text compared.
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "old"), 0);
        const QByteArray before = fileText();
        const HeldLock holder(m_file);
        QVERIFY(holder.held());
        // The wait is measured in program time, which makes an exact comparison possible and
        // spares the test the real seconds.
        const TestClock clock;
        timebase::Stopwatch waited;
        waited.start();
        for (int a = 0; a < actions; ++a) {
            for (int c = 0; c < changes; ++c)
                QVERIFY(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "new") !=
                        0);
            // Marks the end of the action. Without it the first write of the next action would
            // fail at once like the later ones of this action, and the second row would measure
            // one wait.
            endUserAction();
        }
        // With two actions of two changes, four writes fail but exactly two waits may pass. One
        // wait for each write would double the time.
        QCOMPARE(waited.elapsed(), actions * timebase::scaledMs(filelock::kWaitSeconds));
        QCOMPARE(fileText(), before);
    }

    // A change that cannot have the lock stores nothing, says so and ends: another Korvo that
    // keeps it (stopped with Ctrl-Z), a mount without a lock service.
    void changeWithoutTheLock_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("another Korvo keeps the lock") << true;
        QTest::newRow("no lock service") << false;
    }
    void changeWithoutTheLock() {
        QFETCH(bool, held);
        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "old"), 0);
        const QByteArray before = fileText();
        // Opened for reading and writing, which leaves the content alone; opening for writing only
        // would empty the store.
        QFile holder(m_file);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        // A flock lock belongs to the open file and not to the process, so this descriptor shuts
        // out the store's own one even though the same program holds both. Without waiting, the
        // call fails at once if the lock is taken.
        if (held)
            QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        const FlockAs fs{held ? filelock::Flock::Real : filelock::Flock::None};
        // Real time passes here, so the wait for the lock is cut to a hundredth.
        timebase::setScale(0.01);
        // In a copy of the test: a change that waited for ever would stop only that copy.
        const int status = WaitChild(ForkChild([&] {
            // All three kinds of change have to be refused. The chain stops at the first one that
            // is accepted, and the exit status then becomes 1.
            const bool refused =
                RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "new") != 0 &&
                !RegistryStore::createKey(Root::CurrentUser, kOwnKey + "\\Empty") &&
                !RegistryStore::remove(Root::CurrentUser, kOwnKey, "StoragePath");
            return refused ? 0 : 1;
        }));
        // Restored before the checks, because a failing check leaves the function and later tests
        // would run with the shortened time.
        timebase::setScale(1.0);
        QCOMPARE(status, 0);
        QCOMPARE(fileText(), before);
    }

    // Without a test file the store is the user's native settings file of the program, and
    // neither the organisation's file nor the system's values leak into it.
    void nativeStoreIsTheUsersProgramFile() {
        RegistryStore::setFileForTests(QString());
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // Stops the test before it writes anything unless the configuration folder is the
        // temporary one set up in main().
        QVERIFY(config.startsWith(QDir::tempPath()));
        QDir(config).mkpath(QStringLiteral("Tannhoff Computer"));
        // Qt's settings normally fall back to a file shared by all programs of an organisation.
        // This one holds a value that must not show up in the program's own key.
        QFile org(config + QStringLiteral("/Tannhoff Computer.conf"));
        QVERIFY(org.open(QIODevice::WriteOnly));
        org.write("[General]\nFromOrganisation=1\n");
        org.close();

        QCOMPARE(RegistryStore::write(Root::CurrentUser, kOwnKey, "StoragePath", "native"), 0);
        // Shows that the value went to the program's own file and not to the organisation's file
        // next to it.
        QVERIFY(QFile::exists(config + QStringLiteral("/Tannhoff Computer/Korvo.conf")));
        QCOMPARE(RegistryStore::read(Root::CurrentUser, kOwnKey, "StoragePath"),
                 QVariant("native"));
        QVERIFY(!RegistryStore::read(Root::CurrentUser, kOwnKey, "FromOrganisation").isValid());
    }
};

// Written out by hand because the environment must be set before the store is first used. The
// temporary folder is declared first, so it is deleted last, after the test object and the
// application.
int main(int argc, char** argv) {
    // The native store must never touch the real user's settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A folder that is never created, so system-wide settings of the machine cannot influence the
    // results.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path() + QStringLiteral("/system")));
    QCoreApplication app(argc, argv);
    TestRegistryStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_registrystore.moc"
