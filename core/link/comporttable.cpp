/*
 * Maps COM numbers to Linux device paths through values kept in the registry store. Reading a
 * number falls back to the matching ttyS device when nothing is stored. numberPresentDevices()
 * joins the devices found now with the stored entries and writes a number for a device that has
 * none, so listing ports can change the table. The functions taking a stored list work on values
 * already read; the others read the store themselves.
 */
#include "comporttable.h"

#include "registrystore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>

namespace ComPortTable {
namespace {

// Empty unless a test has set it; presentDevices() then asks the system.
std::function<QList<Device>()> g_source;

// Gives 0 for a name that is not a port. COM3 and com3 give 3; COM0, COM and COM3x give 0.
int numberOfValueName(const QString& name) {
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = name.mid(3).toInt(&ok);
    // Only the name pathOf() reads: a hand-written "COM01" or "COM 1" would list a port
    // that opens another device.
    return ok && n > 0 && name.mid(3) == QString::number(n) ? n : 0;
}

// Ids are padded to four digits, so vendor 0x5a and product 0x1b2 give USB\VID_005A&PID_01B2. A
// port without both ids gets an empty string.
QString hardwareIdOf(const QSerialPortInfo& info) {
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return QString();
    const auto hex4 = [](quint16 id) {
        return QString::number(id, 16).rightJustified(4, QLatin1Char('0'));
    };
    return QStringLiteral("USB\\VID_%1&PID_%2")
        .arg(hex4(info.vendorIdentifier()), hex4(info.productIdentifier()))
        .toUpper();
}

// The /dev/serial/by-id/ links, keyed by the device node they point at.
QHash<QString, QString> byIdLinks() {
    QHash<QString, QString> links;
    QDir dir(QStringLiteral("/dev/serial/by-id"));
    const auto infos = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : infos) {
        // Empty for a link whose device is gone, which is then left out.
        QString target = fi.canonicalFilePath();
        if (!target.isEmpty())
            links.insert(target, fi.absoluteFilePath());
    }
    return links;
}

QList<Device> systemDevices() {
    QList<Device> devices;
    const auto links = byIdLinks();
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        Device d;
        d.path = info.systemLocation();
        // Both sides are resolved to the real node, so the lookup also works when the system
        // location is itself a link. Without a link the path stays empty.
        d.byIdPath = links.value(QFileInfo(d.path).canonicalFilePath());
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.hardwareId = hardwareIdOf(info);
        devices.append(d);
    }
    return devices;
}

// COM numbers start at 1 and ttyS at 0, so COM1 is /dev/ttyS0.
QString ttySPath(int number) {
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

} // namespace

// A missing or empty value falls back to the ttyS path, so each positive number has a path,
// whether or not the device exists.
QString pathIn(const QList<RegistryStore::Value>& stored, int number) {
    if (number <= 0)
        return QString();
    const QVariant v = RegistryStore::valueIn(stored, QStringLiteral("COM%1").arg(number));
    const QString path = v.isValid() ? v.toString() : QString();
    return path.isEmpty() ? ttySPath(number) : path;
}

QString pathOf(int number) {
    if (number <= 0)
        return QString();
    return pathIn(RegistryStore::values(RegistryStore::Root::CurrentUser, kKeyPath), number);
}

bool enter(int number, const QString& path) {
    if (number <= 0 || path.isEmpty())
        return false;
    // The store's write returns 0 on success.
    return RegistryStore::write(RegistryStore::Root::CurrentUser, kKeyPath,
                                QStringLiteral("COM%1").arg(number), path) == 0;
}

QList<Entry> entriesIn(const QList<RegistryStore::Value>& stored) {
    QList<Entry> list;
    for (const RegistryStore::Value& value : stored) {
        const int n = numberOfValueName(value.name);
        if (n == 0)
            continue;
        // The first value of the name without regard to case, as "COM n" opens it.
        const QString path = RegistryStore::valueIn(stored, value.name).toString();
        if (!path.isEmpty())
            list.append({n, path});
    }
    std::sort(list.begin(), list.end(),
              [](const Entry& a, const Entry& b) { return a.number < b.number; });
    return list;
}

QList<Entry> entries() {
    return entriesIn(RegistryStore::values(RegistryStore::Root::CurrentUser, kKeyPath));
}

QList<Device> presentDevices() {
    return g_source ? g_source() : systemDevices();
}

void setDeviceSourceForTests(std::function<QList<Device>()> source) {
    g_source = std::move(source);
}

QList<QPair<int, Device>> numberPresentDevices() {
    const QList<Device> devices = presentDevices();
    // A working copy, extended below as numbers are stored, so later devices in this pass see
    // them.
    QList<Entry> table = entries();
    QSet<int> used;
    for (const Entry& e : table)
        used.insert(e.number);
    QSet<QString> presentPaths;
    for (const Device& d : devices)
        presentPaths.insert(d.path);

    // The plain node path counts too, so an entry made before the device had a by-id link keeps
    // its number.
    auto numberInTable = [&](const Device& d) {
        for (const Entry& e : table)
            if (e.path == d.stablePath() || e.path == d.path)
                return e.number;
        return 0;
    };
    // A number is also taken when its ttyS fallback is a present device. With only /dev/ttyS0
    // present and an empty table, a USB adapter gets 2, not 1.
    auto free = [&](int n) { return !used.contains(n) && !presentPaths.contains(ttySPath(n)); };

    QList<QPair<int, Device>> result;
    for (const Device& d : devices) {
        int n = numberInTable(d);
        if (n == 0) {
            // A ttyS device keeps its natural number while nothing else took it.
            static const QRegularExpression ttyS(QStringLiteral("^/dev/ttyS(\\d+)$"));
            auto m = ttyS.match(d.path);
            if (m.hasMatch()) {
                // ttyS0 becomes 1. This number is not stored, because pathIn() leads from it to
                // the same device anyway.
                int natural = m.captured(1).toInt() + 1;
                if (!used.contains(natural))
                    n = natural;
            }
        }
        if (n == 0) {
            n = 1;
            while (!free(n))
                ++n;
            // Storing the number at once lets the device keep it when it is plugged in again.
            if (enter(n, d.stablePath())) {
                used.insert(n);
                table.append({n, d.stablePath()});
            } else {
                n = 0; // without a stored number the device cannot be chosen
            }
        }
        if (n > 0)
            result.append({n, d});
    }
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

} // namespace ComPortTable
