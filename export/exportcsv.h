#pragma once
// Separated-value lines: the five separators, the cleaning of a field, whole lines and
// the refusal of a replacement text that holds the separator.

#include "exportselection.h"

#include <QString>

struct CsvSeparator {
    QString entry; // as the separator list shows it
    QString sep;
};
// Index 0 to 4: "Komma", "Komma + Anführungszeichen", "Semikolon",
// "Semikolon + Anführungszeichen", "Tabulator".
const QList<CsvSeparator>& CsvSeparators();
// A quoted separator starts with a double quote.
bool IsQuotedSeparator(const QString& sep);

// Replaces the separator (and for a quoted one its two halves) by `replacement`, trimming
// blanks after each step.
QString ReplaceCsvSepInField(const QString& text, const QString& sep, const QString& replacement);
// The field as written: cleaned, and within a quoted separator its double quotes doubled.
QString CsvField(const QString& text, const QString& sep, const QString& replacement);
QString CsvLine(const QStringList& cells, const QString& sep, const QString& replacement);
// Header, empty line and rows, each line ended by CR LF.
QString CsvText(const ExportSelection& selection, const QString& sep, const QString& replacement);

// The message that refuses `replacement` for the separator of `sepIndex`; "" when accepted.
QString CsvReplaceRefusal(int sepIndex, const QString& replacement);
