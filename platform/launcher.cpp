#include "launcher.h"

#include "processrunner.h"

#include <QDesktopServices>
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

class RealLauncher : public Launcher {
public:
    bool openFile(const QString& path) override {
        const QFileInfo fi(path);
        if (!fi.isFile() || !isOpenable(typeOf(fi)))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    }

    bool openUrl(const QUrl& url) override {
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return false;
        return QDesktopServices::openUrl(url);
    }

    bool openFolder(const QString& path) override {
        const QFileInfo fi(path);
        if (!fi.isDir())
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    }

    bool hasAssociatedApp(const QString& path) override {
        const QFileInfo fi(path);
        if (!fi.isFile())
            return false;
        const QMimeType type = typeOf(fi);
        if (!isOpenable(type))
            return false;
        // Only from the system's program folders, never from PATH.
        const QString xdgMime = QStandardPaths::findExecutable(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/local/bin")});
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
