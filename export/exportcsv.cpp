/*
 * Turns an export selection into CSV text. CsvText builds the lines, CsvLine joins the cells, and
 * CsvField first removes the separator from a cell and then doubles its quotes. A quoted separator
 * such as "," carries the closing quote of one field and the opening quote of the next, so only
 * the two outer quotes of a line are added separately.
 */
#include "exportcsv.h"

// The order is fixed: CsvReplaceRefusal selects its rule by the position in this list.
const QList<CsvSeparator>& CsvSeparators() {
    static const QList<CsvSeparator> list{
        {QStringLiteral("Komma"), QStringLiteral(",")},
        {QStringLiteral("Komma + Anführungszeichen"), QStringLiteral("\",\"")},
        {QStringLiteral("Semikolon"), QStringLiteral(";")},
        {QStringLiteral("Semikolon + Anführungszeichen"), QStringLiteral("\";\"")},
        {QStringLiteral("Tabulator"), QStringLiteral("\t")},
    };
    return list;
}

bool IsQuotedSeparator(const QString& sep) {
    return sep.startsWith(QLatin1Char('"'));
}

QString ReplaceCsvSepInField(const QString& text, const QString& sep, const QString& replacement) {
    // Replacing an empty string would insert the replacement around every character, so the text
    // is only trimmed.
    if (sep.isEmpty())
        return TrimBlanks(text);
    QString field = TrimBlanks(QString(text).replace(sep, replacement));
    // Halves of a quoted separator go too: for "," these are ", and ," while a comma without a
    // quote beside it stays. Below three characters the halves would be the whole separator.
    if (IsQuotedSeparator(sep) && sep.size() >= 3) {
        field = TrimBlanks(field.replace(sep.left(2), replacement));
        field = TrimBlanks(field.replace(sep.right(2), replacement));
    }
    return field;
}

QString CsvField(const QString& text, const QString& sep, const QString& replacement) {
    QString field = ReplaceCsvSepInField(text, sep, replacement);
    // Doubling comes after the replacement; done earlier, it would turn "," inside a cell into
    // "","" and the replacement would then leave single quotes behind. The cell 5" Rohr becomes
    // 5"" Rohr.
    if (IsQuotedSeparator(sep))
        field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return field;
}

QString CsvLine(const QStringList& cells, const QString& sep, const QString& replacement) {
    QStringList fields;
    for (const QString& cell : cells)
        fields << CsvField(cell, sep, replacement);
    const QString joined = fields.join(sep);
    // The cells a and b with the separator "," join to a","b and become "a","b" here.
    return IsQuotedSeparator(sep) ? QLatin1Char('"') + joined + QLatin1Char('"') : joined;
}

// Every line ends in CR LF, the last one too. The empty line is written only after a header; with
// neither header nor rows the result is empty.
QString CsvText(const ExportSelection& selection, const QString& sep, const QString& replacement) {
    static const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (selection.hasHeader) {
        text += CsvLine(selection.header, sep, replacement) + crlf;
        if (selection.emptyLine)
            text += crlf;
    }
    for (const QStringList& row : selection.rows)
        text += CsvLine(row, sep, replacement) + crlf;
    return text;
}

// An empty result means the replacement is accepted. One that contained the separator would put
// back what it is meant to remove; an empty one simply deletes it.
QString CsvReplaceRefusal(int sepIndex, const QString& replacement) {
    if (replacement.isEmpty())
        return QString();
    const QString comma = QStringLiteral(",");
    const QString semicolon = QStringLiteral(";");
    const QString quote = QStringLiteral("\"");
    switch (sepIndex) {
    case 0:
        if (replacement.contains(comma))
            return QStringLiteral("Als Trennzeichen ist Komma gewählt. Das Feld für die "
                                  "Ersatzzeichen darf kein Komma enthalten.");
        break;
    // The quote is refused as well: replacing "," by " in a",",b would give a",b and so form half
    // a separator again.
    case 1:
        if (replacement.contains(comma) || replacement.contains(quote))
            return QStringLiteral("Als Trennzeichen ist Komma + Anführungszeichen gewählt. Das "
                                  "Feld für die Ersatzzeichen darf kein Komma und kein "
                                  "Anführungszeichen enthalten.");
        break;
    case 2:
        if (replacement.contains(semicolon))
            return QStringLiteral("Als Trennzeichen ist Semikolon gewählt. Das Feld für die "
                                  "Ersatzzeichen darf kein Semikolon enthalten.");
        break;
    case 3:
        if (replacement.contains(semicolon) || replacement.contains(quote))
            return QStringLiteral("Als Trennzeichen ist Semikolon + Anführungszeichen gewählt. "
                                  "Das Feld für die Ersatzzeichen darf kein Semikolon und kein "
                                  "Anführungszeichen enthalten.");
        break;
    case 4:
        if (replacement.contains(QLatin1Char('\t')))
            return QStringLiteral("Als Trennzeichen ist Tabulatur gewählt. Das Feld für die "
                                  "Ersatzzeichen darf kein Tabulatur enthalten.");
        break;
    default:
        break;
    }
    return QString();
}
