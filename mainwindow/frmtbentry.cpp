/*
 * Lets the user enter or change one phone book entry: name, number, an optional anniversary with
 * time and alarm, and an optional VIP ring tone. The constructor builds and wires the widgets,
 * then Form_Load fills the lists according to Sy.PhoneType; LoadRow can afterwards put an existing
 * row into the fields. The two check boxes switch their dependent fields through their toggled
 * signals, whether the user or the code changes them. The date box and the calendar calDate are
 * kept in step, and saving takes the date from the calendar. Saving checks the fields in turn and
 * sets m_entry just before the dialog is accepted.
 */
#include "frmtbentry.h"

#include "controls/accessiblenames.h"
#include "controls/iconbutton.h"
#include "controls/uccalendar.h"
#include "controls/ucheadline.h"
#include "controls/validatefocus.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void info(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
}

// Selects `name`, adding it first when the list lacks it, so that saving unchanged keeps it.
void selectOrAdd(QComboBox* box, const QString& name) {
    // An empty name leaves the current selection as it is and adds no blank item.
    if (name.isEmpty())
        return;
    // The match is exact and case-sensitive, so "melodie 1" does not find "Melodie 1" and becomes
    // an item of its own at the end of the list.
    int i = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) {
        box->addItem(name);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

// Widgets created here without a parent get one when they are added to Frame1's grid or to the
// dialog's layouts, and are then deleted with it. The calendar has the dialog as its parent and
// sits in no layout, so it can be placed freely over the fields.
frmTBentry::frmTBentry(QWidget* parent)
    : QDialog(parent), hdl(new ucHeadline(this)), Frame1(new QGroupBox(QStringLiteral("Eintrag"))),
      txtName(new QLineEdit), txtNr(new QLineEdit),
      chkUsebDate(new QCheckBox(QStringLiteral("Jahrestag verwenden"))),
      lblAm(new QLabel(QStringLiteral("Am"))), txtbDate(new QLineEdit),
      cmdEditDate(IconButton(this, QStringLiteral("cmdEditDate"),
                             QStringLiteral("Kalender anzeigen"),
                             QStyle::SP_FileDialogDetailedView)),
      lblUm(new QLabel(QStringLiteral("um"))), cmbTime(new QComboBox),
      lblAlarm(new QLabel(QStringLiteral("Alarm"))), cmbAlarm(new QComboBox),
      lblCalNotive(new QLabel(QStringLiteral(
          "Der Jahrestag wird im Telefon nur mit Monat und Tag gespeichert. Es ist daher egal, "
          "welches Jahr Sie eingeben."))),
      chkVip(new QCheckBox(QStringLiteral("VIP"))),
      lblcmbVipSndPre(new QLabel(QStringLiteral("Klingelton"))), cmbVipSnd(new QComboBox),
      calDate(new ucCalendar(this)), cmdSpeicher(new QPushButton(QStringLiteral("&Speichern"))),
      cmdCancel(new QPushButton(QStringLiteral("&Abbruch"))) {
    setObjectName(QStringLiteral("frmTBentry"));
    const std::pair<QObject*, const char*> names[] = {{hdl, "ucHeadline"},
                                                      {Frame1, "Frame1"},
                                                      {txtName, "txtName"},
                                                      {txtNr, "txtNr"},
                                                      {chkUsebDate, "chkUsebDate"},
                                                      {lblAm, "lblAm"},
                                                      {txtbDate, "txtbDate"},
                                                      {cmdEditDate, "cmdEditDate"},
                                                      {lblUm, "lblUm"},
                                                      {cmbTime, "cmbTime"},
                                                      {lblAlarm, "lblAlarm"},
                                                      {cmbAlarm, "cmbAlarm"},
                                                      {lblCalNotive, "lblCalNotive"},
                                                      {chkVip, "chkVip"},
                                                      {lblcmbVipSndPre, "lblcmbVipSndPre"},
                                                      {cmbVipSnd, "cmbVipSnd"},
                                                      {calDate, "calDate"},
                                                      {cmdSpeicher, "cmdSpeicher"},
                                                      {cmdCancel, "cmdCancel"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));

    hdl->setCaption(QStringLiteral("Eintrag"));
    // The limit also applies to setText, so a longer name or number passed to LoadRow is cut to 16
    // or 32 characters.
    txtName->setMaxLength(16);
    txtNr->setMaxLength(32);
    MakeTypedComboBox(cmbTime);
    MakeTypedComboBox(cmbVipSnd);
    lblCalNotive->setWordWrap(true);
    // The hint starts hidden to match the unticked anniversary box; chkUsebDate_Click compares
    // this state with the new one to decide whether the dialog has to be resized.
    lblCalNotive->hide();
    calDate->hide();
    cmdSpeicher->setDefault(true);
    calDate->setYearNotStored(true);

    auto* grid = new QGridLayout(Frame1);
    auto* lblName = new QLabel(QStringLiteral("Name"));
    auto* lblNr = new QLabel(QStringLiteral("Nummer"));
    lblName->setBuddy(txtName);
    lblNr->setBuddy(txtNr);
    lblAm->setBuddy(txtbDate);
    LabelFor(lblUm, cmbTime);
    lblAlarm->setBuddy(cmbAlarm);
    LabelFor(lblcmbVipSndPre, cmbVipSnd);
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(txtName, 0, 1, 1, 4);
    grid->addWidget(lblNr, 1, 0);
    grid->addWidget(txtNr, 1, 1, 1, 4);
    grid->addWidget(chkUsebDate, 2, 0, 1, 5);
    grid->addWidget(lblAm, 3, 0);
    grid->addWidget(txtbDate, 3, 1);
    grid->addWidget(cmdEditDate, 3, 2);
    grid->addWidget(lblUm, 3, 3);
    grid->addWidget(cmbTime, 3, 4);
    grid->addWidget(lblAlarm, 4, 0);
    grid->addWidget(cmbAlarm, 4, 1, 1, 4);
    grid->addWidget(lblCalNotive, 5, 0, 1, 5);
    grid->addWidget(chkVip, 6, 0, 1, 5);
    grid->addWidget(lblcmbVipSndPre, 7, 0);
    grid->addWidget(cmbVipSnd, 7, 1, 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSpeicher);
    buttons->addWidget(cmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(hdl);
    top->addWidget(Frame1);
    top->addLayout(buttons);

    // Must follow the layout code: setTabOrder needs both widgets in the same window, and the
    // fields only join the dialog through the layouts. Each call places its second widget behind
    // the first, so the calls have to run in chain order.
    setTabOrder(txtName, txtNr);
    setTabOrder(txtNr, chkUsebDate);
    setTabOrder(chkUsebDate, txtbDate);
    setTabOrder(txtbDate, cmdEditDate);
    setTabOrder(cmdEditDate, cmbTime);
    setTabOrder(cmbTime, cmbAlarm);
    setTabOrder(cmbAlarm, chkVip);
    setTabOrder(chkVip, cmbVipSnd);
    setTabOrder(cmbVipSnd, cmdSpeicher);
    setTabOrder(cmdSpeicher, cmdCancel);

    // Both check boxes start unticked, and toggled fires only on a change, so no slot would
    // disable the dependent fields at the start. The casts give the braced list one common element
    // type.
    for (QWidget* w : {static_cast<QWidget*>(txtbDate), static_cast<QWidget*>(cmdEditDate),
                       static_cast<QWidget*>(cmbTime), static_cast<QWidget*>(cmbAlarm),
                       static_cast<QWidget*>(lblAm), static_cast<QWidget*>(lblUm),
                       static_cast<QWidget*>(lblAlarm), static_cast<QWidget*>(cmbVipSnd),
                       static_cast<QWidget*>(lblcmbVipSndPre)})
        w->setEnabled(false);

    // toggled, unlike clicked, also fires on setChecked, which is how LoadRow gets the dependent
    // fields enabled.
    connect(chkUsebDate, &QCheckBox::toggled, this, &frmTBentry::chkUsebDate_Click);
    connect(chkVip, &QCheckBox::toggled, this, &frmTBentry::chkVip_Click);
    connect(cmdEditDate, &QToolButton::clicked, this, &frmTBentry::cmdEditDate_Click);
    connect(cmdSpeicher, &QPushButton::clicked, this, &frmTBentry::cmdSpeicher_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtName, &QLineEdit::textChanged, this, &frmTBentry::txtName_Change);
    connect(txtNr, &QLineEdit::textChanged, this, &frmTBentry::txtNr_Change);
    // Hiding comes before setFocus, because hiding a widget that holds the focus makes Qt move the
    // focus on by itself.
    connect(calDate, &ucCalendar::UserDateClicked, this, [this](QDate&) {
        calDate->Value2TxtBox(txtbDate);
        calDate->hide();
        txtbDate->setFocus();
    });
    // Cancelling leaves the text of the date box untouched.
    connect(calDate, &ucCalendar::UserCancel, this, [this] {
        calDate->hide();
        txtbDate->setFocus();
    });
    // Uses the same pair as cmdSpeicher_Click: TakeTxtBox decides whether the text is accepted,
    // TellRefused reports a refusal.
    ValidateOnFocusOut(
        txtbDate, {cmdCancel, calDate},
        [this](const QString&) { return calDate->TakeTxtBox(txtbDate); },
        [this] { calDate->TellRefused(txtbDate); });

    Form_Load();
}

void frmTBentry::Form_Load() {
    calDate->OptimizeSize();
    QStringList builtIn;
    for (int i = 1; i <= 10; ++i)
        builtIn << QStringLiteral("Melodie %1").arg(i);
    cmbAlarm->addItems(builtIn);
    // Only the alarm list offers this item; the ring tone list goes from the ten built-in melodies
    // straight to the names from Sy.Sounds.
    cmbAlarm->addItem(QStringLiteral("Optisch"));
    // Phone type 1 gets no VIP choice. The disabled check box is also what LoadRow looks at before
    // it takes over a row's VIP setting.
    if (Sy.PhoneType == 1) {
        chkVip->setChecked(false);
        chkVip->setEnabled(false);
        cmbVipSnd->addItem(QStringLiteral("Nicht vom Gigaset micro unterstützt"));
        cmbVipSnd->setEnabled(false);
        // No item stays current, so the explanatory text is in the list without being selected.
        cmbVipSnd->setCurrentIndex(-1);
        lblcmbVipSndPre->setEnabled(false);
    } else {
        cmbVipSnd->addItems(builtIn);
        // Starts at 1, so element 0 of Sy.Sounds is not offered; with a size of 0 or 1 nothing is
        // added.
        for (int i = 1; i < Sy.Sounds.size(); ++i) {
            cmbAlarm->addItem(Sy.Sounds[i].Name);
            cmbVipSnd->addItem(Sy.Sounds[i].Name);
        }
        cmbVipSnd->setCurrentIndex(0);
    }
    // One item per half hour from 00:00 to 23:30: m = 25 gives 25 / 2 = 12 and an odd remainder,
    // so "12:30".
    for (int m = 0; m < 48; ++m)
        cmbTime->addItem(QString::number(m / 2).rightJustified(2, QLatin1Char('0')) +
                         (m % 2 ? QStringLiteral(":30") : QStringLiteral(":00")));
    cmbTime->setCurrentIndex(0);
    cmbAlarm->setCurrentIndex(0);
    calDate->Today();
    setWindowTitle(QStringLiteral("Korvo - Telefonbuch"));
}

// Just stores the flag; the fields are filled separately by LoadRow.
void frmTBentry::Form_Present(bool blnEdit) {
    m_edit = blnEdit;
}

// Fills the fields from a row. Dates and sounds are set before their check boxes are ticked, as
// ticking runs the slots that react to the content.
void frmTBentry::LoadRow(const PhoneBookEntry& row) {
    txtName->setText(row.name);
    txtNr->setText(row.number);
    const QString& a = row.anniversary;
    // The text has fixed positions, which the check has to confirm before they are cut out. In
    // "13.11  12:30" the day 13 is at 0, the month 11 at 3 and, after two blanks, the time 12:30
    // at 7.
    if (!a.isEmpty() && IsValidAnniversaryText(a)) {
        calDate->setValue(ucCalendar::LastYearWith(a.mid(0, 2).toInt(), a.mid(3, 2).toInt()));
        calDate->Value2TxtBox(txtbDate);
        cmbTime->setCurrentText(a.mid(7, 5));
        selectOrAdd(cmbAlarm, row.alarm);
        // Ticked last: chkUsebDate_Click puts today's date into an empty box, so the row's date
        // has to be there already.
        chkUsebDate->setChecked(true);
    } else {
        chkUsebDate->setChecked(false);
    }
    // With the check box disabled for phone type 1, even a row marked "Ja" loads unticked and its
    // ring tone is not added to the list.
    if (row.vip == QLatin1String("Ja") && chkVip->isEnabled()) {
        chkVip->setChecked(true);
        selectOrAdd(cmbVipSnd, row.vipSound);
    } else {
        chkVip->setChecked(false);
    }
}

void frmTBentry::chkUsebDate_Click() {
    const bool on = chkUsebDate->isChecked();
    txtbDate->setEnabled(on);
    if (on) {
        // Only an empty box gets today's date, so one filled by LoadRow survives the ticking.
        if (txtbDate->text().isEmpty()) {
            calDate->Today();
            calDate->Value2TxtBox(txtbDate);
        }
        if (cmbAlarm->currentText().isEmpty())
            cmbAlarm->setCurrentIndex(1);
    } else {
        // Unticking discards the date; ticking again therefore starts from today.
        txtbDate->clear();
    }
    for (QWidget* w : {static_cast<QWidget*>(cmbTime), static_cast<QWidget*>(cmbAlarm),
                       static_cast<QWidget*>(lblAm), static_cast<QWidget*>(lblUm),
                       static_cast<QWidget*>(lblAlarm), static_cast<QWidget*>(cmdEditDate)})
        w->setEnabled(on);
    // isVisibleTo also gives the right answer while the dialog itself is not shown yet, as when
    // LoadRow runs before it opens; isVisible would then be false in any case.
    if (lblCalNotive->isVisibleTo(this) != on) {
        lblCalNotive->setVisible(on);
        // The wrapped hint needs its height for the dialog's width, which only the whole
        // layout knows once the group box has passed the change up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        adjustSize();
    }
}

void frmTBentry::chkVip_Click() {
    cmbVipSnd->setEnabled(chkVip->isChecked());
    lblcmbVipSndPre->setEnabled(chkVip->isChecked());
}

void frmTBentry::cmdEditDate_Click() {
    // The button takes no focus, so the box is checked here as leaving it would be.
    if (!ValidateNow(txtbDate))
        return;
    if (txtbDate->text().isEmpty())
        calDate->Today();
    // Both points are mapped to the dialog, the calendar's parent, because the button and the
    // number field sit inside Frame1. The calendar opens at the button's left edge, level with the
    // top of the number field.
    const QPoint left = cmdEditDate->mapTo(this, QPoint(0, 0));
    const QPoint top = txtNr->mapTo(this, QPoint(0, 0));
    calDate->PopUpAt(QPoint(left.x(), top.y()));
    calDate->setFocus();
}

void frmTBentry::txtName_Change() {
    const QString cut = CutToNameChars(txtName->text());
    if (cut != txtName->text()) {
        // setText fires textChanged and so enters this slot again; the recursion ends as soon as
        // cutting leaves the text unchanged. The comparison above is what stops it.
        txtName->setText(cut);
        txtName->setCursorPosition(int(cut.size()));
    }
}

void frmTBentry::txtNr_Change() {
    const QString cut = CutToNumberChars(txtNr->text());
    // Same re-entry as in txtName_Change: without this comparison setText would keep calling the
    // slot.
    if (cut != txtNr->text()) {
        txtNr->setText(cut);
        txtNr->setCursorPosition(int(cut.size()));
    }
}

// Checks name and number, then time, then date, and stops at the first refusal with the dialog
// still open. The row is built in a local variable, so a refused save leaves m_entry as it was.
void frmTBentry::cmdSpeicher_Click() {
    if (txtName->text().isEmpty() || txtNr->text().isEmpty()) {
        // When both are empty, the name is the field that gets refused.
        RefuseField(txtName->text().isEmpty() ? txtName : txtNr,
                    [] { info(QStringLiteral("Bitte geben Sie Namen und Nummer ein!")); });
        return;
    }
    // The four remaining fields start empty and stay so unless their check box is ticked below.
    PhoneBookEntry row{txtName->text(), txtNr->text(), {}, {}, {}, {}};
    if (chkUsebDate->isChecked()) {
        if (!IsValidTimeText(cmbTime->currentText())) {
            RefuseField(cmbTime, [] {
                info(QStringLiteral("Bitte geben Sie eine gültige Uhrzeit ein! (z.B. 12:30)"));
            });
            return;
        }
        // Tested ahead of TakeTxtBox so that an empty box gets its own message with an example
        // date.
        if (txtbDate->text().isEmpty()) {
            RefuseField(txtbDate, [] {
                info(QStringLiteral("Bitte geben Sie ein gültiges Datum ein! (z.B. 13.11.)"));
            });
            return;
        }
        // Return saves with the focus still in the date box, unchecked.
        if (!calDate->TakeTxtBox(txtbDate)) {
            RefuseField(txtbDate, [this] { calDate->TellRefused(txtbDate); });
            return;
        }
        // Read after TakeTxtBox, so the value belongs to the text now in the box. The year is
        // dropped: 13 November at 12:30 becomes "13.11  12:30", and the two blanks put the time at
        // position 7, where LoadRow expects it.
        const QDate d = calDate->Value();
        row.anniversary =
            d.toString(QStringLiteral("dd.MM")) + QStringLiteral("  ") + cmbTime->currentText();
        row.alarm = cmbAlarm->currentText();
    }
    if (chkVip->isChecked() && Sy.PhoneType != 1) {
        row.vip = QStringLiteral("Ja");
        row.vipSound = cmbVipSnd->currentText();
    }
    m_entry = row;
    accept();
}
