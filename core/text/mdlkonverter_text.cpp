// Text, number and time helpers. Qt Core only: the fuzz build links nothing else.
#include "text/mdlkonverter.h"

#include "regularfile.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "text/cp1252.h"

namespace {

QString hexPairs(const QByteArray& bytes, bool blanks) {
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * (blanks ? 3 : 2));
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (blanks)
            out += QLatin1Char(' ');
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0x0F]);
    }
    return out;
}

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
            point = true;
            digits += '.';
        } else {
            break;
        }
    }
    return digits.isEmpty() ? 0.0 : QByteArray("0" + digits).toDouble();
}

// A whole, unsigned number by the locale's rules whose value rounded half to even lies in
// [low, high].
bool isWholeNumberIn(const QString& text, double low, double high) {
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (leadingNumber(text) != std::fabs(value))
        return false;
    const double rounded = std::nearbyint(value);
    return rounded >= low && rounded <= high;
}

} // namespace

QString StrToHexDump(const QByteArray& bytes) {
    return hexPairs(bytes, true);
}
QString StrToHexDump(const QString& text) {
    return hexPairs(cp1252::fromUnicode(text), true);
}
QString StrToHexVar(const QByteArray& bytes) {
    return hexPairs(bytes, false);
}
QString StrToHexVar(const QString& text) {
    return hexPairs(cp1252::fromUnicode(text), false);
}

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
        while (!rest.isEmpty() && rest.back() == QLatin1Char(' '))
            rest.chop(1);
    }
    return cp1252::toUnicode(out);
}

bool IsValidNameChar(QChar c) {
    const int code = cp1252::byteOf(c);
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

QString FilterNumberChars(const QString& text) {
    QString out;
    for (QChar c : text)
        if (IsValidNumberChar(c))
            out += c;
    return out;
}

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

int32_t LastPosOf(const QString& text, const QString& part) {
    const QStringView view(text);
    for (qsizetype i = view.size(); i >= 1; --i)
        if (view.mid(i - 1, part.size()) == part)
            return static_cast<int32_t>(i);
    return 0;
}

QString ReplaceCharBy(const QString& text, const QString& ch, const QString& replacement) {
    QString out = text;
    if (ch.size() == 1)
        out.replace(ch[0], replacement);
    return out;
}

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

bool CollectionContains(const QStringList& list, const QString& value, bool exact) {
    const QString upper = value.toUpper();
    for (const QString& element : list)
        if (exact ? element == value : element.toUpper() == upper)
            return true;
    return false;
}

int32_t CollectionAddSorted(QList<int16_t>& list, int16_t value) {
    const auto n = static_cast<int32_t>(list.size());
    if (n == 0) {
        list.append(value);
        return 1;
    }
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
    while (pos < n && list[pos] == value)
        ++pos;
    list.insert(pos, value);
    return pos + 1;
}

bool IsPositiveInteger(const QString& text) {
    return isWholeNumberIn(text, 1, 32767);
}

bool IsNonNegativeInteger(const QString& text) {
    return isWholeNumberIn(text, 0, 2147483647.0);
}

namespace {

// Two-digit years as the system conversion reads them.
int fullYear(int twoDigits) {
    return twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits;
}

// The forms every desktop reads: d.M.yyyy, d.M.yy, d.M (this year) and yyyy-M-d, each with an
// optional H:mm[:ss] after blanks or "T". `input` is simplified already.
bool parseNumericDate(const QString& input, QDateTime& date) {
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})(?:\\.([0-9]{4}|[0-9]{2}))?"
                       "(?:(?: |T)([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    static const QRegularExpression iso(
        QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"
                       "(?:(?: |T)([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    int year = 0, month = 0, day = 0;
    QRegularExpressionMatch m = dotted.match(input);
    if (m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        const QString y = m.captured(3);
        year = y.isEmpty() ? timebase::now().date().year()
                           : (y.size() == 2 ? fullYear(y.toInt()) : y.toInt());
    } else {
        m = iso.match(input);
        if (!m.hasMatch())
            return false;
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    }
    const QDate d(year, month, day);
    const QTime t = m.captured(4).isEmpty()
                        ? QTime(0, 0)
                        : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return false;
    date = QDateTime(d, t);
    return true;
}

} // namespace

bool TryParseDate(const QString& text, QDateTime& date) {
    const QLocale locale;
    const QString input = text.simplified();
    if (input.isEmpty())
        return false;

    // The locale's own patterns, with one-digit days and months allowed and the year in
    // two or four digits, then ISO; each with or without a time of day.
    QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Only the numeric day and month loosen; "MMM" (a month's name) stays as it is.
    static const QRegularExpression twoDigitDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression twoDigitMonth(QStringLiteral("(?<!M)MM(?!M)"));
    shortFormat.replace(twoDigitDay, QStringLiteral("d"));
    shortFormat.replace(twoDigitMonth, QStringLiteral("M"));
    QString shortTwoDigitYear = shortFormat;
    if (shortFormat.contains(QLatin1String("yyyy")))
        shortTwoDigitYear.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    else
        shortFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    const QString dateFormats[] = {shortFormat, shortTwoDigitYear, longFormat};
    const QString timeSuffixes[] = {QString(), QStringLiteral(" H:mm"), QStringLiteral(" H:mm:ss")};

    for (const QString& dateFormat : dateFormats) {
        for (const QString& suffix : timeSuffixes) {
            QDateTime parsed = locale.toDateTime(input, dateFormat + suffix);
            if (!parsed.isValid())
                continue;
            if (&dateFormat == &dateFormats[1] && parsed.date().year() < 1930)
                parsed = parsed.addYears(100); // Qt reads two digits as 1900-1999
            date = parsed;
            return true;
        }
    }
    return parseNumericDate(input, date);
}

QString FormatSizeKB(int64_t bytes, bool exact) {
    // bytes * 10 / 1024 is exact in a double, so the rounding sees the true halves.
    double kb = std::nearbyint(static_cast<double>(bytes) * 10.0 / 1024.0) / 10.0;
    if (!(kb < 0 || kb >= 1) && kb < 0.1 && !exact)
        kb += 0.1;
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(kb, 'f', 1) + QLatin1String("kB");
}

QString NowFileStamp() {
    return timebase::now().toString(QStringLiteral("yyyy-MM-dd  HH-mm-ss"));
}

QString SplitNowParts(QString& year, QString& month, QString& day, QString& hour, QString& minute,
                      QString& second) {
    const QDateTime now = timebase::now();
    year = now.toString(QStringLiteral("yyyy"));
    month = now.toString(QStringLiteral("MM"));
    day = now.toString(QStringLiteral("dd"));
    hour = now.toString(QStringLiteral("HH"));
    minute = now.toString(QStringLiteral("mm"));
    second = now.toString(QStringLiteral("ss"));
    return QString();
}

QString DetectCsvSeparator(const QString& path, bool& quoted) {
    quoted = false;
    QFile file;
    if (RegularFile::Open(path, std::numeric_limits<qint64>::max(), file) !=
        RegularFile::Result::Ok)
        return QString();

    // Up to four lines, joined. A line ends at CR, CR LF or LF (files written on Linux).
    QByteArray head;
    int lines = 0;
    char ch = 0;
    bool afterCr = false;
    while (lines < 4 && file.getChar(&ch)) {
        if (ch == '\n') {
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
    if (file.error() != QFileDevice::NoError)
        return QString();

    const QString text = cp1252::toUnicode(head);
    const int32_t c = CountOccurrences(text, QStringLiteral(","));
    const int32_t s = CountOccurrences(text, QStringLiteral(";"));
    const int32_t t = CountOccurrences(text, QStringLiteral("\t"));
    const int32_t q = CountOccurrences(text, QStringLiteral("\""));
    if (c > s && t <= c) {
        quoted = q > c;
        return QStringLiteral(",");
    }
    if (t > c && t >= s) {
        quoted = q > t;
        return QStringLiteral("\t");
    }
    quoted = q >= s;
    return QStringLiteral(";");
}
