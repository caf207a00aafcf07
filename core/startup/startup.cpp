/*
 * Takes the program from its launch to the start of the search: one instance per user, screen and
 * system checks, the storage path, the folders, the settings and the crash marker. StartupFormLoad
 * calls the steps in a fixed order, because later ones read what earlier ones put into Sy: CheckOS
 * sets the system class GetMyPaths needs, and GetMyPaths sets the storage path that the INI file
 * and the folders hang on. The instance lock lives in a static of its own, so StartupFormLoad can
 * run again in the same process without losing it.
 */
#include "startup.h"

#include "filelock.h"
#include "link/datamode.h"
#include "link/mdlkommunikation.h"
#include "link/mdlsearch.h"
#include "msgbox.h"
#include "paths.h"
#include "settings/debuglog.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"
#include "text/mdlmain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QTranslator>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Both markers are stored in the registry value instead of a real path. GetMyPaths resolves them
// at each start, so a program folder that was moved is still found.
const QString kAppPath = QStringLiteral("$APPPATH");
const QString kDefaultPath = QStringLiteral("$DEFAULTPATH");

QString app() {
    return QString::fromLatin1(kAppName);
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString defaultStorageFolder() {
    return GetSpecialFolder(28, false) + QStringLiteral("/Tannhoff Computer/Korvo");
}

QString documentsFolder() {
    return GetSpecialFolder(5, false);
}

// The callers take 0 as success and anything else as a failed write.
int32_t storeStoragePath(const QString& value) {
    return RegWriteValue(HKEY_CURRENT_USER_, kRegKeyKorvo, kRegStoragePath, value);
}

// The code in the message tells which store failed: A1 and A2 come from the first setting of the
// path, A8 and A9 from resetting it.
void showPathNotDefined(const QString& code) {
    MsgBox::show(QStringLiteral("Der Standardpfad konnte nicht definiert werden (") + code +
                     QStringLiteral("). Bitte wenden Sie sich an den Programmautor"),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app());
}

// An fd of -1 means that no lock is held. The path is kept so that a repeated request for the same
// file can be recognised.
struct InstanceLock {
    QString path;
    int fd = -1;
};

InstanceLock& instanceLock() {
    static InstanceLock lock;
    return lock;
}

// A folder that another user may write into lets them take the lock's name from us: the lock
// lies in a folder of this user alone.
bool ownFolder(const QByteArray& folder) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link in the folder's place is refused even if
    // it leads to a proper folder. Of the permissions only group and world write matter: 0755
    // passes, while 0775 fails on its group bit.
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Who holds it, for whoever finds the file; the lock does not depend on it (a full disk
// leaves the file empty).
void writeHolder(int fd) {
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    // The file is emptied first, so a shorter text leaves no tail of an earlier holder's lines
    // behind it. This may run only once the lock is held, or it would overwrite the lines of the
    // instance that holds it.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.constData(), size_t(text.size()), 0) != ssize_t(text.size()))
        AppendStartLog(QStringLiteral("Korvo.lock: holder not written"));
}

} // namespace

// StartupFormLoad reads its surroundings from this one object, and callers can change it through
// the reference. CurrentStartupEnvironment only returns a value, so its result has to be assigned
// here to take effect.
StartupEnvironment& startupEnvironment() {
    static StartupEnvironment env;
    return env;
}

StartupEnvironment CurrentStartupEnvironment(const QStringList& arguments) {
    StartupEnvironment env;
    // The first argument is the program's own name. The rest become one line, so two switches
    // arrive as "/DBG /DELINI", which ParseCommandLine matches with neither.
    env.commandLine = arguments.mid(1).join(QLatin1Char(' '));
    // Without a primary screen the size keeps its initial value.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        env.screenPixels = screen->geometry().size();
    env.os = OsInfo::query();
    env.programFolder = Paths::programFolder();
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Where the platform names no runtime folder, the lock goes into a folder of this user below
    // the temporary one, since AcquireInstanceLock refuses a folder that others may write into.
    if (runtime.isEmpty())
        runtime = PrivateLockFolder(QDir::tempPath());
    env.lockFile = runtime + QStringLiteral("/Korvo.lock");
    return env;
}

CommandSwitch ParseCommandLine(const QString& commandLine) {
    // The whole line must be the switch, in any case and with blanks around it: " /debug " counts
    // as Debug, "/debug x" as None.
    const QString line = commandLine.trimmed().toUpper();
    if (line == QLatin1String("/DBG") || line == QLatin1String("/DEBUG"))
        return CommandSwitch::Debug;
    if (line == QLatin1String("/DELINI"))
        return CommandSwitch::DelIni;
    return CommandSwitch::None;
}

QString PrivateLockFolder(const QString& tempFolder) {
    // User id 1000 and /tmp give /tmp/korvo-1000. The result of mkdir is not looked at, because
    // the folder usually exists from an earlier start; whether it is fit for the lock is decided
    // by ownFolder in AcquireInstanceLock.
    const QString folder = tempFolder + QStringLiteral("/korvo-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

InstanceLockResult AcquireInstanceLock(const QString& lockFile) {
    InstanceLock& lock = instanceLock();
    // Form_Load runs again after the settings dialog; the lock is ours for the whole run.
    if (lock.fd >= 0 && lock.path == lockFile)
        return InstanceLockResult::Ours;
    const QByteArray name = QFile::encodeName(lockFile);
    // The folder is checked before the file is touched, so nothing is created in a folder that is
    // refused.
    if (!ownFolder(QFile::encodeName(QFileInfo(lockFile).absolutePath())))
        return InstanceLockResult::Failed;
    // Never made exclusively nor removed: whoever holds the kernel's lock on it runs, and the
    // kernel lets go when that process ends in any way.
    int fd = filelock::openForLock(AT_FDCWD, name.constData(), O_NOFOLLOW);
    // Only a missing file is created; any other error means Failed. There is no O_EXCL, so two
    // starts at the same moment may both open the file, and the lock below decides between them.
    // O_CLOEXEC keeps the descriptor out of programs started later.
    if (fd < 0 && errno == ENOENT)
        fd = ::open(name.constData(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return InstanceLockResult::Failed;
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that gets locked,
    // whatever happens to the name meanwhile. A device or a pipe under that name is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return InstanceLockResult::Failed;
    }
    // EWOULDBLOCK alone means that someone else holds the lock; other errors must not pass for a
    // running instance, because StartupFormLoad ends silently for that one.
    if (const int error = filelock::lock(fd); error != 0) {
        ::close(fd);
        return error == EWOULDBLOCK ? InstanceLockResult::OtherInstance
                                    : InstanceLockResult::Failed;
    }
    writeHolder(fd);
    // A lock on a different path is given up only now that the new one is won; a failed attempt
    // returns earlier and leaves the old lock in place.
    ReleaseInstanceLock();
    lock.path = lockFile;
    lock.fd = fd;
    return InstanceLockResult::Ours;
}

// Closing the descriptor gives the lock back, while the file stays where it is. Resetting the
// record to fd -1 makes a second call harmless, as no descriptor is closed twice.
void ReleaseInstanceLock() {
    InstanceLock& lock = instanceLock();
    if (lock.fd >= 0)
        ::close(lock.fd);
    lock = InstanceLock{};
}

// Classes 1 to 3 make GetMyPaths keep everything in the program folder, and 0 makes CheckOS end
// the start. Version 5.1 gives 5 and 6.1 gives 6; from major version 5 on, the platform id is not
// looked at.
int32_t OsClassOf(int32_t major, int32_t minor, int32_t platformId) {
    if (major == 4 && platformId == 1 && (minor == 0 || minor == 10))
        return 1;
    if (major == 4 && platformId == 1 && minor == 90)
        return 2;
    if (major == 4 && platformId == 2 && minor == 0)
        return 3;
    if (major == 5 && minor == 0)
        return 4;
    if (major == 5 && (minor == 1 || minor == 2))
        return 5;
    if (major == 6)
        return 6;
    return 0;
}

bool CheckOS(const OsInfo::Version& version) {
    // Five numbers of 4 bytes and 128 characters of one byte: 20 + 128 = 148.
    Sy.OS.dwOSVersionInfoSize = 148;
    Sy.OS.dwMajorVersion = version.major;
    Sy.OS.dwMinorVersion = version.minor;
    Sy.OS.dwBuildNumber = version.build;
    Sy.OS.dwPlatformId = version.platformId;
    Sy.OS.szCSDVersion = version.csd.left(128);
    Sy.OSClass = OsClassOf(version.major, version.minor, version.platformId);
    WriteDebugHeader();
    // The version record above is the one the program was built against; this is the
    // system it really runs on.
    DebugTrace(QStringLiteral("System"),
               OsInfo::productName() + QStringLiteral(", ") + OsInfo::kernelVersion());
    if (Sy.OSClass != 0)
        return true;
    MsgBox::show(QStringLiteral("Das Betriebssystem konnte nicht ermittelt werden. Bitte wenden "
                                "Sie sich an den Programmautor."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Critical, app());
    CloseComPort();
    DebugTrace(QStringLiteral("Terminate"), QStringLiteral("Init NoOS"));
    return false;
}

// Needs Sy.OSClass from CheckOS. On false, `ended` tells the caller whether the user has already
// had the closing message; if it is false, StartupFormLoad adds its own.
bool GetMyPaths(const QString& programFolder, bool& ended) {
    ended = false;
    AppendStartLog(QStringLiteral("Enter:GetMyPaths"));
    Sy.Paths.Exe = programFolder;

    if (Sy.OSClass >= 1 && Sy.OSClass <= 3) {
        Sy.Paths.Storage = programFolder;
        Sy.Paths.DefUserExpRoot = programFolder;
        AppendStartLog(QStringLiteral("OS is old"));
    } else {
        // A missing value and an empty one are treated alike, as a path that was never set.
        const QVariant stored = RegReadValue(HKEY_CURRENT_USER_, kRegKeyKorvo, kRegStoragePath);
        const QString value = stored.isValid() ? stored.toString() : QString();
        AppendStartLog(QStringLiteral("StoragePath=") + value);
        if (value == kAppPath) {
            Sy.Paths.Storage = programFolder;
            Sy.Paths.DefUserExpRoot = programFolder;
        } else if (value.isEmpty()) {
            const QString programIni = programFolder + QStringLiteral("/config/Korvo.ini");
            // An INI file beside the program shows that the settings already live there, so that
            // folder is kept and its marker stored. Without one the default folder is taken.
            if (FileExists(programIni)) {
                AppendStartLog(programIni + QStringLiteral(" Exists!"));
                Sy.Paths.Storage = programFolder;
                Sy.Paths.DefUserExpRoot = programFolder;
                if (storeStoragePath(kAppPath) != 0) {
                    showPathNotDefined(QStringLiteral("A1"));
                    return false;
                }
            } else {
                if (storeStoragePath(kDefaultPath) != 0) {
                    showPathNotDefined(QStringLiteral("A2"));
                    return false;
                }
                Sy.Paths.Storage = defaultStorageFolder();
                Sy.Paths.DefUserExpRoot = documentsFolder();
            }
        } else if (value == kDefaultPath) {
            Sy.Paths.Storage = defaultStorageFolder();
            Sy.Paths.DefUserExpRoot = documentsFolder();
        } else {
            // Anything other than the two markers is taken as the folder itself.
            Sy.Paths.Storage = value;
            Sy.Paths.DefUserExpRoot = documentsFolder();
        }
    }

    bool creationFailed = false;
    // Each round tries again to create the folder and to write into it, so the user can repair the
    // cause and choose Retry. The path itself is not read anew. creationFailed remembers what went
    // wrong in the last round and selects A8 or A9 below.
    for (;;) {
        const QString folder = Sy.Paths.Storage;
        AppendStartLog(QStringLiteral("TestPath:") + quoted(folder));
        QString text;
        if (EnsureDirExistsNoMsgBox(folder)) {
            if (WriteTest(folder)) {
                AppendStartLog(QStringLiteral("GetMyPaths: OK"));
                return true;
            }
            creationFailed = false;
            AppendStartLog(QStringLiteral("WriteTest (") + folder + QStringLiteral(") failed"));
            text = QStringLiteral("Im Ordner ") + quoted(folder) + QStringLiteral(" hat ") + app() +
                   QStringLiteral(" kein Schreibrecht.") + kCrLf +
                   QStringLiteral("Wenn Sie diesen Ordner selbst als Speicherpfad in den "
                                  "Programmeinstellungen festgelegt haben, richten Sie "
                                  "Schreibrecht ein.");
        } else {
            creationFailed = true;
            AppendStartLog(QStringLiteral("EnsureDirExistsNoMsgBox (") + folder +
                           QStringLiteral(") failed"));
            text = QStringLiteral("Der Ordner ") + quoted(folder) +
                   QStringLiteral(" existiert nicht und konnte auch nicht angelegt werden.") +
                   kCrLf +
                   QStringLiteral("Wenn Sie diesen Ordner selbst als Speicherpfad in den "
                                  "Programmeinstellungen festgelegt haben, legen Sie ihn "
                                  "manuell an oder richten Sie im übergeordneten Ordner "
                                  "Schreibrecht ein.");
        }
        text += kCrLf + QStringLiteral("Versuch wiederholen?");
        if (MsgBox::show(text, MsgBox::Buttons::RetryCancel, MsgBox::Icon::Critical, app()) !=
            MsgBox::Result::Retry)
            break;
    }

    // These classes use the program folder without asking the registry, so resetting the stored
    // path would change nothing for them.
    if (Sy.OSClass >= 1 && Sy.OSClass <= 3)
        return false;
    if (MsgBox::show(QStringLiteral("Soll der bisherige Speicherpfad auf den Standartwert "
                                    "zurückgesetzt werden?"),
                     MsgBox::Buttons::YesNo, MsgBox::Icon::Question, app(),
                     2) != MsgBox::Result::Yes)
        return false;
    // Set before the store, because the user gets a message here whether it succeeds or not. The
    // result stays false even after a successful reset: Sy.Paths still holds the refused folder,
    // and the new value is only read at the next start.
    ended = true;
    if (storeStoragePath(kDefaultPath) != 0)
        showPathNotDefined(creationFailed ? QStringLiteral("A8") : QStringLiteral("A9"));
    else
        MsgBox::show(
            QStringLiteral("Speicherpfad zurückgesetzt. Bitte starten Sie das Programm neu."),
            MsgBox::Buttons::Ok, MsgBox::Icon::Information, app());
    return false;
}

void CheckCrashMarker() {
    if (DataChannelLeftOpen()) {
        MsgBox::show(app() +
                         QStringLiteral(" wurde beim letzten Betrieb nicht vollständig beendent.") +
                         kCrLf + UnplugText(),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app());
    }
    // The marker is cleared whether or not the message was shown, and only after it was asked for.
    // A failed write does not stop the start.
    if (!ClearCrashMarker(MarkerKeyFirst::Com))
        ReportIniWriteFailure();
}

// Valid only after GetMyPaths has set the storage path.
QString StorageIniFile() {
    return Sy.Paths.Storage + QStringLiteral("/config/Korvo.ini");
}

namespace {

// The window is hidden even when no dialog hook is set.
void showSettingsDialog(StartWindow& start) {
    start.hideForSettings();
    if (searchHooks().openSettingsDialog)
        searchHooks().openSettingsDialog();
}

int px(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

StartResult StartupFormLoad(StartWindow& start) {
    const StartupEnvironment& env = startupEnvironment();
    // The lock comes before every step that writes settings or folders, so a second instance
    // leaves without touching them.
    switch (AcquireInstanceLock(env.lockFile)) {
    case InstanceLockResult::Ours:
        break;
    case InstanceLockResult::OtherInstance:
        return StartResult::Ended;
    case InstanceLockResult::Failed:
        MsgBox::show(QStringLiteral("Die Sperrdatei kann im Ordner \"") +
                         QDir::toNativeSeparators(QFileInfo(env.lockFile).absolutePath()) +
                         QStringLiteral("\" nicht angelegt werden. Bitte prüfen Sie, ob der Ordner "
                                        "beschreibbar ist und freien Speicherplatz hat."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Critical, app());
        return StartResult::Failed;
    }
    ResetIniWriteReport();

    if (!CheckScreenSize(env.screenPixels)) {
        MsgBox::show(QStringLiteral(
                         "Dieses Programm benötigt mindestens 800x600 Pixel Bildschirmauflösung."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app());
        return StartResult::Ended;
    }

    start.resetCancel();

    bool deleteIni = false;
    if (!env.commandLine.isEmpty()) {
        switch (ParseCommandLine(env.commandLine)) {
        case CommandSwitch::Debug:
            // Set before CheckOS, which writes the debug header and the first trace.
            DebugMode = true;
            MsgBox::show(QStringLiteral("Debugger aktiv - Protokolldatei wird erstellt."),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information, app());
            break;
        case CommandSwitch::DelIni:
            if (MsgBox::show(QStringLiteral("Ini-Datei löschen, alle Einstellungen zurücksetzen?"),
                             MsgBox::Buttons::YesNo, MsgBox::Icon::Question, QString(),
                             2) != MsgBox::Result::Yes)
                return StartResult::Ended;
            // Only noted here: the storage path, and with it one of the two files to delete, is
            // not known until GetMyPaths has run.
            deleteIni = true;
            break;
        case CommandSwitch::None:
            break;
        }
    }

    if (!CheckOS(env.os))
        return StartResult::Ended;

    bool ended = false;
    if (!GetMyPaths(env.programFolder, ended)) {
        if (!ended)
            MsgBox::show(QStringLiteral("Abbruch nach Überprüfung der Ordner"), MsgBox::Buttons::Ok,
                         MsgBox::Icon::Exclamation, app());
        return StartResult::Ended;
    }

    if (deleteIni) {
        // The copy beside the program must go too, because GetMyPaths would take it as a sign that
        // the settings live there. When the storage folder is the program folder, both calls name
        // the same file. The stored path in the registry stays as it is.
        KillFileQuiet(env.programFolder + QStringLiteral("/config/Korvo.ini"));
        KillFileQuiet(StorageIniFile());
        MsgBox::show(QStringLiteral("Programm bitte neu starten"), MsgBox::Buttons::Ok,
                     MsgBox::Icon::Information);
        return StartResult::Ended;
    }

    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    Sy.Date = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
              now.time().toString(QStringLiteral("HH:mm:ss"));
    Sy.PrgVersion = QString::fromLatin1(kPrgVersion);
    Sy.ScreenX = env.screenPixels.width() * kTwipsPerPixel;
    Sy.ScreenY = env.screenPixels.height() * kTwipsPerPixel;
    // Dividing by the factor just multiplied in gives the pixel width back: 1024 pixels stay 1024.
    Sy.PixelX = px(static_cast<double>(Sy.ScreenX) / kTwipsPerPixel);
    Sy.PixelY = px(static_cast<double>(Sy.ScreenY) / kTwipsPerPixel);
    WriteDebugHeader();

    start.LayoutOnSplash();
    start.setCaption(
        QStringLiteral("%1 Version %2 vom %3")
            .arg(QLatin1String(kAppName), QLatin1String(kPrgVersion), QLatin1String(kBuildDate)));

    // The parent folder comes before its temp folder, and both must be there before the temp
    // folder is emptied.
    EnsureDirExists(Sy.Paths.Storage + QStringLiteral("/config/"));
    EnsureDirExists(Sy.Paths.Storage + QStringLiteral("/config/temp/"));
    EnsureDirExists(Sy.Paths.Storage + QStringLiteral("/Backup/"));
    ClearTempFolder();

    // Without an INI file the dialog comes first and the start then goes on. If the file
    // afterwards holds the current version, the search begins in this same run; otherwise the
    // check below opens the dialog again.
    if (!FileExists(StorageIniFile()))
        showSettingsDialog(start);
    if (searchHooks().loadSettings)
        searchHooks().loadSettings();
    // Settings of another version, say "1.9.4" against "1.9.5", or without the key must pass
    // through the dialog. The search timer is not started then, and the caller learns it from
    // SettingsShown.
    if (ReadIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("Version")) !=
        QLatin1String(kPrgVersion)) {
        showSettingsDialog(start);
        return StartResult::SettingsShown;
    }

    CheckCrashMarker();
    start.startSearchTimer();
    return StartResult::SearchStarted;
}

// Does nothing while no hook is set.
void EndProgram() {
    if (searchHooks().endProgram)
        searchHooks().endProgram();
}

// Looks for qtbase_de_DE and then for shorter names such as qtbase_de in Qt's own translations
// folder. It only loads: the caller still has to install the translator and keep it alive while it
// is in use. False means that no file was found or readable.
bool LoadQtGermanTexts(QTranslator& texts) {
    return texts.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
