/*
 * Writes the vCard list as a quoted CSV file with a caption line, replacing an existing file, in
 * Windows-1252 if all characters fit and otherwise in UTF-8 with a byte order mark.
 */
#include "vcfcsv.h"

#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QFile>
#include <QSaveFile>

bool SavePB_VcfCsv(const QList<VcfListRow>& rows, const QString& path) {
    if (rows.isEmpty())
        return false;
    if (QFile::exists(path)) {
        bool killed = false;
        KillEx(path, killed);
        if (QFile::exists(path))
            return false;
    }
    const auto line = [](const QStringList& fields) {
        return QLatin1Char('"') + fields.join(QLatin1String("\",\"")) + QLatin1String("\"\r\n");
    };
    // Captions and rows both stop before column VcfLuid, so they stay aligned.
    QString text = line(VcfColumnCaptions().mid(0, VcfLuid));
    for (const VcfListRow& r : rows)
        text += line(QStringList(std::begin(r.Col), std::begin(r.Col) + VcfLuid));
    bool fits = true;
    QByteArray bytes = cp1252::fromUnicode(text, &fits);
    if (!fits)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return false;
    return true;
}
