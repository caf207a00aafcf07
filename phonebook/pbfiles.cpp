// The text of the backup files, both ways. Qt Core only, so the fuzz build can take it alone.
#include "pbbackup.h"

#include "text/mdlkonverter.h"

#include <QRegularExpression>

namespace {

const QString kQ = QStringLiteral("\"");
const QString kLineEnd = QStringLiteral("\r\n");

QString quoted(const QString& field) {
    return kQ + field + kQ;
}

// Lines end at CR LF, LF or CR.
QStringList lines(const QString& text) {
    // CR LF stands first in the pattern so that the pair counts as one line end; otherwise an
    // empty line would follow each real one.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineEnd);
}

} // namespace

QString TelText(const QVector<PhoneBookEntry>& rows, int phoneType) {
    QString out;
    if (phoneType < 1 || phoneType > 4)
        return out;
    for (const PhoneBookEntry& r : rows) {
        // ParseTelText finds the fields by position, so this order and the one there must change
        // together.
        const QStringList fields = {
            QuotesToBullets(r.name), r.number, r.anniversary, r.alarm, r.vip, r.vipSound};
        QStringList q;
        for (const QString& f : fields)
            q << quoted(f);
        out += q.join(QLatin1Char(',')) + kLineEnd;
    }
    return out;
}

QString PrvText(const QVector<ProviderEntry>& rows) {
    QString out;
    for (const ProviderEntry& r : rows)
        out += quoted(QuotesToBullets(r.name)) + QLatin1Char(',') + quoted(r.number) + kLineEnd;
    return out;
}

QVector<PhoneBookEntry> ParseTelText(const QString& text, int phoneType) {
    QVector<PhoneBookEntry> rows;
    const QString separator = QStringLiteral("\",\"");
    for (const QString& line : lines(text)) {
        // Splitting at the whole quote-comma-quote sequence keeps a comma inside a field: "A,
        // B","123" gives two pieces, and the outer quotes left on them are removed below.
        QStringList pieces = line.split(separator);
        if (pieces.size() < 2)
            continue;
        for (QString& p : pieces)
            p.remove(QLatin1Char('"'));
        PhoneBookEntry r;
        r.name = BulletsToQuotes(pieces[0]);
        // value() gives an empty text for a missing piece, so a line with only name and number
        // still loads.
        r.number = pieces.value(1);
        r.anniversary = pieces.value(2);
        r.alarm = pieces.value(3);
        // On type 1 the VIP columns stay empty even if the file has them.
        if (phoneType >= 2) {
            r.vip = pieces.value(4);
            r.vipSound = pieces.value(5);
        }
        rows.push_back(r);
    }
    return rows;
}

// Collects all fields of the file in one flat sequence and pairs them afterwards. Line ends only
// separate fields here, so a name and its number may stand on different lines.
QVector<ProviderEntry> ParsePrvText(const QString& text) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    auto isEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (i < n) {
        while (i < n && (isBlank(text[i]) || isEnd(text[i])))
            ++i;
        if (i >= n)
            break;
        QString field;
        if (text[i] == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed takes the rest of the text as its field and so ends the
            // loop.
            const qsizetype end = close < 0 ? n : close;
            field = text.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            while (i < n && isBlank(text[i]))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(',') && !isEnd(text[i]))
                ++i;
            field = text.mid(start, i - start).trimmed();
        }
        // At most one comma is taken per field, so x,,y gives an empty field in the middle. It
        // also moves the loop on when an unquoted field is empty.
        if (i < n && text[i] == QLatin1Char(','))
            ++i;
        fields << field;
    }
    QVector<ProviderEntry> rows;
    // With an odd number of fields the last provider gets an empty number.
    for (qsizetype k = 0; k < fields.size(); k += 2)
        rows.push_back({BulletsToQuotes(fields[k]), fields.value(k + 1)});
    return rows;
}
