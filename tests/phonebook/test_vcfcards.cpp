// vCard rows without a handset: cards to rows, Korvo's own cards read back, birthdays, keys,
// the capacity caption and the damaged-number check, the backup and the CSV file bytes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "clsmmc.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "vcfcoders.h"
#include "vcfcsv.h"
#include "vcfread.h"
#include "vcfrows.h"
#include "vcfwrite.h"

namespace {

// Opens a card without closing it: bodies that must be split from each other add END:VCARD
// themselves, while cardToRow feeds its cards without an END line.
QString card(const QString& body) {
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:2.1\r\n") + body;
}

// Last, first, home, mobile, office, e-mail, birthday, LUID.
QStringList cols(const VcfListRow& r) {
    // As a list, all eight columns go into one QCOMPARE, which names the first index that differs.
    return QStringList(std::begin(r.Col), std::end(r.Col));
}

// A file that can't be opened gives an empty array, so the comparison with the expected bytes
// fails instead of the helper.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestVcfCards : public QObject {
    Q_OBJECT
private slots:
    // The tag is filled only where the birthday text could not be read as a date; in the other
    // rows it must stay empty.
    void cardToRow_data() {
        QTest::addColumn<QString>("cardText");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("tag");
        // Appended after the card body, so each row that uses it expects key "i5" and "5" in the
        // last column.
        const QString luid = QStringLiteral("X-IRMC-LUID:5\r\n");
        // The T between date and time turns into two blanks: 1970-05-17T08:30 is shown as
        // "17.05.1970  08:30".
        QTest::newRow("plain properties")
            << card("N:Meier;Hans\r\nTEL;HOME:030123\r\nTEL;CELL:0170\r\nTEL;WORK:089\r\n"
                    "EMAIL:h@x.de\r\nBDAY:1970-05-17T08:30\r\n" +
                    luid)
            << "i5"
            << QStringList{"Meier", "Hans", "030123", "0170", "089", "h@x.de", "17.05.1970  08:30",
                           "5"}
            << "";
        // The card lists office before mobile, yet 3 must land in the mobile column and 2 in the
        // office column: the parameter picks the column, not the order. VOICE, PREF and INTERNET
        // are passed over.
        QTest::newRow("parameters with TYPE=, more parameters, any case")
            << card("n:Meier;Hans\r\ntel;type=home,voice:1\r\nTEL;VOICE;WORK:2\r\n"
                    "TEL;TYPE=CELL;PREF:3\r\nEMAIL;INTERNET:a@b\r\n" +
                    luid)
            << "i5" << QStringList{"Meier", "Hans", "1", "3", "2", "a@b", "", "5"} << "";
        // A number without HOME, CELL or WORK has no column, so 9 is dropped and not put under a
        // default kind.
        QTest::newRow("EMAIL;TYPE=INTERNET and a TEL without kind")
            << card("N:A;B\r\nTEL:9\r\nEMAIL;TYPE=INTERNET:c@d\r\n" + luid) << "i5"
            << QStringList{"A", "B", "", "", "", "c@d", "", "5"} << "";
        // Later values neither overwrite nor extend the first one: 1 and x stay, 2 and y are lost.
        QTest::newRow("first of each kind counts")
            << card("N:A\r\nTEL;HOME:1\r\nTEL;HOME:2\r\nEMAIL:x\r\nEMAIL:y\r\n" + luid) << "i5"
            << QStringList{"A", "", "1", "", "", "x", "", "5"} << "";
        QTest::newRow("N with one component")
            << card("N:Firma\r\n" + luid) << "i5"
            << QStringList{"Firma", "", "", "", "", "", "", "5"} << "";
        QTest::newRow("N with five components")
            << card("N:Meier;Hans;;;\r\n" + luid) << "i5"
            << QStringList{"Meier", "Hans", "", "", "", "", "", "5"} << "";
        // The card text is Becker\;Hahn;Anna\\B. Only the bare semicolon separates last from first
        // name; the escapes are resolved after that split, which gives "Becker;Hahn" and "Anna\B".
        QTest::newRow("escaped semicolon and backslash in N and values")
            << card("N:Becker\\;Hahn;Anna\\\\B\r\nTEL;HOME:1\\;2\r\n" + luid) << "i5"
            << QStringList{"Becker;Hahn", "Anna\\B", "1;2", "", "", "", "", "5"} << "";
        // Unfolding takes away the line break together with the one blank after it, so "Vor" and
        // "name" join without a gap.
        QTest::newRow("folded line continues")
            << card("N:Lang;Vor\r\n name\r\n" + luid) << "i5"
            << QStringList{"Lang", "Vorname", "", "", "", "", "", "5"} << "";
        // The LUID is kept as text; reading it as a decimal number would lose the F.
        QTest::newRow("LUID 1F") << card("N:A\r\nX-IRMC-LUID:1F\r\n") << "i1F"
                                 << QStringList{"A", "", "", "", "", "", "", "1F"} << "";
        // Key and column differ here: the key gets "0" while the column shows "000". A missing
        // LUID line gives the same result.
        QTest::newRow("empty LUID") << card("N:A\r\nX-IRMC-LUID:\r\n") << "i0"
                                    << QStringList{"A", "", "", "", "", "", "", "000"} << "";
        QTest::newRow("missing LUID")
            << card("N:A\r\n") << "i0" << QStringList{"A", "", "", "", "", "", "", "000"} << "";
        // Seconds and the Z are dropped without shifting the time: 083000Z stays 08:30.
        QTest::newRow("BDAY basic form with seconds and zone")
            << card("N:A\r\nBDAY:19700517T083000Z\r\n" + luid) << "i5"
            << QStringList{"A", "", "", "", "", "", "17.05.1970  08:30", "5"} << "";
        // The two blanks that separate date and time remain at the end even when there is no time.
        QTest::newRow("BDAY basic date only")
            << card("N:A\r\nBDAY:19700517\r\n" + luid) << "i5"
            << QStringList{"A", "", "", "", "", "", "17.05.1970  ", "5"} << "";
        QTest::newRow("BDAY text kept in the tag")
            << card("N:A\r\nBDAY:im Mai\r\n" + luid) << "i5"
            << QStringList{"A", "", "", "", "", "", "im Mai", "5"} << "im Mai";
        // The text has the shape of a date, but month 13 and day 40 don't exist, so it is treated
        // like free text and also goes into the tag.
        QTest::newRow("BDAY impossible date kept as text")
            << card("N:A\r\nBDAY:1970-13-40\r\n" + luid) << "i5"
            << QStringList{"A", "", "", "", "", "", "1970-13-40", "5"} << "1970-13-40";
        // Only the value ends at the NUL: "cd" is lost, but the LUID line after it is still read,
        // as key i5 shows.
        QTest::newRow("value cut at a NUL")
            << card(QStringLiteral("N:A\r\nEMAIL:ab") + QChar(0) + "cd\r\n" + luid) << "i5"
            << QStringList{"A", "", "", "", "", "ab", "", "5"} << "";
    }
    void cardToRow() {
        QFETCH(QString, cardText);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        QFETCH(QString, tag);
        const VcfListRow row = VcfCardToRow(cardText, 0);
        QCOMPARE(row.Key, key);
        QCOMPARE(cols(row), expected);
        QCOMPARE(row.BirthdayTag, tag);
    }

    // What Korvo writes reads back into the same row, through the client's decoder.
    void ownCardsReadBack_data() {
        // Goes into Sy.PhoneType; the names of the rows tell which types write names in the code
        // page and which in UTF-8.
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QStringList>("fields"); // e-mail, last, work, mobile, home, first, bday
        // Each value holds something an encoding step could damage. Read as quoted-printable,
        // "=41" would become "A" and "=30" would become "0"; semicolon and backslash are special
        // in vCard text; umlauts, ß and € are not ASCII.
        const QStringList odd = {"a=41@b.de", "Grüße;\\", "+49=30",          "0170*#",
                                 "030 1",     "Jörg € ß", "1970-05-17T08:30"};
        QTest::newRow("code page names") << 8 << odd;
        QTest::newRow("UTF-8 names") << 12 << odd;
        QTest::newRow("name only, no birthday") << 12 << QStringList{"", "Ä", "", "", "1", "", ""};
        // Decoded once too often, "=41" would come back as "A" and "a=3D" as "a=". Both must
        // return unchanged.
        QTest::newRow("equals sign in a UTF-8 name")
            << 11 << QStringList{"", "=41", "", "", "1", "a=3D", ""};
    }
    void ownCardsReadBack() {
        QFETCH(int, phoneType);
        QFETCH(QStringList, fields);
        // Global state: each data row sets it before the card is built, and nothing puts the old
        // value back afterwards.
        Sy.PhoneType = phoneType;
        clsMmc mmc;
        // Fixed to false for all rows, so that the phone type alone makes the difference between
        // them.
        mmc.setUtf8ContactsSource([] { return false; });
        // The record's order (e-mail, last, office, mobile, home, first, birthday, LUID) is not
        // the column order of a row; a swap here would put values under the wrong heading.
        VcfRecord r{fields[0], fields[1], fields[2], fields[3],
                    fields[4], fields[5], fields[6], QStringLiteral("7")};
        // Same path as a read: the built card is decoded first, then split, and the first piece
        // becomes a row.
        const QString decoded = VcfDecodeProps(mmc.BuildVcard(r));
        const VcfListRow row = VcfCardToRow(VcfSplitCards(decoded).first(), 0);
        // The expected row comes straight from the record, without a card in between. Both ways
        // must agree in all columns, including the displayed form of the birthday.
        QCOMPARE(cols(row), cols(VcfRowFromRecord(r, QStringLiteral("7"))));
        QCOMPARE(row.Key, QStringLiteral("i7"));
    }

    // An empty display has two meanings, told apart by isDate: true means there is no birthday,
    // false means the text is not a date.
    void birthdayDisplay_data() {
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("isDate");
        QTest::newRow("record form") << "1970-05-17T08:30"
                                     << "17.05.1970  08:30" << true;
        QTest::newRow("with seconds") << "1970-05-17T08:30:00"
                                      << "17.05.1970  08:30" << true;
        QTest::newRow("date only") << "1970-05-17"
                                   << "17.05.1970  " << true;
        // The offset is ignored, not applied: 08:30+01:00 is still shown as 08:30.
        QTest::newRow("zone with colon") << "1970-05-17T08:30:00+01:00"
                                         << "17.05.1970  08:30" << true;
        QTest::newRow("empty") << ""
                               << "" << true;
        // An all-zero date counts as "no birthday": nothing is shown, but it is not reported as
        // unreadable.
        QTest::newRow("zero date") << "0000-00-00"
                                   << "" << true;
        // One bad part refuses the whole value; the valid date in front of hour 24 is not shown
        // alone.
        QTest::newRow("hour 24") << "1970-05-17T24:00"
                                 << "" << false;
        QTest::newRow("free text") << "--0517"
                                   << "" << false;
    }
    void birthdayDisplay() {
        QFETCH(QString, birthday);
        QFETCH(QString, shown);
        QFETCH(bool, isDate);
        // Starts with the opposite of the expected value, so a call that never sets the flag fails
        // the second check.
        bool date = !isDate;
        QCOMPARE(VcfBirthdayDisplay(birthday, &date), shown);
        QCOMPARE(date, isDate);
    }

    // Two cards share LUID 1 and two have an empty LUID, which tests both kinds of clash in one
    // text.
    void splitAndDuplicates() {
        const QString c1 = card("N:A\r\nX-IRMC-LUID:1\r\nEND:VCARD\r\n");
        const QString c2 = card("N:B\r\nX-IRMC-LUID:1\r\nEND:VCARD\r\n");
        const QString c3 = card("N:C\r\nX-IRMC-LUID:\r\nEND:VCARD\r\n");
        const QString c4 = card("N:D\r\nX-IRMC-LUID:\r\nEND:VCARD");
        int k = 0;
        // k returns the number of complete cards, those whose END:VCARD is followed by CR LF.
        const QStringList pieces = VcfSplitCards(c1 + c2 + c3 + c4, &k);
        QCOMPARE(k, 3); // the last card lacks its CR LF: it is the rest
        VcfBook book;
        for (const QString& p : pieces)
            VcfParseCard(p, 0, book);
        // When reading, the first card with a key wins. B is dropped because A already holds i1; C
        // takes i0, and D adds no row.
        QCOMPARE(book.rows().size(), 2);
        QCOMPARE(book.rows()[0].Col[VcfNachname], QStringLiteral("A"));
        QCOMPARE(book.rows()[1].Key, QStringLiteral("i0"));
        QCOMPARE(book.rows()[1].Col[VcfNachname], QStringLiteral("C"));
    }

    // Written rows follow other rules than parsed ones: a real LUID that is already there replaces
    // its row, while a repeated marker gets a numbered key and a row of its own.
    void writtenRowKeys() {
        VcfBook book;
        VcfRecord r;
        r.LastName = QStringLiteral("Erst");
        // Entries written within the same second would share this text, hence the need for
        // distinct keys.
        const QString marker = QStringLiteral("NOVALIDLUID_17.12.26 10:00:00");
        VcfAddWrittenRow(book, VcfRowFromRecord(r, marker));
        VcfAddWrittenRow(book, VcfRowFromRecord(r, marker));
        VcfAddWrittenRow(book, VcfRowFromRecord(r, marker));
        VcfAddWrittenRow(book, VcfRowFromRecord(r, QStringLiteral("9")));
        r.LastName = QStringLiteral("Zweit");
        // The second write under LUID 9 is an update, so five calls leave four rows.
        VcfAddWrittenRow(book, VcfRowFromRecord(r, QStringLiteral("9")));
        QStringList keys;
        for (const VcfListRow& row : book.rows())
            keys << row.Key;
        QCOMPARE(keys, (QStringList{"i" + marker, "i" + marker + "#2", "i" + marker + "#3", "i9"}));
        // The "#3" belongs to the key alone; the column keeps the marker as it was, so code that
        // looks at the LUID column sees the same text in all three rows.
        QCOMPARE(book.rows()[2].Col[VcfLuid], marker);
        QCOMPARE(book.rows()[3].Col[VcfNachname], QStringLiteral("Zweit"));
    }

    // Both counts stay text, since a failed read stores "?" in them; only the free slots are
    // worked out as a number.
    void capacity_data() {
        QTest::addColumn<QString>("kap");
        QTest::addColumn<QString>("belegt");
        QTest::addColumn<int>("free");
        QTest::addColumn<QString>("caption");
        QTest::newRow("read") << "250"
                              << "17" << 233 << "Telefonbuch - 250 Speicherplätze, 17 belegt";
        QTest::newRow("full") << "250"
                              << "250" << 0 << "Telefonbuch - 250 Speicherplätze, 250 belegt";
        QTest::newRow("one free") << "250"
                                  << "249" << 1 << "Telefonbuch - 250 Speicherplätze, 249 belegt";
        // Unknown counts must give 0 free slots, never a negative or made-up number, while the
        // caption shows the question marks as they are.
        QTest::newRow("failed") << "?"
                                << "?" << 0 << "Telefonbuch - ? Speicherplätze, ? belegt";
        // The calculation takes the leading digits and counts empty text as 0: 12 - 0 = 12. The
        // caption inserts the raw texts, which leaves two blanks before "belegt".
        QTest::newRow("leading number")
            << "12abc"
            << "" << 12 << "Telefonbuch - 12abc Speicherplätze,  belegt";
    }
    void capacity() {
        QFETCH(QString, kap);
        QFETCH(QString, belegt);
        QFETCH(int, free);
        QFETCH(QString, caption);
        QCOMPARE(VcfFreeSlots(kap, belegt), free);
        QCOMPARE(VcfCapacityCaption(kap, belegt), caption);
    }

    // A lower-case f in one of the three number columns marks a damaged number. The last three
    // rows fix the limits: upper case is accepted, and e-mail and name are not examined.
    void invalidNumbers_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("mobile with f") << int(VcfMobil) << "0f171" << true;
        QTest::newRow("home with f") << int(VcfTelefon) << "f" << true;
        QTest::newRow("office with f") << int(VcfBuero) << "1f" << true;
        QTest::newRow("upper-case F") << int(VcfMobil) << "0F171" << false;
        QTest::newRow("f in the e-mail") << int(VcfEmail) << "f@x" << false;
        QTest::newRow("f in the name") << int(VcfNachname) << "fritz" << false;
    }
    void invalidNumbers() {
        QFETCH(int, column);
        QFETCH(QString, number);
        QFETCH(bool, invalid);
        // Ten empty rows with the number in the third: the check has to go on past empty rows and
        // must not object to them.
        QList<VcfListRow> rows(10);
        rows[2].Col[column] = number;
        QCOMPARE(HasInvalidNumbers(rows), invalid);
        QVERIFY(!HasInvalidNumbers({}));
    }

    void backupFile_data() {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QByteArray>("expected");
        // The expected bytes are in code page 1252, where ü is the single byte FC. Eight headings,
        // so each line needs exactly seven TABs.
        const QByteArray head = "Nachname\tVorname\tTelefon\tTel. (Mobil)\tTel. (B\xfcro)\t"
                                "Email\tJahrestag\tLUID\r\n";
        // A TAB inside the name would open a ninth column, so it becomes a blank, and the blanks
        // at the end go. The quotes stay, because this format doesn't quote its fields. The second
        // line has seven TABs and only its LUID.
        QTest::newRow("code page, TAB and outer blanks cleaned")
            << QStringLiteral("M\u00fcller\tA \"x\"  ")
            << head + "M\xfcller A \"x\"\tHans\t\t\t\t\t17.05.1970  08:30\t5\r\n"
                      "\t\t\t\t\t\t\t6\r\n";
        // Ł and ź don't exist in code page 1252, and one such character switches the whole file.
        // The heading is therefore converted too, and its ü becomes the two bytes C3 BC.
        QTest::newRow("outside the code page: UTF-8 with BOM")
            << QStringLiteral("\u0141\u00f3d\u017a")
            << "\xEF\xBB\xBF" + QString::fromLatin1(head).toUtf8() +
                   QStringLiteral("\u0141\u00f3d\u017a\tHans\t\t\t\t\t17.05.1970  08:30\t5\r\n"
                                  "\t\t\t\t\t\t\t6\r\n")
                       .toUtf8();
    }
    void backupFile() {
        QFETCH(QString, last);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        VcfListRow a;
        a.Col[VcfNachname] = last;
        a.Col[VcfVorname] = QStringLiteral("Hans");
        a.Col[VcfJahrestag] = QStringLiteral("17.05.1970  08:30");
        a.Col[VcfLuid] = QStringLiteral("5");
        VcfListRow b;
        b.Col[VcfLuid] = QStringLiteral("6");
        // The folder "sub" doesn't exist yet; the call has to create it.
        const QString path = dir.filePath(QStringLiteral("sub/Backup von x.csv"));
        QVERIFY(VCF2BackupFile({a, b}, path));
        QCOMPARE(readAll(path), expected);
        // The backup holds personal data, so neither the group nor others may read it.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // Python's csv reads what the import would read.
        QProcess py;
        // The script checks that there are three line ends, all CR LF, picks the encoding by the
        // BOM as a reader would, and demands eight columns in each line. It reads with QUOTE_NONE,
        // since the quotes in the name are plain text here.
        py.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import csv,sys\n"
                 "raw=open(sys.argv[1],'rb').read()\n"
                 "assert raw.count(b'\\r\\n')==raw.count(b'\\n')==3\n"
                 "t=raw[3:].decode('utf-8') if raw.startswith(b'\\xef\\xbb\\xbf') "
                 "else raw.decode('cp1252')\n"
                 "rows=list(csv.reader(t.splitlines(), delimiter='\\t', quoting=csv.QUOTE_NONE))\n"
                 "assert [len(r) for r in rows]==[8,8,8], rows\n"
                 "assert rows[0][4]=='Tel. (B\\u00fcro)' and rows[2][7]=='6'\n"
                 "print(rows[1][0])\n"),
             path});
        // Also false when python3 could not be started, so a machine without it fails here.
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), CsvCleanField(last));
    }

    // A plain file called "Backup" takes the place of the folder. Unlike withdrawn permissions,
    // this also stops a user with full rights.
    void backupFolderRefused() {
        MsgBox::Scripted boxes;
        // The answer has to be queued before the call that opens the box.
        boxes.answer(MsgBox::Result::Ok);
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("Backup")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!VCF2BackupFile({}, dir.filePath(QStringLiteral("Backup/x.csv"))));
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Der Ordner ")));
        QVERIFY(boxes.texts().first().endsWith(QStringLiteral(
            " konnte nicht angelegt werden. Das automatische Backup wurde nicht angelegt.")));
    }

    void csvFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tb.csv"));
        // An empty list is refused before the file is touched, so no empty file is left behind.
        QVERIFY(!SavePB_VcfCsv({}, path));
        QVERIFY(!QFile::exists(path));
        VcfListRow a;
        a.Col[VcfNachname] = QStringLiteral("M\u00fcller");
        a.Col[VcfEmail] = QStringLiteral("a\"b@c");
        // Set although the export has no LUID column: the expected bytes end with Jahrestag, and
        // the 5 must not appear.
        a.Col[VcfLuid] = QStringLiteral("5");
        // The old content is longer than the new one, so a save that overwrites without cutting
        // the file would leave dots at the end.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents that are longer than the new ones ...........................");
        old.close();
        QVERIFY(SavePB_VcfCsv({a}, path));
        QCOMPARE(readAll(path),
                 QByteArray("\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. "
                            "(B\xfc"
                            "ro)\",\"Email\",\"Jahrestag\"\r\n\"M\xfcller\",\"\",\"\",\"\",\"\","
                            "\"a\"b@c\",\"\"\r\n"));
    }
};

// Needs no display. The moc include after it is required because the Q_OBJECT class is defined in
// this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestVcfCards)
#include "test_vcfcards.moc"
