/*
 * Supplies the column names to look for and picks the matching column. The fixed headers use names
 * from the default candidates, so SelectFromCandidates finds a column for each of them.
 */
#include "importcolumns.h"

#include "text/mdlkonverter.h"

namespace ImportColumns {

QString DefaultCandidatesPb(int index) {
    static const char* const kNames[] = {"Name", "Nummer", "Jahrestag"};
    return index >= 0 && index < 3 ? QString::fromUtf8(kNames[index]) : QString();
}

QString DefaultCandidatesVcf(int index) {
    static const char* const kNames[] = {"Name|Nachname", "Vorname",     "Telefon|Nummer",
                                         "Tel. (Mobil)",  "Tel. (Büro)", "Email|eMail",
                                         "Jahrestag"};
    return index >= 0 && index < 7 ? QString::fromUtf8(kNames[index]) : QString();
}

// Only the third box, the anniversary, may stay unused.
bool HasNotUsedPb(int index) {
    return index == 2;
}

bool HasNotUsedVcf(int index) {
    return index >= 0 && index < 7;
}

QString FixedHeader(const QString& path, bool vcf) {
    if (GetFileExtension(path).toUpper() != QLatin1String("TEL"))
        return QString();
    return vcf ? QStringLiteral("\"Nachname\",\"Telefon\",\"Jahrestag\"")
               : QStringLiteral("\"Name\",\"Nummer\",\"Jahrestag\"");
}

// The order of candidates outweighs that of the entries: "Name|Nachname" against Nachname, Name
// gives 1. Whole names are compared.
int SelectFromCandidates(const QStringList& entries, const QString& candidates) {
    for (const QString& candidate : candidates.split(u'|')) {
        // Without this, an empty candidate would match a column with an empty name.
        if (candidate.isEmpty())
            continue;
        for (int k = 0; k < entries.size(); ++k) {
            if (entries.at(k).compare(candidate, Qt::CaseInsensitive) == 0)
                return k;
        }
    }
    return -1;
}

} // namespace ImportColumns
