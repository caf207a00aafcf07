// The preview rules on plain rows: dialling rules, limits, marking, selection, and what
// "Importieren" makes of the ticked rows.

#include "importfile.h"
#include "importrules.h"
#include "msgbox.h"

#include <QTest>

namespace {

// Builds a row in the OneNumber layout: name, number, birthday in cells 0 to 2. Colours and tick
// keep the defaults of PreviewRow, so tests that need a ticked or red row set that themselves.
PreviewRow pb(const QString& name, const QString& number, const QString& birthday = QString()) {
    PreviewRow r;
    r.cells[0] = name;
    r.cells[1] = number;
    r.cells[2] = birthday;
    return r;
}

// Fills the cells in order; for Vcf that is last name, first name, home, mobile, work, e-mail,
// birthday. A shorter list leaves the remaining cells as they were created, and entries past the
// seventh are dropped. marking() uses it for OneNumber rows too.
PreviewRow vcf(const QStringList& cells) {
    PreviewRow r;
    for (int i = 0; i < cells.size() && i < 7; ++i)
        r.cells[i] = cells[i];
    return r;
}

// Collects what an import hands over. "<<" with a list appends its rows one by one, so the sizes
// count rows over several imports, not calls.
struct FakeTarget : ListTarget {
    QList<QStringList> phoneBook, providers;
    void appendPhoneBookRows(const QList<QStringList>& rows) override { phoneBook << rows; }
    void appendProviderRows(const QList<QStringList>& rows) override { providers << rows; }
};

// Shared by the list import and the upload plan, which must both show this same text when no tick
// is left.
const QString kNoneSelected = QStringLiteral(
    "Es sind keine Einträge zum Import ausgewählt. Markieren Sie mindestens einen Eintrag mit "
    "einem Häkchen.");

} // namespace

class TestImportRules : public QObject {
    Q_OBJECT
private slots:
    // With "+49" as own code, "+49891234" loses the code and gets a "0": "0891234". For a foreign
    // code just the "+" turns into "00": "+431234" becomes "00431234".
    void countryRule_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("result");
        QTest::newRow("own code with plus") << "+49891234"
                                            << "0891234";
        QTest::newRow("own code with zeros") << "0049891234"
                                             << "0891234";
        QTest::newRow("other country") << "+431234"
                                       << "00431234";
        QTest::newRow("short other") << "+4312"
                                     << "004312";
        // Shorter than the own code itself, so it cannot match "+49" and is treated like a foreign
        // number.
        QTest::newRow("plus four") << "+4"
                                   << "004";
        QTest::newRow("national") << "0891234"
                                  << "0891234";
        // The digits alone are no country code: without "+" or "00" in front the number stays as
        // it is.
        QTest::newRow("without prefix") << "49891234"
                                        << "49891234";
        // The code counts at the start of the number; a later "+49" is left alone.
        QTest::newRow("code later in the number") << "0891+49"
                                                  << "0891+49";
        QTest::newRow("lone plus") << "+"
                                   << "00";
    }
    void countryRule() {
        QFETCH(QString, number);
        QFETCH(QString, result);
        QCOMPARE(ApplyCountryRule(number, QStringLiteral("+49")), result);
    }

    // Rule 1 is the country rule, rule 2 puts amtDigits in front of the number. The rows fix their
    // order and the conditions under which each is skipped.
    void rulesOnPreview_data() {
        QTest::addColumn<bool>("countryRule");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("amt");
        QTest::addColumn<bool>("onlyIfLength");
        QTest::addColumn<int>("minLength");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("result");
        QTest::newRow("rule 2 with minimum") << true << "+49" << true << true << 3 << "0891234"
                                             << "00891234";
        // The minimum is inclusive: "110" has exactly 3 digits and gets the prefix, while "11" in
        // the next row does not.
        QTest::newRow("rule 2, 110") << true << "+49" << true << true << 3 << "110"
                                     << "0110";
        QTest::newRow("rule 2, too short") << true << "+49" << true << true << 3 << "11"
                                           << "11";
        // The length condition is off here, and still an empty number must not turn into a lone
        // "0".
        QTest::newRow("rule 2, empty stays") << true << "+49" << true << false << 3 << ""
                                             << "";
        // Rule 2 works on the text as it stands, so with rule 1 off the "+" ends up behind the
        // prefix.
        QTest::newRow("rule 1 off, rule 2 on")
            << false << "+49" << true << false << 3 << "+49891234"
            << "0+49891234";
        QTest::newRow("length counted after rule 1, min 3")
            << true << "+49" << true << true << 3 << "+4989"
            << "0089";
        // "+4989" has 5 characters but is "089" after rule 1, and 3 is below 4, so no prefix is
        // added. Counting before rule 1 would give "0089".
        QTest::newRow("length counted after rule 1, min 4")
            << true << "+49" << true << true << 4 << "+4989"
            << "089";
        QTest::newRow("empty country code skips rule 1")
            << true << "" << false << false << 3 << "+49891234"
            << "+49891234";
        // A code without a leading "+" is not used at all, not even for a number that does begin
        // with "+49".
        QTest::newRow("invalid country code skips rule 1")
            << true << "49" << false << false << 3 << "+49891234"
            << "+49891234";
    }
    void rulesOnPreview() {
        QFETCH(bool, countryRule);
        QFETCH(QString, country);
        QFETCH(bool, amt);
        QFETCH(bool, onlyIfLength);
        QFETCH(int, minLength);
        QFETCH(QString, number);
        QFETCH(QString, result);
        RuleOptions o;
        o.countryRule = countryRule;
        o.country = country;
        o.amt = amt;
        o.amtDigits = "0";
        o.amtOnlyIfLength = onlyIfLength;
        o.amtMinLength = minLength;
        QList<PreviewRow> rows{pb("Berg", number)};
        ApplyRules(rows, PreviewKind::OneNumber, o);
        QCOMPARE(rows[0].cells[1], result);
    }

    // The limits are 16 characters for a name and 32 for a number, both inclusive. Too long
    // colours just the cell concerned and does not keep SelectAll from ticking the row; an
    // incomplete row is the case that stays unticked.
    void limitsAndIncomplete_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("nameColor");
        QTest::addColumn<int>("numberColor");
        QTest::addColumn<bool>("checkedAfterSelectAll");
        const int d = int(CellColor::Default), r = int(CellColor::Red);
        QTest::newRow("16 and 32 pass") << QString(16, 'a') << QString(32, '1') << d << d << true;
        QTest::newRow("17 name red, still selected")
            << QString(17, 'a') << QString(32, '1') << r << d << true;
        QTest::newRow("33 number red") << QString(16, 'a') << QString(33, '1') << d << r << true;
        QTest::newRow("name without number") << "Berg"
                                             << "" << r << d << false;
        // The two incomplete cases are coloured differently: a missing number turns the name red
        // and leaves the number cell alone, a missing name turns both cells red.
        QTest::newRow("number without name") << ""
                                             << "0891" << r << r << false;
    }
    void limitsAndIncomplete() {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(int, nameColor);
        QFETCH(int, numberColor);
        QFETCH(bool, checkedAfterSelectAll);
        QList<PreviewRow> rows{pb(name, number)};
        RuleOptions o;
        o.countryRule = false;
        ApplyRules(rows, PreviewKind::OneNumber, o);
        QCOMPARE(int(rows[0].colors[0]), nameColor);
        QCOMPARE(int(rows[0].colors[1]), numberColor);
        SelectAll(rows, PreviewKind::OneNumber);
        QCOMPARE(rows[0].checked, checkedAfterSelectAll);
    }

    // Lengths are judged after the prefix is added: 31 digits would pass, but with "00" in front
    // they are 33, one over the limit of 32.
    void amtPushesNumberOverLimit() {
        QList<PreviewRow> rows{pb("Berg", QString(31, '1'))};
        RuleOptions o;
        o.countryRule = false;
        o.amt = true;
        o.amtDigits = "00";
        ApplyRules(rows, PreviewKind::OneNumber, o);
        QCOMPARE(rows[0].cells[1].size(), 33);
        QCOMPARE(rows[0].colors[1], CellColor::Red);
    }

    // Row 0 has cells over the limits, row 1 a number but no name, row 2 names but no number. For
    // Vcf one number is enough to make a row selectable.
    void vcfLimits() {
        QList<PreviewRow> rows{
            vcf({QString(17, 'a'), QString(16, 'b'), "1", "", QString(33, '2'), QString(61, 'e')}),
            vcf({"", "", "0891"}), vcf({"Berg", "Lena"})};
        RuleOptions o;
        o.amt = true;
        o.amtDigits = "0";
        ApplyRules(rows, PreviewKind::Vcf, o);
        QCOMPARE(rows[0].cells[2], QStringLiteral("01"));
        QCOMPARE(rows[0].cells[3], QString()); // an empty number gets no prefix
        QCOMPARE(rows[0].colors[0], CellColor::Red);
        QCOMPARE(rows[0].colors[1], CellColor::Default);
        // Cell 4 is a phone number and is held to 32 characters; cell 5 is the e-mail address,
        // where 61 characters are one too many.
        QCOMPARE(rows[0].colors[4], CellColor::Red);
        QCOMPARE(rows[0].colors[5], CellColor::Red);
        QCOMPARE(rows[1].colors[0], CellColor::Default); // no name is no fault here
        SelectAll(rows, PreviewKind::Vcf);
        // Three red cells do not stop the tick; too long is not the same as incomplete.
        QCOMPARE(rows[0].checked, true);
        QCOMPARE(rows[1].checked, true);
        QCOMPARE(rows[2].checked, false); // no number at all
    }

    void marking_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("numbersOnly");
        QTest::addColumn<QStringList>("preview");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("green");
        const int one = int(PreviewKind::OneNumber), v = int(PreviewKind::Vcf);
        QTest::newRow("case ignored, names and numbers")
            << one << false << QStringList{"Berg Lena", "0891234"}
            << QStringList{"BERG LENA", "0891234"} << true;
        QTest::newRow("case ignored, numbers only")
            << one << true << QStringList{"Berg Lena", "0891234"}
            << QStringList{"BERG LENA", "0891234"} << true;
        QTest::newRow("other name, names compared")
            << one << false << QStringList{"Berg Lena", "0891234"}
            << QStringList{"Lena Berg", "0891234"} << false;
        QTest::newRow("other name, numbers only")
            << one << true << QStringList{"Berg Lena", "0891234"}
            << QStringList{"Lena Berg", "0891234"} << true;
        // Numbers are compared as text. "0891234" and "+49891234" do not match here, so the
        // country rule has to run before the marking if they are meant to.
        QTest::newRow("numbers not normalised") << one << true << QStringList{"Berg", "0891234"}
                                                << QStringList{"Berg", "+49891234"} << false;
        QTest::newRow("umlauts by case")
            << one << false << QStringList{"müller", "1"} << QStringList{"MÜLLER", "1"} << true;
        QTest::newRow("sharp s stays itself")
            << one << false << QStringList{"straße", "1"} << QStringList{"STRAßE", "1"} << true;
        // Case is ignored character by character. Comparing through toUpper(), which turns "ß"
        // into "SS", would wrongly make these two names equal.
        QTest::newRow("sharp s is not SS")
            << one << false << QStringList{"Straße", "1"} << QStringList{"STRASSE", "1"} << false;
        // An equal mobile number is not enough: all three numbers must agree, and an empty one
        // matches only another empty one.
        QTest::newRow("vcf numbers only, empty home differs")
            << v << true << QStringList{"Berg", "Lena", "", "0171", ""}
            << QStringList{"Berg", "Lena", "089", "0171", ""} << false;
        QTest::newRow("vcf numbers only, all three equal")
            << v << true << QStringList{"Berg", "Lena", "089", "0171", ""}
            << QStringList{"X", "Y", "089", "0171", ""} << true;
        QTest::newRow("vcf with names, other first name")
            << v << false << QStringList{"Berg", "Lena", "089", "0171", ""}
            << QStringList{"Berg", "Lea", "089", "0171", ""} << false;
        // The existing row is longer than the five cells that count. Its e-mail "x@y" differs from
        // the empty one in the preview and must not prevent the match.
        QTest::newRow("vcf with names, equal but case")
            << v << false << QStringList{"berg", "lena", "089", "0171", "0911"}
            << QStringList{"BERG", "LENA", "089", "0171", "0911", "x@y", "", "5"} << true;
    }
    void marking() {
        QFETCH(int, kind);
        QFETCH(bool, numbersOnly);
        QFETCH(QStringList, preview);
        QFETCH(QStringList, existing);
        QFETCH(bool, green);
        QList<PreviewRow> rows{vcf(preview)};
        // Starts the row red and ticked, so that the checks below can tell whether a match really
        // replaces the colour and removes the tick.
        rows[0].colors[0] = CellColor::Red;
        rows[0].checked = true;
        MarkExisting(rows, PreviewKind(kind), {existing}, numbersOnly);
        QCOMPARE(IsItemGreen(rows[0]), green);
        if (green) {
            QCOMPARE(rows[0].checked, false);
            for (const CellColor c : rows[0].colors)
                QCOMPARE(c, CellColor::Green); // red replaced on the whole row
        }
    }

    // Equal rows inside the preview do not mark each other; just the existing list counts. That
    // list holds "B" twice, which must still give one plain match.
    void markingWithinPreviewAndTwice() {
        QList<PreviewRow> rows{pb("A", "1"), pb("A", "1"), pb("B", "2")};
        MarkExisting(rows, PreviewKind::OneNumber, {{"B", "2"}, {"b", "2"}}, false);
        QVERIFY(!IsItemGreen(rows[0]));
        QVERIFY(!IsItemGreen(rows[1]));
        QVERIFY(IsItemGreen(rows[2]));
        MarkExisting(rows, PreviewKind::OneNumber, {}, false);
        QVERIFY(!IsItemGreen(rows[0]));
    }

    // Row 1 is incomplete and row 2 is green. SelectAll passes over both, while SelectMarked on
    // the same two rows ticks the green one, so a known entry can still be chosen by hand.
    void selection() {
        QList<PreviewRow> rows{pb("A", "1"), pb("B", ""), pb("C", "3"), pb("D", "4")};
        SetItemColor(rows[2], CellColor::Green);
        SelectAll(rows, PreviewKind::OneNumber);
        QCOMPARE((QList<bool>{rows[0].checked, rows[1].checked, rows[2].checked, rows[3].checked}),
                 (QList<bool>{true, false, false, true}));
        SelectNone(rows);
        SelectMarked(rows, PreviewKind::OneNumber, {1, 2});
        QCOMPARE((QList<bool>{rows[0].checked, rows[1].checked, rows[2].checked}),
                 (QList<bool>{false, false, true})); // green is no bar here, incomplete is
        // An empty marking means no rows, not all of them: the tick on row 2 must survive this
        // call.
        UnselectMarked(rows, {});
        QVERIFY(rows[2].checked);
        UnselectMarked(rows, {2});
        QVERIFY(!rows[2].checked);
    }

    void rowsFromTable() {
        ImportFile::Table t;
        t.columns = 3;
        t.appendRow({"Max •Mo• [x]|", "+49 (89) 12-34", "24.12  18:00"});
        t.appendRow({"Berg", "089", "05.03.1970"});
        t.appendRow({"Kurz", "089", "24.12."});
        FileMapping m;
        // The position is the preview cell, the value the table column that fills it; -1 leaves
        // the cell without a source.
        m.column = {0, 1, 2, -1, -1, -1, -1};
        m.telFile = true;
        const QList<PreviewRow> rows = RowsFromTable(t, PreviewKind::OneNumber, m);
        // The bullets come out as quotation marks; the number in the next check loses blanks,
        // brackets and hyphen but keeps its "+".
        QCOMPARE(rows[0].cells[0], QStringLiteral("Max \"Mo\" x")); // "[", "]", "|" dropped
        QCOMPARE(rows[0].cells[1], QStringLiteral("+49891234"));
        QCOMPARE(rows[0].cells[2], QStringLiteral("24.12  18:00"));
        // In this layout the birthday is day and month, two blanks, then the time. The year 1970
        // is cut off, and with no time in the source the result has 00:00.
        QCOMPARE(rows[1].cells[2], QStringLiteral("05.03  00:00")); // a German date anywhere
        QCOMPARE(rows[2].cells[2], QStringLiteral("24.12  00:00")); // as the hints write it
    }

    void rowsFromTableVcf() {
        ImportFile::Table t;
        t.columns = 3;
        t.appendRow({"a.b-c_d@[x].de", "0171 / 23", "24.12.1970"});
        t.appendRow({"x", "y", "24.12.1970 18:00"});
        FileMapping m;
        // Columns may be used in any order: the mobile number (cell 3) comes from column 1, the
        // e-mail (cell 5) from column 0 and the birthday (cell 6) from column 2.
        m.column = {-1, -1, -1, 1, -1, 0, 2};
        m.defaultTime = "12:00";
        const QList<PreviewRow> rows = RowsFromTable(t, PreviewKind::Vcf, m);
        // Dot, hyphen, underscore and "@" belong to an address and stay; the square brackets go,
        // as they do in names.
        QCOMPARE(rows[0].cells[5], QStringLiteral("a.b-c_d@x.de"));
        QCOMPARE(rows[0].cells[3], QStringLiteral("017123"));
        // Vcf rows keep the year, unlike OneNumber rows. The time in the source wins over
        // defaultTime, and the single blank becomes two.
        QCOMPARE(rows[1].cells[6], QStringLiteral("24.12.1970  18:00"));
        QCOMPARE(rows[0].cells[0], QString());
    }

    // The rows follow the order of the checks: nothing ticked, incomplete, number too long, name
    // too long, then the transfer. The first check that fails shows its message and nothing is
    // added.
    void importToLists_data() {
        QTest::addColumn<QList<PreviewRow>>("rows");
        QTest::addColumn<int>("answer"); // to the name question, -1 none
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("added");
        PreviewRow ok = pb("Berg", "089", "24.12  18:00");
        ok.checked = true;
        // Left without red, because here the import itself has to find and colour the incomplete
        // row. The two too long rows below get their red by hand, since ApplyRules does not run in
        // this test.
        PreviewRow noNumber = pb("Leer", "");
        noNumber.checked = true;
        PreviewRow longNumber = pb("Lang", QString(33, '1'));
        longNumber.checked = true;
        longNumber.colors[1] = CellColor::Red;
        PreviewRow longName = pb(QString(20, 'n'), "1");
        longName.checked = true;
        longName.colors[0] = CellColor::Red;
        const QString incomplete = QStringLiteral(
            "Mindestens einer der zum Import ausgewählten Einträge in der Vorschauliste enthält "
            "keinen Namen oder keine Nummer und wurde rot markiert.\r\nKorrigieren Sie diesen "
            "Eintrag von Hand per Doppelklick auf den Eintrag oder wählen Sie ihn nicht zum "
            "Import aus.");
        const QString tooLong = QStringLiteral(
            "Mindestens einer der zum Import ausgewählten Einträge in der Vorschauliste ist bzgl. "
            "der Telefonnummer zu lang und wurde rot markiert.\r\nKorrigieren Sie diesen Eintrag "
            "in der Quelldatei oder wählen Sie ihn nicht zum Import aus.");
        const QString question = QStringLiteral(
            "Mindestens einer der zum Import ausgewählten Einträge in der Vorschauliste ist bzgl. "
            "des Namens zu lang und wurde rot markiert.\r\nSie können zu lange Namen entweder in "
            "der Quelldatei korrigieren oder automatisch durch Korvo nur die maximal mögliche "
            "Länge importieren.\r\n\r\nSoll Korvo automatisch auf die maximal mögliche Länge "
            "kürzen?");
        const QString cut = QStringLiteral(
            "Zu lange Einträge wurden automatisch gekürzt und grün markiert - Sie können jetzt "
            "importieren wählen.");
        const QString done =
            QStringLiteral("Einträge übernommen, speichern ins Gigaset nicht vergessen.");
        PreviewRow unchecked = ok;
        unchecked.checked = false;
        QTest::newRow("nothing checked")
            << QList<PreviewRow>{unchecked} << -1 << QStringList{kNoneSelected} << 0;
        QTest::newRow("incomplete first")
            << QList<PreviewRow>{ok, noNumber, noNumber} << -1 << QStringList{incomplete} << 0;
        // The long name stands first in the list, yet the number is reported: the order of the
        // checks decides, not the order of the rows.
        QTest::newRow("long number beats long name")
            << QList<PreviewRow>{longName, longNumber} << -1 << QStringList{tooLong} << 0;
        QTest::newRow("long name, No") << QList<PreviewRow>{longName, ok} << int(MsgBox::Result::No)
                                       << QStringList{question} << 0;
        // Agreeing to the cut does not import yet. The first press shortens the names and shows
        // the second message; adding takes another press.
        QTest::newRow("long name, Yes cuts")
            << QList<PreviewRow>{longName, ok} << int(MsgBox::Result::Yes)
            << QStringList{question, cut} << 0;
        QTest::newRow("transfer") << QList<PreviewRow>{ok, unchecked} << -1 << QStringList{done}
                                  << 1;
    }
    void importToLists() {
        QFETCH(QList<PreviewRow>, rows);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(int, added);
        MsgBox::Scripted boxes;
        // The row's answer belongs to the first box, the question about long names; the boxes
        // after it just get Ok.
        for (int i = 0; i < messages.size(); ++i)
            boxes.answer(i == 0 && answer >= 0 ? MsgBox::Result(answer) : MsgBox::Result::Ok);
        FakeTarget target;
        ImportToLists(rows, ImportDestination::PhoneBook, target);
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE(target.phoneBook.size(), added);
        // currentDataTag() returns a plain char pointer, so one side has to be a QByteArray for
        // the texts to be compared and not the addresses.
        if (QTest::currentDataTag() == QByteArray("incomplete first")) {
            QCOMPARE(rows[1].colors[0], CellColor::Red);
            QCOMPARE(rows[1].colors[1], CellColor::Default);
            QCOMPARE(rows[2].colors[0], CellColor::Default); // only the first
        }
        if (QTest::currentDataTag() == QByteArray("long name, Yes cuts")) {
            // 20 characters are cut to the 16 allowed. The name cell turns green and the tick
            // stays, otherwise the second press would leave this row out.
            QCOMPARE(rows[0].cells[0], QString(16, 'n'));
            QCOMPARE(rows[0].colors[0], CellColor::Green);
            QVERIFY(rows[0].checked);
            // Second press imports both.
            boxes.answer(MsgBox::Result::Ok);
            QVERIFY(ImportToLists(rows, ImportDestination::PhoneBook, target));
            QCOMPARE(target.phoneBook.size(), 2);
        }
        if (added) {
            // A phone book row has six columns. The first three come from the preview, "Optisch"
            // and the two empty ones are filled in by the import.
            QCOMPARE(target.phoneBook[0],
                     (QStringList{"Berg", "089", "24.12  18:00", "Optisch", "", ""}));
            QVERIFY(!rows[0].checked); // a second press adds nothing again
        }
    }

    // The provider list takes just name and number, so the birthday of the row must not show up in
    // what is added.
    void importToProviderList() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        QList<PreviewRow> rows{pb("Tel", "01013", "24.12  18:00")};
        rows[0].checked = true;
        FakeTarget target;
        QVERIFY(ImportToLists(rows, ImportDestination::ProviderList, target));
        QCOMPARE(target.providers, (QList<QStringList>{{"Tel", "01013"}}));
        QVERIFY(target.phoneBook.isEmpty());
        // Nothing left ticked: the next press stops at the first check.
        boxes.answer(MsgBox::Result::Ok);
        // The first import removed the tick, so the return value is false this time: nothing was
        // handed over.
        QVERIFY(!ImportToLists(rows, ImportDestination::ProviderList, target));
        QCOMPARE(boxes.texts().last(), kNoneSelected);
    }

    // Each text is longer than its field and is cut without a question: names to 16, numbers to
    // 32, the e-mail to 60 characters. The birthday is turned round into ISO form, "17.05.1970
    // 08:30" to "1970-05-17T08:30".
    void records() {
        PreviewRow r = vcf({QString(20, 'L'), QString(17, 'F'), QString(33, '1'), QString(33, '2'),
                            QString(33, '3'), QString(70, 'e'), "17.05.1970  08:30"});
        const VcfRecord rec = RecordFromRow(r);
        QCOMPARE(rec.LastName, QString(16, 'L'));
        QCOMPARE(rec.FirstName, QString(16, 'F'));
        QCOMPARE(rec.HomePhone, QString(32, '1'));
        QCOMPARE(rec.MobilePhone, QString(32, '2'));
        QCOMPARE(rec.WorkPhone, QString(32, '3'));
        QCOMPARE(rec.Email, QString(60, 'e'));
        QCOMPARE(rec.Birthday, QStringLiteral("1970-05-17T08:30"));
        QCOMPARE(rec.Luid, QString());
    }

    void uploadPlan_data() {
        QTest::addColumn<QList<int>>("numbersPerRow"); // 0: no number
        QTest::addColumn<int>("freeSlots");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("records");
        QTest::newRow("one without number")
            << QList<int>{1, 0, 1} << 10
            << QStringList{"1 Einträge haben keine einzige Telefonnummer und können nicht "
                           "importiert werden. Diese Einträge wurden abgewählt."}
            << 2;
        // Both messages come from one call: dropping the rows without a number leaves nothing
        // ticked, and that is then reported as well.
        QTest::newRow("all without number")
            << QList<int>{0, 0} << 10
            << QStringList{"2 Einträge haben keine einzige Telefonnummer und können nicht "
                           "importiert werden. Diese Einträge wurden abgewählt.",
                           kNoneSelected}
            << 0;
        // Two records for two free places still fit, so no message appears.
        QTest::newRow("free equals checked") << QList<int>{1, 1} << 2 << QStringList{} << 2;
        // With 3 rows for 2 places the plan stays empty; it does not fill up with the first two.
        QTest::newRow("too few free")
            << QList<int>{1, 1, 1} << 2
            << QStringList{"Sie haben 3 Einträge in der Vorschauliste zum Import ausgewählt.\r\n"
                           "Im Telefon sind jedoch nur noch 2 Speicherplätze frei."}
            << 0;
    }
    void uploadPlan() {
        QFETCH(QList<int>, numbersPerRow);
        QFETCH(int, freeSlots);
        QFETCH(QStringList, messages);
        QFETCH(int, records);
        MsgBox::Scripted boxes;
        for (int i = 0; i < messages.size(); ++i)
            boxes.answer(MsgBox::Result::Ok);
        QList<PreviewRow> rows;
        for (const int n : numbersPerRow) {
            PreviewRow r = vcf({"N", "V", n ? "089" : ""});
            r.checked = true;
            rows << r;
        }
        const VcfUploadPlan plan = PrepareVcfUpload(rows, freeSlots);
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE(plan.records.size(), records);
    }

    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12 frei" gives 12, where QString::toInt() would give 0. Text without a number counts as 0.
    void captionNumber_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "500" << 500;
        QTest::newRow("question mark") << "?" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("leading number") << " 12 frei" << 12;
    }
    void captionNumber() {
        QFETCH(QString, caption);
        QFETCH(int, value);
        QCOMPARE(CaptionNumber(caption), value);
    }
};

QTEST_GUILESS_MAIN(TestImportRules)
#include "test_importrules.moc"
