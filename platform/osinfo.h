#pragma once
// What the platform's version query answers on Linux.

#include <QString>

namespace OsInfo {
struct Version {
    int major = 6; // the modern class on every Linux
    int minor = 2;
    int build = 0;
    int platformId = 2;
    QString csd; // kernel type and version for the debug log
};
Version query();
QString kernelVersion();
QString productName();
} // namespace OsInfo
