// The export selection: which rows and cells every exporter writes, in which order, with
// header and empty line, and the table sizes the spreadsheet and document get from it.

#include "exportfixture.h"
#include "exportselection.h"

// Each test slot builds a list with makeList, runs it through BuildExportSelection with an
// ExportChoice and compares header, empty line, rows and progress with the data row. The
// officeRows slot hands the same selection on to OfficeRows and checks the finished table, while
// columnStates tests GetColExportState by itself. A slot ending in _data fills the table that its
// partner fetches by column name, so names and types must agree on both sides. RowChoice travels
// through that table too and therefore has to be declared as a metatype before the class.
Q_DECLARE_METATYPE(RowChoice)

namespace {

// Column numbers in the cases count from 1, so 1 means "Name", 3 "Jahrestag" and 5 "VIP".
const QStringList kHeaders{QStringLiteral("Name"), QStringLiteral("Nummer"),
                           QStringLiteral("Jahrestag"), QStringLiteral("Erinnerung"),
                           QStringLiteral("VIP")};

// Rows as the list shows them after a descending sort by the second column; "*" marks.
const QList<QStringList> kSorted{
    {QStringLiteral("Cäsar"), QStringLiteral("0899"), QStringLiteral("01.02.  10:00"),
     QStringLiteral("Melodie 1"), QStringLiteral("Ja")},
    {QStringLiteral("*Anna"), QStringLiteral("0898"), QString(), QString(), QString()},
    {QStringLiteral("Bert"), QStringLiteral("0897")},
    {QStringLiteral("*Dora"), QStringLiteral("0896"), QString(), QString(), QStringLiteral("Ja")},
};

} // namespace

class TestExportSelection : public QObject {
    Q_OBJECT

private slots:
    void selection_data() {
        QTest::addColumn<RowChoice>("rows");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("emptyLine");
        QTest::addColumn<QStringList>("expectedHeader");
        QTest::addColumn<bool>("expectedEmpty");
        QTest::addColumn<QList<QStringList>>("expectedRows");

        // The expected texts show "Anna" and "Dora" without the star: the mark decides the
        // selection and must never reach an export.
        QTest::newRow("all rows in the list's sorted order, header and empty line")
            << RowChoice::All << QList<int>{1, 2} << true << true
            << QStringList{QStringLiteral("Name"), QStringLiteral("Nummer")} << true
            << QList<QStringList>{{QStringLiteral("Cäsar"), QStringLiteral("0899")},
                                  {QStringLiteral("Anna"), QStringLiteral("0898")},
                                  {QStringLiteral("Bert"), QStringLiteral("0897")},
                                  {QStringLiteral("Dora"), QStringLiteral("0896")}};
        QTest::newRow("marked rows keep their place in the list's order")
            << RowChoice::Marked << QList<int>{1} << true << false
            << QStringList{QStringLiteral("Name")} << false
            << QList<QStringList>{{QStringLiteral("Anna")}, {QStringLiteral("Dora")}};
        // Columns 1, 3 and 5 are the cells 0, 2 and 4 and land side by side in the result. Bert
        // has two cells, so columns 3 and 5 read as empty strings and his row still comes out
        // three cells wide.
        QTest::newRow("columns by index, gaps closed, a short row reads empty cells")
            << RowChoice::All << QList<int>{1, 3, 5} << false << false << QStringList{} << false
            << QList<QStringList>{
                   {QStringLiteral("Cäsar"), QStringLiteral("01.02.  10:00"), QStringLiteral("Ja")},
                   {QStringLiteral("Anna"), QString(), QString()},
                   {QStringLiteral("Bert"), QString(), QString()},
                   {QStringLiteral("Dora"), QString(), QStringLiteral("Ja")}};
        // The switch for the empty line is on here, but selection() joins it with the header
        // switch, so the choice carries false.
        QTest::newRow("no empty line without a header")
            << RowChoice::Marked << QList<int>{2} << false << true << QStringList{} << false
            << QList<QStringList>{{QStringLiteral("0898")}, {QStringLiteral("0896")}};
        // The header does not depend on the rows: it is still delivered when no row is chosen.
        QTest::newRow("no row option, no rows")
            << RowChoice::None << QList<int>{1} << true << false
            << QStringList{QStringLiteral("Name")} << false << QList<QStringList>{};
    }

    void selection() {
        QFETCH(RowChoice, rows);
        QFETCH(QList<int>, columns);
        QFETCH(bool, header);
        QFETCH(bool, emptyLine);
        const ExportList list = makeList(QStringLiteral("lvwTB"), kHeaders, kSorted);
        ExportChoice choice;
        choice.rows = rows;
        choice.columns = columns;
        choice.header = header;
        // An empty line separates the header from the data, so it is asked for together with a
        // header or not at all.
        choice.emptyLine = header && emptyLine;
        GaugeSink progress;
        // The maximum is set to the size of the whole list, not of the selection, to suit the
        // progress check below, which expects 1 to 4 even when two rows or none are exported.
        progress.m_maximum = int(list.rows.size());
        const ExportSelection s = BuildExportSelection(list, choice, &progress);
        QCOMPARE(s.hasHeader, header);
        // QTEST compares with the named column of the current data row; a renamed column must be
        // renamed here as well.
        QTEST(s.header, "expectedHeader");
        QTEST(s.emptyLine, "expectedEmpty");
        QTEST(s.rows, "expectedRows");
        // The progress runs over every row of the list, exported or not.
        QCOMPARE(progress.values, (QList<int>{1, 2, 3, 4}));
    }

    // The states are 0 for offered, 1 for grey and 2 for not offered. The ignore list wins over
    // the grey list: column 4 stands in both and gives 2.
    void columnStates_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("ignore");
        QTest::addColumn<QList<int>>("grey");
        QTest::addColumn<int>("state");
        QTest::newRow("offered") << 3 << QList<int>{8} << QList<int>{2} << 0;
        QTest::newRow("grey") << 2 << QList<int>{8} << QList<int>{2} << 1;
        QTest::newRow("not offered") << 8 << QList<int>{8} << QList<int>{} << 2;
        QTest::newRow("in both: not offered") << 4 << QList<int>{4} << QList<int>{4} << 2;
        QTest::newRow("no collections") << 1 << QList<int>{} << QList<int>{} << 0;
    }

    void columnStates() {
        QFETCH(int, column);
        QFETCH(QList<int>, ignore);
        QFETCH(QList<int>, grey);
        QTEST(GetColExportState(column, ignore, grey), "state");
    }

    // The table that the spreadsheet and the document get: the header row, an empty row and
    // the data, texts trimmed of blanks only.
    void officeRows_data() {
        QTest::addColumn<int>("listRows");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("emptyLine");
        QTest::addColumn<int>("tableRows");
        QTest::newRow("10 rows, header and empty line: 12 x 3")
            << 10 << QList<int>{} << true << true << 12;
        // Two marked rows and the header make 3 table rows, although the progress still has to
        // count all 50.
        QTest::newRow("2 marked of 50, header") << 50 << QList<int>{7, 41} << true << false << 3;
        // The empty line is asked for without a header and adds nothing, so the 4 data rows stay
        // 4.
        QTest::newRow("no header: data only") << 4 << QList<int>{} << false << true << 4;
    }

    void officeRows() {
        QFETCH(int, listRows);
        QFETCH(QList<int>, marked);
        QFETCH(bool, header);
        QFETCH(bool, emptyLine);
        QList<QStringList> rows;
        // Rows are numbered from 1, as in the marked list. Row 7 of the second case starts as "*
        // Name 7 " with "\t07" beside it; the star has to stand before the blanks to count as a
        // mark. The "x" in the fourth cell lies outside the exported columns 1 to 3.
        for (int r = 1; r <= listRows; ++r)
            rows << QStringList{(marked.contains(r) ? QStringLiteral("*") : QString()) +
                                    QStringLiteral("  Name %1 ").arg(r),
                                QStringLiteral("\t0%1").arg(r), QString(), QStringLiteral("x")};
        const ExportList list = makeList(QStringLiteral("lvwTB"), kHeaders, rows);
        ExportChoice choice;
        // A case without marked rows means all rows, not an empty selection.
        choice.rows = marked.isEmpty() ? RowChoice::All : RowChoice::Marked;
        choice.columns = {1, 2, 3};
        choice.header = header;
        choice.emptyLine = header && emptyLine;
        GaugeSink progress;
        progress.m_maximum = listRows;
        const QList<QStringList> table = OfficeRows(BuildExportSelection(list, choice, &progress));
        QTEST(int(table.size()), "tableRows");
        QCOMPARE(progress.values.size(), listRows);
        // The table must be rectangular: the empty line also needs three cells, not an empty list.
        for (const QStringList& row : table)
            QCOMPARE(row.size(), 3);
        // Index of the first data row: 2 after header and empty line, 1 after a header alone, 0
        // without a header.
        int first = 0;
        if (header) {
            QCOMPARE(table[0], (QStringList{QStringLiteral("Name"), QStringLiteral("Nummer"),
                                            QStringLiteral("Jahrestag")}));
            first = emptyLine ? 2 : 1;
            if (emptyLine)
                QCOMPARE(table[1], QStringList(3, QString()));
        }
        const int sample = marked.isEmpty() ? 1 : marked.first();
        // For row 7 the text "  Name 7 " must arrive as "Name 7", while the tab in "\t07" stays. A
        // general whitespace trim would remove the tab as well and fail here.
        QCOMPARE(table[first], (QStringList{QStringLiteral("Name %1").arg(sample),
                                            QStringLiteral("\t0%1").arg(sample), QString()}));
    }
};

// No widget is used, so the test runs without a GUI application. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExportSelection)
#include "test_exportselection.moc"
