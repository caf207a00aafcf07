/*
 * Turns the raw text of handset replies into phone types, names, levels and times, without
 * touching the port or any settings. Identification goes in two stages: the model reply gives a
 * type directly or asks for the product name, which is then looked up as a whole in a second
 * table. Replies that cannot be read give 0, an empty result or an error value, so callers must
 * check for these.
 */
#include "phonereplies.h"

#include "link/mdlsearch.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>
#include <cmath>
#include <limits>

namespace {

// The reply is kept whole, length number included, because it is compared as one string.
struct ProductRow {
    const char* reply;
    int phoneType;
};

// The whole AT^WPPN reply, exactly as the handset sends it (the number is the length of the
// name behind the comma).
const ProductRow kProducts[] = {
    {"^WPPN: 4,SL55", 5},
    {"^WPPN: 4,SL56", 5},
    {"^WPPN: 8,M2 prof.", 5},
    {"^WPPN: 11,M2 Ex prof.", 5},
    {"^WPPN: 16,SL2 professional", 5},
    {"^WPPN: 8,To\a S600", 5},
    {"^WPPN: 10,Aton CL303", 5},
    {"^WPPN: 4,S68H", 5},
    {"^WPPN: 15,S3 professional", 5},
    {"^WPPN: 4,SL37", 6},
    {"^WPPN: 16,SL3 professional", 6},
    {"^WPPN: 9,Sinus 501", 7},
    {"^WPPN: 5,SL78H", 8},
    {"^WPPN: 4,S79H", 9},
    {"^WPPN: 5,S810H", 9},
    {"^WPPN: 15,S4 professional", 9},
    {"^WPPN: 16,SL4 professional", 10},
    {"^WPPN: 6,SL400H", 10},
    {"^WPPN: 6,SL350H", 10},
    {"^WPPN: 13,M3 Plus prof.", 11},
    {"^WPPN: 8,M3 prof.", 11},
    {"^WPPN: 16,M3 Ex Plus prof.", 11},
    {"^WPPN: 8,S5 prof.", 11},
    {"^WPPN: 5,S850H", 11},
    {"^WPPN: 6,S850HX", 11},
    {"^WPPN: 9,S650H PRO", 11},
    {"^WPPN: 13,PREMIUM 100HX", 11},
    {"^WPPN: 4,S820", 12},
    {"^WPPN: 7,SL450HX", 12},
    {"^WPPN: 6,SL450H", 12},
    {"^WPPN: 5,SL450", 12},
    {"^WPPN: 9,SL5 prof.", 13},
    {"^WPPN: 8,SL5 prof", 13},
    {"^WPPN: 10,SL750H PRO", 13},
    {"^WPPN: 7,CL660HX", 13},
    {"^WPPN: 6,CL660H", 13},
    {"^WPPN: 6,CL660A", 13},
    {"^WPPN: 15,COMfortel M-520", 13},
    {"^WPPN: 9,SL6 prof.", 13},
    {"^WPPN: 8,S6 prof.", 13},
    {"^WPPN: 8,R6 prof.", 13},
    {"^WPPN: 9,S700H PRO", 13},
};

// A whole number and nothing else (blanks around it allowed).
bool wholeNumber(const QString& text, int& value) {
    // Signs pass, so "-5" is a number here. Empty or overflowing text fails and leaves 0 in
    // `value`.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

// Digits only: a clock field never carries a sign or blanks.
bool digitsOnly(const QString& text, int& value) {
    // Nine digits at most, since 999999999 still fits an int; the conversion below therefore
    // cannot overflow and needs no check. On failure `value` is not touched.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    value = text.toInt();
    return true;
}

// Control characters can be part of neither an INI key nor a link.
QString withoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out.append(c);
    return out;
}

} // namespace

// The comparison is exact and case-sensitive, so "GAM" does not catch "GAM2" and the order of the
// rows does not matter.
int PhoneTypeOfModel(const QString& modelReply) {
    static const struct {
        const char* reply;
        int phoneType;
    } models[] = {
        {"WOODSTOCK", 1},
        {"WOODY", 2},
        {"WOODY_C", 2},
        {"GALICIA", 3},
        {"CAMARGUE", 3},
        {"PICASSO", 4},
        {"BRUSSELS", kAskProductName},
        {"GAM2", kAskProductName},
        {"GAM", kAskProductName},
        {"BORNEO", kAskProductName},
        {"Kilby", kAskProductName},
        {"Shark", kAskProductName},
        {"Raptor", kAskProductName},
    };
    for (const auto& m : models)
        if (modelReply == QLatin1String(m.reply))
            return m.phoneType;
    return 0;
}

// Needs the reply as received. One row contains a control character, which would no longer match
// after AliasKey().
int PhoneTypeOfProductName(const QString& productReply) {
    for (const ProductRow& row : kProducts)
        if (productReply == QLatin1String(row.reply))
            return row.phoneType;
    return 0;
}

// Narrower than kAskProductName: three of the models that ask for the product name are not listed
// here.
bool ModelTextNeedsProductName(const QString& modelReply) {
    return modelReply == QLatin1String("BRUSSELS") || modelReply == QLatin1String("GAM2") ||
           modelReply == QLatin1String("GAM") || modelReply == QLatin1String("BORNEO");
}

// `reply` is a copy that is cut down step by step. For "^WPPN: 4,AB C" the prefix and outer blanks
// go, leaving "4,AB C"; the part before the comma says 4, the part behind it has 4 characters, and
// `name` becomes "AB C". After a failure `name` is empty.
bool ParseWPPN(QString reply, QString& name) {
    name.clear();
    if (reply.size() < 3 || !reply.contains(QLatin1String("^WPPN:")))
        return false;
    reply.remove(QLatin1String("^WPPN:"));
    qsizetype first = 0;
    // Strips blanks only. Other control or space characters at the ends stay and count towards the
    // length.
    while (first < reply.size() && reply[first] == QLatin1Char(' '))
        ++first;
    qsizetype last = reply.size();
    while (last > first && reply[last - 1] == QLatin1Char(' '))
        --last;
    reply = reply.mid(first, last - first);
    // The first comma separates, so a name may contain commas itself: "5,AB,CD" gives "AB,CD".
    const qsizetype comma = reply.indexOf(QLatin1Char(','));
    if (comma < 0 || reply.size() < 5)
        return false;
    int length = 0;
    if (!wholeNumber(reply.left(comma), length))
        return false;
    const QString candidate = reply.mid(comma + 1);
    // A truncated or disturbed reply shows up here, because its name no longer has the announced
    // length.
    if (candidate.size() != length)
        return false;
    name = candidate;
    return true;
}

QString AliasKey(const QString& reply) {
    return withoutControls(reply);
}

QUrl ModelInfoUrl(const QString& productName, const QString& reply) {
    // Escapes everything except letters, digits and "-._~", so that "&", "=" or "#" in a handset's
    // text cannot break up the query. "[AB C]" becomes "%5BAB%20C%5D".
    auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(withoutControls(text)));
    };
    QUrl url(kWebSite + QStringLiteral("/modell.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Modell"),
                       encoded(QLatin1Char('[') + productName + QLatin1Char(']')));
    query.addQueryItem(QStringLiteral("Details"),
                       encoded(QLatin1Char('[') + reply + QLatin1Char(']')));
    url.setQuery(query);
    return url;
}

// The finite test comes first so that NaN and infinity are turned away; 5.0 gives 5, while 5.5 and
// 14 give 0.
int AliasPhoneType(double value) {
    if (!std::isfinite(value) || value != std::floor(value) || value < 1 || value > 13)
        return 0;
    return static_cast<int>(value);
}

// An unreadable reply leaves the text empty, which tells it apart from the "--" of an unknown
// level.
SignalReading ParseSignalReply(const QString& reply) {
    SignalReading result;
    if (reply.size() < 7)
        return result;
    // The value starts at index 6, behind "+CSQ: ". In "+CSQ: 7,99" index 7 is the comma, so one
    // digit is read; in "+CSQ: 15,99" two are.
    const bool twoDigits = reply.size() < 8 || reply[7] != QLatin1Char(',');
    int rssi = 0;
    if (!wholeNumber(reply.mid(6, twoDigits ? 2 : 1), rssi))
        return result;
    if (rssi == 99) {
        result.Text = QStringLiteral("--");
        return result;
    }
    // The reading stands for -113 + 2 * rssi dBm and the text shows its magnitude: 15 gives "-- 83
    // dBm" and level 48 (48.15 rounded down), 31 gives 51 dBm and level 99.
    result.Text = QStringLiteral("-- %1 dBm").arg(113 - 2 * rssi);
    const double level = std::floor(rssi * 3.21);
    if (level >= std::numeric_limits<int16_t>::min() &&
        level <= std::numeric_limits<int16_t>::max())
        result.Level = static_cast<int16_t>(level);
    return result;
}

int16_t ParseBatteryReply(const QString& reply) {
    // Assumes a one-digit status, so the charge starts at index 8. "+CBC: 0,100" has 11 characters
    // and yields three digits, "+CBC: 0,85" yields two. A shorter reply yields an empty string,
    // which fails the conversion and returns 0.
    const QString digits = reply.size() == 11 ? reply.mid(8, 3) : reply.mid(8, 2);
    bool ok = false;
    const double value = digits.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<int16_t>::min() ||
        rounded > std::numeric_limits<int16_t>::max())
        return 0;
    return static_cast<int16_t>(rounded);
}

// Writes `date` only on Ok. `+CCLK: "25/03/09,14:05:30+04"` gives 9 March 2025, 14:05:30.
ClockParse ParseClockReply(const QString& reply, QDateTime& date) {
    QString text = reply;
    text.remove(QLatin1String("+CCLK: "));
    text.remove(QLatin1Char('"'));
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return ClockParse::NoComma;
    const QStringList day = parts[0].split(QLatin1Char('/'));
    QStringList time = parts[1].split(QLatin1Char(':'));
    if (day.size() < 3 || time.size() < 3)
        return ClockParse::Bad;
    // The standard time-zone suffix (quarter hours, "+zz" or "-zz") follows the seconds.
    static const QRegularExpression zone(QStringLiteral("^(\\d+)[+-]\\d+$"));
    // Without a match the field stays as it is, and digitsOnly() below rejects whatever is not a
    // plain number.
    const auto m = zone.match(time[2]);
    if (m.hasMatch())
        time[2] = m.captured(1);
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    if (!digitsOnly(day[0], year) || !digitsOnly(day[1], month) ||
        !digitsOnly(day[2], dayOfMonth) || !digitsOnly(time[0], hour) ||
        !digitsOnly(time[1], minute) || !digitsOnly(time[2], second))
        return ClockParse::Bad;
    // Two-digit years split at 30: 29 becomes 2029 and 30 becomes 1930. A year of 100 or more is
    // taken as written.
    if (year < 30)
        year += 2000;
    else if (year < 100)
        year += 1900;
    const QDate d(year, month, dayOfMonth);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid())
        return ClockParse::Bad;
    // A date and a time valid on their own can still make no date-time (beyond its range).
    const QDateTime read(d, t);
    if (!read.isValid())
        return ClockParse::Bad;
    date = read;
    return ClockParse::Ok;
}
