/*
 * Tells null from non-null without dereferencing the forward-declared type.
 */
#include "widget_name.h"

int plantedRowCount(const QTreeWidget* list) {
    return list ? 1 : 0;
}
