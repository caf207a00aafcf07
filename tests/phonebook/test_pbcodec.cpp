// Entry replies of the handset -> rows -> entry commands, per phone type group, and the
// check that keeps rows the handset cannot take off the wire.

#include "pbrows.h"
#include "settings/sy.h"

#include <QtTest>

using Row = PhoneBookEntry;
// QtTest moves column values through its meta-type system, so both row types need a declaration
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(PhoneBookEntry)
Q_DECLARE_METATYPE(ProviderEntry)

class TestPbCodec : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each data row, so every row starts with a sound table of one
    // default entry. The expected melody names, such as Melodie 15, belong to that state; a table
    // filled by another case must not leak in.
    void init() { Sy.Sounds = {SoundTableEntry{}}; }

    // The command column is what the parsed row must turn back into. It is not always the reply's
    // own text: a missing name, a 0 in the VIP field and melody code 0 on type 2 all come back in
    // another form.
    void phoneBook_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<PhoneBookEntry>("row");
        QTest::addColumn<QString>("command");
        // The length in front of a field decides where it ends, not the next comma: 11 covers
        // "Meier, Hans" with its comma and blank. The nine anniversary characters are month 12,
        // day 24, 18:30 and melody 5, while the row shows the day first.
        QTest::newRow("1 comma in the name, anniversary")
            << 1 << "^WSRE: 11,Meier, Hans,10,0891234567,9,122418305"
            << Row{"Meier, Hans", "0891234567", "24.12  18:30", "Melodie 5", "", ""}
            << "AT^WSWE=11,Meier, Hans,10,0891234567,9,122418305\r\n";
        // An S in the melody place stands for Optisch. The CR LF behind the reply must not end up
        // in the last field.
        QTest::newRow("1 optical, long framing")
            << 1 << "^WSRE: 3,Oma,3,123,9,03010900S\r\n"
            << Row{"Oma", "123", "01.03  09:00", "Optisch", "", ""}
            << "AT^WSWE=3,Oma,3,123,9,03010900S\r\n";
        // Type 1 has a single character for the melody, so 10 travels as 0 in both directions.
        QTest::newRow("1 melody character 0 is melody 10")
            << 1 << "^WSRE: 3,Oma,3,123,9,030109000"
            << Row{"Oma", "123", "01.03  09:00", "Melodie 10", "", ""}
            << "AT^WSWE=3,Oma,3,123,9,030109000\r\n";
        QTest::newRow("1 no anniversary")
            << 1 << "^WSRE: 3,Oma,8,+4930123,0," << Row{"Oma", "+4930123", "", "", "", ""}
            << "AT^WSWE=3,Oma,8,+4930123,0,\r\n";
        // With the name and its length both empty the row gets a substitute name, and writing
        // sends that name as real text with its length 9.
        QTest::newRow("1 empty name length is Ohne Name")
            << 1 << "^WSRE: ,,3,123,0," << Row{"Ohne Name", "123", "", "", "", ""}
            << "AT^WSWE=9,Ohne Name,3,123,0,\r\n";
        // The anniversary is empty but its length 0 and both commas stay, because the VIP flag 1
        // and the melody 2 are found by their place behind them.
        QTest::newRow("3 VIP without anniversary")
            << 3 << "^WSRE: 3,Oma,8,+4930123,0,,1,2"
            << Row{"Oma", "+4930123", "", "", "Ja", "Melodie 2"}
            << "AT^WSWE=3,Oma,8,+4930123,0,,1,2\r\n";
        // Outside type 1 the anniversary starts with two zeros and the melody may take two digits:
        // 00, 02, 29, 08, 15, 15 makes 12 characters. The VIP part "0," of the reply is left out
        // of the command.
        QTest::newRow("3 unlisted melody 15 kept, 29.02")
            << 3 << "^WSRE: 5,Zahna,6,P089R5,12,000229081515,0,"
            << Row{"Zahna", "P089R5", "29.02  08:15", "Melodie 15", "", ""}
            << "AT^WSWE=5,Zahna,6,P089R5,12,000229081515\r\n";
        QTest::newRow("3 anniversary and VIP, long framing")
            << 3 << "^WSRE: 11,Meier, Hans,3,089,11,00122418303,1,S\r\n"
            << Row{"Meier, Hans", "089", "24.12  18:30", "Melodie 3", "Ja", "Optisch"}
            << "AT^WSWE=11,Meier, Hans,3,089,11,00122418303,1,S\r\n";
        // The reply has 11 characters with melody code 0, the command 12 with the code written out
        // as 10, so the length has to be worked out from the new text and not carried over.
        QTest::newRow("2 code 0 goes back as 10")
            << 2 << "^WSRE: 3,Oma,3,123,11,00122418300,0,"
            << Row{"Oma", "123", "24.12  18:30", "Melodie 10", "", ""}
            << "AT^WSWE=3,Oma,3,123,12,001224183010\r\n";
        // The reply may stop right after the number. The command still carries the anniversary
        // length 0 and its comma.
        QTest::newRow("4 short entry without optional fields")
            << 4 << "^WSRE: 3,Oma,3,123" << Row{"Oma", "123", "", "", "", ""}
            << "AT^WSWE=3,Oma,3,123,0,\r\n";
    }
    // Outside text is never a pattern: a "%n" in a name goes out as it came in.
    void percentNames_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("anniversary");
        QTest::addColumn<QString>("command");
        QTest::newRow("%1, type 3") << 3 << "%1"
                                    << ""
                                    << "AT^WSWE=2,%1,3,123,0,\r\n";
        QTest::newRow("A%9%1, type 1") << 1 << "A%9%1"
                                       << ""
                                       << "AT^WSWE=5,A%9%1,3,123,0,\r\n";
        QTest::newRow("50%2 Rabatt, type 2") << 2 << "50%2 Rabatt"
                                             << ""
                                             << "AT^WSWE=11,50%2 Rabatt,3,123,0,\r\n";
        // The anniversary is a later field than the name, so a name holding %3 would show up here
        // if the command were filled in by repeated substitution.
        QTest::newRow("A%3 with an anniversary, type 3")
            << 3 << "A%3"
            << "24.12  18:30"
            << "AT^WSWE=3,A%3,3,123,11,00122418303\r\n";
        QTest::newRow("%1%2%3%4 with an anniversary, type 1")
            << 1 << "%1%2%3%4"
            << "24.12  18:30"
            << "AT^WSWE=8,%1%2%3%4,3,123,9,122418303\r\n";
    }
    void percentNames() {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, anniversary);
        Sy.PhoneType = type;
        // The melody is set only together with an anniversary, as in rows that come from the
        // parser.
        const Row row{name, "123", anniversary, anniversary.isEmpty() ? "" : "Melodie 3", "", ""};
        QTEST(WsweCommandTB(row, type), "command");
        // Only the length goes through arg(); the name is joined on afterwards. Filling in both in
        // turn would let the expected text itself replace a %1 inside the name.
        QCOMPARE(WsweCommandNE(ProviderEntry{name, "123"}),
                 QStringLiteral("AT^WSWE=%1,").arg(name.size()) + name +
                     QStringLiteral(",3,123\r"));
    }

    // The command is built from the parsed row and not from the expected one, so each data row
    // tests the whole way from reply to command.
    void phoneBook() {
        QFETCH(int, type);
        QFETCH(QString, reply);
        QFETCH(PhoneBookEntry, row);
        Sy.PhoneType = type;
        PhoneBookEntry parsed;
        QVERIFY(ParseWsreTB(reply, type, parsed));
        QCOMPARE(parsed, row);
        QTEST(WsweCommandTB(parsed, type), "command");
    }

    void providers_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<ProviderEntry>("row");
        QTest::addColumn<QString>("command");
        // The length 13 takes in the comma and the blank of "Tarif, billig". Provider commands end
        // with CR alone, also when the reply came with CR LF.
        QTest::newRow("comma in the name")
            << "^WSRE: 13,Tarif, billig,5,01088" << ProviderEntry{"Tarif, billig", "01088"}
            << "AT^WSWE=13,Tarif, billig,5,01088\r";
        QTest::newRow("long framing")
            << "^WSRE: 4,Call,5,01013\r\n"
            << ProviderEntry{"Call", "01013"} << "AT^WSWE=4,Call,5,01013\r";
        QTest::newRow("Ohne Name") << "^WSRE: ,,5,01013" << ProviderEntry{"Ohne Name", "01013"}
                                   << "AT^WSWE=9,Ohne Name,5,01013\r";
    }
    void providers() {
        QFETCH(QString, reply);
        QFETCH(ProviderEntry, row);
        ProviderEntry parsed;
        QVERIFY(ParseWsreNE(reply, parsed));
        QCOMPARE(parsed, row);
        QTEST(WsweCommandNE(parsed), "command");
    }

    // Type 0 is no phone type here: it marks the rows that malformed() hands to the provider
    // parser.
    void malformed_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("reply");
        QTest::newRow("name shorter than its length") << 3 << "^WSRE: 5,Hal";
        QTest::newRow("length not a number") << 3 << "^WSRE: x,Hallo,3,123";
        // After the five characters of "Hallo" comes a 3 where the comma must stand, so the
        // lengths are checked against the separators as well.
        QTest::newRow("no comma behind the name") << 3 << "^WSRE: 5,Hallo3,123";
        QTest::newRow("number shorter than its length") << 3 << "^WSRE: 3,Oma,8,+49";
        QTest::newRow("no number field") << 3 << "^WSRE: 3,Oma";
        QTest::newRow("3 anniversary too short") << 3 << "^WSRE: 3,Oma,3,123,5,00122,0,";
        // Exactly 14 characters are left, "00122418303,0,", so a check for enough text alone would
        // pass. The row must fail because those characters are no valid anniversary.
        QTest::newRow("3 anniversary shorter than its length")
            << 3 << "^WSRE: 3,Oma,3,123,14,00122418303,0,";
        // Type 1 has a fixed form of nine characters; ten are refused and not cut down to nine.
        QTest::newRow("1 anniversary too long") << 1 << "^WSRE: 3,Oma,3,123,10,1224183055";
        QTest::newRow("no entry line") << 3 << "Oma,3,123";
        QTest::newRow("provider: length not a number") << 0 << "^WSRE: x,Call,5,01013";
        QTest::newRow("provider: number cut short") << 0 << "^WSRE: 4,Call,5,010";
    }
    void malformed() {
        QFETCH(int, type);
        QFETCH(QString, reply);
        if (type == 0) {
            ProviderEntry row;
            QVERIFY(!ParseWsreNE(reply, row));
        } else {
            PhoneBookEntry row;
            QVERIFY(!ParseWsreTB(reply, type, row));
        }
    }

    void unwritable_data() {
        QTest::addColumn<PhoneBookEntry>("row");
        QTest::addColumn<bool>("writable");
        QTest::newRow("plain") << Row{"Oma", "123", "", "", "", ""} << true;
        // The row text has no year, so 29 February has to count as a valid day.
        QTest::newRow("29.02") << Row{"Oma", "123", "29.02  10:00", "Melodie 1", "", ""} << true;
        // A CR ends a command on the wire, so the rest of the name would go out as a command of
        // its own.
        QTest::newRow("CR in the name") << Row{"Oma\rAT", "123", "", "", "", ""} << false;
        QTest::newRow("tab in the melody")
            << Row{"Oma", "123", "", "", "Ja", "Melodie\t1"} << false;
        QTest::newRow("30.02") << Row{"Oma", "123", "30.02  10:00", "Melodie 1", "", ""} << false;
        QTest::newRow("hour 24") << Row{"Oma", "123", "24.12  24:00", "Melodie 1", "", ""} << false;
        // The row form is fixed at "dd.MM", two blanks and "hh:mm". The later rows with a blank in
        // place of a digit keep the full width of 12 characters, so a length check alone would not
        // catch them.
        QTest::newRow("one blank")
            << Row{"Oma", "123", "24.12 18:30", "Melodie 1", "", ""} << false;
        QTest::newRow("day and month swapped")
            << Row{"Oma", "123", "12.24  18:30", "Melodie 1", "", ""} << false;
        QTest::newRow("blank in the day")
            << Row{"Oma", "123", "1 .02  18:30", "Melodie 1", "", ""} << false;
        QTest::newRow("blank in the month")
            << Row{"Oma", "123", "01.2   18:30", "Melodie 1", "", ""} << false;
        QTest::newRow("blank in the hour")
            << Row{"Oma", "123", "01.02  1 :30", "Melodie 1", "", ""} << false;
    }
    void unwritable() {
        QFETCH(PhoneBookEntry, row);
        QFETCH(bool, writable);
        // The good row in front makes the expected index 1, which shows that the position of the
        // bad row is returned and not just a flag. -1 means that every row can be written.
        const QVector<PhoneBookEntry> rows = {Row{"A", "1", "", "", "", ""}, row};
        QCOMPARE(FirstUnwritableRow(rows), writable ? -1 : 1);
        const QVector<ProviderEntry> providers = {{"A", "1"}, {row.name, row.number}};
        // Providers have only a name and a number, so the rows with a bad date or melody pass here
        // and just the CR in the name is reported.
        QCOMPARE(FirstUnwritableRow(providers), row.name.contains(QLatin1Char('\r')) ? 1 : -1);
    }
};

QTEST_GUILESS_MAIN(TestPbCodec)
#include "test_pbcodec.moc"
