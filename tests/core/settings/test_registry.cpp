/*
 * Checks the registry replacement at its two entrances: the free functions RegReadValue and
 * RegWriteValue, which answer with a value or a code, and the clsRegistry class, which reports
 * failures through signals. Both are run against a RegistryStore that init() points at a new file
 * for each case. Most class cases prepare keys, attach a Spies object and then compare the
 * returned values with the recorded signals. The error codes add up in one list, so a later
 * comparison contains the earlier codes as well.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "registrystore.h"
#include "settings/clsregistry.h"
#include "settings/settingsstore.h"

namespace {

const QString kKorvoKey = QStringLiteral("Software\\Tannhoff Computer\\Korvo");
// Lies directly below kKorvoKey, so writing a port also makes ComPorts appear as a sub-key there.
const QString kPortsKey = QStringLiteral("Software\\Tannhoff Computer\\Korvo\\ComPorts");
// A key under the machine-wide root: the cases expect code 2 when reading it and code 5 when
// writing or deleting.
const QString kSerialComm = QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM");

// Every signal of one registry object, recorded in order.
struct Spies {
    // Recording starts here, so signals sent while a case was still setting up its keys are not
    // counted. Each spy has a list of its own: the order holds within one signal, not between two
    // of them.
    explicit Spies(clsRegistry* r)
        : error(r, &clsRegistry::RegistryError), valueFound(r, &clsRegistry::EnumValueFound),
          valuesDone(r, &clsRegistry::EnumValuesDone), keyFound(r, &clsRegistry::EnumKeyFound),
          keysDone(r, &clsRegistry::EnumKeysDone) {}
    // The code is the first argument of RegistryError. The list keeps growing for the life of the
    // object, so {2, 234} means one old and one new error.
    QList<int> errors() const {
        QList<int> out;
        for (const auto& args : error)
            out << args.at(0).toInt();
        return out;
    }
    QSignalSpy error, valueFound, valuesDone, keyFound, keysDone;
};

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The store's file is set through a static function, so it applies to the free functions and
    // to each clsRegistry alike. Data rows share the function's file name, hence the removal
    // before each of them.
    void init() {
        const QString file =
            m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction()));
        QFile::remove(file);
        RegistryStore::setFileForTests(file);
    }
    void cleanupTestCase() { RegistryStore::setFileForTests(QString()); }

    // The storage-path value and its kin.
    void regValueRoundTrip_data() {
        // The flag has three states: an invalid QVariant for not given, true for text, false for a
        // number. Code 0 means stored; -1 means the value does not fit the flag, and then nothing
        // may be readable afterwards.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("asText");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("marker text")
            << QVariant("$APPPATH") << QVariant() << 0 << QVariant("$APPPATH");
        QTest::newRow("folder") << QVariant("/home/u/Korvo Daten") << QVariant(true) << 0
                                << QVariant("/home/u/Korvo Daten");
        // Empty text comes back as a valid empty string, which keeps it apart from a missing
        // value. GetStringValue differs here and gives one blank.
        QTest::newRow("empty text") << QVariant("") << QVariant() << 0 << QVariant("");
        // Text that has the look of a stored number must come back as this very text, not as 10.
        QTest::newRow("text that looks tagged")
            << QVariant("dword:0000000a") << QVariant() << 0 << QVariant("dword:0000000a");
        QTest::newRow("number as text") << QVariant(19200) << QVariant() << 0 << QVariant("19200");
        QTest::newRow("flag that is no Boolean means text")
            << QVariant(5) << QVariant("no") << 0 << QVariant("5");
        QTest::newRow("32-bit number")
            << QVariant(-115200) << QVariant(false) << 0 << QVariant(qint32(-115200));
        // The short is widened with its sign: -2 stays -2 and does not become 65534.
        QTest::newRow("16-bit number")
            << QVariant::fromValue<short>(-2) << QVariant(false) << 0 << QVariant(qint32(-2));
        QTest::newRow("text not as text") << QVariant("abc") << QVariant(false) << -1 << QVariant();
        QTest::newRow("fraction not as text")
            << QVariant(1.5) << QVariant(false) << -1 << QVariant();
    }
    void regValueRoundTrip() {
        QFETCH(QVariant, value);
        QFETCH(QVariant, asText);
        QFETCH(int, code);
        QFETCH(QVariant, readBack);
        QCOMPARE(RegWriteValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath", value, asText), code);
        const QVariant got = RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath");
        QCOMPARE(got, readBack);
        // QVariant takes the number 19200 and the text "19200" as equal, so the comparison above
        // would not notice a wrong type.
        if (readBack.isValid())
            QCOMPARE(got.typeId(), readBack.typeId());
    }

    // A missing value and a missing key look the same to the caller: an invalid QVariant, and no
    // error code.
    void regValueMissingIsFirstRun() {
        QVERIFY(!RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath").isValid());
        QVERIFY(!RegReadValue(HKEY_CURRENT_USER_, "Software\\Other", "StoragePath").isValid());
    }

    void regValueLocalMachine() {
        QVERIFY(RegWriteValue(HKEY_LOCAL_MACHINE_, kKorvoKey, "StoragePath", "x") != 0);
        QVERIFY(!RegReadValue(HKEY_LOCAL_MACHINE_, kKorvoKey, "StoragePath").isValid());
        // The refused write must not have landed under the user's root instead.
        QVERIFY(!RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath").isValid());
    }

    // Text passes through the Windows code page on its way: the euro sign survives, while a
    // character without a place in it becomes a question mark.
    void stringValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "/dev/ttyACM0"
                               << "/dev/ttyACM0";
        QTest::newRow("empty becomes one blank") << ""
                                                 << " ";
        QTest::newRow("code page") << QString::fromUtf8("Gerät €") << QString::fromUtf8("Gerät €");
        QTest::newRow("outside the code page") << QString::fromUtf8("a\xE4\xB8\xAD") << "a?";
        // The length is given because the literal contains a NUL: 5 + 1 + 6 = 12 characters. The
        // read stops at that NUL.
        QTest::newRow("cut at NUL") << QString::fromLatin1("first\0second", 12) << "first";
    }
    void stringValues() {
        QFETCH(QString, stored);
        QFETCH(QString, readBack);
        clsRegistry reg;
        Spies spy(&reg);
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", stored);
        QCOMPARE(reg.GetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3"), readBack);
        QCOMPARE(spy.errors(), QList<int>());
    }

    void numericValues() {
        clsRegistry reg;
        Spies spy(&reg);
        reg.SetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Next", -7);
        QCOMPARE(reg.GetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Next", 99), -7);
        QCOMPARE(spy.errors(), QList<int>());
        // A missing value keeps the default and says why.
        QCOMPARE(reg.GetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Missing", 99), 99);
        // Code 2 stands for a value that is not there. The successful read before it added
        // nothing.
        QCOMPARE(spy.errors(), QList<int>{2});
        // A text too long for four bytes.
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "Text", "/dev/ttyS0");
        // The ten characters do not fit into the four bytes of a number, so the caller's default 5
        // comes back together with code 234.
        QCOMPARE(reg.GetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Text", 5), 5);
        QCOMPARE(spy.errors(), (QList<int>{2, 234}));
    }

    // The text read does not look at the type: a number gives its bytes up to the first NUL.
    void valueTypesAreNotChecked() {
        clsRegistry reg;
        // The number lies in memory with its low byte first: 41 42 00 00. Read as text that is
        // "AB", ended by the third byte.
        reg.SetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Num", 0x4241);
        QCOMPARE(reg.GetStringValue(HKEY_CURRENT_USER_, kPortsKey, "Num"), QStringLiteral("AB"));
    }

    void enumValues() {
        clsRegistry reg;
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.SetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Count", 2);
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM12", "/dev/ttyUSB0");

        Spies spy(&reg);
        QStringList names = reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey);
        // Sorted because the order of the names is not part of what is tested.
        names.sort();
        QCOMPARE(names, (QStringList{"COM12", "COM3", "Count"}));
        // The object remembers the key of its latest enumeration.
        QCOMPARE(reg.CurrentKey(), kPortsKey);
        QCOMPARE(spy.valuesDone.count(), 1);
        QCOMPARE(spy.errors(), QList<int>());
        QMap<QString, QPair<QVariant, int>> found;
        // The signal carries name, data and type; the type is 1 for text and 4 for a number.
        for (const auto& args : spy.valueFound)
            found[args.at(0).toString()] = {args.at(1), args.at(2).toInt()};
        QCOMPARE(found.value("COM3"), qMakePair(QVariant("/dev/ttyACM0"), 1));
        QCOMPARE(found.value("COM12"), qMakePair(QVariant("/dev/ttyUSB0"), 1));
        QCOMPARE(found.value("Count").first.toInt(), 2);
        QCOMPARE(found.value("Count").second, 4);

        // With true as third argument the names are still returned, but no signal goes out. The
        // new Spies object starts at zero, so the signals of the first run do not count.
        Spies quiet(&reg);
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true).size(), 3);
        QCOMPARE(quiet.valueFound.count() + quiet.valuesDone.count() + quiet.error.count(), 0);
    }

    // A key is there with values, with sub-keys only, or empty; enumerating any of them
    // ends with its Done event and no error.
    void enumerateKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("subKeys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("errors");
        // Only direct sub-keys are expected: Child and Other belong to Parent and must not turn up
        // in this list.
        QTest::newRow("own key") << kKorvoKey << QStringList{"ComPorts", "Empty", "Parent"}
                                 << QStringList{"StoragePath"} << QList<int>();
        QTest::newRow("values only")
            << kPortsKey << QStringList() << QStringList{"COM3"} << QList<int>();
        // Parent is never given a value or created by itself; it exists because keys below it do.
        QTest::newRow("sub-keys only") << kKorvoKey + "\\Parent" << QStringList{"Child", "Other"}
                                       << QStringList() << QList<int>();
        QTest::newRow("empty key")
            << kKorvoKey + "\\Empty" << QStringList() << QStringList() << QList<int>();
        // Two errors, as the case enumerates twice: once for the sub-keys and once for the values.
        QTest::newRow("missing key")
            << kKorvoKey + "\\Missing" << QStringList() << QStringList() << QList<int>{2, 2};
    }
    void enumerateKeys() {
        QFETCH(QString, key);
        QFETCH(QStringList, subKeys);
        QFETCH(QStringList, values);
        QFETCH(QList<int>, errors);
        clsRegistry reg;
        reg.SetStringValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath", "$APPPATH");
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.CreateKey(HKEY_CURRENT_USER_, kKorvoKey + "\\Empty");
        reg.CreateKey(HKEY_CURRENT_USER_, kKorvoKey + "\\Parent\\Child");
        reg.SetNumericValue(HKEY_CURRENT_USER_, kKorvoKey + "\\Parent\\Other", "Count", 1);

        Spies spy(&reg);
        QStringList keys = reg.EnumKeys(HKEY_CURRENT_USER_, key);
        keys.sort();
        QCOMPARE(keys, subKeys);
        // Needs no sorting, since each of these keys has one value at most.
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, key), values);
        QCOMPARE(reg.CurrentKey(), key);
        QCOMPARE(spy.errors(), errors);
        QStringList found;
        for (const auto& args : spy.keyFound)
            found << args.at(0).toString();
        found.sort();
        QCOMPARE(found, subKeys);
        QCOMPARE(spy.valueFound.count(), values.size());
        // The Done signals tell a key that is empty from one that is missing: both give empty
        // lists, but only the empty key sends them.
        const int done = errors.isEmpty() ? 1 : 0;
        QCOMPARE(spy.keysDone.count(), done);
        QCOMPARE(spy.valuesDone.count(), done);

        Spies quiet(&reg);
        QCOMPARE(reg.EnumKeys(HKEY_CURRENT_USER_, key, true).size(), subKeys.size());
        QCOMPARE(quiet.keyFound.count() + quiet.keysDone.count(), 0);
    }

    // A deleted key takes its values and sub-keys along; the key above it stays.
    void deleteKeyTakesItsSubKeys() {
        clsRegistry reg;
        reg.SetStringValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath", "$APPPATH");
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey + "\\Old", "COM1", "/dev/ttyS0");
        // Without this switch DeleteKey would do nothing, and say nothing either.
        reg.EnableDelete(true);
        Spies spy(&reg);
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        QCOMPARE(spy.errors(), QList<int>());
        // The deleted key must be gone from its parent's list as well, not merely be empty.
        QCOMPARE(reg.EnumKeys(HKEY_CURRENT_USER_, kKorvoKey), QStringList());
        QCOMPARE(reg.GetStringValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath"), "$APPPATH");
        QCOMPARE(reg.GetStringValue(HKEY_CURRENT_USER_, kPortsKey + "\\Old", "COM1"), QString());
        // Comes from reading the deleted Old key, not from the deletion itself.
        QCOMPARE(spy.errors(), QList<int>{2});
        // Neither the machine's keys nor the root of the hive can go.
        reg.DeleteKey(HKEY_LOCAL_MACHINE_, kSerialComm);
        // An empty key name means the root itself, and the request is refused with code 5.
        reg.DeleteKey(HKEY_CURRENT_USER_, QString());
        QCOMPARE(spy.errors(), (QList<int>{2, 5, 5}));
        QCOMPARE(reg.GetStringValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath"), "$APPPATH");
    }

    // Reads that find nothing: a missing key, and the machine-wide keys Linux lacks.
    void readsOfMissingKeys_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing key") << int(HKEY_CURRENT_USER_) << "Software\\Nobody";
        QTest::newRow("local machine") << int(HKEY_LOCAL_MACHINE_) << kSerialComm;
    }
    // Four reads give four errors. Each falls back to its own result for nothing found: an empty
    // list, an empty string, or the default 42 passed in.
    void readsOfMissingKeys() {
        QFETCH(int, root);
        QFETCH(QString, key);
        clsRegistry reg;
        Spies spy(&reg);
        QCOMPARE(reg.EnumValues(root, key), QStringList());
        QCOMPARE(reg.EnumKeys(root, key), QStringList());
        QCOMPARE(reg.GetStringValue(root, key, "\\Device\\Serial0"), QString());
        QCOMPARE(reg.GetNumericValue(root, key, "x", 42), 42);
        QCOMPARE(spy.errors(), (QList<int>{2, 2, 2, 2}));
        QCOMPARE(spy.valuesDone.count() + spy.keysDone.count(), 0);
        // The key is remembered even though enumerating it failed.
        QCOMPARE(reg.CurrentKey(), key);
    }

    void writesToLocalMachineFail() {
        clsRegistry reg;
        Spies spy(&reg);
        reg.SetStringValue(HKEY_LOCAL_MACHINE_, kSerialComm, "x", "COM1");
        reg.SetNumericValue(HKEY_LOCAL_MACHINE_, kSerialComm, "y", 1);
        reg.CreateKey(HKEY_LOCAL_MACHINE_, kSerialComm);
        // The class looks the same to its caller after a refused write, so the check after this
        // one asks the store directly whether anything was kept.
        QCOMPARE(spy.errors(), (QList<int>{5, 5, 5}));
        QVERIFY(
            !RegistryStore::read(RegistryStore::Root::LocalMachine, kSerialComm, "x").isValid());
    }

    void unknownRootIsAnInvalidHandle() {
        clsRegistry reg;
        Spies spy(&reg);
        reg.SetStringValue(0x12345, kKorvoKey, "x", "y");
        QCOMPARE(reg.GetStringValue(0x12345, kKorvoKey, "x"), QString());
        // One error for the write and one for the read. RegWriteValue sends no signal and returns
        // the same code 6 instead.
        QCOMPARE(spy.errors(), (QList<int>{6, 6}));
        QCOMPARE(RegWriteValue(0x12345, kKorvoKey, "x", "y"), 6);
    }

    void deleteNeedsEnableDelete() {
        clsRegistry reg;
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM4", "/dev/ttyACM1");
        Spies spy(&reg);
        // Called without an argument, EnableDelete only tells the state, which is off for a new
        // object.
        QVERIFY(!reg.EnableDelete());
        reg.DeleteValue(HKEY_CURRENT_USER_, kPortsKey, "COM3");
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true).size(), 2);
        // Deletes while switched off are ignored without an error, so a caller cannot learn from
        // the signals that nothing happened.
        QCOMPARE(spy.errors(), QList<int>());

        reg.EnableDelete(true);
        reg.DeleteValue(HKEY_CURRENT_USER_, kPortsKey, "COM3");
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true), QStringList{"COM4"});
        reg.DeleteValue(HKEY_CURRENT_USER_, kPortsKey, "COM3");
        // The second delete of the same value finds nothing and gives code 2.
        QCOMPARE(spy.errors(), QList<int>{2});
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true), QStringList());
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        // The two new codes come from the enumeration and from the second DeleteKey, both on a key
        // already gone. So the silent flag of EnumValues holds back found and Done signals, but
        // not errors.
        QCOMPARE(spy.errors(), (QList<int>{2, 2, 2}));
    }

    // A value that could not be stored is reported, not passed over.
    void failedStoreIsReported() {
        // An ordinary file takes the place of a folder, so no path below it can be created,
        // whatever rights the test runs with.
        const QString blocker = m_dir.filePath("blocker");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        RegistryStore::setFileForTests(blocker + "/sub/registry.conf");
        clsRegistry reg;
        Spies spy(&reg);
        // Each of the two Set calls adds a pair, 5 for creating the key and 3 for opening it;
        // CreateKey adds a single 5. Together that makes the five codes expected below.
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.SetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Count", 1);
        reg.CreateKey(HKEY_CURRENT_USER_, kPortsKey);
        // The key cannot be created, so it cannot be opened to store the value.
        QCOMPARE(spy.errors(), (QList<int>{5, 3, 5, 3, 5}));
        // The free function has no signal to send, so its return code is the only sign of the
        // failure.
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath", "$DEFAULTPATH") != 0);
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
