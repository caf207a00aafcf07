#include "osinfo.h"

#include <QSysInfo>

namespace OsInfo {

Version query() {
    Version v;
    // The version record's service-pack text holds 128 characters.
    v.csd = kernelVersion().left(128);
    return v;
}

QString kernelVersion() {
    return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString productName() {
    return QSysInfo::prettyProductName();
}

} // namespace OsInfo
