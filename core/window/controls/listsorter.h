#pragma once
// The one owner of a list's sort state. A click on a column header sorts by that column and
// flips the order on every click (LvwSortByColumn; the first click sorts descending). Qt's
// automatic sorting stays off, because switching it also switches whether the header takes
// clicks: rows keep the place they were put in until resort().

#include <QObject>

class QTreeWidget;

class ListSorter : public QObject {
public:
    explicit ListSorter(QTreeWidget* list);

    bool isSorted() const { return m_column >= 0; }
    // What a click on the header of `column` does.
    void sortByColumn(int column);
    // Sorts the rows again by the chosen column; nothing before the first click.
    void resort();

private:
    QTreeWidget* m_list;
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};
