#pragma once
// Shared set-up of the phone book tests: a private storage folder, the test clock, German
// number format, and a simulated handset on the in-process port. RecordingSinks
// (fixtures/recordingsinks.h) stand for the window a transfer reports to.

#include "fixtures/recordingsinks.h"
#include "fixtures/testclock.h"
#include "link/ecomm.h"
#include "mdlpb.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class PbEnv {
public:
    enum class Peer { InProcess, OtherProcess };
    explicit PbEnv(int phoneType, Peer peer = Peer::InProcess) {
        if (peer == Peer::InProcess)
            m_clock.emplace();
        else
            timebase::setScale(kCrossProcessScale);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Sy = SystemRecord{};
        Sy.Paths.Storage = m_dir.path();
        Sy.Paths.DefUserExpRoot = m_dir.path();
        Sy.PhoneType = phoneType;
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        RegistryStore::setFileForTests(m_dir.filePath(QStringLiteral("registry.ini")));
    }
    ~PbEnv() {
        RegistryStore::setFileForTests(QString());
        timebase::setScale(1.0);
    }
    QString path() const { return m_dir.path(); }

private:
    std::optional<TestClock> m_clock;
    QTemporaryDir m_dir;
};

// A handset on the in-process port, opened at its speed; violations are collected.
class PbLine {
public:
    explicit PbLine(const SimConfig& cfg) : handset(cfg), port(handset) {
        setEComm(&port);
        port.Configure(QStringLiteral("19200,N,8,1"));
        port.Open(QStringLiteral("sim"));
        QObject::connect(&handset, &SimHandset::violation,
                         [this](const QString& what) { violations << what; });
    }
    ~PbLine() { setEComm(nullptr); }
    // The list commands received, in order.
    QStringList listCommands() const {
        QStringList out;
        for (const QString& c : handset.commands()) {
            if (c.startsWith(QLatin1String("AT^WS")) || c == QLatin1String("AT"))
                out << c;
        }
        return out;
    }
    SimHandset handset;
    SimPort port;
    QStringList violations;
};
