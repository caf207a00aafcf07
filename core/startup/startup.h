#pragma once
// The start-up that comes before the handset search: one instance per user, the screen,
// the command line, the system's version class, the storage folder and the working folders,
// then the settings dialog or the search.

#include "osinfo.h"

#include <QSize>
#include <QString>
#include <cstdint>

// What the start-up reads from the machine. main() fills it from the process; tests put in
// their own screen, command line, version and folders.
struct StartupEnvironment {
    QString commandLine; // the program's arguments joined by one blank
    QSize screenPixels;
    OsInfo::Version os;
    QString programFolder;
    QString lockFile; // the single-instance lock
};
StartupEnvironment& startupEnvironment();
// The values of the running process and machine.
StartupEnvironment CurrentStartupEnvironment(const QStringList& arguments);

// The registry key and value that locate the storage folder.
inline const QString kRegKeyKorvo = QStringLiteral("Software\\Tannhoff Computer\\Korvo");
inline const QString kRegStoragePath = QStringLiteral("StoragePath");

enum class CommandSwitch { None, Debug, DelIni };
// The whole line is one switch, compared trimmed and without regard to case.
CommandSwitch ParseCommandLine(const QString& commandLine);

// Without a runtime folder the lock lies in "<tempFolder>/korvo-<uid>", made for this user
// alone where it is missing (AcquireInstanceLock refuses one of another user).
QString PrivateLockFolder(const QString& tempFolder);

// Ours while this process holds the kernel's lock on the file (taking it on the first call);
// OtherInstance while another process holds it. Failed: the file cannot be opened or made
// (folder read-only or missing, a name that is no regular file, no lock service) or its
// folder is not this user's alone.
enum class InstanceLockResult { Ours, OtherInstance, Failed };
InstanceLockResult AcquireInstanceLock(const QString& lockFile);
void ReleaseInstanceLock();

// 1..6 for the versions the program knows, 0 for any other.
int32_t OsClassOf(int32_t major, int32_t minor, int32_t platformId);
// Fills Sy.OS and Sy.OSClass. False, after its message, when the version is not known; the
// caller ends the program.
bool CheckOS(const OsInfo::Version& version);

// Decides and tests Sy.Paths. False when the storage folder is unusable: with `ended` false
// the caller says so and ends; with `ended` true the program must end at once (the user
// reset the storage path and has been told).
bool GetMyPaths(const QString& programFolder, bool& ended);

// The unplug hint after an unclean end, then the marker is cleared.
void CheckCrashMarker();

// "<Storage>/config/Korvo.ini"
QString StorageIniFile();

// What the start-up steps need of the start window, which lives above them.
class StartWindow {
public:
    virtual ~StartWindow() = default;
    virtual void hideForSettings() = 0;
    virtual void resetCancel() = 0;
    virtual void LayoutOnSplash() = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void startSearchTimer() = 0;
};

enum class StartResult { Ended, Failed, SettingsShown, SearchStarted };
// The start window's Form_Load: every start-up step in its order. Ended: the program must
// end (any message has been shown); Failed: it must end with an error status.
StartResult StartupFormLoad(StartWindow& start);
// Ends the program the way the search does (closes the port, leaves the event loop).
void EndProgram();

class QTranslator;
// Qt's own German texts (the file dialogs above all), from Qt's translations folder.
bool LoadQtGermanTexts(QTranslator& texts);
