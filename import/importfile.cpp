/*
 * Turns import files into tables of cells. A path goes through readText, which reads and decodes
 * the bytes, and ParseTable then runs one of two readers: forEachQuotedRecord for the double
 * quote, forEachLine for other enclosing texts. Both feed a TableBuilder, which stores cells as
 * positions in the decoded text rather than as strings; FieldList takes its place where strings
 * are wanted. Cache stands in front with the last text and table, so HeaderColumns and a later
 * get() share one read. Row and column limits are checked while parsing, and a refused text leaves
 * an empty table.
 */
#include "importfile.h"

#include "regularfile.h"
#include "text/cp1252.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <utility>

namespace ImportFile {

QString DecodeText(const QByteArray& bytes) {
    return cp1252::fromUtf8OrCp1252(bytes);
}

// The text after the last line end counts as a line only if it is not empty: "a\n\nb" gives "a",
// "" and "b", while "a\n" gives just "a".
QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            // CR LF is one line end; without this step the LF would add an empty line.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// Two quotes, or no enclosing text, do not count as quoted mode and go to the line reader.
bool IsQuotedMode(const QString& enclosing) {
    return enclosing == QLatin1String("\"");
}

namespace {

// Reads the CSV way, handing each field to `fields` as runs of the text: `piece(from, count)`
// for each run (count > 0) and `endField()` after the field, for the first `keep` fields of a
// record only. At a record's end `take(count)` gets how many fields were read and may change
// `keep` for the records after; it stops the reading by returning false. A record whose raw
// text is empty goes to `fields.discard()` instead.
template <typename Fields, typename Take>
void forEachQuotedRecord(const QString& text, QChar sep, qsizetype& keep, Fields& fields,
                         Take take) {
    const QChar* const d = text.constData();
    const qsizetype n = text.size();
    qsizetype index = 0;  // of the field being read
    bool content = false; // the record's raw text is not empty
    const auto isLineEnd = [&](qsizetype j) { return d[j] == u'\r' || d[j] == u'\n'; };
    const auto endsField = [&](qsizetype j) { return j >= n || d[j] == sep || isLineEnd(j); };
    // Empty runs stop here, so a sink can take a size of 0 to mean that the field has had no run
    // yet. Fields past `keep` are still read through, because the record's end can be found in no
    // other way.
    const auto add = [&](qsizetype from, qsizetype count) {
        if (index < keep && count > 0)
            fields.piece(from, count);
    };
    const auto endField = [&] {
        if (index < keep)
            fields.endField();
        // Counts past `keep` too, so `take` learns the true number of fields and can refuse a
        // record that is too wide although few of its cells were stored.
        ++index;
    };
    // Closes the last field before it looks at `content`. A blank line therefore hands over one
    // empty field as well, and discard() has to remove it.
    const auto endRecord = [&] {
        endField();
        bool go = true;
        if (content)
            go = take(index);
        else
            fields.discard();
        index = 0;
        content = false;
        return go;
    };
    qsizetype i = 0;
    // Each turn starts at the start of a field.
    while (i < n) {
        // Reached for a blank line, after a field that ended at the line end, and after a
        // separator that was the last character of the line. In the last case endRecord adds the
        // empty field: "a;" has two fields.
        if (isLineEnd(i)) {
            if (!endRecord())
                return;
            i += d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n' ? 2 : 1;
            continue;
        }
        // Set by any character that is not a line end, so a line holding just "" is kept as a
        // record with one empty field.
        content = true;
        // If the quote is itself the separator, it separates and never opens a field.
        if (d[i] == u'"' && d[i] != sep) {
            ++i;
            for (;;) {
                qsizetype q = i;
                while (q < n && d[q] != u'"')
                    ++q;
                add(i, q - i);
                // Without a closing quote the field runs to the end of the text, line ends
                // included.
                if (q >= n) {
                    i = n;
                    break;
                }
                // A doubled quote stands for one, so only the first of the two is handed on:
                // "a""b" is read as a, then the quote, then b. If the field ends right behind the
                // pair, as in "a""; the second quote has closed it and the value is a followed by
                // one quote.
                if (q + 1 < n && d[q + 1] == u'"') {
                    add(q, 1);
                    i = q + 2;
                    if (endsField(i))
                        break; // a data quote, then the closing one
                    continue;
                }
                // Spaces may stand between the closing quote and the separator; a TAB may be
                // the separator itself, and a separator is never skipped.
                qsizetype j = q + 1;
                while (j < n && d[j] == u' ' && sep != u' ')
                    ++j;
                if (endsField(j)) {
                    i = j;
                    break;
                }
                // A lone quote inside the field is data: "a"b" gives a"b, and its three runs lie
                // side by side in the text.
                add(q, 1);
                i = q + 1;
            }
        } else {
            // A field that does not start with a quote is one run up to the separator or line end;
            // quotes further inside stay as characters.
            qsizetype e = i;
            while (e < n && d[e] != sep && !isLineEnd(e))
                ++e;
            add(i, e - i);
            i = e;
        }
        // At a line end nothing is closed here, since endRecord does that on the next turn;
        // closing it here too would count the field twice.
        if (i < n && !isLineEnd(i)) {
            endField(); // at the separator
            ++i;
        }
    }
    // The last record may lack a line end. After a final line end `content` is false, so no extra
    // record appears.
    if (content)
        endRecord();
}

// Fields as strings, a record as a list of them. A field of one run is one allocation of its
// exact size.
struct FieldList {
    // Keeps only the pointer, so the text must outlive this object and stay unchanged while it is
    // read.
    explicit FieldList(const QChar* text) : d(text) {}

    const QChar* d;
    QStringList record;
    QString field;
    // The field count of the record before, used as a guess for the next reserve, as records of a
    // file tend to be equally wide.
    qsizetype lastSize = 1;

    void piece(qsizetype from, qsizetype count) {
        if (field.isNull())
            field = QString(d + from, count);
        else
            field.append(d + from, count);
    }
    void endField() {
        if (record.isEmpty())
            record.reserve(lastSize);
        record.append(std::move(field));
        // piece() knows a new field by a null string, and a moved-from string has no promised
        // value, so it is reset here.
        field = QString();
    }
    void discard() { record.clear(); }
    QStringList takeRecord() {
        lastSize = std::max<qsizetype>(record.size(), 1);
        return std::exchange(record, QStringList());
    }
};

// Every line that is not empty, in order, until `take` returns false.
template <typename Take> void forEachLine(const QString& text, Take take) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Runs up to i == n, so that a last line without a line end is handed over too.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        if (i > start && !take(QStringView(text).mid(start, i - start)))
            return;
        if (i < n && text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
}

} // namespace

QList<QStringList> SplitQuotedRecords(const QString& text, QChar sep, int maxRecords) {
    QList<QStringList> records;
    qsizetype keep = std::numeric_limits<qsizetype>::max();
    // The limit is tested after a record has been added, so zero must leave before the reading
    // starts. A negative limit means no limit.
    if (maxRecords == 0)
        return records;
    FieldList fields{text.constData()};
    forEachQuotedRecord(text, sep, keep, fields, [&](qsizetype) {
        records << fields.takeRecord();
        return maxRecords < 0 || records.size() < maxRecords;
    });
    return records;
}

namespace {

ReadError readFile(const QString& path, QByteArray& bytes) {
    switch (RegularFile::Read(path, kMaxFileBytes, bytes)) {
    case RegularFile::Result::Ok:
        return ReadError::None;
    case RegularFile::Result::Missing:
        return ReadError::Missing;
    case RegularFile::Result::NotRegular:
        return ReadError::NotRegular;
    case RegularFile::Result::TooLarge:
        return ReadError::TooLarge;
    case RegularFile::Result::Unreadable:
        break;
    }
    // Also the answer for a result that matches none of the cases.
    return ReadError::Unreadable;
}

int g_filesDecoded = 0;

ReadError readText(const QString& path, QString& text) {
    QByteArray bytes;
    const ReadError error = readFile(path, bytes);
    if (error != ReadError::None)
        return error;
    // Counts reads that succeeded; a refused or missing file has returned before this.
    ++g_filesDecoded;
    text = DecodeText(bytes);
    return ReadError::None;
}

} // namespace

int FilesDecoded() {
    return g_filesDecoded;
}

// A row ends where the next one starts, the last one at the end of m_cells: with starts 0 and 3
// and five cells, row 1 has two. `row` itself is not checked and must be below rowCount().
qsizetype Table::cellCount(qsizetype row) const {
    const qsizetype end = row + 1 < m_rowStart.size() ? m_rowStart[row + 1] : m_cells.size();
    return end - m_rowStart[row];
}

QStringView Table::cell(qsizetype row, qsizetype column) const {
    if (column < 0 || column >= cellCount(row))
        return {};
    const Span span = m_cells[m_rowStart[row] + column];
    // Undoes the coding of keep(): -1 is position 0 of m_own, -5 is position 4. Adding to m_own
    // may move its characters, so a view taken before appendRow() must not be used after it.
    const QChar* base =
        span.from >= 0 ? m_text.constData() + span.from : m_own.constData() + (-span.from - 1);
    return QStringView(base, span.size);
}

QStringList Table::row(qsizetype row) const {
    QStringList cells;
    const qsizetype count = cellCount(row);
    cells.reserve(count);
    for (qsizetype c = 0; c < count; ++c)
        cells << cell(row, c).toString();
    return cells;
}

QList<QStringList> Table::rows() const {
    QList<QStringList> all;
    all.reserve(rowCount());
    for (qsizetype r = 0; r < rowCount(); ++r)
        all << row(r);
    return all;
}

Table::Span Table::keep(QStringView text) {
    // The start is taken before the text is appended. With 4 characters in m_own it becomes -5;
    // the extra 1 is needed because position 0 would otherwise not be negative and would point
    // into m_text.
    const Span span{qint32(-m_own.size() - 1), qint32(text.size())};
    m_own += text;
    return span;
}

// Leaves `columns` as it is; a caller that needs it sets it. The row's start is noted before its
// cells go in.
void Table::appendRow(const QStringList& cells) {
    m_rowStart << qint32(m_cells.size());
    for (const QString& c : cells)
        m_cells << keep(c);
}

// Fills a table from its text: cells as runs of the text, a cell of several runs in the own
// text. The rows of a record go in only when the record is taken.
struct TableBuilder {
    Table& table;
    const QChar* d = nullptr;
    Table::Span cell{0, 0};
    qsizetype pending = 0; // the first cell of the record being read

    // Spans are offsets, so those measured from `d` hold for m_text as well, which has the same
    // characters. `d` belongs to the caller's text, which must live as long as the builder.
    TableBuilder(Table& t, const QString& text) : table(t), d(text.constData()) {
        table.m_text = text;
    }

    void piece(qsizetype from, qsizetype count) {
        if (cell.size == 0) {
            cell = {qint32(from), qint32(count)};
            return;
        }
        // Runs that touch are joined without a copy. For "a""b" the runs start at 1, 2 and 4: the
        // first two become one span of size 2, the third does not touch it and sends the cell to
        // m_own.
        if (cell.from >= 0 && cell.from + cell.size == from) {
            cell.size += qint32(count);
            return;
        }
        if (cell.from >= 0)
            cell = table.keep(QStringView(d + cell.from, cell.size));
        // Appending is enough because a cell moved to m_own is still the last thing in it; nothing
        // else may be added there until endField().
        table.m_own.append(d + from, count);
        cell.size += qint32(count);
    }
    void endField() {
        table.m_cells << cell;
        cell = {0, 0};
    }
    // A cell that is a piece of the text, or the given own text.
    void addCell(QStringView piece) {
        // `piece` must be a view into the very text given to the constructor, as its position is
        // the distance from `d`.
        table.m_cells << Table::Span{qint32(piece.data() - d), qint32(piece.size())};
    }
    void addOwnCell(const QString& text) { table.m_cells << table.keep(text); }
    void discard() { table.m_cells.resize(pending); }
    void takeRecord() {
        // The row starts where the record before it ended. Until this call the new cells belong to
        // no row, so discard() can simply cut them off.
        table.m_rowStart << qint32(pending);
        pending = table.m_cells.size();
    }
};

ReadError ParseTable(const QString& text, QChar sep, const QString& enclosing, Table& table) {
    table = Table();
    ReadError error = ReadError::None;
    // The first row sets the column count; later rows keep no more cells than that.
    const auto accept = [&](qsizetype count) {
        // Tested before the row is added, so row 32767 still goes in and the next one is refused.
        // Blank lines do not reach this and do not count.
        if (table.rowCount() >= kMaxRows) {
            error = ReadError::TooManyRows;
            return false;
        }
        if (table.rowCount() == 0) {
            if (count > kMaxColumns) {
                error = ReadError::TooManyColumns;
                return false;
            }
            table.columns = int(count);
        }
        return true;
    };
    TableBuilder builder(table, text);
    if (IsQuotedMode(enclosing)) {
        // Limits what an overlong first record can store; its full field count still arrives at
        // accept().
        qsizetype keep = kMaxColumns + 1;
        forEachQuotedRecord(text, sep, keep, builder, [&](qsizetype count) {
            if (!accept(count))
                return false;
            // The reader holds `keep` by reference, so from the second record on it drops cells
            // beyond the first row's width.
            keep = table.columns;
            builder.takeRecord();
            return true;
        });
    } else {
        // With ' and ; the cut is made at ';' so the line 'a';'b' falls into 'a and b' and the
        // marks left at both ends are removed below. Without an enclosing text this is the bare
        // separator.
        const QString delimiter = enclosing + sep + enclosing;
        forEachLine(text, [&](QStringView line) {
            // Counts bare separators, not the longer delimiter, so a row may have fewer cells than
            // `columns`.
            if (!accept(line.count(sep) + 1))
                return false;
            qsizetype cells = 0;
            for (const QStringView cell : line.tokenize(delimiter)) {
                if (cells++ >= table.columns)
                    break;
                // Only a changed cell needs its own copy. The isEmpty() test matters, since every
                // text contains the empty one and all cells would be copied.
                if (!enclosing.isEmpty() && cell.contains(enclosing))
                    builder.addOwnCell(cell.toString().remove(enclosing));
                else
                    builder.addCell(cell);
            }
            builder.takeRecord();
            return true;
        });
    }
    // Rows taken before the limit was hit are dropped, so a caller never sees part of a file.
    if (error != ReadError::None)
        table = Table();
    return error;
}

// Drops the error: a text beyond the limits gives an empty table, just as an empty text does.
Table ParseText(const QString& text, QChar sep, const QString& enclosing) {
    Table table;
    ParseTable(text, sep, enclosing, table);
    return table;
}

ReadError ReadTable(const QString& path, QChar sep, const QString& enclosing, Table& table) {
    table = Table();
    QString text;
    const ReadError error = readText(path, text);
    if (error != ReadError::None)
        return error;
    return ParseTable(text, sep, enclosing, table);
}

// The size is written out in its message and must be changed along with kMaxFileBytes; the other
// limits come from their constants. Both arguments go into one arg() call, so a "%2" inside the
// path is not replaced.
QString ErrorText(ReadError error, const QString& path) {
    switch (error) {
    case ReadError::NotRegular:
        return QStringLiteral("%1 ist keine normale Datei und kann nicht importiert werden.")
            .arg(path);
    case ReadError::TooLarge:
        return QStringLiteral("Die Datei %1 ist zu groß für den Import (höchstens 16 MB).")
            .arg(path);
    case ReadError::TooManyRows:
        return QStringLiteral("Die Datei %1 hat zu viele Zeilen für den Import (höchstens %2).")
            .arg(path, QString::number(kMaxRows));
    case ReadError::TooManyColumns:
        return QStringLiteral("Die Datei %1 hat zu viele Spalten für den Import (höchstens %2).")
            .arg(path, QString::number(kMaxColumns));
    case ReadError::Unreadable:
        return QStringLiteral("Die Datei %1 konnte nicht gelesen werden.").arg(path);
    case ReadError::None:
    case ReadError::Missing:
        break;
    }
    return QString();
}

QStringList HeaderColumns(const QString& path, QChar sep, const QString& enclosing,
                          const QString& fixedNames, bool& firstLineEmpty, ReadError& error) {
    // A cache for this one call, so nothing is kept afterwards.
    Cache once;
    return HeaderColumns(once, path, sep, enclosing, fixedNames, firstLineEmpty, error);
}

QStringList HeaderColumns(Cache& cache, const QString& path, QChar sep, const QString& enclosing,
                          const QString& fixedNames, bool& firstLineEmpty, ReadError& error) {
    firstLineEmpty = false;
    // Points into the cache and is valid until the cache loads another text or is cleared.
    const QString* decoded = cache.text(path, error);
    if (!decoded) {
        // A file that cannot be read counts as one with an empty first line.
        firstLineEmpty = error == ReadError::Unreadable;
        if (firstLineEmpty)
            error = ReadError::None;
        return {};
    }
    const QString& text = *decoded;
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
        ++end;
    const QString firstLine = text.left(end);
    if (firstLine.isEmpty())
        firstLineEmpty = true;
    // With fixed names the caller still learns about an empty first line, but gets the names all
    // the same.
    if (firstLineEmpty && fixedNames.isEmpty())
        return {};
    QString line = fixedNames.isEmpty() ? firstLine : fixedNames;
    if (IsQuotedMode(enclosing)) {
        QStringList names;
        qsizetype count = 0;
        qsizetype keep = kMaxColumns + 1;
        // The whole text is read rather than the first line, because a quoted name may contain a
        // line break. Reading stops after one record.
        const QString& source = fixedNames.isEmpty() ? text : fixedNames;
        FieldList fields{source.constData()};
        forEachQuotedRecord(source, sep, keep, fields, [&](qsizetype fieldCount) {
            names = fields.takeRecord();
            count = fieldCount;
            return false;
        });
        if (count > kMaxColumns) {
            error = ReadError::TooManyColumns;
            return {};
        }
        // Fewer than two names count as none, like a line without the separator in the other mode.
        if (line.isEmpty() || names.size() < 2)
            return {};
        return names;
    }
    // Removes each character of the enclosing text wherever it stands, before the separators are
    // counted.
    for (const QChar c : enclosing)
        line.remove(c);
    if (line.count(sep) + 1 > kMaxColumns) {
        error = ReadError::TooManyColumns;
        return {};
    }
    if (!line.contains(sep))
        return {};
    return line.split(sep);
}

// Asks the file system on each call, so a file that was deleted or changed in size or time is no
// longer held.
bool Cache::holds(const QString& path) const {
    const QFileInfo info(path);
    return m_textValid && path == m_path && info.exists() && info.size() == m_size &&
           info.lastModified() == m_modified;
}

const QString* Cache::text(const QString& path, ReadError& error) {
    error = ReadError::None;
    if (holds(path))
        return &m_text;
    // Drops the table too, since it was parsed from the text being replaced. If the read then
    // fails, nothing is held and the next call tries again.
    clear();
    // Size and time before the read: a change during it shows at the next look.
    const QFileInfo info(path);
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    error = readText(path, m_text);
    if (error != ReadError::None) {
        m_text.clear();
        return nullptr;
    }
    m_textValid = true;
    m_path = path;
    m_size = size;
    m_modified = modified;
    return &m_text;
}

const Table* Cache::get(const QString& path, QChar sep, const QString& enclosing,
                        ReadError& error) {
    if (m_tableValid && holds(path) && sep == m_sep && enclosing == m_enclosing) {
        error = ReadError::None;
        return &m_table;
    }
    // If only the separator or enclosing text changed, text() returns the kept text and just the
    // parsing is repeated. A parse that fails leaves the text in place but no valid table.
    m_tableValid = false;
    const QString* decoded = text(path, error);
    if (!decoded)
        return nullptr;
    error = ParseTable(*decoded, sep, enclosing, m_table);
    if (error != ReadError::None) {
        m_table = Table();
        return nullptr;
    }
    m_tableValid = true;
    m_sep = sep;
    m_enclosing = enclosing;
    return &m_table;
}

// Path, size and time may stay as they are, because holds() counts them only while m_textValid is
// set.
void Cache::clear() {
    m_textValid = false;
    m_tableValid = false;
    m_text.clear();
    m_table = Table();
}

} // namespace ImportFile
