// Birthday and anniversary texts of import files.

#include "importdates.h"

#include <QTest>

// Checks the three conversions of date texts during an import: anniversaries without a year,
// birthdays with a year, and preview texts turned into the form kept in a record. The two
// normalizing functions report success and write their result to a second argument, and they
// refuse days that do not exist. The last conversion is more lenient and carries such days over
// into the next month.
class TestImportDates : public QObject {
    Q_OBJECT
private slots:
    void anniversary_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::newRow("short parts") << "5.3 9:5" << true << "05.03  09:05";
        QTest::newRow("two blanks as in a backup") << "24.12  18:00" << true << "24.12  18:00";
        // Day and month may end in a point, and what follows the minutes is ignored.
        QTest::newRow("point after month, words after time")
            << "24.12. 18:00 Uhr" << true << "24.12  18:00";
        QTest::newRow("leading zeros") << "007.03 09:05" << true << "07.03  09:05";
        QTest::newRow("no time, no blank") << "05.03" << false << "";
        QTest::newRow("hour 24") << "24.12 24:00" << false << "";
        QTest::newRow("minute 60") << "24.12 18:60" << false << "";
        QTest::newRow("31 February refused") << "31.02 12:00" << false << "";
        // There is no year to check against, so 29 February has to pass while 31 February is
        // refused.
        QTest::newRow("29 February allowed") << "29.02 12:00" << true << "29.02  12:00";
        QTest::newRow("31 April refused") << "31.04 12:00" << false << "";
        QTest::newRow("month 13") << "1.13 12:00" << false << "";
        QTest::newRow("no colon") << "1.3 1200" << false << "";
    }
    void anniversary() {
        QFETCH(QString, source);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QString out;
        QCOMPARE(NormalizeAnniversaryText(source, out), ok);
        if (ok)
            QCOMPARE(out, result);
    }

    // The function also changes the source it is given, even though "x" is no time. The return
    // value does not matter here.
    void sourceKeepsCollapsedBlanks() {
        QString source = QStringLiteral("05.03   x"); // three blanks become two
        QString out;
        NormalizeAnniversaryText(source, out);
        QCOMPARE(source, QStringLiteral("05.03  x"));
    }

    void birthday_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::newRow("full") << "24.12.1970 18:00" << true << "24.12.1970  18:00";
        // A bad hour discards the minutes as well: 25:10 becomes 12:30, not 12:10.
        QTest::newRow("hour out of range takes default")
            << "24.12.1970 25:10" << true << "24.12.1970  12:30";
        // A bad minute leaves the hour alone: 18:75 keeps 18 and takes 30 from the default 12:30.
        QTest::newRow("minute out of range takes default minutes")
            << "24.12.1970 18:75" << true << "24.12.1970  18:30";
        // The blank decides: with it a missing time is filled in, without it, as in the last row,
        // the text is refused.
        QTest::newRow("trailing blank: default time")
            << "24.12.1970 " << true << "24.12.1970  12:30";
        QTest::newRow("year written as its four digits")
            << "24.12.01970 18:00" << true << "24.12.1970  18:00";
        QTest::newRow("year 1870") << "24.12.1870 18:00" << false << "";
        // A short year is refused, not completed to a century.
        QTest::newRow("two-digit year") << "1.1.70 12:00" << false << "";
        QTest::newRow("31 February refused") << "31.02.1980 12:00" << false << "";
        QTest::newRow("29 February in a leap year")
            << "29.02.1980 12:00" << true << "29.02.1980  12:00";
        QTest::newRow("29 February in another year") << "29.02.1981 12:00" << false << "";
        QTest::newRow("no blank") << "24.12.1970" << false << "";
    }
    void birthday() {
        QFETCH(QString, source);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QString out;
        // The third argument is the default time that the rows above expect.
        QCOMPARE(NormalizeBirthdayText(source, out, QStringLiteral("12:30")), ok);
        if (ok)
            QCOMPARE(out, result);
    }

    void previewToRecord_data() {
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("record");
        QTest::newRow("usual") << "17.05.1970  08:30"
                               << "1970-05-17T08:30";
        // February 1980 has 29 days, so day 31 is two days past its end and becomes 2 March.
        QTest::newRow("day carries over") << "31.02.1980  12:00"
                                          << "1980-03-02T12:00";
        // Hour 24 is midnight at the start of the next day, so the date moves from 5 to 6 March.
        QTest::newRow("hour 24 carries over") << "05.03.1970  24:00"
                                              << "1970-03-06T00:00";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unreadable gives no birthday") << "xx.05.1970  08:30"
                                                      << "";
        // A date without a time gives an empty record; no default time is filled in here.
        QTest::newRow("too short gives no birthday") << "17.05.1970"
                                                     << "";
    }
    void previewToRecord() {
        QFETCH(QString, preview);
        QFETCH(QString, record);
        QCOMPARE(BirthdayToRecord(preview), record);
    }
};

QTEST_GUILESS_MAIN(TestImportDates)
#include "test_importdates.moc"
