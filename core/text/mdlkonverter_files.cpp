// Files, folders, child processes, file associations and sound playback.
#include "text/mdlkonverter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher.h"
#include "msgbox.h"
#include "processrunner.h"
#include "regularfile.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "soundplayer.h"
#include "text/cp1252.h"

// MciPlay sets this and MciStop clears it; a filled name is what makes MciStop call the player.
QString MciCurrentFile;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTitleNoAssociation = QStringLiteral("Korvo - fehlende Dateiassoziation");

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// QFileInfo follows symbolic links, so a link to a folder counts, while a dangling link, a socket
// or a device does not.
bool isFileOrDir(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() || info.isDir();
}

// The result of ensureLevels, turned into messages or a bool by its two callers. Refused means no
// folder was named; Missing means no mkdir() reported a real failure, yet neither a file nor a
// folder stands at the path; error holds errno for Failed alone.
struct EnsureOutcome {
    enum Kind { Refused, Exists, Missing, Failed } kind = Missing;
    QString path; // without its final "/"
    int error = 0;
};

// Creates every missing level of `path`. A level that exists already (hidden or not, or as
// a file) is left alone: creating it again can only fail. An empty text and the root are
// no folder to write into.
EnsureOutcome ensureLevels(const QString& path) {
    EnsureOutcome out;
    out.path = path;
    while (out.path.endsWith(QLatin1Char('/')))
        out.path.chop(1);
    if (out.path.isEmpty()) {
        out.kind = EnsureOutcome::Refused;
        return out;
    }
    const QStringList elements = out.path.split(QLatin1Char('/'));
    QString built;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // For "/a//b" the elements are "", "a", "" and "b", so the levels tried are "/a" and
        // "/a//b"; a doubled slash means the same as one to the system.
        built += elements[i] + QLatin1Char('/');
        if (elements[i].isEmpty()) // the root, or a doubled "/"
            continue;
        const QString level = built.chopped(1);
        // A plain file in the middle of the path passes here too; mkdir() of the next level then
        // fails and ends the loop with Failed.
        if (isFileOrDir(level))
            continue;
        // The umask narrows 0777. EEXIST is no failure, because another process may have made the
        // level since the check above; the final test decides.
        if (::mkdir(nativePath(level).constData(), 0777) != 0 && errno != EEXIST) {
            out.kind = EnsureOutcome::Failed;
            out.error = errno;
            return out;
        }
    }
    // A regular file at the path also counts as Exists, so this result does not prove that a
    // folder is there.
    out.kind = isFileOrDir(out.path) ? EnsureOutcome::Exists : EnsureOutcome::Missing;
    return out;
}

// rename() that never replaces an existing target.
int renameNoReplace(const QString& oldPath, const QString& newPath) {
    const QByteArray from = nativePath(oldPath);
    const QByteArray to = nativePath(newPath);
    // The kernel tests the target and renames in one step, so a file that appears in between is
    // not overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: check, then rename.
    struct stat st;
    // lstat() does not follow links, so a dangling link at the target also counts as taken.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

void traceChildFailure(const QString& tag, const QString& program, const ProcessResult& r) {
    // The order counts: an exit code says something only once the child has started and neither
    // timed out nor crashed.
    QString what;
    if (!r.started)
        what = QStringLiteral("not started");
    else if (r.timedOut)
        what = QStringLiteral("time limit reached, killed");
    else if (r.crashed)
        what = QStringLiteral("crashed");
    else
        what = QStringLiteral("exit code %1").arg(r.exitCode);
    DebugTrace(tag, program + QLatin1String(": ") + what + QLatin1String(" ") +
                        QString::fromLocal8Bit(r.stdErr.left(500)));
}

} // namespace

bool FileExists(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(".") || path == QLatin1String(".."))
        return false;
    const QFileInfo info(path);
    // On Linux a hidden file is one whose name starts with a dot, so ".profile" gives false here.
    return info.isFile() && !info.isHidden();
}

bool DirExists(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(".") || path == QLatin1String(".."))
        return false;
    const QFileInfo info(path);
    return (info.isFile() || info.isDir()) && !info.isHidden();
}

int64_t SizeFromHiLo(int32_t high, int32_t low) {
    // low carries the lower 32 bits as a pattern, so -1 stands for 4294967295. With high 1 and low
    // 0 the result is 4294967296; a negative high adds nothing.
    int64_t size = static_cast<uint32_t>(low);
    if (high > 0)
        size += static_cast<int64_t>(high) * 4294967296LL;
    return size;
}

int64_t FileSizeByFind(const QString& path) {
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// An empty file and a failed read look the same to the caller. The bytes are taken as
// Windows-1252, with no test for UTF-8.
QString ReadFileToString(const QString& path) {
    QByteArray bytes;
    if (RegularFile::Read(path, kMaxReadFileBytes, bytes) != RegularFile::Result::Ok)
        return QString();
    return cp1252::toUnicode(bytes);
}

bool WriteStringToFile(const QString& path, const QString& text, FileAccess access) {
    return WriteBytesToFile(path, cp1252::fromUnicode(text), access);
}

bool WriteBytesToFile(const QString& path, const QByteArray& bytes, FileAccess access) {
    const FileWriteResult written = WriteFileAtomic(path, bytes, access);
    if (written.ok())
        return true;
    MsgBox::show(written.danglingLink() ? DanglingLinkText(path)
                                        : QStringLiteral("Fehler beim Schreiben der Datei ") + path,
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
    return false;
}

// The result of unlink() is ignored, so a missing file and a refused deletion look alike; folders
// stay, as unlink() does not remove them.
void KillFileQuiet(const QString& path) {
    if (!path.isEmpty())
        ::unlink(nativePath(path).constData());
}

void KillEx(const QString& path, bool& ok) {
    ok = true;
    if (path.isEmpty() || !FileExists(path))
        return;
    for (;;) {
        // ENOENT means the file went away after the check above or while the question was open,
        // which is as good as deleting it.
        if (::unlink(nativePath(path).constData()) == 0 || errno == ENOENT)
            return;
        DebugTrace(QStringLiteral("KillEx"), QStringLiteral("Error #") + QString::number(errno) +
                                                 QStringLiteral(" file=") + path);
        const auto answer = MsgBox::show(
            QStringLiteral("Die Datei ") + path +
                QStringLiteral(" konnte nicht ersetzt bzw. gelöscht werden. Vermutlich haben Sie "
                               "kein Schreibrecht in dem Ordner oder aber die Datei ist aktuell "
                               "von einem anderen Programm geöffnet.") +
                kCrLf + QStringLiteral("Versuch wiederholen?"),
            MsgBox::Buttons::RetryCancel, MsgBox::Icon::Question, QStringLiteral("Korvo"));
        if (answer != MsgBox::Result::Retry) {
            ok = false;
            return;
        }
    }
}

void RenameFileOrFolder(const QString& oldPath, const QString& newPath) {
    // DirExists accepts files as well as folders. A missing or hidden source ends here without a
    // message.
    if (!DirExists(oldPath))
        return;
    const int error = renameNoReplace(oldPath, newPath);
    if (error == 0)
        return;
    // EEXIST comes from the test for a taken target, ENOTEMPTY from rename() onto a folder with
    // content.
    const QString text = error == EEXIST || error == ENOTEMPTY
                             ? QStringLiteral("Die Datei bzw. der Ordner ") + oldPath +
                                   QStringLiteral(" existiert bereits. Umbennen nicht möglich.")
                             : QStringLiteral("Die Datei bzw. der Ordner ") + oldPath +
                                   QStringLiteral(" konnte nicht umbenannt werden.");
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
}

// Tells the user about a failure but returns nothing, so a caller that must know uses
// EnsureDirExistsNoMsgBox. An empty path or the root is passed over without a message.
void EnsureDirExists(const QString& path) {
    const EnsureOutcome out = ensureLevels(path);
    const auto fail = [](const QString& shown) {
        MsgBox::show(QStringLiteral("Der Pfad ") + shown +
                         QStringLiteral(" konnte nicht erstellt werden. Bitte wenden Sie sich an "
                                        "den Programmautor."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Critical, QStringLiteral("Korvo"));
    };
    switch (out.kind) {
    case EnsureOutcome::Refused:
    case EnsureOutcome::Exists:
        return;
    case EnsureOutcome::Missing:
        DebugTrace(QStringLiteral("Warning"), QStringLiteral("EnsureDirExists failed ") + out.path);
        fail(out.path);
        return;
    case EnsureOutcome::Failed:
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("EnsureDirExists error creating folder - Err:") +
                       QString::number(out.error) + out.path);
        fail(QLatin1Char('"') + out.path + QLatin1Char('"'));
        return;
    }
}

// The quiet twin of EnsureDirExists: failures go to the trace and into the result, and an empty
// path or the root gives false.
bool EnsureDirExistsNoMsgBox(const QString& path) {
    const EnsureOutcome out = ensureLevels(path);
    switch (out.kind) {
    case EnsureOutcome::Refused:
        return false;
    case EnsureOutcome::Exists:
        return true;
    case EnsureOutcome::Missing:
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("EnsureDirExistsNoMsgBox failed ") + out.path);
        return false;
    case EnsureOutcome::Failed:
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("EnsureDirExistsNoMsgBox error creating folder - Err:") +
                       QString::number(out.error) + out.path);
        return false;
    }
    return false;
}

bool WriteTest(const QString& folder) {
    QString path = folder + QLatin1String("/HddAccessTest.dat");
    // A folder given with its final slash would make "/tmp//HddAccessTest.dat"; this joins the
    // two.
    path.replace(QLatin1String("//"), QLatin1String("/"));
    const QByteArray line = cp1252::fromUnicode(
        QStringLiteral("LocalTime: ") +
        QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + kCrLf);
    // Whether the write succeeds is the whole test; the text written plays no part, and the file
    // is removed again afterwards.
    if (!WriteFileAtomic(path, line).ok()) {
        MsgBox::show(QStringLiteral("In den Pfad ") + folder +
                         QStringLiteral(" konnte nicht geschrieben werden."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
        return false;
    }
    Pause(0.05);
    KillFileQuiet(path);
    return true;
}

QString GetFileExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The last dot counts: "a.tar.gz" gives "gz", ".profile" gives "profile", and "x.d/file" gives
    // an empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString GetFileNameOfPath(const QString& path, bool keepExtension) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!keepExtension) {
        // The first dot counts here, unlike in GetFileExtension: "a.tar.gz" becomes "a", so the
        // two results do not add up to the full name.
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    }
    return name;
}

QString GetParentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

int32_t ShellAndWait(const QString& program, const QStringList& arguments,
                     const QString& workingDir, double timeLimit) {
    const ProcessResult r =
        ProcessRunner::instance().run(program, arguments, workingDir, timeLimit);
    if (!r.ok())
        traceChildFailure(QStringLiteral("ShellAndWait"), program, r);
    // A child's own exit code on Linux is 0 to 255, so -1 cannot be mistaken for one. A nonzero
    // code is passed on for the caller to judge.
    if (!r.started || r.timedOut || r.crashed)
        return -1;
    return r.exitCode;
}

bool HasAssociatedApp(const QString& file) {
    return Launcher::instance().hasAssociatedApp(file);
}

void ShowOpenAsDialog(const QString& file) {
    Launcher::instance().openFolder(QFileInfo(file).absolutePath());
}

void HandleNoAssociatedApp(const QString& file) {
    const QString extension = GetFileExtension(file);
    const QString upper = extension.toUpper();
    if (upper == QLatin1String("3GP") || upper == QLatin1String("AMR")) {
        MsgBox::show(
            QStringLiteral("Auf Ihrem Rechner ist aktuell kein Programm zum Öffnen von *.3GP "
                           "Videos oder *.AMR Daeien installiert.") +
                kCrLf +
                QStringLiteral("Bitte installieren Sie sich das passende Programm. Eine Auswahl "
                               "finden Sie auf der Pellora! Homepage im Internet im Bereich "
                               "Software > Download."),
            MsgBox::Buttons::Ok, MsgBox::Icon::Information, kTitleNoAssociation);
        return;
    }
    if (upper == QLatin1String("L22")) {
        MsgBox::show(
            QStringLiteral("Aus urheberrechtlichen Gründen können mit Korvo keine Klingeltöne aus "
                           "dem Telefon zurück in weit verbreitete Audioformate (*.wav oder *.mp3) "
                           "umgewandelt werden.") +
                kCrLf + kCrLf +
                QStringLiteral("Sie können den Klingelton aber auf Ihrem Computer speichern und "
                               "auf ein anderes Telefon übertragen, indem Sie oben die Knöpfe "
                               "\"PC -> Tel\" bzw. \"PC <- Tel\" verwenden."),
            MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
        return;
    }
    // There is no "open with" dialog to offer here; the file's folder is the next best place
    // to choose a program from.
    const auto answer = MsgBox::show(
        QStringLiteral("Für die Datei ") + file +
            QStringLiteral(" ist auf Ihrem Rechner aktuell kein Programm als Standard zum Öffnen "
                           "dieses Dateityps festgelegt.") +
            kCrLf + QStringLiteral("Bitte installieren Sie ein Programm, das mit *.") + extension +
            QStringLiteral(" Dateien umgehen kann. Wenn ein solche Programm schon vorhanden sein "
                           "sollte, wählen Sie \"JA\": Korvo öffnet den Ordner der Datei, und Sie "
                           "können die Datei dort mit diesem Programm öffnen.") +
            kCrLf + kCrLf + QStringLiteral("Ordner der Datei öffnen?"),
        MsgBox::Buttons::YesNo, MsgBox::Icon::Question, kTitleNoAssociation);
    if (answer == MsgBox::Result::Yes)
        ShowOpenAsDialog(file);
}

// Without a QGuiApplication, as in a console run, there is no pointer to change; the cast gives
// null and m_set keeps both ends of the scope idle.
ScopedWaitCursor::ScopedWaitCursor()
    : m_set(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (m_set)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

// Qt stacks override cursors, so nested scopes each take off the one they put on.
ScopedWaitCursor::~ScopedWaitCursor() {
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

// One shared sender, made on the first call, so windows can connect before any sound has played.
MciEvents& mciEvents() {
    static MciEvents events;
    return events;
}

bool MciPlay(const QString& file) {
    // The old sound ends before the name changes, and its listeners hear stopping() first.
    MciStop();
    MciCurrentFile = QLatin1Char('"') + file + QLatin1Char('"');
    if (!SoundPlayer::instance().play(file)) {
        // Clears the name again; listeners get stopping() a second time in this call.
        MciStop();
        return false;
    }
    return true;
}

void MciStop() {
    // Sent even when nothing plays, and before the name is cleared, so a directly connected slot
    // can still read MciCurrentFile.
    emit mciEvents().stopping();
    if (!MciCurrentFile.isEmpty())
        SoundPlayer::instance().stop();
    MciCurrentFile.clear();
}
