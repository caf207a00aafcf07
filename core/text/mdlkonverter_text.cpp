// Text, number and time helpers. Qt Core only: the fuzz build links nothing else.
#include "text/mdlkonverter.h"

#include "regularfile.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSize>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

#include "text/cp1252.h"

namespace {

// With `blanks` each pair is preceded by a blank, so the result starts with one: the bytes 4F 4B
// give " 4F 4B", and "4F4B" without it. That is why three characters per byte are reserved.
QString hexPairs(const QByteArray& bytes, bool blanks) {
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * (blanks ? 3 : 2));
    for (char ch : bytes) {
        // A plain char may be signed; without the cast a byte such as E4 would be negative and
        // index outside `digits`.
        const auto b = static_cast<unsigned char>(ch);
        if (blanks)
            out += QLatin1Char(' ');
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0x0F]);
    }
    return out;
}

// The value 0 to 15 of a hex digit in either case, or -1. Only ASCII digits count, not those of
// other scripts.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Code 8 is the backspace. Only the capitals P and R count; their small forms do not.
bool isNumberCode(int code) {
    return code == 8 || code == '#' || code == '*' || code == '+' || (code >= '0' && code <= '9') ||
           code == 'P' || code == 'R';
}

// The leading number of a text the way the old runtime's Val reads it for these checks:
// digits and one "." as decimal point, blanks skipped, stopping at anything else.
double leadingNumber(const QString& text) {
    QByteArray digits;
    bool point = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\n')
            continue;
        if (u >= '0' && u <= '9') {
            digits += static_cast<char>(u);
        } else if (u == '.' && !point) {
            // A second "." ends the number: "1.2.3" gives 1.2.
            point = true;
            digits += '.';
        } else {
            break;
        }
    }
    // The leading "0" turns ".5" into "0.5". QByteArray converts by the C locale, so "." is the
    // decimal point here whatever the user's locale.
    return digits.isEmpty() ? 0.0 : QByteArray("0" + digits).toDouble();
}

// A whole, unsigned number by the locale's rules whose value rounded half to even lies in
// [low, high].
bool isWholeNumberIn(const QString& text, double low, double high) {
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    // Refuses what the locale can read but the plain scan reads otherwise: "1,000" in an English
    // locale is 1000 against 1, "1e3" is 1000 against 1, and "-5" is 5 against 0 because the scan
    // stops at the sign.
    if (leadingNumber(text) != std::fabs(value))
        return false;
    // Ties go to the even neighbour in the default rounding mode: 0.5 becomes 0 and misses a lower
    // limit of 1, while 32767.5 becomes 32768 and passes an upper limit of 32767.
    const double rounded = std::nearbyint(value);
    return rounded >= low && rounded <= high;
}

} // namespace

QString StrToHexDump(const QByteArray& bytes) {
    return hexPairs(bytes, true);
}
QString StrToHexDump(const QString& text) {
    // Encoded first, so a character gives the pair of its code page byte and not of its UTF-16
    // unit: "ä" gives " E4".
    return hexPairs(cp1252::fromUnicode(text), true);
}
QString StrToHexVar(const QByteArray& bytes) {
    return hexPairs(bytes, false);
}
QString StrToHexVar(const QString& text) {
    return hexPairs(cp1252::fromUnicode(text), false);
}

// Takes two digits at a time and drops the blanks around the remainder after each pair, so "4F4B"
// and "4F 4B" both give "OK". A single character left at the end is ignored; a pair with anything
// but hex digits throws std::invalid_argument.
QString HexToStr(const QString& hexPairs) {
    QByteArray out;
    QStringView rest(hexPairs);
    while (rest.size() >= 2) {
        const int hi = hexDigit(rest[0]);
        const int lo = hexDigit(rest[1]);
        if (hi < 0 || lo < 0)
            throw std::invalid_argument("HexToStr: not a hex pair: " +
                                        rest.left(2).toString().toStdString());
        out += static_cast<char>(hi * 16 + lo);
        rest = rest.mid(2);
        while (!rest.isEmpty() && rest.front() == QLatin1Char(' '))
            rest = rest.mid(1);
        // Needed for an odd last digit with blanks behind it: "4F4  " leaves "4", which ends the
        // loop, where "4 " would be taken as a pair and throw.
        while (!rest.isEmpty() && rest.back() == QLatin1Char(' '))
            rest.chop(1);
    }
    return cp1252::toUnicode(out);
}

bool IsValidNameChar(QChar c) {
    const int code = cp1252::byteOf(c);
    // The first range runs from the blank to "Z" and so includes digits and punctuation. Left out
    // of ASCII are the other control codes, the characters 91 to 94, the backquote and everything
    // from "{" on.
    if (code == 8 || (code >= 32 && code <= 90) || code == 95 || (code >= 97 && code <= 122))
        return true;
    // The letters beyond ASCII that the handset's character set has.
    static constexpr int kLetters[] = {161, 163, 164, 165, 167, 191, 196, 197, 198, 199,
                                       201, 209, 214, 216, 220, 223, 224, 228, 229, 230,
                                       232, 233, 236, 241, 242, 246, 248, 252};
    return std::find(std::begin(kLetters), std::end(kLetters), code) != std::end(kLetters);
}

bool IsValidNumberChar(QChar c) {
    return isNumberCode(cp1252::byteOf(c));
}

// Keeps the order and drops the rest: "+49 (30) 12-P" becomes "+493012P".
QString FilterNumberChars(const QString& text) {
    QString out;
    for (QChar c : text)
        if (IsValidNumberChar(c))
            out += c;
    return out;
}

// Tests every start position, so overlapping matches count: "aa" occurs twice in "aaa". An empty
// `part` matches at each position and gives the length of the text.
int32_t CountOccurrences(const QString& text, const QString& part) {
    if (!text.contains(part))
        return 0;
    ScopedWaitCursor hourglass;
    const QStringView view(text);
    int32_t count = 0;
    for (qsizetype i = 0; i < view.size(); ++i)
        if (view.mid(i, part.size()) == part)
            ++count;
    return count;
}

// A 1-based position, 0 when not found: "bc" in "abcabc" gives 5. The scan runs from the end, so
// its first hit is the last occurrence; the comparison is case-sensitive.
int32_t LastPosOf(const QString& text, const QString& part) {
    const QStringView view(text);
    for (qsizetype i = view.size(); i >= 1; --i)
        if (view.mid(i - 1, part.size()) == part)
            return static_cast<int32_t>(i);
    return 0;
}

// The text comes back unchanged unless `ch` is exactly one UTF-16 unit.
QString ReplaceCharBy(const QString& text, const QString& ch, const QString& replacement) {
    QString out = text;
    if (ch.size() == 1)
        out.replace(ch[0], replacement);
    return out;
}

// Byte 149 is the bullet in code page 1252. BulletsToQuotes turns every bullet back, so one that
// was in the text beforehand ends up as a quote too.
QString QuotesToBullets(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('"'), cp1252::toUnicode(149));
    return out;
}

QString BulletsToQuotes(const QString& text) {
    QString out = text;
    out.replace(cp1252::toUnicode(149), QLatin1Char('"'));
    return out;
}

// Without `exact` both sides are compared in capitals, where "ß" becomes "SS": "Straße" then
// matches "STRASSE".
bool CollectionContains(const QStringList& list, const QString& value, bool exact) {
    const QString upper = value.toUpper();
    for (const QString& element : list)
        if (exact ? element == value : element.toUpper() == upper)
            return true;
    return false;
}

// The list must already be in ascending order. Returns the 1-based position of the new element,
// which goes behind any equal ones: 20 into 10, 20, 30 lands at position 3.
int32_t CollectionAddSorted(QList<int16_t>& list, int16_t value) {
    const auto n = static_cast<int32_t>(list.size());
    if (n == 0) {
        list.append(value);
        return 1;
    }
    // Values outside the list's range are dealt with before the search, which relies on the value
    // lying between the first and last element.
    if (value < list.first()) {
        list.prepend(value);
        return 1;
    }
    if (value > list.last()) {
        list.append(value);
        return n + 1;
    }
    // 1-based positions; list[low - 1] <= value <= list[high - 1] throughout.
    int32_t low = 1;
    int32_t high = n;
    int32_t pos = 1;
    for (;;) {
        const int32_t middle = (low + high) / 2;
        // The bounds are now equal or adjacent, so halving cannot narrow them further. For 25 in
        // 10, 20, 30 the search stops with low 2 and high 3, and 25 belongs behind position 2.
        if (middle == low) {
            pos = low;
            break;
        }
        const int16_t element = list[middle - 1];
        if (value == element) {
            pos = middle;
            break;
        }
        if (value > element)
            low = middle;
        else
            high = middle;
    }
    // `pos` is the 1-based position of the element in front and thus the 0-based index of the slot
    // behind it. The loop passes equal values, also when the search stopped just before them: 30
    // in 10, 20, 30 moves from 2 to 3.
    while (pos < n && list[pos] == value)
        ++pos;
    list.insert(pos, value);
    return pos + 1;
}

bool IsPositiveInteger(const QString& text) {
    // The upper limit is the largest 16-bit signed integer; IsNonNegativeInteger uses the 32-bit
    // one.
    return isWholeNumberIn(text, 1, 32767);
}

bool IsNonNegativeInteger(const QString& text) {
    return isWholeNumberIn(text, 0, 2147483647.0);
}

namespace {

// Two-digit years as the system conversion reads them.
int fullYear(int twoDigits) {
    // 29 becomes 2029 and 30 becomes 1930.
    return twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits;
}

// One way of writing a date, as a pattern with the named groups d, M (a month's number) or N
// (its name, one of `monthNames`) and y; every form may be followed by a time of day.
struct DateForm {
    QRegularExpression pattern;
    // Entry 0 is month 1. Empty in a form that gives the month as a number.
    QStringList monthNames;
};

// Anchored at both ends, so text left over makes the match fail. `date` must keep its alternatives
// inside groups, or the anchors would bind to the outer ones only.
DateForm dateForm(const QString& date, const QStringList& monthNames = {}) {
    return {QRegularExpression(QLatin1Char('^') + date +
                                   QStringLiteral("(?:(?: |T)(?<h>[0-9]{1,2}):(?<mi>[0-9]{2})"
                                                  "(?::(?<s>[0-9]{2}))?)?$"),
                               QRegularExpression::CaseInsensitiveOption),
            monthNames};
}

// Names are escaped because some locales abbreviate with a dot, which would otherwise match any
// character.
QString anyOf(const QStringList& names) {
    QStringList escaped;
    for (const QString& name : names)
        escaped << QRegularExpression::escape(name);
    return QStringLiteral("(?:") + escaped.join(QLatin1Char('|')) + QLatin1Char(')');
}

// A locale's date format as a pattern. Days and months take one or two digits and years two
// or four whatever the format says, so the two-digit-year rule is ours and not the
// locale's. Empty when a field comes twice.
QString patternOf(const QString& format, const QLocale& locale, QStringList& monthNames) {
    // Walks the format in runs of equal letters. "dd.MM.yy" becomes a day group, an escaped dot, a
    // month group, an escaped dot and a year group.
    QString out;
    QString fields;
    const auto field = [&](QChar name, const QString& pattern) {
        // A group name may occur only once in a pattern, so a second use makes the whole format
        // unusable.
        if (fields.contains(name))
            return false;
        fields += name;
        out += QStringLiteral("(?<") + name + QLatin1Char('>') + pattern + QLatin1Char(')');
        return true;
    };
    const auto names = [&](bool months, QLocale::FormatType type) {
        QStringList list;
        for (int i = 1; i <= (months ? 12 : 7); ++i)
            list << (months ? locale.monthName(i, type) : locale.dayName(i, type));
        return list;
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < n && format.at(i + run) == c)
            ++run;
        if (c == u'\'') {
            // 'text' is literal, '' a quote.
            const qsizetype close = format.indexOf(u'\'', i + 1);
            // A quote that is never closed takes the rest of the format as literal text.
            const qsizetype endText = close < 0 ? n : close;
            out += endText == i + 1
                       ? QStringLiteral("'")
                       : QRegularExpression::escape(format.mid(i + 1, endText - i - 1));
            i = endText + 1;
            continue;
        }
        i += run;
        const QLocale::FormatType type = run == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
        if ((c == u'd' || c == u'M') && run <= 2) {
            if (!field(c, QStringLiteral("[0-9]{1,2}")))
                return QString();
        } else if (c == u'd') {
            out += anyOf(names(false, type)); // the weekday is not checked
        } else if (c == u'M') {
            monthNames = names(true, type);
            if (!field(u'N', anyOf(monthNames)))
                return QString();
        } else if (c == u'y') {
            if (!field(c, QStringLiteral("[0-9]{4}|[0-9]{2}")))
                return QString();
        } else if (c.isSpace()) {
            // Any run of one space character, no-break spaces included, becomes one plain blank,
            // as TryParseDate's simplified() does to the input.
            out += QLatin1Char(' ');
        } else {
            out += QRegularExpression::escape(QString(run, c));
        }
    }
    return out;
}

// The default locale's short and long forms, then d.M.yyyy, d.M.yy, d.M and d.M. (this year)
// and yyyy-M-d.
const std::vector<DateForm>& dateForms() {
    // Kept per thread, and rebuilt when the locale's name or formats change, since compiling the
    // patterns for each call would be costly. The returned reference holds the new forms after
    // such a rebuild. `now` contains line breaks, so it differs from the initial empty key.
    thread_local QString key;
    thread_local std::vector<DateForm> forms;
    const QLocale locale;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    const QString now = locale.bcp47Name() + u'\n' + shortFormat + u'\n' + longFormat;
    if (now == key)
        return forms;
    key = now;
    forms.clear();
    for (const QString& format : {shortFormat, longFormat}) {
        QStringList monthNames;
        const QString pattern = patternOf(format, locale, monthNames);
        if (!pattern.isEmpty())
            forms.push_back(dateForm(pattern, monthNames));
    }
    forms.push_back(dateForm(
        QStringLiteral("(?<d>[0-9]{1,2})\\.(?<M>[0-9]{1,2})(?:\\.(?<y>[0-9]{4}|[0-9]{2})?)?")));
    forms.push_back(dateForm(QStringLiteral("(?<y>[0-9]{4})-(?<M>[0-9]{1,2})-(?<d>[0-9]{1,2})")));
    return forms;
}

// Writes `date` only on success, so the caller's value survives a failed attempt and the next form
// can be tried.
bool readDate(const DateForm& form, const QString& input, QDateTime& date) {
    const QRegularExpressionMatch m = form.pattern.match(input);
    if (!m.hasMatch())
        return false;
    // 0 when the form has no numeric month; the name then supplies it, and a month still 0 makes
    // the date invalid.
    int month = m.captured(u"M").toInt();
    const QString name = m.captured(u"N");
    for (qsizetype i = 0; !name.isEmpty() && i < form.monthNames.size(); ++i) {
        if (name.compare(form.monthNames[i], Qt::CaseInsensitive) == 0)
            month = int(i) + 1;
    }
    const QString y = m.captured(u"y");
    // Without a year the current one is taken, so "29.2." is read only in a leap year.
    const int year = y.isEmpty()     ? timebase::now().date().year()
                     : y.size() == 2 ? fullYear(y.toInt())
                                     : y.toInt();
    // QDate and QTime check the ranges: 31.4. or 25:00 fits a pattern but is refused below.
    // Missing seconds read as 0.
    const QDate d(year, month, m.captured(u"d").toInt());
    const QTime t =
        m.captured(u"h").isEmpty()
            ? QTime(0, 0)
            : QTime(m.captured(u"h").toInt(), m.captured(u"mi").toInt(), m.captured(u"s").toInt());
    if (!d.isValid() || !t.isValid())
        return false;
    date = QDateTime(d, t);
    return true;
}

} // namespace

bool TryParseDate(const QString& text, QDateTime& date) {
    const QString input = text.simplified();
    if (input.isEmpty())
        return false;
    // The first form that yields a valid date wins. The locale's own forms come first, so they
    // decide the order of day and month where several would fit.
    for (const DateForm& form : dateForms()) {
        if (readDate(form, input, date))
            return true;
    }
    return false;
}

QString FormatSizeKB(int64_t bytes, bool exact) {
    // bytes * 10 / 1024 is exact in a double, so the rounding sees the true halves.
    double kb = std::nearbyint(static_cast<double>(bytes) * 10.0 / 1024.0) / 10.0;
    // Unless `exact`, a size that rounds to 0.0 is shown as 0.1: 40 bytes are 0.39 tenths, rounded
    // to 0. Zero bytes are treated alike.
    if (!(kb < 0 || kb >= 1) && kb < 0.1 && !exact)
        kb += 0.1;
    QLocale locale;
    // Forces thousands separators on this local copy only: 1536000 bytes give "1,500.0kB" in an
    // English locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(kb, 'f', 1) + QLatin1String("kB");
}

QString NowFileStamp() {
    // Hyphens stand in the time because Windows allows no colon in file names. Zero-padded fields
    // from year to second make the names sort by time.
    return timebase::now().toString(QStringLiteral("yyyy-MM-dd  HH-mm-ss"));
}

QString SplitNowParts(QString& year, QString& month, QString& day, QString& hour, QString& minute,
                      QString& second) {
    // The clock is read once, so the parts belong together even when a second or a day ends
    // meanwhile. They go out through the references; the return value is an empty string.
    const QDateTime now = timebase::now();
    year = now.toString(QStringLiteral("yyyy"));
    month = now.toString(QStringLiteral("MM"));
    day = now.toString(QStringLiteral("dd"));
    hour = now.toString(QStringLiteral("HH"));
    minute = now.toString(QStringLiteral("mm"));
    second = now.toString(QStringLiteral("ss"));
    return QString();
}

// Guesses by counting commas, semicolons, tabs and quotes in the first lines. An empty result
// means the file could not be read; `quoted` is then false.
QString DetectCsvSeparator(const QString& path, bool& quoted) {
    quoted = false;
    QFile file;
    if (RegularFile::Open(path, kMaxReadFileBytes, file) != RegularFile::Result::Ok)
        return QString();

    // Up to four lines, joined, and not a byte beyond them. A line ends at CR, CR LF or LF
    // (files written on Linux).
    QByteArray head;
    int lines = 0;
    char ch = 0;
    bool afterCr = false;
    qint64 read = 0;
    while (lines < 4 && file.getChar(&ch)) {
        if (++read > kMaxReadFileBytes)
            return QString(); // grown since it was opened
        if (ch == '\n') {
            // The LF of a CR LF pair adds no line, as its CR was counted already. Empty lines
            // count towards the four.
            if (!afterCr)
                ++lines;
            afterCr = false;
            continue;
        }
        afterCr = ch == '\r';
        if (afterCr)
            ++lines;
        else
            head += ch;
    }
    // getChar also returns false at the end of the file; only the error state tells a failed read
    // from a short file.
    if (file.error() != QFileDevice::NoError)
        return QString();

    const QString text = cp1252::toUnicode(head);
    const int32_t c = CountOccurrences(text, QStringLiteral(","));
    const int32_t s = CountOccurrences(text, QStringLiteral(";"));
    const int32_t t = CountOccurrences(text, QStringLiteral("\t"));
    const int32_t q = CountOccurrences(text, QStringLiteral("\""));
    // Comma wins a tie with tab but not with semicolon: 3 commas, 1 semicolon and 3 tabs give a
    // comma. Four lines of "a","b" hold 4 commas and 16 quotes, so `quoted` is set.
    if (c > s && t <= c) {
        quoted = q > c;
        return QStringLiteral(",");
    }
    if (t > c && t >= s) {
        quoted = q > t;
        return QStringLiteral("\t");
    }
    // The fallback, also for text without a separator. Here as many quotes as separators are
    // enough, while the other two cases need more.
    quoted = q >= s;
    return QStringLiteral(";");
}

bool CheckScreenSize(const QSize& pixels) {
    // Both limits are inclusive, and the sides are not swapped: 600 by 800 fails.
    return pixels.width() >= 800 && pixels.height() >= 600;
}
