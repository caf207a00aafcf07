/*
 * Converts rows to and from the handset's wire form and checks or trims what the user enters. On
 * the wire each text follows its length, so parsing moves a position through the reply by these
 * lengths and building counts the characters it sends. Melody codes become names when read and
 * codes again when written, through functions that look at Sy.PhoneType rather than the phoneType
 * argument, so the two must agree. FirstUnwritableRow has to pass before a command is built,
 * because the builders take the fields as they stand.
 */
#include "pbrows.h"

#include "melodynames.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"

#include <QDate>

namespace {

const QString kWsre = QStringLiteral("^WSRE:");

QString trimBlanks(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && text[a] == QLatin1Char(' '))
        ++a;
    while (b > a && text[b - 1] == QLatin1Char(' '))
        --b;
    return text.mid(a, b - a);
}

bool lengthOf(const QString& field, int& length) {
    bool ok = false;
    length = field.trimmed().toInt(&ok);
    return ok && length >= 0;
}

// Reads "<length>,<text>" at pos: the text cut by its length, whatever it holds (commas
// included). pos ends behind the text, behind the comma that ends the field if there is one.
bool lengthField(const QString& t, qsizetype& pos, QString& text) {
    // For "5,A,B,C,2,12" the first call cuts "A,B,C" and leaves pos at 8; the second reads "12"
    // and leaves pos at the end, 12.
    const qsizetype comma = t.indexOf(QLatin1Char(','), pos);
    int length = 0;
    if (comma < 0 || !lengthOf(t.mid(pos, comma - pos), length) || comma + 1 + length > t.size())
        return false;
    text = t.mid(comma + 1, length);
    pos = comma + 1 + length;
    if (pos < t.size()) {
        // Anything but a comma behind the counted text means that length and text disagree, so the
        // reply is refused.
        if (t[pos] != QLatin1Char(','))
            return false;
        ++pos;
    }
    return true;
}

// Name and number of either list; a reply with an empty name length is "Ohne Name".
bool nameAndNumber(const QString& t, qsizetype& pos, QString& name, QString& number) {
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    if (t.left(comma).trimmed().isEmpty()) {
        name = QStringLiteral("Ohne Name");
        // Skips the two commas of a reply such as ",,3,123". This fits only if the first comma is
        // at index 0, which is why both callers remove leading blanks in this case.
        pos = 2;
    } else {
        pos = 0;
        if (!lengthField(t, pos, name))
            return false;
    }
    // pos can lie behind the end when the reply is a single comma, hence the test before reading
    // on.
    return pos <= t.size() && lengthField(t, pos, number);
}

QString melodyName(const QString& code) {
    // Without this test an empty code would become "Melodie " with nothing behind it.
    return code.isEmpty() ? QString() : SoundNameFromCode(code);
}

bool hasControlChar(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

bool ParseWsreTB(const QString& reply, int phoneType, PhoneBookEntry& row) {
    QString t = trimBlanks(reply);
    if (!t.startsWith(kWsre))
        return false;
    t = trimBlanks(t.mid(kWsre.size()));
    t = trimBlanks(t.remove(QLatin1Char('\r')));
    t = trimBlanks(t.remove(QLatin1Char('\n')));

    // Clearing the row first keeps values of an earlier entry out of fields this reply does not
    // carry.
    row = PhoneBookEntry{};
    qsizetype pos = 0;
    if (!nameAndNumber(t, pos, row.name, row.number))
        return false;
    const QString rest = t.mid(pos);
    if (rest.isEmpty())
        return true;

    if (phoneType == 1) {
        QString field;
        qsizetype p = 0;
        // The type 1 field is month, day, hour, minute and an optional melody character, and
        // nothing may follow it. "122408305" gives "24.12  08:30" and "Melodie 5"; with eight
        // characters the melody stays empty.
        if (!lengthField(rest, p, field) || p != rest.size())
            return false;
        if (field.isEmpty())
            return true;
        if (field.size() != 8 && field.size() != 9)
            return false;
        row.anniversary = field.mid(2, 2) + QLatin1Char('.') + field.mid(0, 2) +
                          QStringLiteral("  ") + field.mid(4, 2) + QLatin1Char(':') +
                          field.mid(6, 2);
        row.alarm = melodyName(field.mid(8, 1));
        return true;
    }

    if (!rest.contains(QLatin1Char(',')))
        return true;
    const QStringList fields = rest.split(QLatin1Char(','));
    int declared = 0;
    // fields[1] exists because the rest holds a comma. A field shorter than its declared length
    // means a damaged reply.
    if (!lengthOf(fields[0], declared) || fields[1].size() < declared)
        return false;
    const QString& a = fields[1];
    if (!a.isEmpty()) {
        // Types 2 to 4 put two characters in front of the date, which are skipped, and may use a
        // longer melody code: "001224083015" is 24.12, 08:30 and code 15.
        if (a.size() < 10)
            return false;
        row.anniversary = a.mid(4, 2) + QLatin1Char('.') + a.mid(2, 2) + QStringLiteral("  ") +
                          a.mid(6, 2) + QLatin1Char(':') + a.mid(8, 2);
        row.alarm = melodyName(a.mid(10));
    }
    // Flag and melody are taken separately: with a flag other than "1" the row is no VIP but keeps
    // the melody name.
    if (fields.size() >= 4) {
        if (fields[2] == QLatin1String("1"))
            row.vip = QStringLiteral("Ja");
        row.vipSound = melodyName(fields[3]);
    }
    return true;
}

bool ParseWsreNE(const QString& reply, ProviderEntry& row) {
    if (!reply.startsWith(kWsre))
        return false;
    QString t = reply.mid(kWsre.size());
    // The long framing leaves a line end behind the number.
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    // Leading blanks go only when no name length is given, so that the comma comes to index 0 for
    // nameAndNumber.
    if (t.left(qMax<qsizetype>(t.indexOf(QLatin1Char(',')), 0)).trimmed().isEmpty())
        t = t.trimmed();
    row = ProviderEntry{};
    qsizetype pos = 0;
    return nameAndNumber(t, pos, row.name, row.number);
}

QString WsweCommandTB(const PhoneBookEntry& row, int phoneType) {
    // One arg call fills all four places at once, so a "%1" within a name is not taken for a
    // placeholder.
    QString c = QStringLiteral("AT^WSWE=%1,%2,%3,%4")
                    .arg(QString::number(row.name.size()), row.name,
                         QString::number(row.number.size()), row.number);
    if (row.anniversary.isEmpty()) {
        // The empty field behind the 0 keeps the VIP flag and melody in third and fourth place,
        // where ParseWsreTB looks for them.
        c += QStringLiteral(",0,");
    } else {
        // The fixed positions need the 12-character form. "24.12  08:30" with "Melodie 5" becomes
        // ",9,122408305" on type 1 and ",11,00122408305" on the others; the length includes the
        // melody code.
        const QString& a = row.anniversary;
        const QString x = (phoneType >= 2 ? QStringLiteral("00") : QString()) + a.mid(3, 2) +
                          a.mid(0, 2) + a.mid(7, 2) + a.mid(10, 2) + GetSoundCode(row.alarm);
        c += QStringLiteral(",%1,%2").arg(QString::number(x.size()), x);
    }
    if (phoneType >= 2 && row.vip == QLatin1String("Ja"))
        c += QStringLiteral(",1,") + GetSoundCode(row.vipSound);
    return c + QStringLiteral("\r\n");
}

QString WsweCommandNE(const ProviderEntry& row) {
    return QStringLiteral("AT^WSWE=%1,%2,%3,%4\r")
        .arg(QString::number(row.name.size()), row.name, QString::number(row.number.size()),
             row.number);
}

bool IsValidAnniversaryText(const QString& text) {
    if (text.isEmpty())
        return true;
    // The command sends the characters as they stand, so every digit position holds a digit.
    if (text.size() != 12 || text[2] != QLatin1Char('.') || text.mid(5, 2) != QLatin1String("  "))
        return false;
    for (const int i : {0, 1, 3, 4}) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    const int day = text.mid(0, 2).toInt();
    const int month = text.mid(3, 2).toInt();
    // A leap year, so that 29.02 counts: the handset keeps no year.
    return QDate(2000, month, day).isValid() && IsValidTimeText(text.mid(7, 5));
}

int FirstUnwritableRow(const QVector<PhoneBookEntry>& rows) {
    for (int i = 0; i < rows.size(); ++i) {
        const PhoneBookEntry& r = rows[i];
        if (hasControlChar(r.name) || hasControlChar(r.number) || hasControlChar(r.anniversary) ||
            hasControlChar(r.alarm) || hasControlChar(r.vip) || hasControlChar(r.vipSound) ||
            !IsValidAnniversaryText(r.anniversary))
            return i;
    }
    return -1;
}

int FirstUnwritableRow(const QVector<ProviderEntry>& rows) {
    for (int i = 0; i < rows.size(); ++i) {
        if (hasControlChar(rows[i].name) || hasControlChar(rows[i].number))
            return i;
    }
    return -1;
}

QString CutToNameChars(const QString& text) {
    qsizetype i = 0;
    // Character 8, the backspace, ends the name whatever IsValidNameChar says of it.
    while (i < text.size() && i < 16 && IsValidNameChar(text[i]) && text[i] != QChar(8))
        ++i;
    return text.left(i);
}

QString CutToNumberChars(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('p'), QLatin1Char('P')).replace(QLatin1Char('r'), QLatin1Char('R'));
    qsizetype i = 0;
    for (; i < t.size() && i < 32; ++i) {
        const QChar c = t[i];
        // isDigit() also accepts digits of other scripts, so the limit of 128 leaves 0 to 9.
        // "+49p1" becomes "+49P1", but "12+3" is cut to "12" because a plus counts only in front.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('*') && c != QLatin1Char('#') &&
            c != QLatin1Char('P') && c != QLatin1Char('R') && !(c == QLatin1Char('+') && i == 0))
            break;
    }
    return t.left(i);
}
