#pragma once
// Start-up helpers shared with other windows: the special folders, the temporary folder,
// and a look-up in a combo box's list.

#include <QString>
#include <cstdint>

class QComboBox;

// 5 documents, 16 desktop, 28 local application data (any other: ""). With `create` a
// missing folder is made; "" when that fails.
QString GetSpecialFolder(int32_t csidl, bool create);
// Deletes the files (not folders, not hidden files) in <storage>/config/temp.
void ClearTempFolder();
// An entry of the list equals the text exactly.
bool ComboContains(const QComboBox* combo, const QString& text);
