#include "safepath.h"

#include <QDir>

bool IsSafeFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const char32_t u : name.toUcs4()) {
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == '/' || u == '\\')
            return false;
        // Invisible characters that reorder or hide part of a name ("rtl\u202Etxt.exe"
        // shows as "rtlexe.txt"), and line separators.
        switch (QChar::category(u)) {
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

bool SafeLocalPath(const QString& folder, const QString& handsetName, QString& path,
                   QString& error) {
    path.clear();
    error.clear();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + handsetName);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!IsSafeFileName(handsetName) || !candidate.startsWith(prefix) ||
        candidate.mid(prefix.size()) != handsetName) {
        error = QStringLiteral("Der Name \"%1\" vom Telefon ist als Dateiname nicht zulässig. "
                               "Die Datei wird nicht gespeichert.")
                    .arg(handsetName);
        return false;
    }
    path = candidate;
    return true;
}
