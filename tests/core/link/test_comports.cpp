// The port table and the port list: numbers that stay with their device, the order of the
// list, the descriptions the settings dialog shows.

#include "linkfixture.h"

#include "link/clscomenum.h"
#include "link/comporttable.h"
#include "link/mdlcominfos.h"
#include "link/mdlkommunikation.h"
#include "registrystore.h"

#include <QTemporaryFile>
#include <QtTest>

using ComPortTable::Device;
// QTest keeps row data in QVariants, so Device has to be known to the meta-type system before
// QList<Device> can serve as a column. The macro belongs at global scope, hence its place ahead of
// the unnamed namespace.
Q_DECLARE_METATYPE(ComPortTable::Device)

namespace {
// Fills only the three fields most cases need. The manufacturer and hardwareId keep their
// defaults, and descriptions() sets them itself.
Device dev(const QString& path, const QString& byId = QString(), const QString& desc = QString()) {
    Device d;
    d.path = path;
    d.byIdPath = byId;
    d.description = desc;
    return d;
}

// Every call builds and refreshes a new clsComEnum, so the result follows the device source and
// the stored table as they are at that moment. Entries read "COM3=/dev/ttyUSB0" and keep the order
// of the enumeration, which the comparisons depend on.
QStringList listed() {
    clsComEnum ports;
    ports.Refresh();
    QStringList out;
    for (int16_t i = 0; i < ports.CountPorts(); ++i)
        out << ports.GetPortName(i) + QLatin1Char('=') + ports.GetPortDesc(i);
    return out;
}
} // namespace

// Each case sets up its own LinkEnv and replaces the device source, so the expected numbers do not
// depend on the serial ports of the machine that runs the test.
class TestComPorts : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this after each data row, also after a failed one. The source must not outlive
    // its case: numberStaysWithDevice() installs a lambda that refers to a local variable.
    void cleanup() { ComPortTable::setDeviceSourceForTests({}); }
    void portList_data();
    void portList();
    void handWrittenNames_data();
    void handWrittenNames();
    void numberStaysWithDevice();
    void enumerationProbedOnce();
    void descriptions_data();
    void descriptions();
    void enteredDeviceDescription();
};

void TestComPorts::portList_data() {
    QTest::addColumn<QList<Device>>("devices");
    QTest::addColumn<QStringList>("entered"); // "n=path" before the enumeration
    QTest::addColumn<QStringList>("list");

    const QString acm = QStringLiteral("/dev/serial/by-id/usb-Gigaset_SL400H-if00");
    QTest::newRow("none") << QList<Device>{} << QStringList{} << QStringList{};
    // The source reports ttyUSB0 first, yet ttyS0 and ttyS1 get 1 and 2 (the digit plus one) and
    // ttyUSB0 gets 3. The list is ordered by number, not by arrival.
    QTest::newRow("ttyS keep their numbers, others take the next free")
        << QList<Device>{dev("/dev/ttyUSB0"), dev("/dev/ttyS1"), dev("/dev/ttyS0")} << QStringList{}
        << QStringList{"COM1=/dev/ttyS0", "COM2=/dev/ttyS1", "COM3=/dev/ttyUSB0"};
    QTest::newRow("by-id link is what is kept")
        << QList<Device>{dev("/dev/ttyACM0", acm)} << QStringList{} << QStringList{"COM1=" + acm};
    // /dev/null stands for an entered pseudo-terminal that exists.
    QTest::newRow("entered device that exists is listed")
        << QList<Device>{dev("/dev/ttyS0")} << QStringList{"12=/dev/null"}
        << QStringList{"COM1=/dev/ttyS0", "COM12=/dev/null"};
    QTest::newRow("entered device that is gone is not listed")
        << QList<Device>{dev("/dev/ttyS0")} << QStringList{"12=/dev/korvo-gone"}
        << QStringList{"COM1=/dev/ttyS0"};
    // Number 1 belongs to a device that is absent. It is missing from the list but still taken, so
    // ttyUSB0 starts at 2.
    QTest::newRow("entered number is not given away")
        << QList<Device>{dev("/dev/ttyUSB0")} << QStringList{"1=/dev/korvo-gone"}
        << QStringList{"COM2=/dev/ttyUSB0"};
    // ttyS0 would be COM1, but the entry for /dev/null holds that number, so it moves on to the
    // next free one, 2.
    QTest::newRow("ttyS whose number is taken gets another")
        << QList<Device>{dev("/dev/ttyS0")} << QStringList{"1=/dev/null"}
        << QStringList{"COM1=/dev/null", "COM2=/dev/ttyS0"};
}

void TestComPorts::portList() {
    QFETCH(QList<Device>, devices);
    QFETCH(QStringList, entered);
    LinkEnv env;
    // The entries go in before the first listing, because that is when numbers are given out and
    // the entered ones must already be taken. section('=', 1) returns everything after the first
    // equals sign, so a path containing another one stays whole.
    for (const QString& e : entered)
        QVERIFY(ComPortTable::enter(e.section('=', 0, 0).toInt(), e.section('=', 1)));
    ComPortTable::setDeviceSourceForTests([devices] { return devices; });
    QTEST(listed(), "list");
    // The numbers given out are stored: the list reads the same next time, and each number
    // opens its device.
    QTEST(listed(), "list");
    // For "COM12=/dev/null" the part before the sign is "COM12", mid(3) leaves "12", and
    // ComPortName(12) has to give back "/dev/null".
    for (const QString& item : listed())
        QCOMPARE(ComPortName(item.section('=', 0, 0).mid(3).toInt()), item.section('=', 1));
}

void TestComPorts::handWrittenNames_data() {
    QTest::addColumn<QString>("name"); // a value name written into the table by hand
    QTest::addColumn<QStringList>("list");
    QTest::newRow("usual") << "COM12" << QStringList{"COM12=/dev/null"};
    // The stored name may be in lower case, but the list shows it as COM12.
    QTest::newRow("any case") << "com12" << QStringList{"COM12=/dev/null"};
    // A plain integer conversion would read both "012" and "+12" as 12. These rows require a
    // stricter check of the name, so that one port number has just one spelling.
    QTest::newRow("leading zero") << "COM012" << QStringList{};
    QTest::newRow("blank") << "COM 12" << QStringList{};
    QTest::newRow("sign") << "COM+12" << QStringList{};
    QTest::newRow("no number") << "COMx" << QStringList{};
}

void TestComPorts::handWrittenNames() {
    QFETCH(QString, name);
    LinkEnv env;
    // Writes the value directly, since ComPortTable::enter() takes a number and could not produce
    // these spellings. The write returns 0 on success.
    QCOMPARE(RegistryStore::write(RegistryStore::Root::CurrentUser, ComPortTable::kKeyPath, name,
                                  QStringLiteral("/dev/null")),
             0);
    // With no devices reported, whatever is listed can only come from the value written above.
    ComPortTable::setDeviceSourceForTests([] { return QList<Device>{}; });
    QTEST(listed(), "list");
    // Whatever is listed opens the device it is listed with.
    for (const QString& item : listed())
        QCOMPARE(ComPortName(item.section('=', 0, 0).mid(3).toInt()), item.section('=', 1));
}

void TestComPorts::numberStaysWithDevice() {
    LinkEnv env;
    const QString link = QStringLiteral("/dev/serial/by-id/usb-Gigaset_S850H-if00");
    QList<Device> devices{dev("/dev/ttyUSB0"), dev("/dev/ttyACM0", link)};
    // The capture is by reference on purpose: assigning to devices below changes what the source
    // reports without installing it again.
    ComPortTable::setDeviceSourceForTests([&] { return devices; });
    QCOMPARE(listed(), QStringList({"COM1=/dev/ttyUSB0", "COM2=" + link}));
    // Unplugged, another device arrives, the handset comes back under another node: the
    // unplugged ones are not offered but keep their numbers.
    devices = {dev("/dev/ttyUSB1")};
    QCOMPARE(listed(), QStringList({"COM3=/dev/ttyUSB1"}));
    // The node changed from ttyACM0 to ttyACM1, but the by-id link is the same, and the number 2
    // is tied to the link.
    devices = {dev("/dev/ttyACM1", link), dev("/dev/ttyUSB1")};
    QCOMPARE(listed(), QStringList({"COM2=" + link, "COM3=/dev/ttyUSB1"}));
}

void TestComPorts::enumerationProbedOnce() {
    LinkEnv env;
    ComPortTable::setDeviceSourceForTests([] { return QList<Device>{dev("/dev/ttyS0")}; });
    // The first call answers true and a repeated one false, so the order of these two checks
    // matters.
    QVERIFY(CheckSPortEnumOnce());
    QVERIFY(!CheckSPortEnumOnce());
    QCOMPARE(SPortCountPorts(), 1);
    QCOMPARE(SPortPortName(0), QStringLiteral("COM1"));

    // A pseudo-terminal entered by hand is offered while it exists; a stale entry is not.
    QTemporaryFile pty;
    // QTemporaryFile has no file name until it is opened. The file is removed when pty goes out of
    // scope, so it exists through the checks below.
    QVERIFY(pty.open());
    QVERIFY(ComPortTable::enter(99, pty.fileName()));
    // 7 is lower than 99 and would come first if it were listed. Index 1 being COM99 therefore
    // shows that the missing device is skipped. The count also rises without another probe.
    QVERIFY(ComPortTable::enter(7, QStringLiteral("/dev/nonexistent-korvo-port")));
    QCOMPARE(SPortCountPorts(), 2);
    QCOMPARE(SPortPortName(1), QStringLiteral("COM99"));
}

void TestComPorts::descriptions_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("byId");
    QTest::addColumn<QString>("usbId");
    QTest::addColumn<int>("osClass");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hardwareId");
    const QString mfg = QStringLiteral("Gigaset Communications");
    const QString usb = QStringLiteral("USB\\VID_1E0E&PID_0017");
    const QString link = QStringLiteral("/dev/serial/by-id/usb-Gigaset_SL400H-if00");
    QTest::newRow("plain") << "USB Serial Port" << mfg << "" << usb << 6
                           << QString::fromUtf8("USB Serial Port – ttyUSB0") << usb;
    QTest::newRow("blanks trimmed") << "  USB Serial Port " << mfg << "" << usb << 6
                                    << QString::fromUtf8("USB Serial Port – ttyUSB0") << usb;
    // A known phrase is replaced by its German wording before the dash and the device name are
    // added.
    QTest::newRow("handset cable")
        << "Gigaset handset virtual COM port" << mfg << "" << usb << 6
        << QString::fromUtf8("Gigaset virtueller COM Port – ttyUSB0") << usb;
    QTest::newRow("any case") << "SIEMENS USB DATA CABLE" << mfg << "" << usb << 6
                              << QString::fromUtf8("Siemens USB Kabel DCA-510 – ttyUSB0") << usb;
    // The phrase occurs twice: the first becomes "Standard COM Port", the second stays as it was.
    QTest::newRow("first occurrence only")
        << "Kommunikationsanschluss Kommunikationsanschluss" << mfg << "" << usb << 6
        << QString::fromUtf8("Standard COM Port Kommunikationsanschluss – ttyUSB0") << usb;
    // Only the known phrase is exchanged, so the "#2" that follows it survives.
    QTest::newRow("modem") << "Siemens Mobile Phone USB Modem #2" << mfg << "" << usb << 6
                           << QString::fromUtf8(
                                  "Siemens USB Kabel DCA-140, DCA-540, DSC-600 #2 – ttyUSB0")
                           << usb;
    QTest::newRow("no description: the manufacturer")
        << "" << mfg << "" << usb << 6 << QString::fromUtf8("Gigaset Communications – ttyUSB0")
        << usb;
    // With no text to put in front, the dash is left out as well.
    QTest::newRow("neither: the device name") << ""
                                              << ""
                                              << ""
                                              << "" << 6 << "ttyUSB0"
                                              << "";
    // The last part of the by-id link stands in for the missing hardware id, while the shown text
    // still ends in the node name, ttyUSB0.
    QTest::newRow("no USB id: the by-id name")
        << "USB Serial Port" << mfg << link << "" << 6
        << QString::fromUtf8("USB Serial Port – ttyUSB0") << "usb-Gigaset_SL400H-if00";
    // With OSClass 3 the text, the manufacturer and the hardware id all come back empty, although
    // the device carries them.
    QTest::newRow("old system") << "USB Serial Port" << mfg << "" << usb << 3 << ""
                                << "";
}

void TestComPorts::descriptions() {
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, byId);
    QFETCH(QString, usbId);
    QFETCH(int, osClass);
    LinkEnv env;
    Sy.OSClass = osClass;
    Device d = dev("/dev/ttyUSB0", byId, description);
    d.manufacturer = manufacturer;
    d.hardwareId = usbId;
    ComPortTable::setDeviceSourceForTests([d] { return QList<Device>{d}; });
    // The device source and Sy.OSClass have to be in place before this call, which precedes every
    // GetComDesc() here.
    RefreshComDesc();
    // Starting from "x" shows that both outputs are really written, also when the result is empty.
    QString mfg = QStringLiteral("x"), hwid = QStringLiteral("x");
    QTEST(GetComDesc(1, mfg, hwid), "shown");
    QCOMPARE(mfg, osClass >= 4 ? manufacturer : QString());
    QTEST(hwid, "hardwareId");
    // The single device got number 1, so 2 is unknown. The manufacturer filled in by the previous
    // call must be cleared, not left over.
    QCOMPARE(GetComDesc(2, mfg, hwid), QString());
    QCOMPARE(mfg, QString());
}

// An entered pseudo-terminal that exists is told by its device name; a gone one not at all.
void TestComPorts::enteredDeviceDescription() {
    LinkEnv env;
    ComPortTable::setDeviceSourceForTests([] { return QList<Device>{}; });
    QVERIFY(ComPortTable::enter(99, QStringLiteral("/dev/null")));
    QVERIFY(ComPortTable::enter(98, QStringLiteral("/dev/korvo-gone")));
    RefreshComDesc();
    QString mfg, hwid;
    // No device is reported, so there is neither a description nor a manufacturer, and the last
    // part of "/dev/null" is all that remains to show.
    QCOMPARE(GetComDesc(99, mfg, hwid), QStringLiteral("null"));
    QCOMPARE(GetComDesc(98, mfg, hwid), QString());
}

QTEST_MAIN(TestComPorts)
#include "test_comports.moc"
