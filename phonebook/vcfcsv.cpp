/*
 * Turns the rows into one CSV text, picks its encoding by whether it fits Windows-1252, and has it
 * written to a path.
 */
#include "vcfcsv.h"

#include "text/cp1252.h"
#include "text/mdlkonverter.h"

QByteArray VcfCsvBytes(const QList<VcfListRow>& rows) {
    const auto line = [](const QStringList& fields) {
        return QLatin1Char('"') + fields.join(QLatin1String("\",\"")) + QLatin1String("\"\r\n");
    };
    // VcfLuid is the last column, so its position, 7, is also the number of columns in front of
    // it.
    QString text = line(VcfColumnCaptions().mid(0, VcfLuid));
    for (const VcfListRow& r : rows)
        text += line(QStringList(std::begin(r.Col), std::begin(r.Col) + VcfLuid));
    // One character outside the code page switches the whole file, not just its line, to UTF-8.
    bool fits = true;
    const QByteArray bytes = cp1252::fromUnicode(text, &fits);
    // Windows-1252 would lose such names; UTF-8 keeps them, as the automatic backup does.
    return fits ? bytes : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool SavePB_VcfCsv(const QList<VcfListRow>& rows, const QString& path) {
    if (rows.isEmpty())
        return false;
    return WriteBytesToFile(path, VcfCsvBytes(rows));
}
