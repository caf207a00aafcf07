#pragma once
// The rows and cells that every exporter writes, taken from a plain copy of the exported
// list: rows in the list's current order, columns by their index, an optional header and
// empty line. No widgets here; the window copies its list into ExportList.

#include "text/statussink.h"

#include <QList>
#include <QString>
#include <QStringList>

// A list as the export reads it.
struct ExportList {
    struct Row {
        QStringList cells; // column i at i - 1; a missing cell reads as ""
        bool selected = false;
    };
    QString name;        // the list view's object name, the prefix of its settings
    QStringList headers; // header text of column i at i - 1
    QList<Row> rows;     // in the order the user sees
    int selectedCount() const;
};

// Column states: 0 offered, 1 offered unchecked in grey, 2 not offered.
int GetColExportState(int column, const QList<int>& ignore, const QList<int>& grey);

enum class RowChoice { None = -1, All = 0, Marked = 1 };

struct ExportChoice {
    RowChoice rows = RowChoice::All;
    QList<int> columns; // the checked column indexes (1-based), ascending
    bool header = true;
    bool emptyLine = false; // only behind a header
};

struct ExportSelection {
    bool hasHeader = false;
    QStringList header;
    bool emptyLine = false;
    QList<QStringList> rows; // the exported cells, texts as the list holds them
    int columns = 0;
};

// Runs once over every row of the list; the gauge moves to 1, 2, ... per list row, exported
// or not.
ExportSelection BuildExportSelection(const ExportList& list, const ExportChoice& choice,
                                     ProgressSink* progress = nullptr);

// Without leading and trailing blanks (tabs and other white space stay).
QString TrimBlanks(const QString& text);

// The rows of a spreadsheet or document table: header, empty row, then the exported rows,
// each text without leading and trailing blanks, `selection.columns` cells per row.
QList<QStringList> OfficeRows(const ExportSelection& selection);
