#pragma once
// Planted for the self-tests: a header that names a widget type without including one.

class QTreeWidget;

int plantedRowCount(const QTreeWidget* list);
