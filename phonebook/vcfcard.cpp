/*
 * Splits vCard text into cards and turns a card into one list row. A card's folded lines are
 * joined first, then each line is parsed into a name, its types and a value, and the name decides
 * which column receives the value. The first property of a kind wins; later ones of that kind are
 * ignored. Lines that are no property are skipped, so even a damaged card yields a row, and its
 * key comes from the card's own id or else from the index passed in.
 */
#include "vcfread.h"

#include "vcfcoders.h"

namespace {

struct Property {
    QString name;      // upper case
    QStringList types; // upper case, bare and "TYPE=" parameters alike
    QString value;
};

// Lines of a card with folded lines (a leading blank or TAB) joined to the line before.
QStringList unfoldedLines(const QString& card) {
    QString text = card;
    // CR LF has to go before the single CR; the other way round each pair would become two line
    // ends, and the empty line between would take the folded text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        // Only one blank or TAB is the fold mark; further ones belong to the value. The first line
        // has nothing before it to join.
        if (!lines.isEmpty() && !l.isEmpty() &&
            (l[0] == QLatin1Char(' ') || l[0] == QLatin1Char('\t')))
            lines.last() += l.mid(1);
        else
            lines << l;
    }
    return lines;
}

bool parseLine(const QString& line, Property& p) {
    // The first colon ends the head, so later colons stay in the value. A line without a colon, or
    // with nothing before it, is no property.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QStringList head = line.left(colon).split(QLatin1Char(';'));
    p.name = head.first().trimmed().toUpper();
    // "item1.TEL" style groups name no property of their own.
    const qsizetype dot = p.name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        p.name = p.name.mid(dot + 1);
    // The caller reuses one Property for all lines, so types of the line before must go.
    p.types.clear();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString param = head[i].trimmed().toUpper();
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        // TEL;HOME and TEL;TYPE=home,voice both put HOME in the list; parameters with another key
        // are ignored.
        if (eq < 0) {
            p.types << param;
        } else if (param.left(eq).trimmed() == QLatin1String("TYPE")) {
            for (const QString& t : param.mid(eq + 1).split(QLatin1Char(',')))
                p.types << t.trimmed().remove(QLatin1Char('"'));
        }
    }
    p.value = line.mid(colon + 1);
    // The value ends at its first null character.
    const qsizetype nul = p.value.indexOf(QChar(0));
    if (nul >= 0)
        p.value.truncate(nul);
    return !p.name.isEmpty();
}

// Components split at every ";" that no backslash escapes, each unescaped.
QStringList components(const QString& value) {
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash is copied together with the character behind it, so an escaped semicolon
        // does not split. Unescaping must wait until the part is complete, or the two kinds of
        // semicolon would look alike.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            cur += c;
            cur += value[++i];
        } else if (c == QLatin1Char(';')) {
            parts << VcfUnescape(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << VcfUnescape(cur);
    return parts;
}

} // namespace

QStringList VcfSplitCards(const QString& text, int* separators) {
    // The last piece is what follows the final end mark, so two complete cards give three pieces
    // and a count of 2. The match is exact, CR LF and upper case included.
    const QStringList pieces = text.split(QStringLiteral("END:VCARD\r\n"));
    if (separators)
        *separators = int(pieces.size()) - 1;
    return pieces;
}

VcfListRow VcfCardToRow(const QString& strCard, int intIndex) {
    VcfListRow row;
    bool haveN = false, haveHome = false, haveWork = false, haveCell = false, haveMail = false,
         haveBday = false, haveLuid = false;
    QString luid;
    Property p;
    for (const QString& line : unfoldedLines(strCard)) {
        if (!parseLine(line, p))
            continue;
        if (p.name == QLatin1String("N") && !haveN) {
            haveN = true;
            const QStringList c = components(p.value);
            row.Col[VcfNachname] = c.value(0);
            row.Col[VcfVorname] = c.value(1);
        } else if (p.name == QLatin1String("TEL")) {
            int col = -1;
            bool* have = nullptr;
            // The first type that names a column decides: CELL,HOME goes to the mobile column, and
            // VOICE is passed over. If none does, `have` stays null and the number is not shown.
            for (const QString& t : p.types) {
                if (t == QLatin1String("HOME")) {
                    col = VcfTelefon;
                    have = &haveHome;
                } else if (t == QLatin1String("WORK")) {
                    col = VcfBuero;
                    have = &haveWork;
                } else if (t == QLatin1String("CELL")) {
                    col = VcfMobil;
                    have = &haveCell;
                } else {
                    continue;
                }
                break;
            }
            if (have && !*have) {
                *have = true;
                row.Col[col] = VcfUnescape(p.value);
            }
        } else if (p.name == QLatin1String("EMAIL") && !haveMail) {
            haveMail = true;
            row.Col[VcfEmail] = VcfUnescape(p.value);
        } else if (p.name == QLatin1String("BDAY") && !haveBday) {
            haveBday = true;
            VcfSetBirthday(row, p.value.trimmed());
        } else if (p.name == QLatin1String("X-IRMC-LUID") && !haveLuid) {
            haveLuid = true;
            luid = p.value.trimmed();
        }
    }
    if (luid.isEmpty()) {
        row.Key = QStringLiteral("i") + QString::number(intIndex);
        // Pads to three digits: 7 gives "007" and 12 gives "012". From 1000 on only the last three
        // digits show here, while the key keeps the whole number.
        row.Col[VcfLuid] = (QStringLiteral("00") + QString::number(intIndex)).right(3);
    } else {
        row.Key = QStringLiteral("i") + luid;
        row.Col[VcfLuid] = luid;
    }
    return row;
}

void VcfParseCard(const QString& strCard, int intIndex, VcfBook& book) {
    book.add(VcfCardToRow(strCard, intIndex));
}
