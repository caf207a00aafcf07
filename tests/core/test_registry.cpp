/*
 * Exercises a registry kept in an ordinary file through its two fronts. RegWriteValue and
 * RegReadValue answer with a return code or an invalid QVariant, while clsRegistry falls back to
 * defaults and reports trouble through signals. init() starts each test on an empty store, and
 * Spies collects the signals so that a test can compare the whole list of error codes; one error
 * too many fails as surely as one too few. The codes seen are 2 for a missing key or value, 5 for
 * a write to the local machine, 6 for an unknown root and 234 for data too long for the reader.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "clsregistry.h"
#include "registrystore.h"
#include "settingsstore.h"

namespace {

const QString kKorvoKey = QStringLiteral("Software\\Tannhoff Computer\\Korvo");
const QString kPortsKey = QStringLiteral("Software\\Tannhoff Computer\\Korvo\\ComPorts");
const QString kSerialComm = QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM");

// Every signal of one registry object, recorded in order.
struct Spies {
    // Recording starts here, so signals from earlier setup calls are not counted. Each spy keeps
    // the order of its own signal only; the order between different signals is not recorded.
    explicit Spies(clsRegistry* r)
        : error(r, &clsRegistry::RegistryError), valueFound(r, &clsRegistry::EnumValueFound),
          valuesDone(r, &clsRegistry::EnumValuesDone), keyFound(r, &clsRegistry::EnumKeyFound),
          keysDone(r, &clsRegistry::EnumKeysDone) {}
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
    void init() {
        // init() also runs before each data row, and the rows of one function share this file
        // name. Without the removal below, a row that expects nothing stored could find the value
        // of the row before.
        const QString file =
            m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction()));
        QFile::remove(file);
        RegistryStore::setFileForTests(file);
    }
    void cleanupTestCase() { RegistryStore::setFileForTests(QString()); }

    // The storage-path value and its kin.
    void regValueRoundTrip_data() {
        QTest::addColumn<QVariant>("value");
        // Only a real Boolean false asks for a number. An invalid QVariant, true, or something
        // that is no Boolean stores text, which is why 19200 comes back as "19200".
        QTest::addColumn<QVariant>("asText");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("marker text")
            << QVariant("$APPPATH") << QVariant() << 0 << QVariant("$APPPATH");
        QTest::newRow("folder") << QVariant("/home/u/Korvo Daten") << QVariant(true) << 0
                                << QVariant("/home/u/Korvo Daten");
        QTest::newRow("empty text") << QVariant("") << QVariant() << 0 << QVariant("");
        // Must come back as these 14 characters and not as the number 10, which the same spelling
        // would mean as a tagged entry.
        QTest::newRow("text that looks tagged")
            << QVariant("dword:0000000a") << QVariant() << 0 << QVariant("dword:0000000a");
        QTest::newRow("number as text") << QVariant(19200) << QVariant() << 0 << QVariant("19200");
        QTest::newRow("flag that is no Boolean means text")
            << QVariant(5) << QVariant("no") << 0 << QVariant("5");
        QTest::newRow("32-bit number")
            << QVariant(-115200) << QVariant(false) << 0 << QVariant(qint32(-115200));
        // The short is widened with its sign: -2 comes back as a 32-bit -2, not as 65534.
        QTest::newRow("16-bit number")
            << QVariant::fromValue<short>(-2) << QVariant(false) << 0 << QVariant(qint32(-2));
        // A value that is no whole number is refused with -1 when text is ruled out. The invalid
        // last column shows that nothing was stored; 1.5 is not rounded either.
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
        // QVariant treats equal numbers of different types as equal, so the type needs its own
        // check. An invalid result has no type worth comparing.
        if (readBack.isValid())
            QCOMPARE(got.typeId(), readBack.typeId());
    }

    // Missing means an invalid QVariant, which differs from a stored empty text: the "empty text"
    // row above reads back as valid.
    void regValueMissingIsFirstRun() {
        QVERIFY(!RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath").isValid());
        QVERIFY(!RegReadValue(HKEY_CURRENT_USER_, "Software\\Other", "StoragePath").isValid());
    }

    void regValueLocalMachine() {
        QVERIFY(RegWriteValue(HKEY_LOCAL_MACHINE_, kKorvoKey, "StoragePath", "x") != 0);
        QVERIFY(!RegReadValue(HKEY_LOCAL_MACHINE_, kKorvoKey, "StoragePath").isValid());
        // The refused write must not have ended up under the current user instead.
        QVERIFY(!RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath").isValid());
    }

    void stringValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "/dev/ttyACM0"
                               << "/dev/ttyACM0";
        // Differs from RegWriteValue, where an empty text stays empty.
        QTest::newRow("empty becomes one blank") << ""
                                                 << " ";
        QTest::newRow("code page") << QString::fromUtf8("Gerät €") << QString::fromUtf8("Gerät €");
        // The bytes E4 B8 AD are one character in UTF-8, so a single question mark replaces them.
        QTest::newRow("outside the code page") << QString::fromUtf8("a\xE4\xB8\xAD") << "a?";
        // The explicit length 12 (5 + 1 + 6) carries the NUL into the QString; without it the text
        // would already end at "first" before the call under test.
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
        QCOMPARE(spy.errors(), QList<int>{2});
        // A text too long for four bytes.
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "Text", "/dev/ttyS0");
        QCOMPARE(reg.GetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Text", 5), 5);
        // The spies are not cleared between checks, so the 2 from the missing value is still in
        // front of the new code.
        QCOMPARE(spy.errors(), (QList<int>{2, 234}));
    }

    // The text read does not look at the type: a number gives its bytes up to the first NUL.
    void valueTypesAreNotChecked() {
        clsRegistry reg;
        // With the low byte first, 0x4241 is stored as 41 42 00 00: "A", "B", then the NUL that
        // ends the text.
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
        // The test does not rely on the order of enumeration. Sorting is by character, which puts
        // COM12 before COM3.
        names.sort();
        QCOMPARE(names, (QStringList{"COM12", "COM3", "Count"}));
        QCOMPARE(reg.CurrentKey(), kPortsKey);
        QCOMPARE(spy.valuesDone.count(), 1);
        QCOMPARE(spy.errors(), QList<int>());
        QMap<QString, QPair<QVariant, int>> found;
        // The signal carries name, value and type, in that order. The checks below expect type 1
        // for text and 4 for a number.
        for (const auto& args : spy.valueFound)
            found[args.at(0).toString()] = {args.at(1), args.at(2).toInt()};
        QCOMPARE(found.value("COM3"), qMakePair(QVariant("/dev/ttyACM0"), 1));
        QCOMPARE(found.value("COM12"), qMakePair(QVariant("/dev/ttyUSB0"), 1));
        QCOMPARE(found.value("Count").first.toInt(), 2);
        QCOMPARE(found.value("Count").second, 4);

        // A second set of spies on the same object starts from zero, so the signals of the first
        // enumeration do not count. The flag `true` must silence the found and done signals yet
        // still return all three names.
        Spies quiet(&reg);
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true).size(), 3);
        QCOMPARE(quiet.valueFound.count() + quiet.valuesDone.count() + quiet.error.count(), 0);
    }

    // Reads that find nothing: a missing key, and the machine-wide keys Linux lacks.
    void readsOfMissingKeys_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing key") << int(HKEY_CURRENT_USER_) << "Software\\Nobody";
        QTest::newRow("local machine") << int(HKEY_LOCAL_MACHINE_) << kSerialComm;
    }
    void readsOfMissingKeys() {
        QFETCH(int, root);
        QFETCH(QString, key);
        clsRegistry reg;
        Spies spy(&reg);
        QCOMPARE(reg.EnumValues(root, key), QStringList());
        QCOMPARE(reg.EnumKeys(root, key), QStringList());
        QCOMPARE(reg.GetStringValue(root, key, "\\Device\\Serial0"), QString());
        QCOMPARE(reg.GetNumericValue(root, key, "x", 42), 42);
        // One error for each of the four reads. A failed enumeration ends without its done signal,
        // so a caller that waits for the end has to listen for RegistryError as well.
        QCOMPARE(spy.errors(), (QList<int>{2, 2, 2, 2}));
        QCOMPARE(spy.valuesDone.count() + spy.keysDone.count(), 0);
        // The key is remembered even though no read succeeded.
        QCOMPARE(reg.CurrentKey(), key);
    }

    void writesToLocalMachineFail() {
        clsRegistry reg;
        Spies spy(&reg);
        reg.SetStringValue(HKEY_LOCAL_MACHINE_, kSerialComm, "x", "COM1");
        reg.SetNumericValue(HKEY_LOCAL_MACHINE_, kSerialComm, "y", 1);
        reg.CreateKey(HKEY_LOCAL_MACHINE_, kSerialComm);
        QCOMPARE(spy.errors(), (QList<int>{5, 5, 5}));
        // Asks the store directly, past clsRegistry, so the answer does not depend on the class
        // under test.
        QVERIFY(
            !RegistryStore::read(RegistryStore::Root::LocalMachine, kSerialComm, "x").isValid());
    }

    void unknownRootIsAnInvalidHandle() {
        clsRegistry reg;
        Spies spy(&reg);
        // 0x12345 is neither of the two roots used elsewhere. Both fronts must agree on code 6,
        // one by signal and the other by return value.
        reg.SetStringValue(0x12345, kKorvoKey, "x", "y");
        QCOMPARE(reg.GetStringValue(0x12345, kKorvoKey, "x"), QString());
        QCOMPARE(spy.errors(), (QList<int>{6, 6}));
        QCOMPARE(RegWriteValue(0x12345, kKorvoKey, "x", "y"), 6);
    }

    void deleteNeedsEnableDelete() {
        clsRegistry reg;
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM4", "/dev/ttyACM1");
        Spies spy(&reg);
        QVERIFY(!reg.EnableDelete());
        // While deleting is switched off, both calls do nothing and report nothing: the two values
        // stay and the error list is empty. A caller gets no hint that the deletion was skipped.
        reg.DeleteValue(HKEY_CURRENT_USER_, kPortsKey, "COM3");
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true).size(), 2);
        QCOMPARE(spy.errors(), QList<int>());

        reg.EnableDelete(true);
        reg.DeleteValue(HKEY_CURRENT_USER_, kPortsKey, "COM3");
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true), QStringList{"COM4"});
        // COM3 is already gone, so deleting it again counts as an error and is not quietly
        // accepted.
        reg.DeleteValue(HKEY_CURRENT_USER_, kPortsKey, "COM3");
        QCOMPARE(spy.errors(), QList<int>{2});
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        QCOMPARE(reg.EnumValues(HKEY_CURRENT_USER_, kPortsKey, true), QStringList());
        reg.DeleteKey(HKEY_CURRENT_USER_, kPortsKey);
        // The first 2 is from the repeated DeleteValue, the others from EnumValues on the vanished
        // key and from the second DeleteKey. The quiet flag of EnumValues therefore does not hold
        // back errors.
        QCOMPARE(spy.errors(), (QList<int>{2, 2, 2}));
    }

    // A value that could not be stored is reported, not passed over.
    void failedStoreIsReported() {
        // A plain file stands where the path below needs a folder, so "blocker/sub" cannot be
        // created whatever rights the test runs with.
        const QString blocker = m_dir.filePath("blocker");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        RegistryStore::setFileForTests(blocker + "/sub/registry.conf");
        clsRegistry reg;
        Spies spy(&reg);
        reg.SetStringValue(HKEY_CURRENT_USER_, kPortsKey, "COM3", "/dev/ttyACM0");
        reg.SetNumericValue(HKEY_CURRENT_USER_, kPortsKey, "Count", 1);
        QCOMPARE(spy.error.count(), 2);
        // Only "not 0" is required, as the exact code of a failed store is left open. Together
        // with the count of 2, each write has reported once.
        QVERIFY(!spy.errors().contains(0));
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER_, kKorvoKey, "StoragePath", "$DEFAULTPATH") != 0);
    }
};

// Starts a QCoreApplication only, so the test runs without a display. The include below is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
