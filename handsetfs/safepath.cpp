/*
 * Decides whether a name sent by the handset may become a file in a local folder, and builds the
 * path if so. The name is first judged by its characters; then the joined and normalized path is
 * compared with the folder. A refused name reaches the message only with its hidden characters
 * spelled out.
 */
#include "safepath.h"

#include <QDir>

namespace {

// Control characters, and invisible characters that reorder or hide part of a name
// ("rtl\u202Etxt.exe" shows as "rtlexe.txt"), and line separators.
bool isHidden(char32_t u) {
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
        return true;
    switch (QChar::category(u)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The name as a message may show it: hidden characters as "<202E>"-style markers.
QString visible(const QString& name) {
    QString out;
    // Works on whole code points, not UTF-16 units, so characters above U+FFFF are classified
    // correctly. Short codes are padded to two digits: a line feed shows as "<0A>".
    for (const char32_t u : name.toUcs4()) {
        if (isHidden(u))
            out += QLatin1Char('<') +
                   QString::number(quint32(u), 16).toUpper().rightJustified(2, QLatin1Char('0')) +
                   QLatin1Char('>');
        else
            out += QString::fromUcs4(&u, 1);
    }
    return out;
}

} // namespace

bool IsSafeFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const char32_t u : name.toUcs4()) {
        if (isHidden(u) || u == '/' || u == '\\')
            return false;
    }
    return true;
}

bool SafeLocalPath(const QString& folder, const QString& handsetName, QString& path,
                   QString& error) {
    // Clearing both first means a refusal leaves `path` empty and a success leaves `error` empty.
    path.clear();
    error.clear();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + handsetName);
    // The closing slash keeps "/data/in2/x" from counting as inside "/data/in". A root folder
    // already ends in one and must not get a second.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The last test demands that cleanPath left the name exactly as it came; a name it had
    // shortened or resolved would differ.
    if (!IsSafeFileName(handsetName) || !candidate.startsWith(prefix) ||
        candidate.mid(prefix.size()) != handsetName) {
        error = QStringLiteral("Der Name \"%1\" vom Telefon ist als Dateiname nicht zulässig. "
                               "Die Datei wird nicht gespeichert.")
                    .arg(visible(handsetName));
        return false;
    }
    path = candidate;
    return true;
}
