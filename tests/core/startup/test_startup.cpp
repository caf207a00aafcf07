// The start-up before the handset search: single instance, screen, command line, system
// version, storage folder, first run, version check and crash marker.

#include "core/startup/test_startup_fixture.h"

#include "fixtures/childprocess.h"
#include "fixtures/filesizelimit.h"
#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The expected text of the Retry/Cancel box, with the folder inserted as it is stored. It is
// compared as a whole, so a change of wording or line breaks in the program has to be made here
// too.
QString folderQuestion(const QString& folder) {
    return QStringLiteral("Der Ordner \"") + folder +
           QStringLiteral("\" existiert nicht und konnte auch nicht angelegt werden.") + kCrLf +
           QStringLiteral("Wenn Sie diesen Ordner selbst als Speicherpfad in den "
                          "Programmeinstellungen festgelegt haben, legen Sie ihn manuell an oder "
                          "richten Sie im übergeordneten Ordner Schreibrecht ein.") +
           kCrLf + QStringLiteral("Versuch wiederholen?");
}

// Asked once the user cancels the folder question; Yes resets the stored path, No keeps it and
// leads to kGaveUp.
const QString kResetQuestion =
    QStringLiteral("Soll der bisherige Speicherpfad auf den Standartwert zurückgesetzt werden?");
const QString kGaveUp = QStringLiteral("Abbruch nach Überprüfung der Ordner");

// The file name of the program a process runs, as a lock names it.
QString programOf(qint64 pid) {
    // /proc/<pid>/exe is a link to the running executable; the inner QFileInfo reads its target,
    // the outer one drops the folder. If the link cannot be read, the result is empty.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
}

// Takes nobody's ids (65534): in a copy of the test run by the superuser, who writes anywhere.
bool becomeNobody() {
    // The order matters: once the user id is given up, the process may no longer change its groups
    // or group id. The change cannot be undone, so this belongs in a forked copy and not in the
    // test process itself.
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Mode 0555: everyone may list and enter the folder, nobody may create or remove anything in it.
// The superuser is not bound by this, hence holdsForNobody().
const QFile::Permissions kReadable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Whether `check` holds as an ordinary user in the read-only folder `dir` below `root`: a
// copy of the test run by the superuser becomes nobody, and the folder becomes nobody's.
bool holdsForNobody(const QString& root, const QString& dir, const std::function<bool()>& check) {
    // The root becomes 0755 so that nobody can pass through it to `dir`. `dir` changes its owner
    // because a lock folder belonging to another user is refused for that reason alone, which
    // would hide the read-only case.
    if (!QFile::setPermissions(root, kReadable | QFile::WriteOwner) ||
        ::chown(QFile::encodeName(dir).constData(), 65534, 65534) != 0)
        return false;
    // Exit status 0 means the check held, 1 that it did not, 2 that the ids could not be changed;
    // anything but 0 makes the result false. What the check changes in memory stays in the copy.
    return WaitChild(ForkChild([&] {
               if (!becomeNobody())
                   return 2;
               return check() ? 0 : 1;
           })) == 0;
}

// A live process of another user: the machine's first process where it is not ours, else (as
// the superuser) a copy of the test that takes nobody's ids and waits for the test's end.
class OtherUsersProcess {
public:
    // Leaves m_pid at 0 when process 1 is ours and we are not the superuser, or when no pipe can
    // be had; the caller then skips its row.
    OtherUsersProcess() {
        if (owner(1) != ::geteuid()) {
            m_pid = 1;
            return;
        }
        if (::geteuid() != 0 || ::pipe(m_end) != 0)
            return;
        // The copy closes its own write end first. While any write end is open, its read below
        // would not see the end of the pipe, and it would outlive the test's signal to stop.
        m_pid = ForkChild([this] {
            ::close(m_end[1]);
            if (!becomeNobody())
                return 2;
            char c = 0;
            // Nothing is ever written: the read blocks until the parent closes its end and then
            // returns 0. A signal that interrupts it just starts it again.
            while (::read(m_end[0], &c, 1) < 0 && errno == EINTR) {
            }
            return 0;
        });
        ::close(m_end[0]);
        // Marks a process that has to be ended and waited for; process 1 is merely looked at.
        m_child = true;
    }
    // Closing the write end is what lets the copy finish, so it has to come before the wait; the
    // other way round both would wait for each other.
    ~OtherUsersProcess() {
        if (!m_child)
            return;
        ::close(m_end[1]);
        WaitChild(m_pid);
    }
    // A copied object would close the same descriptor and wait for the same process a second time.
    OtherUsersProcess(const OtherUsersProcess&) = delete;
    OtherUsersProcess& operator=(const OtherUsersProcess&) = delete;
    pid_t pid() const { return m_pid; }
    // The copy has taken its new ids.
    bool ready() const { return m_pid > 0 && owner(m_pid) != ::geteuid(); }

private:
    // The owner of /proc/<pid> is the user the process runs as. If the process is gone or cannot
    // be looked up, our own id is returned, so ready() and the constructor do not take it for
    // another user's.
    static uid_t owner(pid_t pid) {
        struct stat st {};
        const QByteArray proc = "/proc/" + QByteArray::number(pid);
        return ::stat(proc.constData(), &st) == 0 ? st.st_uid : ::geteuid();
    }
    pid_t m_pid = 0;
    int m_end[2]{-1, -1};
    bool m_child = false;
};

} // namespace

// Most cases follow one path: a StartFixture, then the stored path, INI entries or startup
// environment that make the case, then the answers for the expected boxes in the order they will
// appear, then LoadStartWindow(). Afterwards the result, the box texts, the recorded events and
// the global Sy are compared.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestDevices(); }
    // Qt Test runs this before each row too. Sy is global, so without the reset a storage path
    // left by one case would break the later checks that no folder was decided. OSClass 6 is what
    // osClass_data expects for 6.3.
    void init() {
        Sy = SystemRecord{};
        Sy.OSClass = 6;
    }

    // The class depends on the platform as well as the version: 4.0 is class 1 on platform 1 but 3
    // on platform 2. A combination that fits no class gives 0, such as 4.90 on platform 2 or 5.3.
    void osClass_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("osClass");
        QTest::newRow("4.0 on 1") << 4 << 0 << 1 << 1;
        QTest::newRow("4.10 on 1") << 4 << 10 << 1 << 1;
        QTest::newRow("4.90 on 1") << 4 << 90 << 1 << 2;
        QTest::newRow("4.0 on 2") << 4 << 0 << 2 << 3;
        QTest::newRow("4.90 on 2") << 4 << 90 << 2 << 0;
        QTest::newRow("5.0") << 5 << 0 << 2 << 4;
        QTest::newRow("5.2") << 5 << 2 << 2 << 5;
        QTest::newRow("5.3") << 5 << 3 << 2 << 0;
        QTest::newRow("6.3") << 6 << 3 << 2 << 6;
        QTest::newRow("10.0") << 10 << 0 << 2 << 0;
    }
    void osClass() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, platform);
        // QTEST fetches the named column itself and compares it, so this value needs no QFETCH.
        QTEST(int(OsClassOf(major, minor, platform)), "osClass");
    }

    // Surrounding blanks and letter case do not matter, but the line is taken as one switch: two
    // known switches together give None, not the first of them.
    void commandLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("lower case with blanks") << "  /dbg " << int(CommandSwitch::Debug);
        QTest::newRow("long form") << "/Debug" << int(CommandSwitch::Debug);
        QTest::newRow("delete") << "/delini" << int(CommandSwitch::DelIni);
        QTest::newRow("both switches") << "/DBG /DELINI" << int(CommandSwitch::None);
        QTest::newRow("other") << "/x" << int(CommandSwitch::None);
    }
    void commandLine() {
        QFETCH(QString, line);
        QTEST(int(ParseCommandLine(line)), "expected");
    }

    // A first run decides the storage folder, creates the working folders and opens the
    // settings dialog instead of searching.
    void firstRun_data() {
        QTest::addColumn<bool>("programIni");
        QTest::newRow("without ini in program folder") << false;
        QTest::newRow("with ini in program folder") << true;
    }
    void firstRun() {
        QFETCH(bool, programIni);
        StartFixture f;
        // The entry has nothing to do with paths or versions; it is there so that an INI file
        // exists in the program folder, which by itself makes that folder the storage.
        if (programIni)
            f.writeIni(f.programFolder(), QStringLiteral("Alias"), QStringLiteral("X"),
                       QStringLiteral("1"));
        const QString storage = programIni ? f.programFolder() : f.defaultStorage();
        // A file is planted in the temporary folder before the start; that it is gone afterwards
        // shows that the start empties the folder and does not just create it.
        QDir().mkpath(storage + QStringLiteral("/config/temp"));
        QFile leftover(storage + QStringLiteral("/config/temp/old.wav"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        QCOMPARE(LoadStartWindow(), StartResult::SettingsShown);
        QCOMPARE(f.boxes.texts(), QStringList());
        QCOMPARE(Sy.Paths.Storage, storage);
        QCOMPARE(Sy.Paths.Exe, f.programFolder());
        QCOMPARE(Sy.Paths.DefUserExpRoot, programIni ? f.programFolder() : Paths::specialFolder(5));
        // The stored path is a placeholder, not the folder itself, while Sy.Paths.Storage above
        // holds the resolved folder.
        QCOMPARE(f.storedPath(),
                 programIni ? QStringLiteral("$APPPATH") : QStringLiteral("$DEFAULTPATH"));
        for (const char* sub : {"config", "config/temp", "Backup"})
            QVERIFY2(QDir(storage + QLatin1Char('/') + QLatin1String(sub)).exists(), sub);
        QVERIFY(!leftover.exists());
        QVERIFY(f.dialogShown());
        QVERIFY(!f.searchStarted());
        QVERIFY(!frmStart::instance().isVisible());
        // No "end" was recorded: the program goes on with the dialog open.
        QCOMPARE(f.events, QStringList());
    }

    // "Version" decides between the dialog and the search; only the search path looks at,
    // and clears, the crash marker.
    void versionAndCrashMarker_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("hint");
        // An outdated version leads to the dialog, so the marker is neither reported nor cleared.
        QTest::newRow("old version, marker set") << "1.9.4" << true << false << false;
        QTest::newRow("current version") << "1.9.5" << false << true << false;
        QTest::newRow("current version, marker set") << "1.9.5" << true << true << true;
    }
    void versionAndCrashMarker() {
        QFETCH(QString, version);
        QFETCH(bool, marker);
        QFETCH(bool, search);
        QFETCH(bool, hint);
        StartFixture f;
        // With a path already stored this is no first run, and the INI entries written below are
        // the ones the start reads.
        f.setStoredPath(QStringLiteral("$DEFAULTPATH"));
        const QString storage = f.defaultStorage();
        f.writeIni(storage, kSettings, QStringLiteral("Version"), version);
        if (marker) {
            f.writeIni(storage, kReminder, QStringLiteral("LastUnclosedObexDevice"),
                       QStringLiteral("S79H"));
            f.writeIni(storage, kReminder, QStringLiteral("LastUnclosedObexDeviceCOM"),
                       QStringLiteral("19200,N,8,1"));
        }
        // An answer is queued just for the row that expects a box.
        if (hint)
            f.answer({MsgBox::Result::Ok});

        QCOMPARE(LoadStartWindow(),
                 search ? StartResult::SearchStarted : StartResult::SettingsShown);
        QCOMPARE(f.searchStarted(), search);
        QCOMPARE(f.dialogShown(), !search);
        QCOMPARE(frmStart::instance().isVisible(), search);
        if (hint) {
            QCOMPARE(f.boxes.shown().size(), size_t(1));
            const MsgBox::Request& box = f.boxes.shown()[0];
            QCOMPARE(box.icon, MsgBox::Icon::Exclamation);
            QCOMPARE(box.title, QStringLiteral("Korvo"));
            QCOMPARE(box.text,
                     QStringLiteral(
                         "Korvo wurde beim letzten Betrieb nicht vollständig beendent.\r\n"
                         "Wenn Sie das gleiche Telefon wieder angeschlossen haben, ziehen Sie es "
                         "bitte JETZT für fünf Sekunde vom Datenkabel ab, stecken es wieder an und "
                         "klicken erst dann auf OK.\r\n"
                         "Mit dieser Prozedur stellen Sie sicher, daß das Telefon wieder gefunden "
                         "wird. Sollte das Telefon trotzdem nicht gefunden werden, schalten Sie es "
                         "bitte einmal aus und wieder ein und starten dann Korvo erneut."));
        } else {
            QCOMPARE(f.boxes.texts(), QStringList());
        }
        // The marker survives in the first row, where the dialog was opened. In the other rows it
        // is absent, either cleared by the search path or not written at all.
        const QString expectedMarker = marker && !search ? QStringLiteral("S79H") : kNoValue;
        QCOMPARE(f.readIni(storage, kReminder, QStringLiteral("LastUnclosedObexDevice")),
                 expectedMarker);
        if (search) {
            QCOMPARE(f.readIni(storage, kReminder, QStringLiteral("LastUnclosedObexDeviceCOM")),
                     kNoValue);
            // The next start finds the marker cleared and shows nothing.
            f.boxes.clear();
            // No answer is queued for this start, as no box may appear.
            QCOMPARE(LoadStartWindow(), StartResult::SearchStarted);
            QCOMPARE(f.boxes.texts(), QStringList());
        }
    }

    // The crash marker cannot be cleared: the user hears of it once, with the file.
    void crashMarkerNotWritable() {
        StartFixture f;
        // The folder "gone" is not created, so the INI file below it cannot be written.
        Sy.Paths.Storage = f.path(QStringLiteral("gone"));
        // The failure is told once until this reset; a failure told in an earlier case would
        // otherwise silence the box expected here.
        ResetIniWriteReport();
        f.answer({MsgBox::Result::Ok});
        // Two calls, one queued answer and one expected box: the second failure has to stay
        // silent.
        CheckCrashMarker();
        CheckCrashMarker();
        QCOMPARE(f.boxes.shown().size(), size_t(1));
        const MsgBox::Request& box = f.boxes.shown()[0];
        QCOMPARE(box.icon, MsgBox::Icon::Exclamation);
        QCOMPARE(box.title, QStringLiteral("Korvo"));
        QCOMPARE(box.text,
                 QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben werden:\r\n") +
                     f.path(QStringLiteral("gone")) +
                     QStringLiteral("/config/Korvo.ini\r\n\r\nBitte prüfen Sie, ob Korvo in "
                                    "diesem Ordner schreiben darf."));
    }

    void debugSwitch() {
        StartFixture f;
        f.setStoredPath(QStringLiteral("$DEFAULTPATH"));
        f.writeIni(f.defaultStorage(), kSettings, QStringLiteral("Version"),
                   QStringLiteral("1.9.5"));
        // Given raw, with blanks and in lower case, so the start itself has to normalise it.
        startupEnvironment().commandLine = QStringLiteral(" /dbg ");
        f.answer({MsgBox::Result::Ok});
        QCOMPARE(LoadStartWindow(), StartResult::SearchStarted);
        QVERIFY(DebugMode);
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("Debugger aktiv - Protokolldatei wird erstellt.")});
        QCOMPARE(f.boxes.shown()[0].icon, MsgBox::Icon::Information);
        QFile log(DebugLogFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("GetMyPaths: OK"));
        // The real system, once.
        const QByteArray system = ("System:\t" + QSysInfo::prettyProductName() + ", " +
                                   QSysInfo::kernelType() + " " + QSysInfo::kernelVersion())
                                      .toUtf8();
        // An exact count, since a mere contains() would not notice the system being logged twice.
        QCOMPARE(text.count(system), qsizetype(1));
    }

    // "/DELINI" asks first, and deletes both copies of the INI file only once the storage
    // folder is known.
    void deleteIni_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void deleteIni() {
        QFETCH(bool, yes);
        StartFixture f;
        f.setStoredPath(QStringLiteral("$DEFAULTPATH"));
        // Both folders get an INI file, because deletion has to reach the copy in the program
        // folder as well as the one in the storage folder.
        f.writeIni(f.programFolder(), kSettings, QStringLiteral("Version"),
                   QStringLiteral("1.9.5"));
        f.writeIni(f.defaultStorage(), kSettings, QStringLiteral("Version"),
                   QStringLiteral("1.9.5"));
        startupEnvironment().commandLine = QStringLiteral("/DELINI");
        // With No the program ends after the question; with Yes a second box asks for a restart,
        // so a second answer is needed.
        f.answer({yes ? MsgBox::Result::Yes : MsgBox::Result::No});
        if (yes)
            f.answer({MsgBox::Result::Ok});

        QCOMPARE(LoadStartWindow(), StartResult::Ended);
        QCOMPARE(f.events, QStringList{QStringLiteral("end")});
        const MsgBox::Request& question = f.boxes.shown().at(0);
        QCOMPARE(question.text,
                 QStringLiteral("Ini-Datei löschen, alle Einstellungen zurücksetzen?"));
        QCOMPARE(question.buttons, MsgBox::Buttons::YesNo);
        // The second button is preselected, which for Yes and No is No: pressing Enter alone
        // deletes nothing.
        QCOMPARE(question.defaultButton, 2);
        QCOMPARE(f.boxes.texts().size(), yes ? 2 : 1);
        if (yes) {
            QCOMPARE(f.boxes.texts()[1], QStringLiteral("Programm bitte neu starten"));
            QCOMPARE(f.boxes.shown()[1].icon, MsgBox::Icon::Information);
        }
        // Both files share one fate: kept after No, gone after Yes.
        QCOMPARE(QFile::exists(f.programFolder() + QStringLiteral("/config/Korvo.ini")), !yes);
        QCOMPARE(QFile::exists(f.defaultStorage() + QStringLiteral("/config/Korvo.ini")), !yes);
        QVERIFY(!f.dialogShown());
        // The question comes before the storage folder is decided.
        QCOMPARE(Sy.Paths.Storage.isEmpty(), !yes);
    }

    void screenSize_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("passes");
        // The minimum is 800 by 600 and one short side is enough to fail: 800 x 599 misses by
        // height, 799 x 600 by width. A height of exactly 600 passes.
        QTest::newRow("1024 x 600") << QSize(1024, 600) << true;
        QTest::newRow("800 x 599") << QSize(800, 599) << false;
        QTest::newRow("799 x 600") << QSize(799, 600) << false;
    }
    void screenSize() {
        QFETCH(QSize, screen);
        QFETCH(bool, passes);
        StartFixture f;
        startupEnvironment().screenPixels = screen;
        if (!passes)
            f.answer({MsgBox::Result::Ok});
        const StartResult result = LoadStartWindow();
        QCOMPARE(result == StartResult::Ended, !passes);
        if (passes) {
            // ScreenX counts 15 units per pixel, so 1024 pixels give 15360, whereas PixelY stays
            // in pixels, here 600.
            QCOMPARE(Sy.ScreenX, screen.width() * 15);
            QCOMPARE(Sy.PixelY, screen.height());
            return;
        }
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral(
                     "Dieses Programm benötigt mindestens 800x600 Pixel Bildschirmauflösung.")});
        QCOMPARE(f.boxes.shown()[0].icon, MsgBox::Icon::Exclamation);
        // Nothing else happened: no folder was decided or created.
        QVERIFY(Sy.Paths.Storage.isEmpty());
        // Complements the empty path above: the start could have created the folder without
        // recording it.
        QVERIFY(!QDir(f.path(QStringLiteral("data"))).exists());
    }

    void unknownSystem() {
        StartFixture f;
        // Version 10.0 is one that osClass_data expects to give class 0, so the start has to stop
        // here.
        startupEnvironment().os.major = 10;
        startupEnvironment().os.minor = 0;
        f.answer({MsgBox::Result::Ok});
        QCOMPARE(LoadStartWindow(), StartResult::Ended);
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("Das Betriebssystem konnte nicht ermittelt werden. "
                                            "Bitte wenden Sie sich an den Programmautor.")});
        QCOMPARE(f.boxes.shown()[0].icon, MsgBox::Icon::Critical);
        // The version is recorded in Sy before the start gives up, while the storage folder,
        // decided later, is still empty.
        QCOMPARE(Sy.OS.dwMajorVersion, 10);
        QCOMPARE(Sy.OS.dwOSVersionInfoSize, 148);
        QVERIFY(Sy.Paths.Storage.isEmpty());
        QCOMPARE(f.events, QStringList{QStringLiteral("end")});
    }

    void secondInstance() {
        StartFixture f;
        QLockFile other(startupEnvironment().lockFile);
        // The test itself plays the other instance. A timeout of 0 means one try without waiting.
        QVERIFY(other.tryLock(0));
        QCOMPARE(LoadStartWindow(), StartResult::Ended);
        QCOMPARE(f.boxes.texts(), QStringList());
        QVERIFY(Sy.Paths.Storage.isEmpty());
        other.unlock();
        // Once the other instance is gone, a start goes through; a repeated Form_Load of the
        // same run keeps its lock.
        QCOMPARE(LoadStartWindow(), StartResult::SettingsShown);
        QCOMPARE(LoadStartWindow(), StartResult::SettingsShown);
    }

    // Only another instance ends the start silently; a lock file that cannot be opened or made
    // is told, with its folder, and the program ends with an error status. So is a folder that
    // is not this user's alone: another user could take the lock's name there. Nothing blocks
    // (a pipe is never opened).
    void lockNotMade_data() {
        // "folder" names the place and "fault" chooses what lockNotMade() builds there. An empty
        // fault builds nothing, which is the missing folder.
        QTest::addColumn<QString>("folder"); // below the fixture's root
        QTest::addColumn<QString>("fault");
        QTest::newRow("folder missing") << "gone"
                                        << "";
        QTest::newRow("a file in place of the folder") << "plain"
                                                       << "file";
        QTest::newRow("read-only folder") << "ro"
                                          << "read-only";
        QTest::newRow("a pipe in place of the lock") << "fifo"
                                                     << "pipe";
        QTest::newRow("a folder in place of the lock") << "dir"
                                                       << "folder";
        QTest::newRow("a link in place of the lock") << "link"
                                                     << "link";
        QTest::newRow("a folder others may write into") << "shared"
                                                        << "shared";
        QTest::newRow("another user's folder") << "theirs"
                                               << "theirs";
    }
    void lockNotMade() {
        QFETCH(QString, folder);
        QFETCH(QString, fault);
        StartFixture f;
        const QString dir = f.path(folder);
        const QString lockFile = dir + QStringLiteral("/Korvo.lock");
        const QByteArray lockName = QFile::encodeName(lockFile);
        startupEnvironment().lockFile = lockFile;
        if (fault == QLatin1String("file")) {
            QFile plain(dir);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else if (!fault.isEmpty()) {
            // Every fault except the file needs a real folder. Its mode is set to 0700 explicitly,
            // whatever the umask, so that the fault added next is the only thing wrong with it.
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(
                QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        if (fault == QLatin1String("pipe")) {
            // Opening a pipe can block until someone opens its other end, so this row also shows
            // that the start looks at the file type without hanging.
            QCOMPARE(::mkfifo(lockName.constData(), 0600), 0);
        } else if (fault == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lockFile));
        } else if (fault == QLatin1String("link")) {
            // The target exists and lies in the same folder, so the link would open without
            // trouble; the refusal has to come from its being a link.
            QFile target(dir + QStringLiteral("/target"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            QCOMPARE(::symlink("target", lockName.constData()), 0);
        } else if (fault == QLatin1String("shared")) {
            // Mode 01777, as on a shared temporary folder: the sticky bit stops others from
            // removing our files, but they can still create the lock's name before us.
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 01777), 0);
        } else if (fault == QLatin1String("theirs")) {
            if (::geteuid() != 0)
                QSKIP("only the superuser gives a folder away");
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
        }
        const bool readOnly = fault == QLatin1String("read-only");
        if (readOnly)
            QVERIFY(QFile::setPermissions(dir, kReadable));
        f.answer({MsgBox::Result::Ok});
        const QStringList told{QStringLiteral("Die Sperrdatei kann im Ordner \"") + dir +
                               QStringLiteral("\" nicht angelegt werden. Bitte prüfen Sie, ob der "
                                              "Ordner beschreibbar ist und freien Speicherplatz "
                                              "hat.")};
        // Returns a bool instead of using QCOMPARE, so that it can also run in a forked copy,
        // which reports through its exit status. The start runs first, and the box is indexed only
        // after the texts matched, so there is one to look at.
        const auto failedAndTold = [&] {
            return LoadStartWindow() == StartResult::Failed && f.boxes.texts() == told &&
                   f.boxes.shown()[0].icon == MsgBox::Icon::Critical &&
                   Sy.Paths.Storage.isEmpty() && f.events == QStringList{QStringLiteral("end")};
        };
        bool ok = false;
        // The superuser may write into a read-only folder, so the fault would not show; the check
        // runs as nobody instead.
        if (readOnly && ::geteuid() == 0) {
            ok = holdsForNobody(f.root.path(), dir, failedAndTold);
        } else if (fault == QLatin1String("pipe")) {
            // In a copy of the test: a start that blocked on the pipe would hang only that copy.
            ok = WaitChild(ForkChild([&] { return failedAndTold() ? 0 : 1; })) == 0;
        } else {
            ok = failedAndTold();
        }
        // Write access is given back so that the fixture's folder can be cleaned up. It comes
        // before the check below, which would leave the slot on failure.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // On failure this prints the boxes seen in this process; those of a forked copy are not
        // among them.
        QVERIFY2(ok, qPrintable(f.boxes.texts().join(QLatin1Char('|'))));
    }

    // The lock is the kernel's: a file nobody holds is simply locked again, whatever it names
    // and wherever it can be opened (a read-only folder keeps it, a full disk leaves it empty),
    // and the lock is ours afterwards. What the file names does not count ({me}: this process,
    // {other}: one of another user, {app}: the program it runs, {host}: this machine).
    void lockFileTakenOver_data() {
        QTest::addColumn<QByteArray>("content"); // {none}: no file
        QTest::addColumn<QString>("fault");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("garbage") << QByteArray("\x01\xffnot a lock\n") << "";
        // The number lies far above the highest process number Linux gives out (4194304), so no
        // live process can have it.
        QTest::newRow("process that is gone") << QByteArray("2147483000\nKorvo\n\n") << "";
        QTest::newRow("another user's live process")
            << QByteArray("{other}\n{app}\n{host}\n") << "";
        QTest::newRow("another host") << QByteArray("{me}\n{app}\nkorvo-old-name\n") << "";
        QTest::newRow("its number given to a live program of this user")
            << QByteArray("{me}\n{app}\n{host}\n") << "";
        QTest::newRow("a start killed right after its lock") << QByteArray("{killed}") << "";
        QTest::newRow("read-only folder with an empty lock") << QByteArray() << "read-only";
        QTest::newRow("read-only folder with a dead Korvo's lock")
            << QByteArray("2147483000\nKorvo\n\n") << "read-only";
        // "full" allows no byte to be written, and with {none} there is no file yet: the lock has
        // to work on a file that stays empty.
        QTest::newRow("disk full") << QByteArray("{none}") << "full";
        QTest::newRow("disk full with a dead Korvo's lock")
            << QByteArray("2147483000\nKorvo\n\n") << "full";
    }
    void lockFileTakenOver() {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        // Filled for one row only. Declared outside the block so that the process stays alive
        // until the slot ends, while its number is in the lock file.
        std::optional<OtherUsersProcess> otherUser;
        if (content.contains("{other}")) {
            otherUser.emplace();
            if (otherUser->pid() <= 0)
                QSKIP("no process of another user to name");
            // The copy changes its ids some time after the fork; until then it still counts as a
            // process of this user.
            QTRY_VERIFY(otherUser->ready());
            content.replace("{other}", QByteArray::number(otherUser->pid()));
        }
        content.replace("{me}", QByteArray::number(QCoreApplication::applicationPid()));
        content.replace("{app}", programOf(QCoreApplication::applicationPid()).toUtf8());
        content.replace("{host}", QSysInfo::machineHostName().toUtf8());
        StartFixture f;
        const QString dir = f.path(QStringLiteral("lock"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString lockFile = dir + QStringLiteral("/Korvo.lock");
        // The copy takes the lock and kills itself, so no clean-up of its own can run. Dying from
        // a signal is reported as 128 plus its number, here 137; a copy that did not get the lock
        // would end with 1.
        if (content == "{killed}") {
            // The start ends without a word of its own: the kernel lets go of its lock.
            QCOMPARE(WaitChild(ForkChild([&] {
                         return AcquireInstanceLock(lockFile) == InstanceLockResult::Ours
                                    ? ::raise(SIGKILL)
                                    : 1;
                     })),
                     128 + SIGKILL);
            // The killed start left a file with content behind, so the takeover below really meets
            // a leftover.
            QVERIFY(QFileInfo(lockFile).size() > 0);
        } else if (content != "{none}") {
            QFile lock(lockFile);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(content);
        }
        // A result of Ours is not enough; the lock must also be seen from outside. Such locks
        // belong to the opened file, not the process, so a second open of the same file competes
        // with the first even here, and its try has to fail.
        const auto takenOver = [&] {
            if (AcquireInstanceLock(lockFile) != InstanceLockResult::Ours)
                return false;
            const int other = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
            // A file that could not be opened counts as not held, so a failed open does not pass
            // for a refused lock.
            const bool held = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
            ::close(other);
            return held;
        };
        bool ok = false;
        if (fault == QLatin1String("read-only")) {
            // Set after the lock file was written, since no file could be created in the folder
            // afterwards.
            QVERIFY(QFile::setPermissions(dir, kReadable));
            if (::geteuid() == 0) {
                // As an ordinary user, on a lock file it cannot write.
                ok = holdsForNobody(f.root.path(), dir, takenOver);
            } else {
                ok = takenOver();
            }
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (fault == QLatin1String("full")) {
            // The limit lasts as long as this object, so it ends with this branch and later writes
            // work again.
            const FileSizeLimit full(0);
            ok = takenOver();
        } else {
            ok = takenOver();
        }
        QVERIFY(ok);
    }

    // Without a runtime folder of its own (none set, and Qt's fallback taken by something
    // else) the lock lies in a folder of this user alone below the temporary folder, made for
    // it; one that is not this user's alone is refused.
    void lockWithoutRuntimeFolder_data() {
        // The fallback folder's name can be worked out by any user, who could create it first; the
        // rows put there what may be found, and "ours" says whether the lock may be taken.
        QTest::addColumn<QString>("fallback"); // what is found at <tmp>/korvo-<uid>
        QTest::addColumn<bool>("ours");
        QTest::newRow("nothing: made") << "" << true;
        QTest::newRow("this user's own folder") << "own" << true;
        QTest::newRow("a folder others may write into") << "shared" << false;
        QTest::newRow("another user's folder") << "theirs" << false;
        QTest::newRow("a link to a folder of this user") << "link" << false;
    }
    void lockWithoutRuntimeFolder() {
        QFETCH(QString, fallback);
        QFETCH(bool, ours);
        StartFixture f;
        const QString tmp = f.path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        const QByteArray savedTmp = qgetenv("TMPDIR");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Runs however the slot is left, including a failed check or a skip, so that later cases
        // do not inherit the changed environment.
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", savedTmp);
            // A variable that was not set reads as a null array; it is removed again, as an empty
            // value is not the same as none.
            if (savedRuntime.isNull())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", savedRuntime);
        });
        // Moves the temporary folder into the fixture, so the names made below cannot meet those
        // of a real session.
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qunsetenv("XDG_RUNTIME_DIR");
        // Qt's own fallback is no folder: something else took its name.
        const passwd* me = ::getpwuid(::geteuid());
        QVERIFY(me);
        QFile taken(tmp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(me->pw_name));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        const QString folder = tmp + QStringLiteral("/korvo-") + QString::number(::geteuid());
        const QByteArray folderName = QFile::encodeName(folder);
        if (fallback == QLatin1String("own") || fallback == QLatin1String("shared") ||
            fallback == QLatin1String("theirs"))
            QCOMPARE(::mkdir(folderName.constData(), 0700), 0);
        // A separate chmod, because the mode given to mkdir is cut by the umask: 0777 under 022
        // would become 0755 and no longer be writable by others.
        if (fallback == QLatin1String("shared"))
            QCOMPARE(::chmod(folderName.constData(), 0777), 0);
        if (fallback == QLatin1String("theirs")) {
            if (::geteuid() != 0)
                QSKIP("only the superuser gives a folder away");
            QCOMPARE(::chown(folderName.constData(), 65534, 65534), 0);
        }
        if (fallback == QLatin1String("link")) {
            // The link is relative and leads to a real folder of this user, so following it would
            // find nothing wrong.
            QVERIFY(QDir().mkpath(tmp + QStringLiteral("/mine")));
            QCOMPARE(::symlink("mine", folderName.constData()), 0);
        }

        const StartupEnvironment env = CurrentStartupEnvironment({QStringLiteral("Korvo")});
        // The path is the same in every row, refused ones included; what differs is whether the
        // lock can be acquired there.
        QCOMPARE(env.lockFile, folder + QStringLiteral("/Korvo.lock"));
        QCOMPARE(AcquireInstanceLock(env.lockFile),
                 ours ? InstanceLockResult::Ours : InstanceLockResult::Failed);
        if (ours) {
            struct stat st {};
            // lstat looks at the name itself, so a link would not be taken for the folder it leads
            // to.
            QCOMPARE(::lstat(folderName.constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            // The mask drops the file type and keeps the permission and special bits, which must
            // be exactly 0700.
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(st.st_uid, ::geteuid());
        }
    }

    // A storage folder that cannot be created: Retry asks again, Cancel offers the reset.
    void unusableStorage_data() {
        // The answers have to match the boxes one by one: Retry, Cancel, No, Ok stands for two
        // folder questions, the reset question and the closing message.
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<int>("folderQuestions");
        QTest::addColumn<QString>("last");
        // "broken" stands for the unusable path, which is known only once the fixture exists;
        // unusableStorage() replaces it when it compares.
        QTest::addColumn<QString>("stored"); // StoragePath afterwards
        const QString reset =
            QStringLiteral("Speicherpfad zurückgesetzt. Bitte starten Sie das Programm neu.");
        using R = MsgBox::Result;
        QTest::newRow("cancel, keep path")
            << Answers{R::Cancel, R::No, R::Ok} << 1 << kGaveUp << "broken";
        QTest::newRow("retry, cancel, keep path")
            << Answers{R::Retry, R::Cancel, R::No, R::Ok} << 2 << kGaveUp << "broken";
        QTest::newRow("cancel, reset")
            << Answers{R::Cancel, R::Yes, R::Ok} << 1 << reset << "$DEFAULTPATH";
    }
    void unusableStorage() {
        QFETCH(Answers, answers);
        QFETCH(int, folderQuestions);
        QFETCH(QString, last);
        QFETCH(QString, stored);
        StartFixture f;
        // No folder can be created below a plain file, not even by the superuser, so the case
        // works whoever runs the test.
        QFile blocker(f.path(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString broken = f.path(QStringLiteral("file/Korvo"));
        f.setStoredPath(broken);
        f.answer(answers);

        QCOMPARE(LoadStartWindow(), StartResult::Ended);
        QCOMPARE(f.events, QStringList{QStringLiteral("end")});
        QStringList expected;
        for (int i = 0; i < folderQuestions; ++i)
            expected << folderQuestion(broken);
        expected << kResetQuestion << last;
        QCOMPARE(f.boxes.texts(), expected);
        QCOMPARE(f.boxes.shown()[0].buttons, MsgBox::Buttons::RetryCancel);
        QCOMPARE(f.boxes.shown()[0].icon, MsgBox::Icon::Critical);
        // The folder questions take the indexes from 0, so the reset question follows at index
        // folderQuestions. Its second button, No, is preselected, which keeps the path.
        QCOMPARE(f.boxes.shown()[size_t(folderQuestions)].defaultButton, 2);
        QCOMPARE(f.storedPath(), stored == QLatin1String("broken") ? broken : stored);
    }

    // A folder that exists but takes no file.
    void storageWithoutWriteAccess() {
        StartFixture f;
        const QString storage = f.path(QStringLiteral("store"));
        // A folder takes the name of the file the start writes as a test. That file cannot be
        // created, although the storage folder itself is writable, and this too holds for the
        // superuser.
        QVERIFY(QDir().mkpath(storage + QStringLiteral("/HddAccessTest.dat")));
        f.setStoredPath(storage);
        // Four boxes: one that is just confirmed, the write access question, the reset question
        // and the closing message.
        f.answer(
            {MsgBox::Result::Ok, MsgBox::Result::Cancel, MsgBox::Result::No, MsgBox::Result::Ok});
        QCOMPARE(LoadStartWindow(), StartResult::Ended);
        const QStringList texts = f.boxes.texts();
        // Checked before the texts are indexed; a failure leaves the slot here instead of reading
        // past the end.
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts[1], QStringLiteral("Im Ordner \"") + storage +
                               QStringLiteral("\" hat Korvo kein Schreibrecht.\r\n"
                                              "Wenn Sie diesen Ordner selbst als Speicherpfad in "
                                              "den Programmeinstellungen festgelegt haben, richten "
                                              "Sie Schreibrecht ein.\r\nVersuch wiederholen?"));
        QCOMPARE(texts[2], kResetQuestion);
        QCOMPARE(texts[3], kGaveUp);
    }

    // The registry cannot take the storage path of a first run.
    void storagePathNotStored_data() {
        QTest::addColumn<bool>("programIni");
        QTest::addColumn<QString>("code");
        // The code in the message tells the two first-run paths apart: A1 with an INI in the
        // program folder, A2 without.
        QTest::newRow("ini in program folder") << true << "A1";
        QTest::newRow("no ini") << false << "A2";
    }
    void storagePathNotStored() {
        QFETCH(bool, programIni);
        QFETCH(QString, code);
        StartFixture f;
        if (programIni)
            f.writeIni(f.programFolder(), QStringLiteral("Alias"), QStringLiteral("X"),
                       QStringLiteral("1"));
        QFile blocker(f.path(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The registry's file is placed below a plain file, so the storage path cannot be written
        // to it. The start then has to end instead of running on with a path the next start would
        // not find.
        RegistryStore::setFileForTests(f.path(QStringLiteral("file/registry.ini")));
        f.answer({MsgBox::Result::Ok, MsgBox::Result::Ok});
        QCOMPARE(LoadStartWindow(), StartResult::Ended);
        QCOMPARE(
            f.boxes.texts(),
            (QStringList{QStringLiteral("Der Standardpfad konnte nicht definiert werden (") + code +
                             QStringLiteral("). Bitte wenden Sie sich an den Programmautor"),
                         kGaveUp}));
    }
};

// These cases open windows and boxes, so they need a full QApplication.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
