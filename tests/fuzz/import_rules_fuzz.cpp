// Cells of import files through the preview's dates, filters, dialling rules and marking.
// The first byte picks the preview, the rules and the default time; the rest is a table
// (lines by LF, cells by ";"). A date either fails or comes out in its fixed layout, which
// reads again as itself; every row equal to an entry of the list is marked.
#include "importdates.h"
#include "importfile.h"
#include "importrules.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QByteArray>
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

namespace {

void checkAnniversary(const QString& cell) {
    static const QRegularExpression layout(QStringLiteral("^\\d\\d\\.\\d\\d  \\d\\d:\\d\\d$"));
    QString source = cell;
    QString result;
    if (!NormalizeAnniversaryText(source, result))
        return;
    QString again = result;
    QString second;
    if (!layout.match(result).hasMatch() || !NormalizeAnniversaryText(again, second) ||
        second != result)
        std::abort();
}

void checkBirthday(const QString& cell, const QString& defaultTime) {
    static const QRegularExpression layout(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}  \\d\\d:\\d\\d$"));
    (void)BirthdayToRecord(cell);
    QString source = cell;
    QString result;
    if (!NormalizeBirthdayText(source, result, defaultTime))
        return;
    QString again = result;
    QString second;
    if (!layout.match(result).hasMatch() || !NormalizeBirthdayText(again, second, defaultTime) ||
        second != result)
        std::abort();
    // A normalised birthday is a real day and goes to the handset as itself.
    const QString record = BirthdayToRecord(result);
    const QString expected = result.mid(6, 4) + u'-' + result.mid(3, 2) + u'-' + result.left(2) +
                             u'T' + result.mid(12, 5);
    if (record != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const PreviewKind kind = flags & 1 ? PreviewKind::Vcf : PreviewKind::OneNumber;
    const QString text = cp1252::toUnicode(
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));

    QList<QStringList> lines;
    int columns = 0;
    for (const QString& line : text.split(u'\n')) {
        lines << line.split(u';');
        columns = std::max(columns, int(lines.last().size()));
    }
    ImportFile::Table table;
    table.columns = columns;
    for (QStringList& row : lines) {
        while (row.size() < columns)
            row << QString();
        for (const QString& cell : row) {
            checkAnniversary(cell);
            checkBirthday(cell, QStringLiteral("12:30"));
        }
        table.appendRow(row);
    }

    FileMapping mapping;
    mapping.telFile = flags & 2;
    mapping.defaultTime = flags & 4 ? QStringLiteral("00:00") : QStringLiteral("08:15");
    for (int i = 0; i < ColumnCount(kind); ++i)
        mapping.column[i] = (i + (flags >> 3)) % (table.columns + 1) - 1;
    QList<PreviewRow> rows = RowsFromTable(table, kind, mapping);
    if (rows.size() != table.rowCount())
        std::abort();

    RuleOptions options;
    options.countryRule = flags & 8;
    options.country = text.left(4);
    options.amt = flags & 16;
    options.amtDigits = text.mid(4, 2);
    options.amtOnlyIfLength = flags & 32;
    options.amtMinLength = flags >> 4;
    ApplyRules(rows, kind, options);
    (void)ApplyCountryRule(text.left(40), text.mid(40, 5));

    // The rows themselves as the list: each one finds itself.
    QList<QStringList> existing;
    for (PreviewRow& row : rows) {
        row.checked = true;
        existing << QStringList(row.cells.begin(), row.cells.end());
    }
    MarkExisting(rows, kind, existing, flags & 64);
    for (const PreviewRow& row : rows) {
        if (row.checked || !IsItemGreen(row))
            std::abort();
    }
    SelectAll(rows, kind);
    for (const PreviewRow& row : rows) {
        if (row.checked)
            std::abort();
        (void)RecordFromRow(row);
    }
    return 0;
}
