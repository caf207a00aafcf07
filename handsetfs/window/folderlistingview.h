#pragma once
// The window side of a folder listing: the rows of the file-system page's list view.

#include "folderlisting.h"

class QTreeWidget;

// Fills the list view with the entries (from index 1) and the two command rows.
void DirInLvw(const QList<MmcDirEntry>& entries, QTreeWidget* lvw);
