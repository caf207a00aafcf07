// The entry dialogs: what typing, pasting and the check boxes do to the fields, and which
// input becomes which row or which message.

#include "controls/uccalendar.h"
#include "frmneentry.h"
#include "frmtbentry.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

using Row = PhoneBookEntry;
// Lets a PhoneBookEntry travel in a QVariant, which addColumn<PhoneBookEntry>(), QFETCH and QTEST
// need. The macro specializes a Qt template and so has to stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(PhoneBookEntry)

namespace {

// How a test fills the dialog.
struct Input {
    QString name, number;
    bool date = false;
    // Null and empty differ here: fill() leaves the preset date for a null string, but for
    // QString("") it deletes the date and types nothing.
    QString dateText; // null: whatever ticking the box puts in
    QString time;     // empty: the preset
    QString alarm;
    bool vip = false;
    QString vipSound;

    Input(const QString& n = {}, const QString& nr = {}) : name(n), number(nr) {}
    // Returns the object itself so that a table row can build and adjust its Input in one
    // expression. An empty time or alarm types nothing and leaves what the combo box holds.
    Input& anniversary(const QString& d, const QString& t = {}, const QString& a = {}) {
        date = true, dateText = d, time = t, alarm = a;
        return *this;
    }
    Input& asVip(const QString& sound) {
        vip = true, vipSound = sound;
        return *this;
    }
};

// Shows the dialog and makes it the window that takes the keys.
bool open(QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    return QTest::qWaitForWindowActive(&d);
}

// The widget is looked up once, at the call, so the whole text goes to the one that has the focus
// then. Empty text sends no key.
void typeKeys(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// A click on a check box's square, wherever the box's label ends.
void clickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Tab, then the focus is on `expected`.
void tab(QWidget* expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), expected);
}

// Fills the dialog from the keyboard: a click into the name, then Tab from box to box.
void fill(frmTBentry& d, const Input& in) {
    QTest::mouseClick(d.txtName, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), d.txtName);
    typeKeys(in.name);
    tab(d.txtNr);
    typeKeys(in.number);
    tab(d.chkUsebDate);
    // Without an anniversary the date, time and alarm controls must drop out of the tab order:
    // from chkUsebDate the next Tab has to land on chkVip.
    if (in.date) {
        QTest::keyClick(d.chkUsebDate, Qt::Key_Space);
        QVERIFY(d.chkUsebDate->isChecked());
        tab(d.txtbDate);
        if (!in.dateText.isNull()) {
            QTest::keyClick(d.txtbDate, Qt::Key_Backspace); // Tab selected the whole date
            typeKeys(in.dateText);
        }
        // Holds for the emptied date too: leaving an empty box is allowed and the message comes on
        // saving, whereas "31.02." is already refused on leaving.
        tab(d.cmdEditDate);
        tab(d.cmbTime);
        typeKeys(in.time); // Tab selected the preset
        tab(d.cmbAlarm);
        typeKeys(in.alarm);
    }
    // With the VIP box disabled, as for phone type 1, the VIP part of the input is skipped and its
    // sound never typed.
    if (d.chkVip->isEnabled()) {
        tab(d.chkVip);
        if (in.vip) {
            QTest::keyClick(d.chkVip, Qt::Key_Space);
            tab(d.cmbVipSnd);
            typeKeys(in.vipSound);
        }
    }
}

} // namespace

// Needed for the "input" column of save_data(). It comes after the namespace closes because the
// macro needs global scope and the complete type.
Q_DECLARE_METATYPE(Input)

class TestEntryDialogs : public QObject {
    Q_OBJECT
private slots:
    // Fixes the default locale before a dialog exists, so that dates read day.month.year whatever
    // machine runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // QtTest calls this before each test function and each data row, which undoes the PhoneType
    // that save() and typeOneLayout() change in the shared Sy.
    void init() {
        Sy.PhoneType = 3;
        Sy.Sounds = {SoundTableEntry{}, SoundTableEntry{QStringLiteral("Jingle"), {}, 0, 11}};
    }

    // "box" is the object name typing() searches for. A foreign character that is typed is dropped
    // alone, while pasted text is cut at the first one.
    void typing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("result");
        QTest::newRow("name: foreign character goes") << "txtName"
                                                      << "Hans{" << false << "Hans";
        // Dropping just the brace would give "HansWurst"; the expected "Hans" shows that the rest
        // goes with it.
        QTest::newRow("name: pasted, cut before the foreign character")
            << "txtName"
            << "Hans{Wurst" << true << "Hans";
        QTest::newRow("name: pasted, cut the same way") << "txtName"
                                                        << "Müller~abc" << true << "Müller";
        // 18 letters go in and A to P, the first 16, stay.
        QTest::newRow("name: at most 16") << "txtName"
                                          << "ABCDEFGHIJKLMNOPQR" << true << "ABCDEFGHIJKLMNOP";
        QTest::newRow("number: typed blank goes") << "txtNr"
                                                  << "089 " << false << "089";
        QTest::newRow("number: pasted blank cuts the rest") << "txtNr"
                                                            << "089 123" << true << "089";
        QTest::newRow("number: + first stays") << "txtNr"
                                               << "+4989" << false << "+4989";
        QTest::newRow("number: + second goes") << "txtNr"
                                               << "0+" << false << "0";
        QTest::newRow("number: p and r raised") << "txtNr"
                                                << "p12r*#" << false << "P12R*#";
        QTest::newRow("number: pasted letters") << "txtNr"
                                                << "12abc" << true << "12";
    }
    void typing() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        // Runs every row against both dialogs, which therefore must use the same object names. New
        // dialogs in each pass give an empty field to start from.
        for (int kind = 0; kind < 2; ++kind) {
            frmTBentry tb;
            frmNEentry ne;
            QDialog* d = kind == 0 ? static_cast<QDialog*>(&tb) : &ne;
            QVERIFY(open(*d));
            auto* edit = d->findChild<QLineEdit*>(box);
            QVERIFY(edit);
            QTest::mouseClick(edit, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), edit);
            if (paste) {
                QApplication::clipboard()->setText(typed);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeKeys(typed);
            }
            QTEST(edit->text(), "result");
            // Refused characters must not move the focus either.
            QCOMPARE(QApplication::focusWidget(), edit);
        }
    }

    // An empty message means the dialog accepts and "row" is compared. Otherwise that message is
    // expected and "row" is just a filler.
    void save_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("message");
        QTest::addColumn<PhoneBookEntry>("row");
        const Row none;
        QTest::newRow("plain entry")
            << 3 << Input("Oma", "123") << "" << Row{"Oma", "123", "", "", "", ""};
        QTest::newRow("no number")
            << 3 << Input("Oma", "") << "Bitte geben Sie Namen und Nummer ein!" << none;
        // The year is dropped and two blanks separate date and time: "24.12.2023" and "18:30"
        // become "24.12  18:30".
        QTest::newRow("anniversary")
            << 3 << Input("Oma", "1").anniversary("24.12.2023", "18:30", "Optisch") << ""
            << Row{"Oma", "1", "24.12  18:30", "Optisch", "", ""};
        QTest::newRow("anniversary as the hint writes it")
            << 3 << Input("Oma", "1").anniversary("24.12.", "18:30", "Optisch") << ""
            << Row{"Oma", "1", "24.12  18:30", "Optisch", "", ""};
        QTest::newRow("hour 24") << 3 << Input("Oma", "1").anniversary("24.12.2023", "24:00")
                                 << "Bitte geben Sie eine gültige Uhrzeit ein! (z.B. 12:30)"
                                 << none;
        QTest::newRow("dot for colon")
            << 3 << Input("Oma", "1").anniversary("24.12.2023", "12.30")
            << "Bitte geben Sie eine gültige Uhrzeit ein! (z.B. 12:30)" << none;
        // The clock stands in 2031, which has no 29.02.; the year is not stored.
        QTest::newRow("29.02. as an anniversary")
            << 3 << Input("Oma", "1").anniversary("29.02.", "07:00", "Optisch") << ""
            << Row{"Oma", "1", "29.02  07:00", "Optisch", "", ""};
        // QString("") rather than the default null string, or fill() would leave the date that
        // ticking put in.
        QTest::newRow("empty date")
            << 3 << Input("Oma", "1").anniversary(QString(""))
            << "Bitte geben Sie ein gültiges Datum ein! (z.B. 13.11.)" << none;
        // The melody is in no list, yet it must be saved exactly as typed.
        QTest::newRow("VIP with a typed melody") << 3 << Input("Oma", "1").asVip("Sonstwas") << ""
                                                 << Row{"Oma", "1", "", "", "Ja", "Sonstwas"};
        QTest::newRow("handset melody") << 3 << Input("Oma", "1").asVip("Jingle") << ""
                                        << Row{"Oma", "1", "", "", "Ja", "Jingle"};
        QTest::newRow("type 1: no VIP")
            << 1 << Input("Oma", "1").asVip("Melodie 2") << "" << Row{"Oma", "1", "", "", "", ""};
    }
    void save() {
        QFETCH(int, type);
        QFETCH(Input, input);
        QFETCH(QString, message);
        // Has to be set before the dialog is constructed, which already arranges itself by phone
        // type.
        Sy.PhoneType = type;
        timebase::setWallClock(QDateTime(QDate(2031, 3, 5), QTime(7, 8, 9)));
        // Hands back a null QDateTime on every way out, including the early return of a failed
        // QCOMPARE, so the 2031 clock doesn't reach later tests.
        const auto clock = qScopeGuard([] { timebase::setWallClock(QDateTime()); });
        // Stands in for the message boxes: it supplies the scripted answers and records the texts.
        // An answer is queued just for rows that expect a message.
        MsgBox::Scripted boxes;
        if (!message.isEmpty())
            boxes.answer(MsgBox::Result::Ok);
        frmTBentry d;
        // False for a new entry. editUnchanged() and providerDialog() pass true, after LoadRow().
        d.Form_Present(false);
        QVERIFY(open(d));
        fill(d, input);
        // A failed check inside fill() ends only fill(), so this stops before a half-filled dialog
        // is saved.
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(d.cmdSpeicher, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(boxes.texts().isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QTEST(d.entry(), "row");
        } else {
            // Exactly one box with this text, and the dialog stays open so that the input can be
            // corrected.
            QCOMPARE(boxes.texts(), QStringList{message});
            QVERIFY(d.isVisible());
        }
    }

    void typeOneLayout() {
        Sy.PhoneType = 1;
        frmTBentry d;
        QVERIFY(!d.chkVip->isEnabled());
        QVERIFY(!d.cmbVipSnd->isEnabled());
        // "Optisch" is the last of the 11, at index 10. Type 3 has one alarm more, and its VIP
        // list does without "Optisch".
        QCOMPARE(d.cmbAlarm->count(), 11);
        QCOMPARE(d.cmbAlarm->itemText(10), QStringLiteral("Optisch"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Korvo - Telefonbuch"));
        // The first dialog keeps its layout; the new type shows in the dialog constructed after
        // this line.
        Sy.PhoneType = 3;
        frmTBentry d3;
        QCOMPARE(d3.cmbAlarm->count(), 12);
        QCOMPARE(d3.cmbVipSnd->count(), 11);
        QCOMPARE(d3.cmbVipSnd->findText(QStringLiteral("Optisch")), -1);
        // One entry per half hour: 24 * 2 = 48, and index 47 is 47 * 30 = 1410 minutes, or 23:30.
        QCOMPARE(d3.cmbTime->count(), 48);
        QCOMPARE(d3.cmbTime->itemText(47), QStringLiteral("23:30"));
    }

    // Ticking the box fills in today and shows the hint; the dialog takes the size its
    // layout needs, the size of an edit dialog that opens with an anniversary.
    void anniversaryBox() {
        // A reference dialog that opens with an anniversary. Its size is read while it is shown
        // and compared with the dialog that grows later.
        frmTBentry withAnniversary;
        withAnniversary.LoadRow(Row{"Oma", "1", "24.12  18:30", "Melodie 3", "", ""});
        QVERIFY(open(withAnniversary));
        const QSize wanted = withAnniversary.size();
        withAnniversary.hide();
        frmTBentry d;
        QVERIFY(open(d));
        const QSize plain = d.size();
        QVERIFY(!d.lblCalNotive->isVisible());
        clickBox(d.chkUsebDate);
        QCOMPARE(d.txtbDate->text(), QDate::currentDate().toString(ucCalendar::shortDateFormat()));
        QVERIFY(d.cmbTime->isEnabled() && d.lblCalNotive->isVisible());
        // The resize may need a turn of the event loop, so QTRY_COMPARE polls instead of looking
        // once.
        QTRY_COMPARE(d.height(), wanted.height());
        // The wrapped hint must get the full height its text needs at this width, or lines would
        // be cut off.
        QCOMPARE(d.lblCalNotive->height(), d.lblCalNotive->heightForWidth(d.lblCalNotive->width()));
        // Ticking leaves the focus on the box, so Space can untick it again. That must empty the
        // date and bring back the plain height.
        QCOMPARE(QApplication::focusWidget(), d.chkUsebDate);
        QTest::keyClick(d.chkUsebDate, Qt::Key_Space);
        QVERIFY(d.txtbDate->text().isEmpty());
        QVERIFY(!d.cmbAlarm->isEnabled() && !d.lblCalNotive->isVisible());
        QTRY_COMPARE(d.height(), plain.height());
    }

    // Edited and saved unchanged, a row comes back as it was.
    void editUnchanged_data() {
        QTest::addColumn<PhoneBookEntry>("row");
        QTest::addColumn<QString>("dateShown");
        QTest::newRow("24.12") << Row{"Oma", "1", "24.12  18:30", "Melodie 3", "", ""}
                               << QStringLiteral("24.12.%1").arg(QDate::currentDate().year());
        // 29.02. needs a year that has this day, so the search runs backwards from the current
        // one: 2023, 2022, 2021, 2020.
        int leap = QDate::currentDate().year();
        while (!QDate::isLeapYear(leap))
            --leap;
        QTest::newRow("29.02 in the last leap year")
            << Row{"Oma", "1", "29.02  08:15", "Optisch", "", ""}
            << QStringLiteral("29.02.%1").arg(leap);
        // "Melodie 15" must survive although the lists don't offer it. The date is given without a
        // year because just its beginning is compared.
        QTest::newRow("unlisted melodies kept")
            << Row{"Oma", "1", "01.05  10:00", "Melodie 15", "Ja", "Melodie 15"} << "01.05.";
        QTest::newRow("VIP, no anniversary") << Row{"Oma", "1", "", "", "Ja", "Jingle"} << "";
    }
    void editUnchanged() {
        QFETCH(PhoneBookEntry, row);
        QFETCH(QString, dateShown);
        frmTBentry d;
        // The row is loaded before Form_Present(true), and nothing is typed before saving, so a
        // difference in entry() comes from loading or saving.
        d.LoadRow(row);
        d.Form_Present(true);
        QVERIFY(open(d));
        QVERIFY(d.txtbDate->text().startsWith(dateShown));
        QTest::mouseClick(d.cmdSpeicher, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.entry(), row);
    }

    void malformedAnniversaryOpensWithout() {
        frmTBentry d;
        // 31.02 doesn't exist, so the row opens with the box unticked. Saving then drops the time
        // and the alarm along with the date.
        d.LoadRow(Row{"Oma", "1", "31.02  10:00", "Melodie 1", "", ""});
        QVERIFY(!d.chkUsebDate->isChecked());
        QVERIFY(open(d));
        QTest::mouseClick(d.cmdSpeicher, Qt::LeftButton);
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(d.entry(), (Row{"Oma", "1", "", "", "", ""}));
    }

    void providerDialog() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        frmNEentry d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Korvo - Provider"));
        // With an empty number the first save must bring the message and leave the dialog open.
        // The same dialog is then completed and saved.
        d.LoadRow({"Call", ""});
        d.Form_Present(true);
        QVERIFY(open(d));
        QTest::mouseClick(d.cmdSpeicher, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"Bitte geben Sie Namen und Nummer ein!"});
        QVERIFY(d.isVisible());
        QTest::mouseClick(d.txtNr, Qt::LeftButton);
        typeKeys("+0p1*#r");
        QCOMPARE(QApplication::focusWidget(), d.txtNr);
        // Return in the number field has to save like the button. The entry holds the letters
        // raised: "+0p1*#r" becomes "+0P1*#R".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.entry(), (ProviderEntry{"Call", "+0P1*#R"}));
    }

    // A date that is no date: cancelling takes the dialog away without a word; moving on to
    // another control shows why the date is refused and keeps the focus in the box.
    void leavingAnInvalidDate_data() {
        // "how" picks the branch in leavingAnInvalidDate(), where "name" is the final else.
        // "refused" tells whether a message and a returning focus are expected.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Abbruch clicked") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("window closed") << "close" << false;
        QTest::newRow("Tab to the next control") << "tab" << true;
        QTest::newRow("click into the name") << "name" << true;
    }
    void leavingAnInvalidDate() {
        QFETCH(QString, how);
        QFETCH(bool, refused);
        MsgBox::Scripted boxes;
        // Queued for all rows; where leaving is silent the answer stays unused, as the empty
        // texts() shows.
        boxes.answer(MsgBox::Result::Ok);
        frmTBentry d;
        QVERIFY(open(d));
        fill(d, Input("Oma", "1"));
        clickBox(d.chkUsebDate);
        QTest::mouseClick(d.txtbDate, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), d.txtbDate);
        // A mouse click doesn't select the date as Tab does, so Ctrl+A makes the typing replace
        // what ticking put in.
        QTest::keyClick(d.txtbDate, Qt::Key_A, Qt::ControlModifier);
        typeKeys(QStringLiteral("31.02."));
        // The box takes the impossible date while it is typed; the check comes on leaving.
        QCOMPARE(d.txtbDate->text(), QStringLiteral("31.02."));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            d.close();
        else if (how == QLatin1String("tab"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::mouseClick(d.txtName, Qt::LeftButton);
        // Lets events queued by leaving the box run before the outcome is checked.
        QCoreApplication::processEvents();
        if (!refused) {
            QCOMPARE(boxes.texts(), QStringList{});
            // Rejected is also the result of a dialog that hasn't finished, so the visibility
            // check below is what shows that it closed.
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(!d.isVisible());
            return;
        }
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().front().startsWith(QStringLiteral("\"31.02.\" ist keine gültige")));
        QVERIFY(d.isVisible());
        QCOMPARE(QApplication::focusWidget(), d.txtbDate);
    }
};

// Supplies main() with a QApplication. The .moc include that follows is needed because a Q_OBJECT
// class is defined in this .cpp.
QTEST_MAIN(TestEntryDialogs)
#include "test_entrydialogs.moc"
