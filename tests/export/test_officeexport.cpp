// Spreadsheet and document exports: the .xlsx read back by openpyxl (text format on A:Z,
// strings only, rows and columns where they belong, fitted widths) and the .docx by
// python-docx (landscape, table size, texts); file names, no file replaced, failures.

#include "exportfixture.h"
#include "office.h"
#include "text/mdlkonverter.h"

#include <cstdio>

namespace {

// Column numbers in these tests count from 1, so {1, 3, 5} picks Name, Jahrestag and VIP. Columns
// 2 and 4 carry filler that must not turn up in the exported file.
const QStringList kHeaders{QStringLiteral("Name"), QStringLiteral("Nummer"),
                           QStringLiteral("Jahrestag"), QStringLiteral("Erinnerung"),
                           QStringLiteral("VIP")};

// The empty line is kept only together with a header: choice({1, 3, 5}, false, true) yields
// emptyLine false, so that combination is already settled here, before the export sees it.
ExportChoice choice(QList<int> columns, bool header, bool emptyLine,
                    RowChoice rows = RowChoice::All) {
    ExportChoice c;
    c.rows = rows;
    c.columns = columns;
    c.header = header;
    c.emptyLine = header && emptyLine;
    return c;
}

// A number as the C library prints it.
QByteArray cNumber(double value) {
    // "%g" prints at most six significant digits plus sign, point and exponent, so 32 bytes always
    // suffice. The decimal separator follows the C library's current locale, which is what the
    // caller compares.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Built anew at each call from the current storage path; the tests call it only after creating
// their ExportFixture.
QString exportFolder() {
    return Sy.Paths.Storage + QStringLiteral("/Export");
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data only fills the table for the
// slot of the same name. Each test creates its own ExportFixture first, then a job and recording
// sinks, runs an export and checks what the sinks, the message boxes, the launcher and the file on
// disk show afterwards.
class TestOfficeExport : public QObject {
    Q_OBJECT

private slots:
    // firstDataRow is the number of lines above the data: header plus empty line gives 2, header
    // alone 1, no header 0.
    void spreadsheet_data() {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("emptyLine");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<int>("firstDataRow"); // 0-based
        QTest::newRow("header, empty line, fitted") << true << true << true << 2;
        QTest::newRow("header, not fitted") << true << false << false << 1;
        QTest::newRow("no header: the empty line has no effect") << false << true << false << 0;
    }

    void spreadsheet() {
        QFETCH(bool, header);
        QFETCH(bool, emptyLine);
        QFETCH(bool, fit);
        QFETCH(int, firstDataRow);
        ExportFixture f;
        // The values are chosen to go wrong if handled carelessly: outer spaces to trim, a leading
        // zero and a plus sign that a number would lose, a text that looks like a formula,
        // characters that XML must escape, and an empty cell.
        const ExportList list =
            makeList(QStringLiteral("lvwTB"), kHeaders,
                     {{QStringLiteral(" Anna Langername "), QStringLiteral("x"),
                       QStringLiteral("0891234"), QStringLiteral("y"), QStringLiteral("=1+1")},
                      {QStringLiteral("Bär & <Co>"), QStringLiteral("x"),
                       QStringLiteral("+49891234"), QStringLiteral("y"), QString()}});
        OfficeJob job{exportFolder(), QStringLiteral("Telefonbuch"), fit, QString()};
        RecordingSinks fb;
        // Taken before the export and compared after it, so a number locale changed during writing
        // and not restored shows up as a different separator.
        const QByteArray desktopNumber = cNumber(10.5);
        QVERIFY(Export2Excel(job, list, choice({1, 3, 5}, header, emptyLine), fb));
        // Only the file's numbers follow C; the program's own stay the desktop's.
        QCOMPARE(cNumber(10.5), desktopNumber);
        QVERIFY(f.boxes.texts().isEmpty());
        QCOMPARE(fb.status.texts,
                 (QStringList{QStringLiteral("Excel wird gestartet..."),
                              QStringLiteral("Export läuft..."),
                              QStringLiteral("Export erfolgreich abgeschlossen.")}));
        // Two list rows plus one; the header and the empty line do not count, so the value is the
        // same for every data row of the test.
        QCOMPARE(fb.progress.maximum(), 3);
        // Zero means that each busy state entered was also left.
        QCOMPARE(fb.busy.depth, 0);
        QVERIFY(job.writtenPath.startsWith(exportFolder() + QStringLiteral("/Telefonbuch ")));
        QVERIFY(job.writtenPath.endsWith(QStringLiteral(".xlsx")));
        // Opened with the desktop's program, whatever the option says.
        QCOMPARE(f.launcher.openedFiles, std::vector<QString>{job.writtenPath});

        const QJsonObject back = readBack({QStringLiteral("xlsx"), job.writtenPath}).object();
        const QList<QStringList> cells = jsonRows(back.value(QStringLiteral("cells")).toArray());
        QCOMPARE(cells.size(), firstDataRow + 2);
        if (header)
            QCOMPARE(cells[0], (QStringList{QStringLiteral("Name"), QStringLiteral("Jahrestag"),
                                            QStringLiteral("VIP")}));
        if (header && emptyLine)
            QCOMPARE(cells[1], QStringList(3, QString()));
        QCOMPARE(cells[firstDataRow],
                 (QStringList{QStringLiteral("Anna Langername"), QStringLiteral("0891234"),
                              QStringLiteral("=1+1")}));
        QCOMPARE(cells[firstDataRow + 1], (QStringList{QStringLiteral("Bär & <Co>"),
                                                       QStringLiteral("+49891234"), QString()}));
        // An empty cell reads back as NoneType. Any type other than str would mean that a text
        // such as 0891234 had been stored as a number.
        for (const QJsonValue& row : back.value(QStringLiteral("types")).toArray())
            for (const QJsonValue& t : row.toArray())
                QVERIFY2(t.toString() == QLatin1String("str") ||
                             t.toString() == QLatin1String("NoneType"),
                         qPrintable(t.toString()));

        // Columns A to Z keep the text format; fitting widens the longest column.
        const QJsonArray columns = back.value(QStringLiteral("columns")).toArray();
        // Maps the column number, from 1, to its width. The file describes columns as ranges from
        // min to max, so each range is expanded into single columns.
        QMap<int, double> widths;
        for (const QJsonValue& v : columns) {
            const QJsonObject c = v.toObject();
            QCOMPARE(c.value(QStringLiteral("format")).toString(), QStringLiteral("@"));
            for (int i = c.value(QStringLiteral("min")).toInt();
                 i <= c.value(QStringLiteral("max")).toInt(); ++i) {
                // A column covered by two ranges fails here instead of silently overwriting the
                // first width.
                QVERIFY(!widths.contains(i));
                widths[i] = c.value(QStringLiteral("width")).toDouble();
            }
        }
        // The keys are distinct and sorted, so 26 of them running from 1 to 26 leave no gap:
        // exactly A to Z.
        QCOMPARE(widths.keys().size(), 26);
        QCOMPARE(widths.firstKey(), 1);
        QCOMPARE(widths.lastKey(), 26);
        if (!fit) {
            QCOMPARE(columns.size(), 1); // one range 1-26
        } else {
            // Column 1 holds "Anna Langername" with 15 characters, column 2 at most 9, and column
            // 4 lies beyond the three exported columns.
            QVERIFY(widths[1] > widths[2]);
            QVERIFY(widths[1] > widths[4]);
            QVERIFY(widths[2] >= 9.0); // "+49891234"
        }
    }

    // tableRows counts the lines above the data too: 10 + header + empty line = 12, and 2 marked +
    // header = 3.
    void document_data() {
        QTest::addColumn<int>("listRows");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<bool>("emptyLine");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<int>("tableRows");
        QTest::newRow("10 rows, 3 columns, header and empty line")
            << 10 << QList<int>{} << true << true << 12;
        QTest::newRow("2 marked of 50, not fitted")
            << 50 << QList<int>{3, 44} << false << false << 3;
    }

    void document() {
        QFETCH(int, listRows);
        QFETCH(QList<int>, marked);
        QFETCH(bool, emptyLine);
        QFETCH(bool, fit);
        ExportFixture f;
        QList<QStringList> rows;
        // Rows count from 1 to match the numbers in marked. A leading "*" marks a row, and the
        // comparison below expects the name without it; the tab inside the third text must
        // survive, while the spaces around "Ja" are trimmed.
        for (int r = 1; r <= listRows; ++r)
            rows << QStringList{(marked.contains(r) ? QStringLiteral("*") : QString()) +
                                    QStringLiteral("Müller & Söhne <%1>").arg(r),
                                QStringLiteral("0%1").arg(r), QStringLiteral("a\tb"),
                                QStringLiteral("Melodie 1"), QStringLiteral(" Ja ")};
        const ExportList list = makeList(QStringLiteral("lvwTB"), kHeaders, rows);
        OfficeJob job{exportFolder(), QStringLiteral("Providerliste"), fit, QString()};
        RecordingSinks fb;
        QVERIFY(Export2Word(job, list,
                            choice({1, 3, 5}, true, emptyLine,
                                   marked.isEmpty() ? RowChoice::All : RowChoice::Marked),
                            fb));
        QCOMPARE(fb.status.texts.first(), QStringLiteral("Word wird gestartet..."));
        // Progress follows the rows of the list, not those exported: with 2 marked of 50 the
        // maximum is still 51.
        QCOMPARE(fb.progress.maximum(), listRows + 1);
        QCOMPARE(fb.progress.values.size(), listRows + 1);
        QVERIFY(job.writtenPath.endsWith(QStringLiteral(".docx")));
        QCOMPARE(f.launcher.openedFiles, std::vector<QString>{job.writtenPath});

        const QJsonObject back = readBack({QStringLiteral("docx"), job.writtenPath}).object();
        QVERIFY(back.value(QStringLiteral("landscape")).toBool());
        const QJsonArray tables = back.value(QStringLiteral("tables")).toArray();
        QCOMPARE(tables.size(), 1);
        const QJsonObject table = tables[0].toObject();
        // QTEST compares with the tableRows column of the current data row directly, so that value
        // needs no QFETCH.
        QTEST(table.value(QStringLiteral("rows")).toInt(), "tableRows");
        QCOMPARE(table.value(QStringLiteral("columns")).toInt(), 3);
        const QList<QStringList> cells = jsonRows(table.value(QStringLiteral("cells")).toArray());
        QCOMPARE(cells[0], (QStringList{QStringLiteral("Name"), QStringLiteral("Jahrestag"),
                                        QStringLiteral("VIP")}));
        const int first = emptyLine ? 2 : 1;
        if (emptyLine)
            QCOMPARE(cells[1], QStringList(3, QString()));
        // The first exported row is list row 1, or the first marked one, here 3.
        const int sample = marked.isEmpty() ? 1 : marked.first();
        QCOMPARE(cells[first], (QStringList{QStringLiteral("Müller & Söhne <%1>").arg(sample),
                                            QStringLiteral("a\tb"), QStringLiteral("Ja")}));
        // The layout is checked on the generated XML of a one-cell table, not on the exported
        // file: the fixed type appears exactly when fitting is off.
        const QByteArray xml = Office::DocumentXml({{QStringLiteral("x")}}, 1, fit);
        QCOMPARE(xml.contains("w:type=\"fixed\""), !fit);
    }

    // Two exports within the same second never share a file.
    void noFileReplaced() {
        ExportFixture f;
        const ExportList list =
            makeList(QStringLiteral("lvwNE"), {QStringLiteral("Name")}, {{QStringLiteral("A")}});
        QStringList written;
        // Folder and name are the same in each pass, so only the export itself can keep the paths
        // apart.
        for (int i = 0; i < 3; ++i) {
            OfficeJob job{exportFolder(), QStringLiteral("Providerliste"), true, QString()};
            RecordingSinks fb;
            QVERIFY(Export2Excel(job, list, choice({1}, false, false), fb));
            written << job.writtenPath;
        }
        // Equal paths would collapse here and leave fewer than three.
        written.removeDuplicates();
        QCOMPARE(written.size(), 3);
        const QStringList files = QDir(exportFolder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 3);
        // The reserved temporary names are gone.
        for (const QString& name : files)
            QVERIFY2(name.endsWith(QLatin1String(".xlsx")), qPrintable(name));
        // The path already exists, so writing to it directly must return an error code, not
        // replace the file.
        QVERIFY(Office::WriteDocument(written[0], {{QStringLiteral("x")}}, 1, true) != 0);
    }

    // The export folder cannot be made: the numbered message, no file opened.
    void failure_data() {
        QTest::addColumn<bool>("spreadsheet");
        QTest::newRow("spreadsheet") << true;
        QTest::newRow("document") << false;
    }

    void failure() {
        QFETCH(bool, spreadsheet);
        ExportFixture f;
        // A plain file occupies the folder's path, so the folder cannot be created.
        f.write(exportFolder(), "a file where the folder should be");
        const ExportList list =
            makeList(QStringLiteral("lvwNE"), {QStringLiteral("Name")}, {{QStringLiteral("A")}});
        OfficeJob job{exportFolder(), QStringLiteral("Providerliste"), true, QString()};
        RecordingSinks fb;
        // The answer has to be set beforehand, because the box appears while the export runs.
        f.boxes.answer(MsgBox::Result::Ok);
        QVERIFY(!(spreadsheet ? Export2Excel(job, list, choice({1}, true, false), fb)
                              : Export2Word(job, list, choice({1}, true, false), fb)));
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("Beim Export ist ein Fehler 75 aufgetreten.")});
        QCOMPARE(f.boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        QCOMPARE(fb.status.texts.last(), QStringLiteral("Export abgebrochen"));
        // The failure path must clean up as well: progress bar hidden, busy state left.
        QVERIFY(fb.progress.isHidden());
        QCOMPARE(fb.busy.depth, 0);
        QVERIFY(f.launcher.openedFiles.empty());
    }

    // Without a program for the file the user is told so.
    void noAssociatedProgram() {
        // The export still succeeds, since the file is written; only opening it fails, which leads
        // to a single box.
        ExportFixture f;
        f.launcher.associated = false;
        const ExportList list =
            makeList(QStringLiteral("lvwNE"), {QStringLiteral("Name")}, {{QStringLiteral("A")}});
        OfficeJob job{exportFolder(), QStringLiteral("Providerliste"), true, QString()};
        RecordingSinks fb;
        f.boxes.answer(MsgBox::Result::No);
        QVERIFY(Export2Word(job, list, choice({1}, true, false), fb));
        QVERIFY(f.launcher.openedFiles.empty());
        QCOMPARE(f.boxes.shown().size(), size_t(1));
        // Only the start of the message, up to the path, is fixed. value(0) gives an empty string
        // if no box was shown, so the check fails without reading past the list.
        QVERIFY(f.boxes.texts().value(0).startsWith(QStringLiteral("Für die Datei ") +
                                                    job.writtenPath));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the class.
QTEST_MAIN(TestOfficeExport)
#include "test_officeexport.moc"
