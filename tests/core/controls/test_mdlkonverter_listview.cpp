/*
 * Runs the list view helpers against small QTreeWidget lists: counting and selecting rows, finding
 * a row by key, sorting by a column and emptying a row. Each slot builds its own list, mostly with
 * fill(), so no state passes from one test to the next. The expected values follow from how fill()
 * numbers its rows and cells, so a change to its texts, keys or check marks has to be carried into
 * the tests.
 */
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "controls/listview.h"
#include "controls/mdlkonverter_windows.h"

namespace {

// A phone-book-like list: five columns, rows keyed "K<n>" with tags on row and columns.
void fill(QTreeWidget& list, int rows) {
    list.setColumnCount(5);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int r = 0; r < rows; ++r) {
        // Building the item with the list as parent appends it as a top-level row and gives the
        // list ownership, so nothing is deleted here.
        auto* row = new QTreeWidgetItem(&list);
        row->setText(0, QStringLiteral("Name %1").arg(r));
        row->setData(0, ListView::KeyRole, QStringLiteral("K%1").arg(r));
        row->setData(0, ListView::TagRole, QStringLiteral("row tag"));
        // Odd rows are checked: with 7 rows these are 1, 3 and 5, the count of 3 that
        // selectionAndCounts() expects.
        row->setCheckState(0, r % 2 ? Qt::Checked : Qt::Unchecked);
        for (int c = 1; c < 5; ++c) {
            row->setText(c, QStringLiteral("cell %1/%2").arg(r).arg(c));
            row->setData(c, ListView::TagRole, QStringLiteral("cell tag"));
        }
    }
}

// Reads column 1, the first one that ClearListItem() empties; column 0 would look the same before
// and after.
QStringList rowTexts(const QTreeWidget& list) {
    QStringList texts;
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        texts << list.topLevelItem(r)->text(1);
    return texts;
}

} // namespace

class TestMdlKonverterListView : public QObject {
    Q_OBJECT
private slots:
    void selectionAndCounts() {
        QTreeWidget empty;
        QCOMPARE(LvwCountSelected(&empty), 0);
        QCOMPARE(LvwCountChecked(&empty), 0);
        // A null list counts as an empty one.
        QCOMPARE(LvwCountSelected(nullptr), 0);

        QTreeWidget list;
        fill(list, 7);
        list.topLevelItem(2)->setSelected(true);
        QCOMPARE(LvwCountSelected(&list), 1);
        // Selecting all rows relies on the extended selection mode set in fill(); in single
        // selection at most one row could be selected.
        LvwSelectAll(&list);
        QCOMPARE(LvwCountSelected(&list), 7);
        QCOMPARE(LvwCountSelectedItems(&list), 7);
        QCOMPARE(LvwCountChecked(&list), 3); // selecting leaves the check marks alone
        LvwDeselectAll(&list);
        QCOMPARE(LvwCountSelected(&list), 0);
        LvwSelectAllItems(&list);
        QCOMPARE(LvwCountSelectedItems(&list), 7);
    }

    void itemExists_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::newRow("first") << "K0" << true;
        QTest::newRow("last") << "K3" << true;
        QTest::newRow("unknown") << "K9" << false;
        // Keys are compared with case, so "k1" does not find "K1".
        QTest::newRow("case differs") << "k1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void itemExists() {
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QTreeWidget list;
        fill(list, 4);
        // This row has no key data, which reads as an empty string. The empty key must still
        // answer false and not match this row.
        new QTreeWidgetItem(&list, {QStringLiteral("row without a key")});
        QCOMPARE(LvwItemExists(&list, key), exists);
    }

    void sortByColumn_data() {
        QTest::addColumn<int>("startOrder");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("was ascending") << int(Qt::AscendingOrder) << 1 << int(Qt::DescendingOrder);
        QTest::newRow("was descending") << int(Qt::DescendingOrder) << 1 << int(Qt::AscendingOrder);
        // The order flips from the current one even when the column changes: ascending on column 0
        // becomes descending on column 3, not ascending afresh.
        QTest::newRow("another column flips too")
            << int(Qt::AscendingOrder) << 3 << int(Qt::DescendingOrder);
    }
    void sortByColumn() {
        QFETCH(int, startOrder);
        QFETCH(int, column);
        QFETCH(int, order);
        QTreeWidget list;
        fill(list, 3);
        // The starting order is set on column 0 before sorting is switched on, so the list is
        // already sorted that way when LvwSortByColumn() reads and reverses it.
        list.header()->setSortIndicator(0, Qt::SortOrder(startOrder));
        list.setSortingEnabled(true);
        LvwSortByColumn(&list, column);
        QCOMPARE(list.header()->sortIndicatorSection(), column);
        QCOMPARE(int(list.header()->sortIndicatorOrder()), order);
        const QStringList ascending = {QStringLiteral("cell 0/%1").arg(column),
                                       QStringLiteral("cell 1/%1").arg(column),
                                       QStringLiteral("cell 2/%1").arg(column)};
        QStringList expected = ascending;
        if (order == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());
        QStringList shown;
        for (int r = 0; r < list.topLevelItemCount(); ++r)
            shown << list.topLevelItem(r)->text(column);
        // Comparing the cells as well as the indicator shows that the rows really moved. With
        // three rows the texts differ in one digit, so text order equals number order.
        QCOMPARE(shown, expected);
        // A second click on the same column reverses again.
        LvwSortByColumn(&list, column);
        QCOMPARE(int(list.header()->sortIndicatorOrder()),
                 order == Qt::AscendingOrder ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder));
    }

    void clearListItem() {
        QTreeWidget list;
        fill(list, 2);
        QTreeWidgetItem* row = list.topLevelItem(1);
        ClearListItem(&list, row);
        // The name in column 0 and the key survive, so the row can still be found; the row's tag
        // and the texts and tags of columns 1 to 4 go.
        QCOMPARE(row->text(0), QStringLiteral("Name 1"));
        QCOMPARE(row->data(0, ListView::KeyRole).toString(), QStringLiteral("K1"));
        QCOMPARE(row->data(0, ListView::TagRole).toString(), QString());
        for (int c = 1; c < 5; ++c) {
            QCOMPARE(row->text(c), QString());
            QCOMPARE(row->data(c, ListView::TagRole).toString(), QString());
        }
        QCOMPARE(rowTexts(list).first(), QStringLiteral("cell 0/1")); // other rows untouched

        ClearListItemEx(&list, list.topLevelItem(0));
        QCOMPARE(list.topLevelItem(0)->text(4), QString());

        // A null row or a null list makes the call do nothing. The loose item belongs to no list
        // and keeps its second text.
        ClearListItem(&list, nullptr);
        QTreeWidgetItem loose({QStringLiteral("a"), QStringLiteral("b")});
        ClearListItem(nullptr, &loose);
        QCOMPARE(loose.text(1), QStringLiteral("b"));
    }
};

QTEST_MAIN(TestMdlKonverterListView)
#include "test_mdlkonverter_listview.moc"
