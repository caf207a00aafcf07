/*
 * Lists the machine's serial ports and keeps readable descriptions of them. Both the port list and
 * the description tables combine the devices present now with port table entries whose path
 * exists. The list is worked out afresh at each request, while the tables hold what the last
 * RefreshComDesc found; GetComDesc only looks there, so a refresh must come first.
 */
#include "mdlcominfos.h"

#include "link/comporttable.h"
#include "settings/debuglog.h"
#include "settings/sy.h"

#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

// Parallel tables: index i is the same port in all four, so they must grow and be reset together.
QVector<int16_t> ComNumbers{0};
QVector<QString> ComDescs{QString()};
QVector<QString> ComMfgs{QString()};
QVector<QString> ComHwIds{QString()};

namespace {

bool g_enumProbed = false;

// Outside classes 4 to 6 the tables keep just their empty entry and GetComDesc answers with empty
// texts.
bool modernOsClass() {
    return Sy.OSClass >= 4 && Sy.OSClass <= 6;
}

void replaceFirst(QString& text, const QString& what, const QString& with) {
    const qsizetype at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, what.size(), with);
}

} // namespace

// Only the matched part is exchanged, whatever its case: "Gigaset handset virtual COM port (COM5)"
// becomes "Gigaset virtueller COM Port (COM5)". A text with none of the four names comes back as
// it was.
QString RewriteComDescription(const QString& description) {
    QString text = description;
    replaceFirst(text, QStringLiteral("Kommunikationsanschluss"),
                 QStringLiteral("Standard COM Port"));
    replaceFirst(text, QStringLiteral("Siemens USB Data Cable"),
                 QStringLiteral("Siemens USB Kabel DCA-510"));
    replaceFirst(text, QStringLiteral("Gigaset handset virtual COM port"),
                 QStringLiteral("Gigaset virtueller COM Port"));
    replaceFirst(text, QStringLiteral("Siemens Mobile Phone USB Modem"),
                 QStringLiteral("Siemens USB Kabel DCA-140, DCA-540, DSC-600"));
    return text;
}

// The devices present, and the table's entries whose device exists (a pseudo-terminal
// entered by hand is no device the system lists).
static QList<int> listedPortNumbers() {
    // Listing can also store: numberPresentDevices gives a new device its number. A present device
    // may turn up among the entries as well, hence the contains check.
    QList<int> numbers;
    for (const auto& port : ComPortTable::numberPresentDevices())
        numbers.append(port.first);
    for (const ComPortTable::Entry& e : ComPortTable::entries())
        if (!numbers.contains(e.number) && QFileInfo::exists(e.path))
            numbers.append(e.number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int32_t SPortCountPorts() {
    return static_cast<int32_t>(listedPortNumbers().size());
}

// The ports are listed again here, so an index taken from an earlier count can point elsewhere or
// throw once a device has come or gone. With ports 1 and 4, index 1 gives COM4.
QString SPortPortName(int32_t index) {
    const QList<int> numbers = listedPortNumbers();
    if (index < 0 || index >= numbers.size())
        throw std::out_of_range("port index");
    return QStringLiteral("COM%1").arg(numbers[index]);
}

bool CheckSPortEnumOnce() {
    if (g_enumProbed)
        return false;
    // Set before the attempt, so a failed probe is not repeated either. With no ports n is 0, and
    // asking for index -1 throws, which makes the answer false.
    g_enumProbed = true;
    try {
        const int32_t n = SPortCountPorts();
        SPortPortName(n - 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ResetSPortEnumProbe() {
    g_enumProbed = false;
}

// "/dev/ttyACM0" -> "ttyACM0", "/dev/pts/4" -> "pts/4".
static QString deviceName(const QString& path) {
    return path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : QFileInfo(path).fileName();
}

QString ComDescriptionOf(const ComPortTable::Device& device) {
    QString text = device.description.trimmed();
    if (text.isEmpty())
        text = device.manufacturer.trimmed();
    text = RewriteComDescription(text);
    const QString name = deviceName(device.path);
    return text.isEmpty() ? name : text + QStringLiteral(" \u2013 ") + name;
}

void RefreshComDesc() {
    ComNumbers = {0};
    ComDescs = {QString()};
    ComMfgs = {QString()};
    ComHwIds = {QString()};
    if (!modernOsClass())
        return;
    auto add = [](int number, const QString& description, const QString& manufacturer,
                  const QString& hardwareId) {
        // Number 0 marks the unused first entry, which the first port takes over; later ports
        // append. Ports 3 and 5 give {3}, then {3, 5}.
        if (ComNumbers[0] != 0) {
            ComNumbers.append(0);
            ComDescs.append(QString());
            ComMfgs.append(QString());
            ComHwIds.append(QString());
        }
        const qsizetype last = ComNumbers.size() - 1;
        ComNumbers[last] = static_cast<int16_t>(number);
        ComDescs[last] = description;
        ComMfgs[last] = manufacturer;
        ComHwIds[last] = hardwareId;
        DebugTrace(QStringLiteral("RefreshComDesc"),
                   QStringLiteral("COM ") + QString::number(number) + QStringLiteral(" Desc=") +
                       description + QStringLiteral(" MFG=") + manufacturer +
                       QStringLiteral(" HwID=") + hardwareId);
    };
    QList<int> numbers;
    for (const auto& [number, device] : ComPortTable::numberPresentDevices()) {
        // Without a USB id the by-id name is what tells two cables apart.
        const QString hardwareId =
            device.hardwareId.isEmpty() ? QFileInfo(device.byIdPath).fileName() : device.hardwareId;
        add(number, ComDescriptionOf(device), device.manufacturer, hardwareId);
        numbers.append(number);
    }
    // Entered ports the system does not list (a pseudo-terminal): their device name.
    for (const ComPortTable::Entry& e : ComPortTable::entries())
        if (!numbers.contains(e.number) && QFileInfo::exists(e.path))
            add(e.number, deviceName(e.path), QString(), QString());
}

QString GetComDesc(int16_t port, QString& manufacturer, QString& hardwareId) {
    // Cleared first, so an unknown port leaves no texts of an earlier call behind.
    manufacturer.clear();
    hardwareId.clear();
    if (!modernOsClass())
        return QString();
    for (qsizetype i = 0; i < ComNumbers.size(); ++i) {
        if (ComNumbers[i] == port) {
            manufacturer = ComMfgs.value(i);
            hardwareId = ComHwIds.value(i);
            return ComDescs.value(i);
        }
    }
    return QString();
}
