#pragma once
// Start-up helpers shared with other windows: the special folders and the temporary folder.

#include <QString>
#include <cstdint>

// 5 documents, 16 desktop, 28 local application data (any other: ""). With `create` a
// missing folder is made; "" when that fails.
QString GetSpecialFolder(int32_t csidl, bool create);
// Deletes the files (not folders, not hidden files) in <storage>/config/temp.
void ClearTempFolder();
