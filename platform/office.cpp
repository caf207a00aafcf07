/*
 * Turns a table of texts into a new .xlsx through libxlsxwriter, or into a new .docx whose parts
 * are assembled here and packed with libzip. Both writers take the same path: build in a Scratch
 * folder, close the library's handle so the file is complete, then let publish() move the bytes to
 * the target. Only DocumentXml() depends on the rows; the other two .docx parts are constants.
 * Codes of either library and kErrFileAccess come back as one int, where 0 alone means success.
 */
#include "office.h"

#include "atomicfile.h"
#include "cnumeric.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>

namespace Office {

namespace {

// A4 landscape in twips, with 2 cm margins.
constexpr int kPageWidth = 16838;
constexpr int kPageHeight = 11906;
constexpr int kMargin = 1134;
// 16838 - 2 * 1134 leaves 14570 twips for the table.
constexpr int kTextWidth = kPageWidth - 2 * kMargin;
constexpr int kTextFormatColumns = 26; // A:Z

// The libraries write a file of their own; they write it in a private folder, and the
// finished bytes reach the target through the one file writer, so an export is whole or
// not there, and its mode follows the umask as the other exports do.
struct Scratch {
    // The folder goes when this object does, so a Scratch must outlive both the library's handle
    // and publish().
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("export")); }
};

// Never over an existing file (a link that points nowhere counts as one).
int publish(const Scratch& scratch, const QString& path) {
    if (TargetNameTaken(path))
        return kErrFileAccess;
    QFile built(scratch.file());
    if (!built.open(QIODevice::ReadOnly))
        return kErrFileAccess;
    // A failed read yields a shorter array, not an exception; without the error() test below a
    // truncated export would be published as whole.
    const QByteArray bytes = built.readAll();
    if (built.error() != QFileDevice::NoError)
        return kErrFileAccess;
    return WriteFileAtomic(path, bytes).ok() ? 0 : kErrFileAccess;
}

QByteArray xmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        // A TAB is dropped here as well, which is why cellRuns() splits on it first. Surrogate
        // halves pass as two units and toUtf8() joins them again.
        default:
            // XML 1.0 has no place for the other control characters.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                out += c;
        }
    }
    return out.toUtf8();
}

// A cell paragraph: a TAB inside a text is Word's own tab element.
QByteArray cellRuns(const QString& text) {
    QByteArray out;
    // "a\t\tb" splits into "a", "" and "b": run a, two tab runs, run b. An empty text gives no
    // runs at all.
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += "<w:r><w:tab/></w:r>";
        if (!parts[i].isEmpty())
            out += "<w:r><w:t xml:space=\"preserve\">" + xmlEscaped(parts[i]) + "</w:t></w:r>";
    }
    return out;
}

// Returns 0 or a libzip code. Ownership of the copy moves on at each step: to the source once that
// exists, and with the source to the archive once zip_file_add succeeds. Each failure path
// therefore frees just what is still held here.
int addEntry(zip_t* zip, const char* name, const QByteArray& data) {
    // The archive copies nothing until zip_close, so the buffer must outlive it: it is freed
    // by libzip (freep = 1) from a malloc'ed copy.
    void* copy = malloc(static_cast<size_t>(data.size()));
    if (!copy)
        return ZIP_ER_MEMORY;
    memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
    zip_source_t* src = zip_source_buffer(zip, copy, static_cast<zip_uint64_t>(data.size()), 1);
    if (!src) {
        free(copy);
        return zip_error_code_zip(zip_get_error(zip));
    }
    if (zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8) < 0) {
        // A refused source still belongs to this function; freeing it frees the copy too, so a
        // free(copy) here would be a double free.
        zip_source_free(src);
        return zip_error_code_zip(zip_get_error(zip));
    }
    return 0;
}

// The part name in the Override, the Target in kPackageRels and the entry name in WriteDocument()
// must stay the same, or a reader can't find the document.
const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char* const kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "</Relationships>";

} // namespace

int WriteSpreadsheet(const QString& path, const QList<QStringList>& rows, bool fitColumns) {
    // The library prints widths and margins with printf when the book is closed.
    const CNumericScope cNumbers;
    const Scratch scratch;
    if (!scratch.dir.isValid())
        return kErrFileAccess;
    const QByteArray nativeName = QFile::encodeName(scratch.file());
    lxw_workbook_options options{};
    lxw_workbook* book = workbook_new_opt(nativeName.constData(), &options);
    if (!book)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* text = workbook_add_format(book);
    // "@" is the text number format: a cell such as "007" stays text even when it is edited later.
    format_set_num_format(text, "@");

    int columns = 0;
    for (const QStringList& row : rows)
        columns = std::max(columns, static_cast<int>(row.size()));
    // At least 26 entries, so fitted widths also reach the unused columns up to Z; 30 columns give
    // 30 entries. Since `columns` is the longest row's size, longest[c] below is always in range.
    QList<qsizetype> longest(std::max(columns, kTextFormatColumns), 0);
    lxw_error error = LXW_NO_ERROR;
    // The first library error stops both loops but does not return, because the book must still be
    // closed below.
    for (qsizetype r = 0; r < rows.size() && error == LXW_NO_ERROR; ++r) {
        for (qsizetype c = 0; c < rows[r].size() && error == LXW_NO_ERROR; ++c) {
            const QString& cell = rows[r][c];
            if (cell.isEmpty())
                continue;
            // Lengths count UTF-16 units. A column with only empty cells keeps 0 and gets the
            // default width.
            longest[c] = std::max(longest[c], cell.size());
            error =
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       cell.toUtf8().constData(), text);
        }
    }
    // A later column definition replaces the A:Z one for its column, so when the widths are
    // fitted every column gets its own definition that carries the text format again.
    if (error == LXW_NO_ERROR && !fitColumns)
        error = worksheet_set_column(sheet, 0, kTextFormatColumns - 1, LXW_DEF_COL_WIDTH, text);
    for (qsizetype c = 0; fitColumns && c < longest.size() && error == LXW_NO_ERROR; ++c) {
        // 10 characters give 10 * 1.1 + 2 = 13. 300 would give 332 and is held to 255, the widest
        // column a spreadsheet allows.
        const double width =
            longest[c] > 0 ? std::min(255.0, longest[c] * 1.1 + 2.0) : LXW_DEF_COL_WIDTH;
        // Past Z a column gets a width but no format of its own; its written cells carry the text
        // format themselves.
        error = worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                     width, c < kTextFormatColumns ? text : nullptr);
    }
    // Closing writes the file and frees the book, so it runs after an error too. The earlier error
    // wins over the one from closing.
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        return static_cast<int>(error);
    return publish(scratch, path);
}

QByteArray DocumentXml(const QList<QStringList>& rows, int columns, bool fitColumns) {
    // The division drops the remainder: 3 columns get 4856 twips each, 14568 together. The fixed
    // table width below is therefore width * columns, matching the grid, and not kTextWidth. The
    // test keeps 0 columns from dividing by zero.
    const int width = columns > 0 ? kTextWidth / columns : kTextWidth;
    QByteArray x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body><w:tbl><w:tblPr>";
    // Percent widths count in fiftieths, so 5000 is the full text width.
    if (fitColumns)
        x += "<w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblLayout w:type=\"autofit\"/>";
    else
        x += "<w:tblW w:w=\"" + QByteArray::number(width * columns) +
             "\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>";
    x += "<w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        x += QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" " +
             "w:color=\"auto\"/>";
    x += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (int c = 0; c < columns; ++c)
        x += "<w:gridCol w:w=\"" + QByteArray::number(width) + "\"/>";
    x += "</w:tblGrid>";
    for (const QStringList& row : rows) {
        x += "<w:tr>";
        // `columns` decides the cell count, not the row: value() answers an empty text past the
        // end of a short row, and cells beyond `columns` are left out. Each cell keeps its
        // paragraph even when empty, as the format demands one.
        for (int c = 0; c < columns; ++c) {
            x += "<w:tc><w:tcPr>";
            x += fitColumns ? QByteArray("<w:tcW w:w=\"0\" w:type=\"auto\"/>")
                            : "<w:tcW w:w=\"" + QByteArray::number(width) + "\" w:type=\"dxa\"/>";
            x += "</w:tcPr><w:p>" + cellRuns(row.value(c)) + "</w:p></w:tc>";
        }
        x += "</w:tr>";
    }
    // A document may not end with a table.
    x += "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"" + QByteArray::number(kPageWidth) + "\" w:h=\"" +
         QByteArray::number(kPageHeight) + "\" w:orient=\"landscape\"/><w:pgMar w:top=\"" +
         QByteArray::number(kMargin) + "\" w:right=\"" + QByteArray::number(kMargin) +
         "\" w:bottom=\"" + QByteArray::number(kMargin) + "\" w:left=\"" +
         QByteArray::number(kMargin) +
         "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return x;
}

int WriteDocument(const QString& path, const QList<QStringList>& rows, int columns,
                  bool fitColumns) {
    const Scratch scratch;
    if (!scratch.dir.isValid())
        return kErrFileAccess;
    int error = 0;
    zip_t* zip =
        zip_open(QFile::encodeName(scratch.file()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return error;
    error = addEntry(zip, "[Content_Types].xml", kContentTypes);
    if (!error)
        error = addEntry(zip, "_rels/.rels", kPackageRels);
    if (!error)
        error = addEntry(zip, "word/document.xml", DocumentXml(rows, columns, fitColumns));
    // After the first failure the later parts are skipped; discarding releases the sources already
    // added and writes nothing.
    if (error) {
        zip_discard(zip);
        return error;
    }
    // The parts are really written here. A failed close leaves the archive open, so its code is
    // read first and the handle discarded after; a successful one has already freed it.
    if (zip_close(zip) != 0) {
        error = zip_error_code_zip(zip_get_error(zip));
        zip_discard(zip);
        return error ? error : kErrFileAccess;
    }
    return publish(scratch, path);
}

} // namespace Office
