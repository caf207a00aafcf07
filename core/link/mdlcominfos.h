#pragma once
// Readable descriptions of the serial ports, and the serial control's own port list.

#include <QString>
#include <QVector>
#include <cstdint>

// The description tables, one entry per port found (one empty entry with number 0 when
// none was found).
extern QVector<int16_t> ComNumbers;
extern QVector<QString> ComDescs;
extern QVector<QString> ComMfgs;
extern QVector<QString> ComHwIds;

// True only at the first call of a run, and only when the serial control could list its
// ports; every later call answers false.
bool CheckSPortEnumOnce();
// Forgets the probe: the next CheckSPortEnumOnce is a first call again (a new run in tests).
void ResetSPortEnumProbe();
void RefreshComDesc();
// The description of "COM port"; empty when unknown.
QString GetComDesc(int16_t port, QString& manufacturer, QString& hardwareId);

// The serial control's own enumeration: the present devices as "COM<n>".
int32_t SPortCountPorts();
// Throws std::out_of_range for an index outside 0 .. SPortCountPorts() - 1.
QString SPortPortName(int32_t index);

// The device description as the settings dialog shows it (cable names made readable).
QString RewriteComDescription(const QString& description);

namespace ComPortTable {
struct Device;
}
// A device's list text: its description (else its manufacturer), made readable, then its
// device name: "Gigaset virtueller COM Port – ttyACM0".
QString ComDescriptionOf(const ComPortTable::Device& device);
