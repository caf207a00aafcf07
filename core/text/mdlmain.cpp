#include "mdlmain.h"

#include <QDir>

#include "paths.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

QString GetSpecialFolder(int32_t csidl, bool create) {
    const int id = csidl & ~0x8000; // the "create" flag may come in with the number
    if (id != 5 && id != 16 && id != 28)
        return QString();
    const QString folder = Paths::specialFolder(id);
    if (folder.isEmpty())
        return QString();
    if (create && !QDir().mkpath(folder))
        return QString();
    return folder;
}

void ClearTempFolder() {
    // Without a storage folder the path would point below "/".
    if (Sy.Paths.Storage.isEmpty())
        return;
    const QDir temp(Sy.Paths.Storage + QLatin1String("/config/temp"));
    if (!temp.exists())
        return;
    for (const QString& name : temp.entryList(QDir::Files))
        KillFileQuiet(temp.filePath(name));
}
