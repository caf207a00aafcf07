/*
 * Picks the rows and columns of an export from a copy of a list. The result keeps the cell texts
 * unaltered, and OfficeRows makes from it the trimmed table with its header lines.
 */
#include "exportselection.h"

int ExportList::selectedCount() const {
    int n = 0;
    for (const Row& r : rows)
        n += r.selected ? 1 : 0;
    return n;
}

int GetColExportState(int column, const QList<int>& ignore, const QList<int>& grey) {
    // The ignore list is tested first, so a column named in both lists gives 2.
    if (ignore.contains(column))
        return 2;
    if (grey.contains(column))
        return 1;
    return 0;
}

ExportSelection BuildExportSelection(const ExportList& list, const ExportChoice& choice,
                                     ProgressSink* progress) {
    ExportSelection out;
    out.columns = static_cast<int>(choice.columns.size());
    if (choice.header) {
        out.hasHeader = true;
        for (int c : choice.columns)
            out.header << list.headers.value(c - 1);
        out.emptyLine = choice.emptyLine;
    }
    for (qsizetype r = 0; r < list.rows.size(); ++r) {
        MoveGauge(progress, static_cast<int>(r + 1));
        const ExportList::Row& row = list.rows[r];
        const bool exported =
            choice.rows == RowChoice::All || (choice.rows == RowChoice::Marked && row.selected);
        if (!exported)
            continue;
        QStringList cells;
        // Columns count from 1, cells from 0. value() gives an empty string when the row is too
        // short, so column 3 of a two-cell row still takes its place as "" and the later columns
        // stay aligned.
        for (int c : choice.columns)
            cells << row.cells.value(c - 1);
        out.rows << cells;
    }
    return out;
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    // With blanks only, begin has already reached end, so this loop does not run and the result is
    // empty.
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QList<QStringList> OfficeRows(const ExportSelection& selection) {
    const auto trimmed = [](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells)
            out << TrimBlanks(c);
        return out;
    };
    QList<QStringList> rows;
    if (selection.hasHeader) {
        rows << trimmed(selection.header);
        if (selection.emptyLine)
            rows << QStringList(selection.columns, QString());
    }
    for (const QStringList& r : selection.rows)
        rows << trimmed(r);
    return rows;
}
