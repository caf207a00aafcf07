/*
 * Builds a dialog filter whose patterns spell out both cases of each letter: "Ton" with "mp3"
 * gives "Ton (*.[mM][pP]3)", the digit staying as it is.
 */
#include "filefilter.h"

QString AnyCaseFilter(const QString& description, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& ext : extensions) {
        QString p = QStringLiteral("*.");
        for (const QChar c : ext) {
            if (c.isLetter())
                p += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
            else
                p += c;
        }
        patterns << p;
    }
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}
