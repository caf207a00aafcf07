#pragma once
// The serial-port control: the one port the application talks to the handset through.
// Reads never block: callers poll InCount() and read what is queued; readyRead() wakes
// event-driven waits.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

class eCommControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~eCommControl() override = default;

    virtual bool Open(const QString& portName) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // "<baud>,N,8,1"; false when the text or the speed is refused.
    virtual bool Configure(const QString& settings) = 0;
    virtual int32_t BaudRate() const = 0;
    virtual void setInBufferSize(int32_t size) = 0;
    virtual int32_t InBufferSize() const = 0;
    virtual void setOutBufferSize(int32_t size) = 0;
    virtual int32_t OutBufferSize() const = 0;
    virtual int32_t InCount() const = 0;
    virtual int32_t ReadBytes(uint8_t* buffer, int32_t count) = 0;
    virtual int32_t WriteBytes(const uint8_t* buffer, int32_t count) = 0;
    // Text as Windows-1252 bytes.
    virtual void WriteString(const QString& text) = 0;
    virtual QString InputText() = 0;
    // Why the last Open failed (empty when it did not), and whether it was a permission error.
    virtual QString lastError() const = 0;
    virtual bool lastErrorWasPermission() const = 0;

signals:
    void readyRead();
};

// The application's one port control (a QSerialPort-backed control unless a test or the
// in-process simulator installed another).
eCommControl& eComm();
// Installs a control (not owned); nullptr restores the real one.
void setEComm(eCommControl* control);
