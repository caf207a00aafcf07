/*
 * Builds a working link for one test case and takes it down again. The constructor resets the
 * global Sy, redirects the registry to the temporary folder and installs the simulated port as the
 * global link; the destructor withdraws port and registry file. Since these are global, two
 * sessions must not overlap.
 */
#pragma once
// The vCard procedures against the in-process handset: a private storage folder, scripted
// boxes, a client, and a window stand-in that records what the procedures report.

#include "clsmmc.h"
#include "fixtures/recordingsinks.h"
#include "fixtures/testclock.h"
#include "link/ecomm.h"
#include "msgbox.h"
#include "obexserver.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"
#include "vcfrows.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

struct VcfSession {
    TestClock clock;
    QTemporaryDir dir;
    MsgBox::Scripted boxes;
    std::unique_ptr<SimHandset> handset;
    ObexServer server;
    // Declared after the handset it refers to, so it is destroyed first; the handset in turn
    // follows the server it points to.
    std::unique_ptr<SimPort> port;
    clsMmc mmc;
    VcfBook book;
    RecordingSinks window;

    explicit VcfSession(int phoneType = 8, ObexSimConfig oc = {}, SimConfig sc = {}) : server(oc) {
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.path();
        Sy.PhoneType = phoneType;
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
        // The phoneType argument overrides whatever the caller put into sc.
        sc.phoneType = phoneType;
        handset = std::make_unique<SimHandset>(sc);
        handset->setDataPeer(&server);
        Sy.blnTxLfTermina = handset->lfMode();
        port = std::make_unique<SimPort>(*handset);
        port->Configure(QStringLiteral("115200,N,8,1"));
        port->Open(QStringLiteral("sim"));
        setEComm(port.get());
        mmc.setUtf8ContactsSource([] { return false; });
    }
    ~VcfSession() {
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
    }
    IrmcStore& store() { return server.phoneBook(); }
    QStringList backups() const {
        return QDir(dir.filePath(QStringLiteral("Backup"))).entryList(QDir::Files);
    }
};
