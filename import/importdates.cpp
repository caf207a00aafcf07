/*
 * Brings typed or imported dates into a fixed layout and converts that layout into a date and a
 * record text. The two Normalize functions write two blanks between date and time, and
 * DateSL55_2_Date relies on the resulting character positions, so the layout must be changed in
 * both places together. BirthdayToRecord is the last step, from preview text to record.
 */
#include "importdates.h"

#include "settings/debuglog.h"

#include <QStringList>

namespace {

// The number at the start of a part, after leading blanks; 0 when there is none.
int valueOf(const QString& part) {
    qsizetype i = 0;
    while (i < part.size() && part.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < part.size() && (part.at(i) == u'-' || part.at(i) == u'+')) {
        negative = part.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    // The second test limits this to ASCII digits, since isDigit also accepts those of other
    // scripts, for which subtracting '0' would give wrong values.
    while (i < part.size() && part.at(i).isDigit() && part.at(i).unicode() < 128) {
        value = value * 10 + (part.at(i).unicode() - u'0');
        // Stops long before an overflow; what was read by then is already beyond every range the
        // callers allow.
        if (value > 100000)
            break;
        ++i;
    }
    return int(negative ? -value : value);
}

QString two(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A single pass: two blanks become one, four become two. It lets text in the normalized layout be
// read again.
void collapseBlankPairs(QString& text) {
    text.replace(QLatin1String("  "), QLatin1String(" "));
}

// Without a year February has 29 days. The month must be 1 to 12, so callers test it before they
// call this.
int daysIn(int month, int year) {
    if (year > 0)
        return QDate(year, month, 1).daysInMonth();
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1];
}

// "d.m[.y] h:m" into the date's pieces and the time part; false without a blank or a dot.
bool splitDateAndTime(QString& source, QStringList& date, QString& timePart) {
    // Works on the caller's own text, which keeps the collapsed blanks even when the result is
    // false.
    collapseBlankPairs(source);
    if (!source.contains(u' '))
        return false;
    // A blank at the end is enough: "3.4.1999 " gives an empty time part, which the birthday
    // accepts and the anniversary refuses.
    const QStringList pieces = source.split(u' ');
    const QString datePart = pieces.value(0);
    timePart = pieces.value(1);
    if (!datePart.contains(u'.'))
        return false;
    date = datePart.split(u'.');
    return true;
}

} // namespace

// For example "3.4 9:5" becomes "03.04  09:05". A year, if given, is ignored, so 29 February
// passes.
bool NormalizeAnniversaryText(QString& source, QString& result) {
    result.clear();
    QStringList dm;
    QString timePart;
    if (!splitDateAndTime(source, dm, timePart))
        return false;
    const int day = valueOf(dm.value(0));
    const int month = valueOf(dm.value(1));
    if (month < 1 || month > 12 || day < 1 || day > daysIn(month, 0))
        return false;
    if (!timePart.contains(u':'))
        return false;
    const QStringList hm = timePart.split(u':');
    const int hour = valueOf(hm.value(0));
    const int minute = valueOf(hm.value(1));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    result = two(day) + u'.' + two(month) + QLatin1String("  ") + two(hour) + u':' + two(minute);
    return true;
}

// Unlike the anniversary, a bad time does not fail here. With the default "12:00", "3.4.1999 9:75"
// keeps its hour and becomes "03.04.1999  09:00", while "3.4.1999 25:10" takes the whole default.
bool NormalizeBirthdayText(QString& source, QString& result, const QString& defaultTime) {
    result.clear();
    QStringList dmy;
    QString timePart;
    if (!splitDateAndTime(source, dmy, timePart))
        return false;
    const int day = valueOf(dmy.value(0));
    const int month = valueOf(dmy.value(1));
    const int year = valueOf(dmy.value(2));
    if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > daysIn(month, year))
        return false;
    QString text =
        two(day) + u'.' + two(month) + u'.' + QString::number(year) + QLatin1String("  ");
    const QStringList hm = timePart.split(u':');
    if (timePart.contains(u':') && hm.size() >= 2) {
        const int hour = valueOf(hm.at(0));
        if (hour >= 0 && hour <= 23) {
            const int minute = valueOf(hm.at(1));
            text += two(hour) + u':' +
                    (minute >= 0 && minute <= 59 ? two(minute) : defaultTime.right(2));
            result = text;
            return true;
        }
    }
    result = text + defaultTime;
    return true;
}

std::optional<QDateTime> DateSL55_2_Date(const QString& text) {
    DebugTrace(QStringLiteral("DateSL55_2_Date"), text);
    // Positions count from 1. In "03.04.1999  09:05" the hour starts at 13 and the minute at 16; a
    // text that is too short yields an empty part, which fails to convert.
    auto number = [&](int from, int length, bool& ok) {
        const QString part = text.mid(from - 1, length).trimmed();
        return part.toInt(&ok);
    };
    bool ok[5];
    const int day = number(1, 2, ok[0]);
    const int month = number(4, 2, ok[1]);
    const int year = number(7, 4, ok[2]);
    const int hour = number(13, 2, ok[3]);
    const int minute = number(16, 2, ok[4]);
    for (const bool b : ok) {
        if (!b)
            return std::nullopt;
    }
    if (year < 100 || year > 9999)
        return std::nullopt;
    // Days and months beyond their range roll over instead of failing: 31.02.2001 becomes 3 March
    // 2001. Hours and minutes added below carry over in the same way.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    const QDateTime result =
        QDateTime(date, QTime(0, 0)).addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
    DebugTrace(QStringLiteral("DateSL55_2_Date"),
               QStringLiteral("=") + result.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    return result;
}

// "03.04.1999  09:05" becomes "1999-04-03T09:05"; empty or unreadable text gives an empty string.
QString BirthdayToRecord(const QString& previewText) {
    if (previewText.isEmpty())
        return QString();
    const std::optional<QDateTime> date = DateSL55_2_Date(previewText);
    if (!date || !date->isValid())
        return QString();
    return date->toString(QStringLiteral("yyyy-MM-dd'T'HH:mm"));
}
