#pragma once
// Import files as tables of cells: decoding, line ends, splitting at the separator and the
// enclosing text, the column names of the first line, and a cache so that neither the preview
// after the column names nor a rebuild reads an unchanged file again.
//
// With the enclosing text exactly one double quote, records split the CSV way (quotes around
// a field, doubled quotes inside, separators and line breaks inside quotes); any other
// enclosing text cuts lines at text + separator + text and removes the text from the cells.
//
// Inside a quoted field a quote pair right before the separator or the line end is a data
// quote and the closing one, a quote followed only by blanks up to there closes the field
// (the blanks go), and any other lone quote is a character: the vCard list backup writes
// inner quotes bare.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace ImportFile {

// Files beyond these are refused with a message of our own.
inline constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;
inline constexpr int kMaxRows = 32767;
inline constexpr int kMaxColumns = 256;

enum class ReadError {
    None,
    Missing,
    NotRegular,
    TooLarge,
    TooManyRows,
    TooManyColumns,
    Unreadable
};

struct TableBuilder;

// The cells of a file as pieces of its decoded text: the preview takes a few columns of tens of
// thousands of rows once, and a string for every cell cost more than the rest of reading. A
// cell that is no piece of the text (a doubled quote read as one, an enclosing text removed)
// is kept aside.
class Table {
public:
    int columns = 0; // the first line's

    qsizetype rowCount() const { return m_rowStart.size(); }
    // At most `columns`; a short line stays short.
    qsizetype cellCount(qsizetype row) const;
    // Empty past the row's last cell. Valid while the table lives.
    QStringView cell(qsizetype row, qsizetype column) const;
    QStringList row(qsizetype row) const;
    QList<QStringList> rows() const;
    // A row made by hand (tests, tools).
    void appendRow(const QStringList& cells);

private:
    friend struct TableBuilder;
    // A piece of m_text, or with `from` < 0 of m_own at -from - 1.
    struct Span {
        qint32 from;
        qint32 size;
    };
    // Puts `text` at the end of m_own.
    Span keep(QStringView text);

    QString m_text;
    QString m_own;
    QList<Span> m_cells;
    QList<qint32> m_rowStart; // each row's first cell in m_cells
};

// A UTF-8 byte-order mark, or valid UTF-8 with a byte >= 0x80, is UTF-8; else Windows-1252.
QString DecodeText(const QByteArray& bytes);
// Lines end at CR LF, CR or LF; empty lines are kept.
QStringList SplitLines(const QString& text);
// The CSV way: every record with the raw-text-was-empty records dropped.
QList<QStringList> SplitQuotedRecords(const QString& text, QChar sep, int maxRecords = -1);
bool IsQuotedMode(const QString& enclosing);
// Stops at the first row beyond kMaxRows or a first line beyond kMaxColumns.
ReadError ParseTable(const QString& text, QChar sep, const QString& enclosing, Table& table);
Table ParseText(const QString& text, QChar sep, const QString& enclosing);

// Reads and parses a file; `table` is empty unless the result is None.
ReadError ReadTable(const QString& path, QChar sep, const QString& enclosing, Table& table);
// The message for a refused file; empty for None and Missing (those stay silent).
QString ErrorText(ReadError error, const QString& path);

class Cache;

// The column names offered for a file. `firstLineEmpty` tells the caller to report the file.
// `fixedNames` replaces the first line (backup files without a column-name line). With a
// cache, the text read for them serves the preview that follows.
QStringList HeaderColumns(const QString& path, QChar sep, const QString& enclosing,
                          const QString& fixedNames, bool& firstLineEmpty, ReadError& error);
QStringList HeaderColumns(Cache& cache, const QString& path, QChar sep, const QString& enclosing,
                          const QString& fixedNames, bool& firstLineEmpty, ReadError& error);

// Keeps the last file's decoded text while its path, size and time stay, and the table parsed
// from it while the separator and enclosing text stay too.
class Cache {
public:
    const QString* text(const QString& path, ReadError& error);
    const Table* get(const QString& path, QChar sep, const QString& enclosing, ReadError& error);
    void clear();

private:
    bool holds(const QString& path) const;

    bool m_textValid = false;
    bool m_tableValid = false;
    QString m_path;
    qint64 m_size = -1;
    QDateTime m_modified;
    QString m_text;
    QChar m_sep;
    QString m_enclosing;
    Table m_table;
};

// How many files were read and decoded so far (tests: opening a file reads it once).
int FilesDecoded();

} // namespace ImportFile
