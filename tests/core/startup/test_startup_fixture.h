/*
 * Moves the process-wide state of the start-up into a temporary folder for the lifetime of one
 * StartFixture. The constructor resets the globals, enters port numbers and swaps hooks for
 * lambdas that append to `events`. A test then seeds the registry or INI file, queues box answers,
 * runs the start-up and reads the outcome through the helpers at the end. The destructor clears
 * the windows away first and puts the hooks back afterwards. Because the state is shared, two
 * fixtures must not be alive at once.
 */
#pragma once
// A private start of the program for the start-up and settings tests: program folder, data
// folder, registry and lock below a temporary folder, scripted boxes, and the ways out of
// the start-up recorded in `events`.

#include "fixtures/testclock.h"
#include "link/comporttable.h"
#include "link/mdlsearch.h"
#include "msgbox.h"
#include "registrystore.h"
#include "settings/debuglog.h"
#include "settings/frmeinstellungen.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "startup/frmstart.h"
#include "startup/startup.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Answers = QList<MsgBox::Result>;
const QString kSettings = QStringLiteral("frmEinstellungen");
const QString kReminder = QStringLiteral("Reminder");
const QString kCrLf = QStringLiteral("\r\n");

// Two serial devices of this machine, numbered 3 and 12 by the port table of a fixture.
inline void useTestDevices() {
    // ttyUSB0 (12) is listed before ttyACM0 (3), so a result in number order cannot come from
    // passing this list on unchanged.
    ComPortTable::setDeviceSourceForTests([] {
        ComPortTable::Device acm;
        acm.path = QStringLiteral("/dev/ttyACM0");
        acm.description = QStringLiteral("USB Serial Port");
        ComPortTable::Device usb;
        usb.path = QStringLiteral("/dev/ttyUSB0");
        usb.description = QStringLiteral("Gigaset handset virtual COM port");
        return QList<ComPortTable::Device>{usb, acm};
    });
}

struct StartFixture {
    TestClock clock;
    // Members are destroyed after the destructor body, so the folder goes only once the lock is
    // released and the registry file is let go.
    QTemporaryDir root;
    MsgBox::Scripted boxes;
    QStringList events;
    // Both copies are member initialisers, so they are taken before the constructor body
    // overwrites the hooks.
    SearchHooks savedSearch = searchHooks();
    SettingsDialogHooks savedDialog = settingsDialogHooks();

    StartFixture() {
        Sy = SystemRecord{};
        DebugMode = false;
        DebugLogFile = path(QStringLiteral("debug.log"));
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
        QDir().mkpath(programFolder());
        RegistryStore::setFileForTests(path(QStringLiteral("registry.ini")));
        // A pseudo-terminal entered as COM 7 has no device behind it.
        ComPortTable::enter(3, QStringLiteral("/dev/ttyACM0"));
        ComPortTable::enter(7, QStringLiteral("/dev/pts/77"));
        ComPortTable::enter(12, QStringLiteral("/dev/ttyUSB0"));
        StartupEnvironment& env = startupEnvironment();
        // Assigned as a whole, so fields not set below hold their defaults and not the values of
        // an earlier test.
        env = StartupEnvironment{};
        env.screenPixels = QSize(1024, 768);
        env.programFolder = programFolder();
        env.lockFile = path(QStringLiteral("Korvo.lock"));
        InstallStartWindowHooks();
        // The lambda records and returns, so the code that asked for the end runs on in a test. It
        // captures `this`: the fixture must not be copied, and the hooks must be replaced before
        // it dies.
        searchHooks().endProgram = [this] { events << QStringLiteral("end"); };
        settingsDialogHooks().showMainWindow = [this] { events << QStringLiteral("showMain"); };
        settingsDialogHooks().hideMainWindow = [this] { events << QStringLiteral("hideMain"); };
        settingsDialogHooks().unloadMainWindow = [this] { events << QStringLiteral("unloadMain"); };
        if (frmEinstellungen::isLoaded())
            frmEinstellungen::instance().hide();
    }
    ~StartFixture() {
        frmStart::unload();
        if (frmEinstellungen::isLoaded())
            frmEinstellungen::instance().hide();
        // Carries out pending deleteLater() calls now, without an event loop. The recording hooks
        // are still in place, so a hook called during deletion still writes to a living `events`.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        searchHooks() = savedSearch;
        settingsDialogHooks() = savedDialog;
        RegistryStore::setFileForTests(QString());
        ReleaseInstanceLock();
        DebugMode = false;
        DebugLogFile.clear();
    }

    QString path(const QString& name) const { return root.filePath(name); }
    QString programFolder() const { return path(QStringLiteral("prog")); }
    QString defaultStorage() const {
        return path(QStringLiteral("data")) + QStringLiteral("/Tannhoff Computer/Korvo");
    }
    // A missing value reads as an invalid QVariant and so gives empty text here, the same as a
    // stored empty text.
    QString storedPath() const {
        return RegReadValue(HKEY_CURRENT_USER_, kRegKeyKorvo, kRegStoragePath).toString();
    }
    // QCOMPARE leaves only this helper when it fails; the failure is recorded but the calling test
    // continues. The same holds for QVERIFY in writeIni().
    void setStoredPath(const QString& value) {
        QCOMPARE(RegWriteValue(HKEY_CURRENT_USER_, kRegKeyKorvo, kRegStoragePath, value), 0);
    }
    // A key of the INI file below `storage`.
    void writeIni(const QString& storage, const QString& section, const QString& key,
                  const QString& value) {
        QDir().mkpath(storage + QStringLiteral("/config"));
        QVERIFY(WriteIniStr(section, key, value, storage + QStringLiteral("/config/Korvo.ini")));
    }
    QString readIni(const QString& storage, const QString& section, const QString& key) {
        return ReadIniStr(section, key, storage + QStringLiteral("/config/Korvo.ini"));
    }
    void answer(const Answers& answers) {
        for (MsgBox::Result r : answers)
            boxes.answer(r);
    }
    bool dialogShown() const {
        return frmEinstellungen::isLoaded() && frmEinstellungen::instance().isVisible();
    }
    // Judged by the running timer, so it is false again once tmrStart stops.
    bool searchStarted() const {
        return frmStart::isLoaded() && frmStart::instance().tmrStart->isActive();
    }
};
