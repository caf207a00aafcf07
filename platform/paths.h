#pragma once
// Program, data and helper folders on Linux.

#include <QString>

namespace Paths {
// The folder of the running program (the build's bin/ or the installed libexec folder).
QString programFolder();
// Read-only data: help pages, export templates, plugins (share/korvo when installed,
// the source tree's resources/ in the build tree).
QString dataFolder();
// The special folders: 28 local application data, 5 documents, 16/0x10 desktop.
QString specialFolder(int csidl);
} // namespace Paths
