/*
 * Checks the text, number, date and CSV helpers of the converter against fixed tables. Most tests
 * come as a pair: a slot ending in _data lists named rows, and the slot of the same name fetches
 * one row per run and compares the results. Text meant as raw bytes is passed through the cp1252
 * functions, and expectations that depend on the desktop go through two small locale helpers. The
 * date test also sets the program's wall clock and must release it again, because that clock
 * outlives the slot. The CSV tests write real files into temporary folders.
 */
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "text/cp1252.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

// Runs under de_DE.UTF-8, en_US.UTF-8 and C.UTF-8: dates and numbers follow the desktop's
// locale.

namespace {
// Goes through the code page because QString's own conversion from bytes reads UTF-8, where a lone
// 0x80 or 0xFF is malformed and would become a replacement character.
QString fromBytes(const QByteArray& bytes) {
    return cp1252::toUnicode(bytes);
}

// A number as the German desktop shows it, in the desktop's own marks.
QString shown(const QString& german) {
    // A default-constructed QLocale is the program's current default, so the marks match whichever
    // locale the run was started under.
    const QLocale locale;
    QString out;
    // One pass over the characters, not two replacements one after the other: a comma just turned
    // into a point would otherwise be taken for a group mark. With a decimal point and a grouping
    // comma, "1.234,0kB" becomes "1,234.0kB".
    for (const QChar c : german) {
        if (c == u',')
            out += locale.decimalPoint();
        else if (c == u'.')
            out += locale.groupSeparator();
        else
            out += c;
    }
    return out;
}

// Decides the expectation for "1.234" in integers_data: refused where the comma is the decimal
// mark, accepted elsewhere.
bool decimalComma() {
    return QLocale().decimalPoint() == QLatin1String(",");
}
} // namespace

// Qt Test runs the private slots in the order of declaration and calls the namesake ending in
// _data first. Renaming one half of a pair leaves QFETCH without its columns.
class TestMdlKonverterText : public QObject {
    Q_OBJECT
private slots:
    // The two output forms differ in their blanks: the dump puts one before every byte, also the
    // first, while the other form joins the pairs directly. Both use capital letters.
    void hexCoders_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("dump");
        QTest::addColumn<QString>("var");
        QTest::newRow("empty") << QByteArray() << QString() << QString();
        QTest::newRow("abc") << QByteArray("abc") << " 61 62 63"
                             << "616263";
        QTest::newRow("line feed keeps its zero") << QByteArray("\n") << " 0A"
                                                  << "0A";
        // The length is given because QByteArray stops at the first zero byte of a plain literal;
        // without the 3 the last byte would be lost and "00" would not be tested.
        QTest::newRow("high bytes") << QByteArray("\x80\xff\x00", 3) << " 80 FF 00"
                                    << "80FF00";
    }
    // Both functions take bytes as well as text, and both overloads must give the same result for
    // the same row.
    void hexCoders() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, dump);
        QFETCH(QString, var);
        QCOMPARE(StrToHexDump(bytes), dump);
        QCOMPARE(StrToHexVar(bytes), var);
        // The text form sees each character as its code-page byte.
        QCOMPARE(StrToHexDump(fromBytes(bytes)), dump);
        QCOMPARE(StrToHexVar(fromBytes(bytes)), var);
    }

    // Blanks may stand between pairs in any number, or be absent, and both letter cases are read.
    void hexToStr_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("packet constant") << "40 06" << QByteArray("\x40\x06");
        // The final 4 has no partner, so "41 42 4" gives the two bytes 41 and 42 without an error.
        QTest::newRow("lone digit at the end is dropped") << "41 42 4" << QByteArray("AB");
        QTest::newRow("lower case, no blanks") << "ff80" << QByteArray("\xff\x80");
        // The explicit length keeps the zero byte in the expected value; otherwise it would be CB
        // alone.
        QTest::newRow("several blanks between pairs") << "CB   00 " << QByteArray("\xcb\x00", 2);
    }
    // HexToStr returns text, so the result is turned back into code-page bytes before it is
    // compared. That way a value such as FF is checked as the byte and not as a Unicode character.
    void hexToStr() {
        QFETCH(QString, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(cp1252::fromUnicode(HexToStr(hex)), bytes);
    }
    // In "40 0G" the second digit is no hex digit. In "4 06" a blank follows the first digit of a
    // pair, which is an error here, although a lone digit at the very end is merely dropped.
    void hexToStrRaisesOnMalformedPair() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, HexToStr(QStringLiteral("40 0G")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, HexToStr(QStringLiteral("4 06")));
    }

    // Many codes sit on both sides of a limit, such as 90 and 91, 122 and 123 or 160 and 161, so a
    // range that is off by one fails. Capital P and R belong to a number while their small forms
    // do not.
    void characterSets_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("number");
        QTest::newRow("backspace") << 8 << true << true;
        QTest::newRow("tab") << 9 << false << false;
        QTest::newRow("blank") << 32 << true << false;
        QTest::newRow("#") << 35 << true << true;
        QTest::newRow("*") << 42 << true << true;
        QTest::newRow("+") << 43 << true << true;
        QTest::newRow("0") << 48 << true << true;
        QTest::newRow("9") << 57 << true << true;
        QTest::newRow("?") << 63 << true << false;
        QTest::newRow("P") << 80 << true << true;
        QTest::newRow("R") << 82 << true << true;
        QTest::newRow("Z") << 90 << true << false;
        QTest::newRow("[") << 91 << false << false;
        QTest::newRow("^") << 94 << false << false;
        QTest::newRow("_") << 95 << true << false;
        QTest::newRow("backquote") << 96 << false << false;
        QTest::newRow("p") << 112 << true << false;
        QTest::newRow("r") << 114 << true << false;
        QTest::newRow("z") << 122 << true << false;
        QTest::newRow("{") << 123 << false << false;
        QTest::newRow("euro 128") << 128 << false << false;
        QTest::newRow("bullet 149") << 149 << false << false;
        QTest::newRow("160") << 160 << false << false;
        QTest::newRow("inverted ! 161") << 161 << true << false;
        QTest::newRow("cent 162") << 162 << false << false;
        QTest::newRow("section 167") << 167 << true << false;
        QTest::newRow("A umlaut 196") << 196 << true << false;
        QTest::newRow("sharp s 223") << 223 << true << false;
        QTest::newRow("u grave 249") << 249 << false << false;
        QTest::newRow("u umlaut 252") << 252 << true << false;
        QTest::newRow("y umlaut 255") << 255 << false << false;
    }
    // The predicates receive the Unicode character, not the code: 128 arrives as U+20AC and 149 as
    // U+2022. A comparison by code therefore has to map the character back to the code page first.
    void characterSets() {
        QFETCH(int, code);
        QFETCH(bool, name);
        QFETCH(bool, number);
        // The cast picks the single-character conversion and keeps codes from 128 upwards
        // positive.
        const QChar c = cp1252::toUnicode(static_cast<unsigned char>(code));
        QCOMPARE(IsValidNameChar(c), name);
        QCOMPARE(IsValidNumberChar(c), number);
    }
    // Neither character has a byte in the code page. QChar::isDigit accepts U+0660, so a check
    // built on Unicode categories would let it through.
    void charactersOutsideTheCodePageAreRejected() {
        QVERIFY(!IsValidNameChar(QChar(0x4E2D)));
        QVERIFY(!IsValidNumberChar(QChar(0x0660))); // an Arabic-Indic zero is no digit here
    }
    // The blanks, brackets, hyphen, small p and question mark drop out; everything kept stays in
    // its place, so the capital R still follows the 5.
    void filterNumberCharsKeepsOrder() {
        QCOMPARE(FilterNumberChars(QStringLiteral("+49 (89) 12-34 p5R?#*")),
                 QStringLiteral("+498912345R#*"));
    }

    // Positions count from 1, which leaves 0 free to mean that the part does not occur.
    void searching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lastPos");
        // Matches may overlap: "aa" begins at 1, 2 and 3 in "aaaa". A search that jumped past each
        // match would count 2.
        QTest::newRow("overlapping") << "aaaa"
                                     << "aa" << 3 << 3;
        QTest::newRow("two apart") << "abcabc"
                                   << "bc" << 2 << 5;
        QTest::newRow("case matters") << "ABC"
                                      << "b" << 0 << 0;
        QTest::newRow("part longer than text") << "abc"
                                               << "abcd" << 0 << 0;
        QTest::newRow("at the very end") << "x;y;"
                                         << ";" << 2 << 4;
        QTest::newRow("empty text") << ""
                                    << "a" << 0 << 0;
    }
    // One row checks both functions, so a count of 0 has to go together with position 0.
    void searching() {
        QFETCH(QString, text);
        QFETCH(QString, part);
        QFETCH(int, count);
        QFETCH(int, lastPos);
        QCOMPARE(CountOccurrences(text, part), count);
        QCOMPARE(LastPosOf(text, part), lastPos);
    }

    // The search respects case, so removing "a" from "aAa" leaves the capital letter, and an empty
    // replacement deletes the character.
    void replacing() {
        QCOMPARE(ReplaceCharBy(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("--")),
                 QStringLiteral("a--b--c"));
        QCOMPARE(ReplaceCharBy(QStringLiteral("aAa"), QStringLiteral("a"), QString()),
                 QStringLiteral("A"));
        // More than one character to look for replaces nothing.
        QCOMPARE(ReplaceCharBy(QStringLiteral("abab"), QStringLiteral("ab"), QStringLiteral("x")),
                 QStringLiteral("abab"));
    }
    // The stored form holds one bullet for each quote, two in this name, and the way back restores
    // the text exactly. The sample contains no bullet of its own.
    void quotesSurviveTheBulletRoundTrip() {
        const QString text = QStringLiteral("Hans \"Hansi\" Meier");
        const QString stored = QuotesToBullets(text);
        QVERIFY(!stored.contains(QLatin1Char('"')));
        // Counted in code-page bytes, where the bullet is 0x95; in the QString itself it is
        // U+2022.
        QCOMPARE(cp1252::fromUnicode(stored).count('\x95'), 2);
        QCOMPARE(BulletsToQuotes(stored), text);
    }

    // The last argument turns case sensitivity on: "COM1" matches "com1" with false and is missing
    // with true. An empty list contains nothing, not even an empty string.
    void collectionContains() {
        const QStringList list{QStringLiteral("com1"), QStringLiteral("COM3")};
        QVERIFY(CollectionContains(list, QStringLiteral("COM1"), false));
        QVERIFY(!CollectionContains(list, QStringLiteral("COM1"), true));
        QVERIFY(CollectionContains(list, QStringLiteral("COM3"), true));
        QVERIFY(!CollectionContains(QStringList(), QString(), false));
    }

    // The position is that of the new element, counted from 1, and a value goes behind those equal
    // to it. Adding 5 to 3, 5, 5, 9 therefore gives 4.
    void collectionAddSorted_data() {
        QTest::addColumn<QList<int16_t>>("list");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int16_t>>("after");
        using L = QList<int16_t>;
        QTest::newRow("empty") << L{} << 7 << 1 << L{7};
        QTest::newRow("behind equal values") << L{3, 5, 5, 9} << 5 << 4 << L{3, 5, 5, 5, 9};
        QTest::newRow("before all") << L{3, 5, 5, 9} << 1 << 1 << L{1, 3, 5, 5, 9};
        QTest::newRow("after all") << L{3, 5, 5, 9} << 10 << 5 << L{3, 5, 5, 9, 10};
        QTest::newRow("equal to the last") << L{3, 9} << 9 << 3 << L{3, 9, 9};
        QTest::newRow("equal to the first") << L{3, 9} << 3 << 2 << L{3, 3, 9};
        QTest::newRow("between, odd length") << L{1, 3, 5, 7, 9} << 6 << 4 << L{1, 3, 5, 6, 7, 9};
        // Five equal values put the new one at place 6, so a binary search must not stop at the
        // first match it meets.
        QTest::newRow("all equal") << L{4, 4, 4, 4, 4} << 4 << 6 << L{4, 4, 4, 4, 4, 4};
        QTest::newRow("negative") << L{-5, 0, 12} << -1 << 2 << L{-5, -1, 0, 12};
    }
    // Among equal values the finished list looks the same wherever the new one was put, so the
    // returned position alone shows that it went last.
    void collectionAddSorted() {
        QFETCH(QList<int16_t>, list);
        QFETCH(int, value);
        QFETCH(int, position);
        QFETCH(QList<int16_t>, after);
        // The call changes the list in place, so it has to come before the comparison of the
        // contents. The table holds int, and its values fit into 16 bits.
        QCOMPARE(CollectionAddSorted(list, static_cast<int16_t>(value)), position);
        QCOMPARE(list, after);
    }

    // The two checks differ at zero and in their upper limit. Blanks around the digits and leading
    // zeros are accepted, but a sign is refused, even a plus.
    void integers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("positive");
        QTest::addColumn<bool>("nonNegative");
        QTest::newRow("7") << "7" << true << true;
        QTest::newRow("blanks around") << " 7 " << true << true;
        QTest::newRow("leading zeros") << "007" << true << true;
        QTest::newRow("0") << "0" << false << true;
        QTest::newRow("-7") << "-7" << false << false;
        QTest::newRow("+7") << "+7" << false << false;
        QTest::newRow("7a") << "7a" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("blank") << " " << false << false;
        // Refused both where the comma is the decimal mark and where it is not.
        QTest::newRow("German fraction") << "7,5" << false << false;
        // A fraction by the rules of a desktop with a decimal point: rounded.
        QTest::newRow("German thousands") << "1.234" << !decimalComma() << !decimalComma();
        QTest::newRow("exponent") << "1e3" << false << false;
        QTest::newRow("16-bit top") << "32767" << true << true;
        // The positive check ends at 32767 and the non-negative one at 2147483647, so 40000 passes
        // the second alone.
        QTest::newRow("beyond 16 bits") << "40000" << false << true;
        QTest::newRow("32-bit top") << "2147483647" << false << true;
        QTest::newRow("beyond 32 bits") << "2147483648" << false << false;
    }
    void integers() {
        QFETCH(QString, text);
        QFETCH(bool, positive);
        QFETCH(bool, nonNegative);
        QCOMPARE(IsPositiveInteger(text), positive);
        QCOMPARE(IsNonNegativeInteger(text), nonNegative);
    }

    // The numeric forms read the same under every desktop language; the locale's own forms
    // take the same two-digit-year rule.
    void tryParseDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: the text is refused
        // The time defaults to midnight, which is what a text without a time has to give.
        const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
        };
        // Two-digit years turn at 30: 29 gives 2029, 30 gives 1930 and 00 gives 2000. Rows without
        // a year expect 2023, the year that tryParseDate sets on the clock.
        const struct {
            const char* locale; // the one locale the row is for; every one when null
            const char* name;
            QString text;
            QDateTime expected;
        } cases[] = {
            {nullptr, "short German date", "12.01.2024", at(2024, 1, 12)},
            {nullptr, "one-digit day and month", "1.2.2024", at(2024, 2, 1)},
            {nullptr, "two-digit year, this century", "01.02.24", at(2024, 2, 1)},
            {nullptr, "two-digit year, last century", "13.11.64", at(1964, 11, 13)},
            {nullptr, "two-digit year 30 is 1930", "24.12.30", at(1930, 12, 24)},
            {nullptr, "two-digit year 29 is 2029", "24.12.29", at(2029, 12, 24)},
            {nullptr, "29.02.00 is in the leap year 2000", "29.02.00", at(2000, 2, 29)},
            {nullptr, "German date, two-digit year", "24.12.70", at(1970, 12, 24)},
            {nullptr, "German date, four-digit year", "24.12.1970", at(1970, 12, 24)},
            {nullptr, "with a time", "12.01.2024 14:05", at(2024, 1, 12, 14, 5)},
            {nullptr, "with seconds", "12.01.2024 14:05:09", at(2024, 1, 12, 14, 5, 9)},
            {nullptr, "one-digit hour", "12.01.2024 8:05", at(2024, 1, 12, 8, 5)},
            {nullptr, "two-digit year with a time", "24.12.70 18:00", at(1970, 12, 24, 18)},
            {nullptr, "day and month: this year", "05.03", at(2023, 3, 5)},
            {nullptr, "day and month with a dot: this year", "24.12.", at(2023, 12, 24)},
            {nullptr, "one-digit day and month with a dot", "1.2.", at(2023, 2, 1)},
            {nullptr, "day and month with a dot and a time", "24.12. 18:00", at(2023, 12, 24, 18)},
            {nullptr, "day and month with a time", "24.12 18:00", at(2023, 12, 24, 18)},
            {nullptr, "blanks around", "  24.12 18:00  ", at(2023, 12, 24, 18)},
            {nullptr, "repeated blanks before the time", "24.12   18:00", at(2023, 12, 24, 18)},
            {nullptr, "tab before the time", "24.12.1970\t18:00", at(1970, 12, 24, 18)},
            {nullptr, "ISO", "2024-01-12", at(2024, 1, 12)},
            {nullptr, "ISO one-digit month and day", "2024-1-5", at(2024, 1, 5)},
            {nullptr, "ISO with T and a time", "1970-05-17T08:30", at(1970, 5, 17, 8, 30)},
            {nullptr, "ISO with T and seconds", "1970-05-17T08:30:15", at(1970, 5, 17, 8, 30, 15)},
            {nullptr, "ISO with a blank and a time", "1970-05-17 08:30", at(1970, 5, 17, 8, 30)},
            {nullptr, "31 February", "31.02.2024", QDateTime()},
            {nullptr, "31 February without a year", "31.02", QDateTime()},
            {nullptr, "29 February in a year without it", "29.02", QDateTime()},
            {nullptr, "29 February with a dot, in a year without it", "29.02.", QDateTime()},
            {nullptr, "two dots after the month", "24.12..", QDateTime()},
            {nullptr, "month 13", "2024-13-01", QDateTime()},
            {nullptr, "hour 24", "24.12.1970 24:00", QDateTime()},
            {nullptr, "minute 60", "24.12.1970 18:60", QDateTime()},
            {nullptr, "three-digit year", "24.12.197", QDateTime()},
            {nullptr, "time without minutes", "24.12.1970 18", QDateTime()},
            {nullptr, "no date", "Meier", QDateTime()},
            {nullptr, "empty", "", QDateTime()},
            {"en_US", "US date, leap day of 2000", "2/29/00", at(2000, 2, 29)},
            {"en_US", "US date, two-digit year 29 is 2029", "12/24/29", at(2029, 12, 24)},
            {"en_US", "US date, two-digit year 30 is 1930", "12/24/30", at(1930, 12, 24)},
            {"en_US", "US date, four-digit year", "2/29/2000", at(2000, 2, 29)},
            {"en_US", "US date with a time", "12/24/70 18:00", at(1970, 12, 24, 18)},
            {"en_US", "US long date", "Thursday, December 24, 1970", at(1970, 12, 24)},
            {"en_US", "US date, month 13", "13/1/70", QDateTime()},
            {"de_DE", "no US date in Germany", "2/29/00", QDateTime()},
            {"de_DE", "German long date", "Donnerstag, 24. Dezember 1970", at(1970, 12, 24)},
            {"C", "month's name", "17 May 1970", at(1970, 5, 17)},
            {"C", "month's name, leap day of 2000", "29 Feb 00", at(2000, 2, 29)},
            {"C", "month's name in other letters", "17 may 1970 8:30", at(1970, 5, 17, 8, 30)},
            {"C", "no such month", "17 Mai 1970", QDateTime()},
        };
        // The name carries no encoding, so de_DE.UTF-8 gives "de_DE" and C.UTF-8 gives "C", the
        // spellings used in the table.
        const QString here = QLocale().name();
        // Rows for another locale are not created at all, so they do not appear as skipped; a row
        // named for en_US needs a run under that locale to be tested.
        for (const auto& c : cases) {
            if (!c.locale || here == QLatin1String(c.locale))
                QTest::newRow(c.name) << c.text << c.expected;
        }
    }
    void tryParseDate() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // Fixes the year for texts that lack one. It has to be 2023: "24.12." expects that year,
        // and "29.02" is refused because 2023 has no such day. June lies between the tested dates,
        // so both earlier and later days must stay in the same year.
        timebase::setWallClock(QDateTime(QDate(2023, 6, 1), QTime(12, 0)));
        // A recognisable value that no row expects; a refused text must leave it untouched.
        const QDateTime before(QDate(1999, 9, 9), QTime(9, 9));
        QDateTime date = before;
        const bool read = TryParseDate(text, date);
        // Done before the comparisons, because a failing QCOMPARE returns from the slot at once
        // and would leave 2023 set for the slots that follow.
        timebase::setWallClock(QDateTime());
        QCOMPARE(read, expected.isValid());
        QCOMPARE(date, expected.isValid() ? expected : before);
    }

    // A date written in the locale's short and long forms reads back, also where the form
    // names the month ("17 May 1970" in the C locale).
    void localeDateReadsBack_data() {
        QTest::addColumn<QString>("format");
        const QLocale locale;
        QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
        QTest::newRow("short form") << shortFormat;
        // The check matters because replacing "yy" inside "yyyy" would double it to eight letters.
        // Where the short form already has four digits, this row repeats the one before.
        if (!shortFormat.contains(QLatin1String("yyyy")))
            shortFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        QTest::newRow("short form, four-digit year") << shortFormat;
        QTest::newRow("long form") << locale.dateFormat(QLocale::LongFormat);
    }
    void localeDateReadsBack() {
        QFETCH(QString, format);
        // All three years lie between 1930 and 2029, so a short form with two digits returns to
        // the same century. The days are above 12, so day and month read in the wrong order cannot
        // go unnoticed.
        for (const QDate day : {QDate(1970, 5, 17), QDate(2000, 2, 29), QDate(2029, 12, 31)}) {
            QDateTime date;
            QVERIFY2(TryParseDate(QLocale().toString(day, format), date),
                     qPrintable(QLocale().toString(day, format)));
            QCOMPARE(date.date(), day);
        }
    }

    // Written as on a German desktop.
    void formatSizeKB_data() {
        // One kB is 1024 bytes, shown with one decimal place.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("text");
        // The smallest size shown is 0,1 unless the exact form is asked for. 51 bytes are 0.0498
        // kB and would round to 0,0, so they are lifted to 0,1; 52 bytes are 0.0508 and reach it
        // by rounding.
        QTest::newRow("0 shows as 0,1") << qint64(0) << false << "0,1kB";
        QTest::newRow("51 shows as 0,1") << qint64(51) << false << "0,1kB";
        QTest::newRow("52 rounds to 0,1") << qint64(52) << false << "0,1kB";
        QTest::newRow("0 exact") << qint64(0) << true << "0,0kB";
        QTest::newRow("500") << qint64(500) << false << "0,5kB";
        QTest::newRow("1024") << qint64(1024) << false << "1,0kB";
        // 1280 bytes are exactly 1.25 kB and 1792 exactly 1.75, true ties in binary too. The even
        // digit wins, giving 1,2 and 1,8; rounding halves up would show 1,3 for the first.
        QTest::newRow("1280 half to even down") << qint64(1280) << false << "1,2kB";
        QTest::newRow("1792 half to even up") << qint64(1792) << false << "1,8kB";
        QTest::newRow("thousands grouped") << qint64(1263616) << false << "1.234,0kB";
        // 5368709120 divided by 1024 is 5242880, so two group marks are needed; the byte count
        // itself does not fit into 32 bits.
        QTest::newRow("5 GB") << qint64(5368709120) << false << "5.242.880,0kB";
    }
    void formatSizeKB() {
        QFETCH(qint64, bytes);
        QFETCH(bool, exact);
        QFETCH(QString, text);
        QCOMPARE(FormatSizeKB(bytes, exact), shown(text));
    }

    void nowTexts() {
        // The texts hold whole seconds. A stamp taken at 12:00:00.9 reads back as 12:00:00.0,
        // earlier than the moment before the call, so the window is widened by a second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString stamp = NowFileStamp();
        QString year, month, day, hour, minute, second;
        QCOMPARE(SplitNowParts(year, month, day, hour, minute, second), QString());
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        // Date and time are separated by two blanks, and the format used below to read the stamp
        // back must have both.
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d$"));
        QVERIFY2(form.match(stamp).hasMatch(), qPrintable(stamp));
        const QDateTime fromStamp =
            QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd  HH-mm-ss"));
        QVERIFY(fromStamp >= before && fromStamp <= after);

        // The parts are joined without marks, so they have to keep their leading zeros: 5 March
        // must arrive as "03" and "05" for the fixed-width format to fit.
        const QDateTime fromParts = QDateTime::fromString(
            year + month + day + hour + minute + second, QStringLiteral("yyyyMMddHHmmss"));
        QVERIFY(fromParts.isValid());
        QVERIFY(fromParts >= before && fromParts <= after);
    }

    void detectCsvSeparator_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("quoted");
        // Without any separator to count, the answer is a semicolon with quotes.
        QTest::newRow("empty file") << QByteArray() << ";" << true;
        QTest::newRow("semicolons") << QByteArray("a;b;c") << ";" << false;
        QTest::newRow("commas") << QByteArray("a,b,c\r\nd,e,f\r\n") << "," << false;
        QTest::newRow("quoted commas")
            << QByteArray("\"a\",\"b\"\r\n\"c\",\"d\"\r\n") << "," << true;
        QTest::newRow("quoted tabs") << QByteArray("\"a\"\t\"b\"\t\"c\"\r\n") << "\t" << true;
        // One tab against one semicolon: the tab wins, whereas a comma in the same position loses.
        QTest::newRow("tab wins a tie with semicolons") << QByteArray("a\tb;c") << "\t" << false;
        QTest::newRow("comma loses a tie with semicolons") << QByteArray("a,b;c") << ";" << false;
        // The single semicolon has a quote on its left side alone, and that is enough to report
        // quotes.
        QTest::newRow("semicolons quoted as often") << QByteArray("\"a\";b") << ";" << true;
        // Only four lines count: the commas of the fifth change nothing.
        QTest::newRow("fifth line ignored, CR LF")
            << QByteArray("a;b\r\nc;d\r\ne;f\r\ng;h\r\n,,,,,,,,,,\r\n") << ";" << false;
        // A bare CR must end a line as well. Were it ignored, the content would be a single line
        // and its ten commas would outweigh the four semicolons.
        QTest::newRow("fifth line ignored, CR")
            << QByteArray("a;b\rc;d\re;f\rg;h\r,,,,,,,,,,\r") << ";" << false;
        QTest::newRow("fifth line ignored, LF")
            << QByteArray("a;b\nc;d\ne;f\ng;h\n,,,,,,,,,,\n") << ";" << false;
        // The four line ends use up the four lines, so the commas after them are not counted and
        // the result equals that of an empty file.
        QTest::newRow("empty lines count as lines")
            << QByteArray("\r\n\r\n\r\n\r\na,b,c") << ";" << true;
    }
    void detectCsvSeparator() {
        QFETCH(QByteArray, content);
        QFETCH(QString, separator);
        QFETCH(bool, quoted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("import.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out what QFile still buffers; the function opens the file by its path and
        // would otherwise find it empty.
        file.close();
        // Starts as the opposite of the expected value, so the test fails if the function leaves
        // the flag unset.
        bool isQuoted = !quoted;
        QCOMPARE(DetectCsvSeparator(path, isQuoted), separator);
        QCOMPARE(isQuoted, quoted);
    }
    // A file beyond the reader's cap is not looked into, even when its first lines are short.
    void detectCsvSeparatorCap_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("separator");
        QTest::newRow("at the cap") << kMaxReadFileBytes << ",";
        QTest::newRow("one byte beyond the cap") << kMaxReadFileBytes + 1 << "";
        // The LL makes the product a long long, the type behind qint64; QTest does not accept an
        // int for such a column.
        QTest::newRow("400 MB") << 400LL * 1000 * 1000 << "";
    }
    void detectCsvSeparatorCap() {
        QFETCH(qint64, size);
        QFETCH(QString, separator);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("import.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two complete lines with one comma each; the zero bytes added next form the third. At the
        // cap the comma must still be found despite that long tail.
        file.write("a,b\r\nc,d\r\n");
        QVERIFY(file.resize(size)); // the rest reads as zero bytes, without a line end
        file.close();
        // Starts as true and must come back false in every row, both when the unquoted commas are
        // found and when the file is too large.
        bool quoted = true;
        QCOMPARE(DetectCsvSeparator(file.fileName(), quoted), separator);
        QVERIFY(!quoted);
    }
    // A file that cannot be read gives no separator and clears the flag, unlike an empty file,
    // which gives a semicolon and sets it.
    void detectCsvSeparatorOfUnreadableFile() {
        QTemporaryDir dir;
        bool quoted = true;
        QCOMPARE(DetectCsvSeparator(dir.filePath(QStringLiteral("missing.csv")), quoted),
                 QString());
        QVERIFY(!quoted);
        // Set again because the first call cleared it; otherwise the last check would pass even if
        // the second call left the flag alone.
        quoted = true;
        QCOMPARE(DetectCsvSeparator(dir.path(), quoted), QString()); // a folder
        QVERIFY(!quoted);
    }
};

// Uses a QCoreApplication, so the tests run without a display. The moc file has to be included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMdlKonverterText)
#include "test_mdlkonverter_text.moc"
