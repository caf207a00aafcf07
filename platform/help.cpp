#include "help.h"

#include "launcher.h"
#include "paths.h"

#include <QDir>

namespace Help {
namespace {

QString fileOf(int topicId) {
    switch (topicId) {
    case 0:
        return QStringLiteral("index.html");
    case 1000:
        return QStringLiteral("import.html");
    case 1001:
        return QStringLiteral("bluetooth.html");
    default:
        return QString();
    }
}

} // namespace

QString pageFor(int topicId) {
    const QString file = fileOf(topicId);
    return file.isEmpty() ? QString() : QDir(helpFolder()).filePath(file);
}

void showTopic(int topicId) {
    QString page = pageFor(topicId);
    if (page.isEmpty())
        page = pageFor(0);
    Launcher::instance().openFile(page);
}

QString helpFolder() {
    return QDir(Paths::dataFolder()).filePath(QStringLiteral("help"));
}

} // namespace Help
