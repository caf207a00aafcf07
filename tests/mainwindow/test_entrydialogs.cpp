// The entry dialogs: what typing, pasting and the check boxes do to the fields, and which
// input becomes which row or which message.

#include "controls/uccalendar.h"
#include "frmneentry.h"
#include "frmtbentry.h"
#include "msgbox.h"
#include "settings/sy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Row = PhoneBookEntry;
Q_DECLARE_METATYPE(PhoneBookEntry)

namespace {

// How a test fills the dialog.
struct Input {
    QString name, number;
    bool date = false;
    QString dateText; // null: whatever ticking the box puts in
    QString time;     // empty: the preset
    QString alarm;
    bool vip = false;
    QString vipSound;

    Input(const QString& n = {}, const QString& nr = {}) : name(n), number(nr) {}
    Input& anniversary(const QString& d, const QString& t = {}, const QString& a = {}) {
        date = true, dateText = d, time = t, alarm = a;
        return *this;
    }
    Input& asVip(const QString& sound) {
        vip = true, vipSound = sound;
        return *this;
    }
};

void fill(frmTBentry& d, const Input& in) {
    QTest::keyClicks(d.txtName, in.name);
    QTest::keyClicks(d.txtNr, in.number);
    d.chkUsebDate->setChecked(in.date);
    if (in.date && !in.dateText.isNull())
        d.txtbDate->setText(in.dateText);
    if (!in.time.isEmpty())
        d.cmbTime->setCurrentText(in.time);
    if (!in.alarm.isEmpty())
        d.cmbAlarm->setCurrentText(in.alarm);
    if (in.vip) {
        d.chkVip->setChecked(true);
        d.cmbVipSnd->setCurrentText(in.vipSound);
    }
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TestEntryDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void init() {
        Sy.PhoneType = 3;
        Sy.Sounds = {SoundTableEntry{}, SoundTableEntry{QStringLiteral("Jingle"), {}, 0, 11}};
    }

    void typing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("result");
        QTest::newRow("name: foreign character goes") << "txtName"
                                                      << "Hans{" << false << "Hans";
        QTest::newRow("name: pasted, cut before the foreign character")
            << "txtName"
            << "Hans{Wurst" << true << "Hans";
        QTest::newRow("name: pasted, cut the same way") << "txtName"
                                                        << "Müller~abc" << true << "Müller";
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
        for (int kind = 0; kind < 2; ++kind) {
            frmTBentry tb;
            frmNEentry ne;
            QDialog* d = kind == 0 ? static_cast<QDialog*>(&tb) : &ne;
            auto* edit = d->findChild<QLineEdit*>(box);
            QVERIFY(edit);
            if (paste)
                edit->insert(typed);
            else
                QTest::keyClicks(edit, typed);
            QTEST(edit->text(), "result");
        }
    }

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
        QTest::newRow("anniversary")
            << 3 << Input("Oma", "1").anniversary("24.12.2023", "18:30", "Optisch") << ""
            << Row{"Oma", "1", "24.12  18:30", "Optisch", "", ""};
        QTest::newRow("hour 24") << 3 << Input("Oma", "1").anniversary("24.12.2023", "24:00")
                                 << "Bitte geben Sie eine gültige Uhrzeit ein! (z.B. 12:30)"
                                 << none;
        QTest::newRow("dot for colon")
            << 3 << Input("Oma", "1").anniversary("24.12.2023", "12.30")
            << "Bitte geben Sie eine gültige Uhrzeit ein! (z.B. 12:30)" << none;
        QTest::newRow("empty date")
            << 3 << Input("Oma", "1").anniversary(QString(""))
            << "Bitte geben Sie ein gültiges Datum ein! (z.B. 13.11.)" << none;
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
        Sy.PhoneType = type;
        MsgBox::Scripted boxes;
        if (!message.isEmpty())
            boxes.answer(MsgBox::Result::Ok);
        frmTBentry d;
        d.Form_Present(false);
        d.show();
        fill(d, input);
        d.cmdSpeicher->click();
        if (message.isEmpty()) {
            QVERIFY(boxes.texts().isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QTEST(d.entry(), "row");
        } else {
            QCOMPARE(boxes.texts(), QStringList{message});
            QVERIFY(d.isVisible());
        }
    }

    void typeOneLayout() {
        Sy.PhoneType = 1;
        frmTBentry d;
        QVERIFY(!d.chkVip->isEnabled());
        QVERIFY(!d.cmbVipSnd->isEnabled());
        QCOMPARE(d.cmbAlarm->count(), 11);
        QCOMPARE(d.cmbAlarm->itemText(10), QStringLiteral("Optisch"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Korvo - Telefonbuch"));
        Sy.PhoneType = 3;
        frmTBentry d3;
        QCOMPARE(d3.cmbAlarm->count(), 12);
        QCOMPARE(d3.cmbVipSnd->count(), 11);
        QCOMPARE(d3.cmbVipSnd->findText(QStringLiteral("Optisch")), -1);
        QCOMPARE(d3.cmbTime->count(), 48);
        QCOMPARE(d3.cmbTime->itemText(47), QStringLiteral("23:30"));
    }

    void anniversaryBox() {
        frmTBentry d;
        d.show();
        QVERIFY(!d.lblCalNotive->isVisible());
        d.chkUsebDate->setChecked(true);
        QCOMPARE(d.txtbDate->text(), QDate::currentDate().toString(ucCalendar::shortDateFormat()));
        QVERIFY(d.cmbTime->isEnabled() && d.lblCalNotive->isVisible());
        d.chkUsebDate->setChecked(false);
        QVERIFY(d.txtbDate->text().isEmpty());
        QVERIFY(!d.cmbAlarm->isEnabled() && !d.lblCalNotive->isVisible());
    }

    // Edited and saved unchanged, a row comes back as it was.
    void editUnchanged_data() {
        QTest::addColumn<PhoneBookEntry>("row");
        QTest::addColumn<QString>("dateShown");
        QTest::newRow("24.12") << Row{"Oma", "1", "24.12  18:30", "Melodie 3", "", ""}
                               << QStringLiteral("24.12.%1").arg(QDate::currentDate().year());
        int leap = QDate::currentDate().year();
        while (!QDate::isLeapYear(leap))
            --leap;
        QTest::newRow("29.02 in the last leap year")
            << Row{"Oma", "1", "29.02  08:15", "Optisch", "", ""}
            << QStringLiteral("29.02.%1").arg(leap);
        QTest::newRow("unlisted melodies kept")
            << Row{"Oma", "1", "01.05  10:00", "Melodie 15", "Ja", "Melodie 15"} << "01.05.";
        QTest::newRow("VIP, no anniversary") << Row{"Oma", "1", "", "", "Ja", "Jingle"} << "";
    }
    void editUnchanged() {
        QFETCH(PhoneBookEntry, row);
        QFETCH(QString, dateShown);
        frmTBentry d;
        d.LoadRow(row);
        d.Form_Present(true);
        d.show();
        QVERIFY(d.txtbDate->text().startsWith(dateShown));
        d.cmdSpeicher->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.entry(), row);
    }

    void malformedAnniversaryOpensWithout() {
        frmTBentry d;
        d.LoadRow(Row{"Oma", "1", "31.02  10:00", "Melodie 1", "", ""});
        QVERIFY(!d.chkUsebDate->isChecked());
        d.cmdSpeicher->click();
        QCOMPARE(d.entry(), (Row{"Oma", "1", "", "", "", ""}));
    }

    void providerDialog() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        frmNEentry d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Korvo - Provider"));
        d.LoadRow({"Call", ""});
        d.Form_Present(true);
        d.show();
        d.cmdSpeicher->click();
        QCOMPARE(boxes.texts(), QStringList{"Bitte geben Sie Namen und Nummer ein!"});
        QVERIFY(d.isVisible());
        QTest::keyClicks(d.txtNr, "+0p1*#r");
        QTest::keyClick(d.txtNr, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.entry(), (ProviderEntry{"Call", "+0P1*#R"}));
    }

    void escapeCancels() {
        frmTBentry d;
        d.show();
        QTest::keyClicks(d.txtName, "Oma");
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
    }
};

QTEST_MAIN(TestEntryDialogs)
#include "test_entrydialogs.moc"
