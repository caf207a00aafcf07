#pragma once
// The serial-port control: the one port the application talks to the handset through.
// Reads never block: callers poll InCount() and read what is queued; readyRead() wakes
// event-driven waits.

#include "portlock.h"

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
    // The last Open failed because another program holds the port.
    virtual bool lastErrorWasBusy() const { return false; }
    // The lock file an ended program left on the port, when that is what held it.
    virtual StalePortLock lastErrorStaleLock() const { return {}; }

signals:
    void readyRead();
};

// A control that hands every operation to another one; measuring and recording controls
// derive from it and override only what they watch.
class eCommForwarder : public eCommControl {
public:
    explicit eCommForwarder(eCommControl& real, QObject* parent = nullptr)
        : eCommControl(parent), m_real(real) {
        connect(&m_real, &eCommControl::readyRead, this, &eCommControl::readyRead);
    }
    bool Open(const QString& n) override { return m_real.Open(n); }
    void Close() override { m_real.Close(); }
    bool IsOpen() const override { return m_real.IsOpen(); }
    bool Configure(const QString& s) override { return m_real.Configure(s); }
    int32_t BaudRate() const override { return m_real.BaudRate(); }
    void setInBufferSize(int32_t s) override { m_real.setInBufferSize(s); }
    int32_t InBufferSize() const override { return m_real.InBufferSize(); }
    void setOutBufferSize(int32_t s) override { m_real.setOutBufferSize(s); }
    int32_t OutBufferSize() const override { return m_real.OutBufferSize(); }
    int32_t InCount() const override { return m_real.InCount(); }
    int32_t ReadBytes(uint8_t* b, int32_t n) override { return m_real.ReadBytes(b, n); }
    int32_t WriteBytes(const uint8_t* b, int32_t n) override { return m_real.WriteBytes(b, n); }
    void WriteString(const QString& t) override { m_real.WriteString(t); }
    QString InputText() override { return m_real.InputText(); }
    QString lastError() const override { return m_real.lastError(); }
    bool lastErrorWasPermission() const override { return m_real.lastErrorWasPermission(); }
    bool lastErrorWasBusy() const override { return m_real.lastErrorWasBusy(); }
    StalePortLock lastErrorStaleLock() const override { return m_real.lastErrorStaleLock(); }

private:
    eCommControl& m_real;
};

// What the link tells the windows without being asked.
class LinkEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // The open port went away (cable pulled, handset gone): the port is closed already and
    // `statusText` belongs in the status panel.
    void connectionLost(const QString& statusText);
};
LinkEvents& linkEvents();
inline const QString kConnectionLostText = QStringLiteral("Verbindung zum Telefon unterbrochen.");

// Whether the port went away (set the moment the control notices, before connectionLost
// arrives) and no operation has opened it again since.
bool PortLost();
void SetPortLost(bool lost);

// Why opening `path` was refused after the port said "permission": another program holds
// the device (busy), or this user may not open it.
enum class OpenRefusal { Permission, Busy };
OpenRefusal ClassifyOpenRefusal(const QString& path);

// The application's one port control (a QSerialPort-backed control unless a test or the
// in-process simulator installed another).
eCommControl& eComm();
// Installs a control (not owned); nullptr restores the real one.
void setEComm(eCommControl* control);
