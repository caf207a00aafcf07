#pragma once
// Shared set-up of the link tests: a private storage folder and registry, the test clock,
// scripted message boxes, and a scripted port for the cases a handset cannot be made to show.

#include "fixtures/testclock.h"
#include "link/ecomm.h"
#include "msgbox.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

// A fresh storage folder, registry file and system record for one test case.
class LinkEnv {
public:
    enum class Peer { InProcess, OtherProcess };
    explicit LinkEnv(Peer peer = Peer::InProcess) {
        if (peer == Peer::InProcess)
            m_clock.emplace();
        else
            timebase::setScale(kCrossProcessScale);
        Sy = SystemRecord{};
        Sy.Paths.Storage = m_dir.path();
        Sy.OSClass = 6;
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        RegistryStore::setFileForTests(m_dir.filePath(QStringLiteral("registry.ini")));
    }
    ~LinkEnv() {
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
        timebase::setScale(1.0);
    }
    QString path() const { return m_dir.path(); }

private:
    std::optional<TestClock> m_clock;
    QTemporaryDir m_dir;
};

// A port whose far end is a script: every write is recorded and answered by `responder`
// with chunks of bytes. A chunk is handed over only after the one before it was read, so a
// split reply reaches the reader in exactly the pieces given.
class ScriptedPort : public eCommControl {
public:
    using Responder = std::function<QList<QByteArray>(const QByteArray& written)>;

    Responder responder;
    QList<QByteArray> writes;
    QList<int32_t> readRequests; // count argument of every ReadBytes that returned data
    int32_t writeLimit = -1;     // >= 0: WriteBytes takes at most this many bytes
    int endlessReads = 0;        // the next reads each find more input waiting
    bool open = true;

    bool Open(const QString&) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool Configure(const QString&) override { return true; }
    int32_t BaudRate() const override { return 19200; }
    void setInBufferSize(int32_t s) override { m_inSize = s; }
    int32_t InBufferSize() const override { return m_inSize; }
    void setOutBufferSize(int32_t s) override { m_outSize = s; }
    int32_t OutBufferSize() const override { return m_outSize; }
    int32_t InCount() const override {
        return endlessReads > 0 ? 64 : static_cast<int32_t>(m_in.size());
    }
    int32_t ReadBytes(uint8_t* buffer, int32_t count) override {
        if (endlessReads > 0) {
            --endlessReads;
            const int32_t n = std::min<int32_t>(count, 64);
            std::fill(buffer, buffer + n, uint8_t(0xF8));
            return n;
        }
        const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(m_in.size()));
        if (n <= 0)
            return 0;
        std::memcpy(buffer, m_in.constData(), static_cast<size_t>(n));
        m_in.remove(0, n);
        readRequests.append(count);
        if (m_in.isEmpty())
            releaseNext();
        return n;
    }
    int32_t WriteBytes(const uint8_t* buffer, int32_t count) override {
        const int32_t n = writeLimit >= 0 ? std::min(count, writeLimit) : count;
        written(QByteArray(reinterpret_cast<const char*>(buffer), n));
        return n;
    }
    void WriteString(const QString& text) override {
        QByteArray bytes;
        for (QChar c : text)
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
        written(bytes);
    }
    QString InputText() override {
        QString text;
        for (char c : m_in)
            text.append(QChar(static_cast<uchar>(c)));
        m_in.clear();
        return text;
    }
    QString lastError() const override { return QString(); }
    bool lastErrorWasPermission() const override { return false; }

    // Puts bytes into the input queue at once, without telling anybody.
    void inject(const QByteArray& bytes) { m_in += bytes; }
    // Makes bytes arrive after `ms` milliseconds without a readyRead signal.
    void arriveSilently(const QByteArray& bytes, int ms) {
        timebase::singleShot(ms, this, [this, bytes] { m_in += bytes; });
    }
    // Makes bytes arrive after `ms` milliseconds, with readyRead.
    void arrive(const QByteArray& bytes, int ms) {
        timebase::singleShot(ms, this, [this, bytes] {
            m_in += bytes;
            emit readyRead();
        });
    }
    // How many writes began with `command`.
    int sendsOf(const QByteArray& command) const {
        int n = 0;
        for (const QByteArray& w : writes)
            n += w.startsWith(command) ? 1 : 0;
        return n;
    }

private:
    void written(const QByteArray& bytes) {
        writes.append(bytes);
        if (!responder)
            return;
        const QList<QByteArray> chunks = responder(bytes);
        for (const QByteArray& c : chunks)
            if (!c.isEmpty())
                m_pending.append(c);
        releaseNext();
    }
    void releaseNext() {
        if (m_releasing || m_pending.isEmpty() || !m_in.isEmpty())
            return;
        m_releasing = true;
        const QByteArray next = m_pending.takeFirst();
        QTimer::singleShot(0, this, [this, next] {
            m_releasing = false;
            m_in += next;
            emit readyRead();
        });
    }

    QByteArray m_in;
    QList<QByteArray> m_pending;
    bool m_releasing = false;
    int32_t m_inSize = 0;
    int32_t m_outSize = 4096;
};
