// Selection, counting, look-up, sorting and blanking on the program's list views.
#include "controls/mdlkonverter_windows.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include "controls/listview.h"

namespace {

// Visits top-level rows only. A null list means no visits, so the counts built on it come out as 0
// and the key look-up as false. The row count is read once before the loop, so the callback must
// not add or remove rows.
template <typename F> void forEachRow(QTreeWidget* list, F f) {
    if (!list)
        return;
    const int rows = list->topLevelItemCount();
    for (int i = 0; i < rows; ++i)
        f(list->topLevelItem(i));
}

void setAllSelected(QTreeWidget* list, bool selected) {
    forEachRow(list, [selected](QTreeWidgetItem* row) { row->setSelected(selected); });
}

// The test is a plain function pointer, which lets selected and checked rows share one counting
// loop; it gets each row as const and must not depend on the order of visits.
int32_t countRows(QTreeWidget* list, bool (*test)(const QTreeWidgetItem*)) {
    int32_t count = 0;
    forEachRow(list, [&](QTreeWidgetItem* row) {
        if (test(row))
            ++count;
    });
    return count;
}

bool isSelected(const QTreeWidgetItem* row) {
    return row->isSelected();
}
bool isChecked(const QTreeWidgetItem* row) {
    return row->checkState(0) == Qt::Checked;
}

} // namespace

void LvwSelectAll(QTreeWidget* list) {
    setAllSelected(list, true);
}
void LvwSelectAllItems(QTreeWidget* list) {
    setAllSelected(list, true);
}
void LvwDeselectAll(QTreeWidget* list) {
    setAllSelected(list, false);
}

int32_t LvwCountSelected(QTreeWidget* list) {
    return countRows(list, isSelected);
}
int32_t LvwCountSelectedItems(QTreeWidget* list) {
    return countRows(list, isSelected);
}
int32_t LvwCountChecked(QTreeWidget* list) {
    return countRows(list, isChecked);
}

// Keys are compared with case. Once a match is found the remaining rows are still visited, but the
// flag skips their comparison.
bool LvwItemExists(QTreeWidget* list, const QString& key) {
    bool found = false;
    forEachRow(list, [&](QTreeWidgetItem* row) {
        // A row that never got a key holds an invalid variant, which toString() turns into an
        // empty string. The isValid() test keeps such a row from matching a search for an empty
        // key.
        if (!found && row->data(0, ListView::KeyRole).toString() == key &&
            row->data(0, ListView::KeyRole).isValid())
            found = true;
    });
    return found;
}

void LvwSortByColumn(QTreeWidget* list, int column) {
    if (!list || column < 0)
        return;
    QHeaderView* header = list->header();
    // The flip starts from the indicator's current order, whichever column it stands on: ascending
    // on column 0 followed by a call for column 2 gives descending on column 2. A caller that
    // wants a certain order must set the indicator beforehand.
    const Qt::SortOrder order = header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    // With sorting on, the view re-sorts as soon as the indicator changes.
    header->setSortIndicator(column, order);
}

int TextColumnWidth(const QTreeWidget* list, QStringView sample) {
    const QFontMetrics metrics = list->fontMetrics();
    // The strict comparison below keeps the earlier digit when two are equally wide, so a font
    // with equal digit widths leaves '0' in place.
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    QString text = sample.toString();
    for (QChar& c : text)
        if (c.isDigit())
            c = widest;
    // Measured as the list's items measure their cells.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.widget = list;
    option.font = list->font();
    option.fontMetrics = metrics;
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The rectangle is as wide as a widget may be, so no narrow cell bounds the text while the
    // style works out its size.
    option.rect = QRect(0, 0, QWIDGETSIZE_MAX, metrics.height());
    return list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), list).width();
}

void ClearListItem(QTreeWidget* list, QTreeWidgetItem* item) {
    if (!list || !item)
        return;
    // The key in column 0 is not touched, so LvwItemExists still finds the row after blanking. The
    // tags become empty strings rather than invalid variants.
    item->setData(0, ListView::TagRole, QString());
    for (int column = 1; column < list->columnCount(); ++column) {
        item->setText(column, QString());
        item->setData(column, ListView::TagRole, QString());
    }
}

void ClearListItemEx(QTreeWidget* list, QTreeWidgetItem* item) {
    ClearListItem(list, item);
}
