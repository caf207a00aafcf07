#pragma once
// How the program's list views keep their rows: a QTreeWidget without child rows, one
// QTreeWidgetItem per row (check state in column 0). A row's key and tag live in column 0
// under these roles; a sub-item's tag lives in its own column under TagRole.

#include <Qt>

namespace ListView {
inline constexpr int KeyRole = Qt::UserRole + 1;
inline constexpr int TagRole = Qt::UserRole + 2;
} // namespace ListView
