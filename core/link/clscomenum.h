#pragma once
// The list of serial ports for the settings dialog: the devices present now and the entered
// ports whose device exists, each with its "COM n" number, ascending.

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

class clsComEnum : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int16_t CountPorts() const;
    // "COM" + the entry's number.
    QString GetPortName(int16_t index) const;
    // The entry's device path.
    QString GetPortDesc(int16_t index) const;
    void Refresh();

signals:
    void PortEnumError(int32_t& errorCode);

private:
    struct Entry {
        QString path;
        int16_t number = 0;
    };
    QList<Entry> m_ports;
};
