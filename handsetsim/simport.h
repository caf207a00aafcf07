#pragma once
// The in-process port control: the application's port operations connected straight to a
// simulated handset, no device involved.

#include "link/ecomm.h"

#include <QByteArray>

class SimHandset;

class SimPort : public eCommControl {
    Q_OBJECT
public:
    explicit SimPort(SimHandset& handset, QObject* parent = nullptr);
    ~SimPort() override;

    // Any name opens unless the handset's config says openFails.
    bool Open(const QString& portName) override;
    void Close() override;
    bool IsOpen() const override;
    bool Configure(const QString& settings) override;
    int32_t BaudRate() const override;
    void setInBufferSize(int32_t size) override;
    int32_t InBufferSize() const override;
    void setOutBufferSize(int32_t size) override;
    int32_t OutBufferSize() const override;
    int32_t InCount() const override;
    int32_t ReadBytes(uint8_t* buffer, int32_t count) override;
    int32_t WriteBytes(const uint8_t* buffer, int32_t count) override;
    void WriteString(const QString& text) override;
    QString InputText() override;
    QString lastError() const override;
    bool lastErrorWasPermission() const override;

    SimHandset& handset() { return m_handset; }
    // The name given to the last successful Open.
    QString portName() const { return m_name; }
    // Number of WriteBytes calls since the port was created (shortWriteAt counts these).
    int writeCount() const { return m_writes; }

private:
    void onTransmit(const QByteArray& bytes);
    void topUp() const;

    SimHandset& m_handset;
    mutable QByteArray m_in; // endless input tops it up on every look
    QString m_name;
    QString m_error;
    bool m_permission = false;
    bool m_open = false;
    int32_t m_baud = 9600;
    int32_t m_inSize = 1024;
    int32_t m_outSize = 512;
    int m_writes = 0;
};
