/*
 * Derives folders from the running executable's place and Qt's standard locations, creating none
 * of them.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Paths {

QString programFolder() {
    return QCoreApplication::applicationDirPath();
}

QString dataFolder() {
    const QString program = QFileInfo(programFolder()).canonicalFilePath();
    // A missing folder has an empty canonical path; without this test two missing ones would
    // compare equal.
    if (!program.isEmpty() &&
        program == QFileInfo(QStringLiteral(KORVO_BUILD_BIN_DIR)).canonicalFilePath())
        return QStringLiteral(KORVO_RESOURCES_DIR);
    // Installed: <prefix>/bin or <prefix>/libexec/korvo.
    QDir prefix(programFolder());
    // /usr/libexec/korvo needs two steps up and /usr/bin one; both end at /usr/share/korvo.
    if (prefix.dirName() == QLatin1String("korvo"))
        prefix.cdUp();
    prefix.cdUp();
    return QDir::cleanPath(prefix.filePath(QStringLiteral("share/korvo")));
}

QString specialFolder(int csidl) {
    const int id = csidl & 0xff; // without the CSIDL_FLAG_* bits
    switch (id) {
    case 28:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case 5:
    case 16: {
        const QString folder = QStandardPaths::writableLocation(
            id == 5 ? QStandardPaths::DocumentsLocation : QStandardPaths::DesktopLocation);
        // Only these two fall back to the home folder; 28 is returned unchecked.
        return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    }
    default:
        return QString();
    }
}

} // namespace Paths
