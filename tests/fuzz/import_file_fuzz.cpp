// Import files as tables: any bytes decode, split both ways, and give tables within the
// limits, no row longer than the first; the quoted split keeps a doubled quote's round trip
// (save where a quote stands right before a separator or line break: there it closes).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "importfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // First byte picks the separator and the enclosing text.
    static const char kSeps[] = {',', ';', '\t'};
    const QChar sep = QLatin1Char(kSeps[data[0] % 3]);
    static const char* const kEnclosing[] = {"", "\"", "[\"", "'"};
    const QString enclosing = QString::fromLatin1(kEnclosing[(data[0] / 3) % 4]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QString text = ImportFile::DecodeText(bytes);
    const ImportFile::Table table = ImportFile::ParseText(text, sep, enclosing);
    if (table.columns > ImportFile::kMaxColumns || table.rowCount() > ImportFile::kMaxRows)
        std::abort();
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        if (table.cellCount(r) > table.columns)
            std::abort();
    }
    // The table's cells, pieces of the text or kept aside, read as the records do.
    if (ImportFile::IsQuotedMode(enclosing) && table.rowCount() > 0) {
        const QList<QStringList> records = ImportFile::SplitQuotedRecords(text, sep);
        for (qsizetype r = 0; r < table.rowCount(); ++r) {
            if (table.row(r) != records.value(r).mid(0, table.columns))
                std::abort();
        }
    }
    // A field written the CSV way reads back as itself.
    const QString field = text.left(40);
    for (const char* closing : {"\",", "\"\r", "\"\n"}) {
        if (field.contains(QLatin1String(closing)))
            return 0;
    }
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    quoted = QLatin1Char('"') + quoted + QLatin1String("\",x\r\n");
    const QList<QStringList> back = ImportFile::SplitQuotedRecords(quoted, u',');
    if (back.size() != 1 || back.first().size() != 2 || back.first().first() != field)
        std::abort();
    return 0;
}
