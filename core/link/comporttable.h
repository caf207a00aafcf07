#pragma once
// The port table: "COM n" numbers for the serial devices of this machine. Each device gets
// a number once and keeps it (stored in the registry store under
// Software\Tannhoff Computer\Korvo\ComPorts as COM<n> = device path); a number with no
// entry means /dev/ttyS<n-1>.

#include "registrystore.h"

#include <QList>
#include <QString>
#include <functional>

namespace ComPortTable {

// One serial device as the system reports it.
struct Device {
    QString path;     // the device node, /dev/ttyACM0
    QString byIdPath; // its /dev/serial/by-id/ link, empty when there is none
    QString description;
    QString manufacturer;
    QString hardwareId; // USB\VID_xxxx&PID_xxxx for USB devices, else empty
    // The path the table keeps: the by-id link where one exists (it survives re-plugging).
    QString stablePath() const { return byIdPath.isEmpty() ? path : byIdPath; }
};

struct Entry {
    int number = 0;
    QString path;
};

inline const QString kKeyPath = QStringLiteral("Software\\Tannhoff Computer\\Korvo\\ComPorts");

// The device path of "COM n".
QString pathOf(int number);
// Stores `path` as "COM n" (tests and the simulator enter a pseudo-terminal this way).
bool enter(int number, const QString& path);
// The stored entries, ascending by number.
QList<Entry> entries();
// The same two over the values of the table's key as the store gives them.
QString pathIn(const QList<RegistryStore::Value>& stored, int number);
QList<Entry> entriesIn(const QList<RegistryStore::Value>& stored);

// The serial devices present now (QSerialPortInfo unless a test installed another source).
QList<Device> presentDevices();
void setDeviceSourceForTests(std::function<QList<Device>()> source);

// Gives every present device that has no number yet the lowest free one and returns the
// present devices with their numbers. Free: no entry and no /dev/ttyS<n-1> present.
QList<QPair<int, Device>> numberPresentDevices();

} // namespace ComPortTable
