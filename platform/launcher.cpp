#include "launcher.h"

#include "processrunner.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

// Files may come from the handset, so only content that the desktop shows rather than
// runs is handed on: pictures, sounds, videos and text, plus the two office formats that
// the export writes itself.
bool isOpenable(const QMimeType& type) {
    const QString name = type.name();
    static const QStringList prefixes{QStringLiteral("image/"), QStringLiteral("audio/"),
                                      QStringLiteral("video/"), QStringLiteral("text/")};
    for (const QString& p : prefixes)
        if (name.startsWith(p))
            return true;
    static const QStringList officeTypes{
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")};
    return officeTypes.contains(name);
}

QMimeType typeOf(const QFileInfo& file) {
    return QMimeDatabase().mimeTypeForFile(file);
}

// Only from the system's program folders, never from PATH.
QString systemProgram(const QString& name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                                 QStringLiteral("/usr/local/bin")});
}

// The desktop's opener, judged by its exit status (starting it proves nothing: it fails
// after the start when no program is set up). One still running after the limit has
// handed over to a program that stays open, and is left running.
bool desktopOpen(const QString& target) {
    const QString xdgOpen = systemProgram(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return false;
    const ProcessResult r = ProcessRunner::instance().run(xdgOpen, {target}, QString(), 30.0,
                                                          ProcessRunner::OnTimeOut::Leave);
    return r.started && (r.timedOut || (!r.crashed && r.exitCode == 0));
}

class RealLauncher : public Launcher {
public:
    bool openFile(const QString& path) override {
        const QFileInfo fi(path);
        if (!fi.isFile() || !isOpenable(typeOf(fi)))
            return false;
        return desktopOpen(fi.absoluteFilePath());
    }

    bool openUrl(const QUrl& url) override {
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return false;
        return desktopOpen(url.toString(QUrl::FullyEncoded));
    }

    bool openFolder(const QString& path) override {
        const QFileInfo fi(path);
        if (!fi.isDir())
            return false;
        return desktopOpen(fi.absoluteFilePath());
    }

    bool hasAssociatedApp(const QString& path) override {
        const QFileInfo fi(path);
        if (!fi.isFile())
            return false;
        const QMimeType type = typeOf(fi);
        if (!isOpenable(type))
            return false;
        const QString xdgMime = systemProgram(QStringLiteral("xdg-mime"));
        if (xdgMime.isEmpty())
            return false;
        const ProcessResult r = ProcessRunner::instance().run(
            xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type.name()}, QString(),
            10.0);
        return r.ok() && !r.stdOut.trimmed().isEmpty();
    }
};

RealLauncher g_real;
Launcher* g_current = nullptr;

} // namespace

Launcher& Launcher::instance() {
    return g_current ? *g_current : g_real;
}

void Launcher::setInstance(Launcher* l) {
    g_current = l;
}

FakeLauncher::FakeLauncher() {
    setInstance(this);
}

FakeLauncher::~FakeLauncher() {
    if (g_current == this)
        setInstance(nullptr);
}

bool FakeLauncher::openFile(const QString& path) {
    openedFiles.push_back(path);
    return succeed;
}

bool FakeLauncher::openUrl(const QUrl& url) {
    openedUrls.push_back(url);
    return succeed;
}

bool FakeLauncher::openFolder(const QString& path) {
    openedFolders.push_back(path);
    return succeed;
}

bool FakeLauncher::hasAssociatedApp(const QString&) {
    return associated;
}
