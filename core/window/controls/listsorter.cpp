#include "listsorter.h"

#include "controls/mdlkonverter_windows.h"

#include <QHeaderView>
#include <QTreeWidget>

ListSorter::ListSorter(QTreeWidget* list) : QObject(list), m_list(list) {
    m_list->setSortingEnabled(false);
    QHeaderView* header = m_list->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &ListSorter::sortByColumn);
}

void ListSorter::sortByColumn(int column) {
    QHeaderView* header = m_list->header();
    // A click has already flipped the header's indicator by Qt's own rule; put back the
    // state this list is in, so that the flip below is the only one.
    header->setSortIndicator(m_column < 0 ? column : m_column, m_order);
    LvwSortByColumn(m_list, column);
    m_column = header->sortIndicatorSection();
    m_order = header->sortIndicatorOrder();
    header->setSortIndicatorShown(true);
    resort();
}

void ListSorter::resort() {
    if (isSorted())
        m_list->sortItems(m_column, m_order);
}
