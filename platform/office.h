#pragma once
// New spreadsheet (.xlsx) and word-processor (.docx) files holding one table of texts, in
// place of driving the office programs. A file reaches its name whole through the one file
// writer (atomicfile.h), never over an existing file.

#include <QList>
#include <QString>
#include <QStringList>

namespace Office {

// Error numbers besides the libraries' own codes.
inline constexpr int kErrFileAccess = 75; // temporary file or final name not available

// Rows of cell texts (a short row is padded with empty cells). Every cell is a string;
// columns A to Z carry the text format "@". With `fitColumns` each column is as wide as
// its longest text. 0 on success, else an error number.
int WriteSpreadsheet(const QString& path, const QList<QStringList>& rows, bool fitColumns);

// One table of rows x columns on an A4 landscape page. With `fitColumns` the table fits
// its content within the page width; otherwise the columns are fixed and equal. 0 on
// success, else an error number.
int WriteDocument(const QString& path, const QList<QStringList>& rows, int columns,
                  bool fitColumns);

// The text of the document part (word/document.xml) that WriteDocument stores.
QByteArray DocumentXml(const QList<QStringList>& rows, int columns, bool fitColumns);

} // namespace Office
