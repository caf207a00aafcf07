/*
 * Builds a modal dialog for one address book entry, checks the input and writes the entry to the
 * phone. fillFromRow loads a row of the shared book and remembers its key in m_editKey; without
 * that call a save makes a new entry. Typed keys pass eventFilter, the checks from validateFields
 * run when a field loses the focus, and cmdSpeichern_Click repeats them before it builds the
 * record. Success drops the old row and closes the dialog; a failure leaves it open for another
 * try. calGebu holds the birthday date and txtGebu its text, so the two must stay in step.
 */
#include "frmvcfneu.h"

#include "controls/accessiblenames.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "controls/uccalendar.h"
#include "controls/ucheadline.h"
#include "controls/validatefocus.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "settings/frmeinstellungen.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdldiv.h"
#include "vcfwrite.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kSaveTitle = QStringLiteral("Korvo - Eintrag speichern");

// Takes digits, #, *, + and ? and nothing else, so a typed space, slash or hyphen does not count
// as part of a phone number.
bool isNumberChar(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') ||
           c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?');
}

} // namespace

// The book is held by reference and mmc as a bare pointer, so both must outlive the dialog. mmc
// may be null: the dialog still opens, and a save then ends in the failure branch.
frmVCFneu::frmVCFneu(VcfBook& book, clsMmc* mmc, QWidget* parent)
    : QDialog(parent), m_book(book), m_mmc(mmc) {
    setObjectName(QStringLiteral("frmVCFneu"));
    setWindowTitle(QStringLiteral("Korvo - Telefonbuch"));
    setModal(true);
    setMouseTracking(true);

    headline = new ucHeadline(this);
    headline->setObjectName(QStringLiteral("ucHeadline"));
    headline->setCaption(QStringLiteral("Eintrag"));

    fraVCFAnschrift = new QGroupBox(QStringLiteral("Anschrift"), this);
    fraVCFAnschrift->setObjectName(QStringLiteral("fraVCFAnschrift"));
    fraVCFAnschrift->setMouseTracking(true);
    fraVCFAnschrift->installEventFilter(this);
    // captions, names and lengths run in parallel: index i describes one box, and the assignments
    // after the loop rely on the same order. Index 3, for instance, is txtTelHandy with at most 32
    // characters. The limit holds for text set by fillFromRow too, not just for typing.
    static const char* const captions[6] = {"Nachname",   "Vorname",         "Tel. privat",
                                            "Tel. Handy", "Tel. geschäftl.", "eMail"};
    static const char* const names[6] = {"txtNachName", "txtVorname",     "txtTelPrivat",
                                         "txtTelHandy", "txtTelGeschäft", "txtEmail"};
    static const int lengths[6] = {16, 16, 32, 32, 32, 60};
    QLineEdit* boxes[6];
    auto* grid = new QGridLayout(fraVCFAnschrift);
    for (int i = 0; i < 6; ++i) {
        lblHilf[i] = new QLabel(QString::fromUtf8(captions[i]), fraVCFAnschrift);
        lblHilf[i]->setObjectName(QStringLiteral("lblHilf_%1").arg(i));
        boxes[i] = new QLineEdit(fraVCFAnschrift);
        boxes[i]->setObjectName(QString::fromUtf8(names[i]));
        boxes[i]->setMaxLength(lengths[i]);
        // A key goes to the focused box first and reaches keyPressEvent only if the box leaves it
        // unhandled, so the filter has to sit on the box itself.
        boxes[i]->installEventFilter(this);
        lblHilf[i]->setBuddy(boxes[i]);
        grid->addWidget(lblHilf[i], i, 0);
        grid->addWidget(boxes[i], i, 1);
    }
    txtNachName = boxes[0];
    txtVorname = boxes[1];
    txtTelPrivat = boxes[2];
    txtTelHandy = boxes[3];
    txtTelGeschaeft = boxes[4];
    txtEmail = boxes[5];

    chkGebu = new QCheckBox(QStringLiteral("Geburtstag verwenden"), this);
    chkGebu->setObjectName(QStringLiteral("chkGebu"));
    txtGebu = new QLineEdit(this);
    txtGebu->setObjectName(QStringLiteral("txtGebu"));
    txtGebu->installEventFilter(this);
    cmdGebuEdit = new QPushButton(QStringLiteral("..."), this);
    cmdGebuEdit->setObjectName(QStringLiteral("cmdGebuEdit"));
    cmdGebuEdit->setToolTip(QStringLiteral("Geburtstag eingeben"));
    cmdGebuEdit->setAutoDefault(false);
    cmbGebuTime = new QComboBox(this);
    cmbGebuTime->setObjectName(QStringLiteral("cmbGebuTime"));
    // Has to come before the uses of lineEdit(): a QComboBox has a line edit only while it is
    // editable, and validateFields and cmdSpeichern_Click rely on it being there.
    MakeTypedComboBox(cmbGebuTime);
    // Gives 48 half-hour steps from 00:00 to 23:30; the padding turns 7 and 0 into 07:00.
    for (int h = 0; h < 24; ++h)
        for (int m : {0, 30})
            cmbGebuTime->addItem(QString::number(h).rightJustified(2, QLatin1Char('0')) +
                                 QLatin1Char(':') +
                                 QString::number(m).rightJustified(2, QLatin1Char('0')));
    // Filling an empty combo box selects its first item, so the selection is taken back to leave
    // the time empty.
    cmbGebuTime->setCurrentIndex(-1);
    cmbGebuTime->installEventFilter(this);
    if (cmbGebuTime->lineEdit())
        cmbGebuTime->lineEdit()->installEventFilter(this);
    lblcmbGebuTimePre = new QLabel(QStringLiteral("Uhr"), this);
    lblcmbGebuTimePre->setObjectName(QStringLiteral("lblcmbGebuTimePre"));
    NameAfter(txtGebu, QStringLiteral("Geburtstag"));
    NameAfter(cmdGebuEdit, cmdGebuEdit->toolTip());
    LabelFor(lblcmbGebuTimePre, cmbGebuTime);
    // The tick box starts unticked and chkGebu_Click runs only when that changes, so the matching
    // disabled state is set by hand.
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtGebu, cmdGebuEdit, cmbGebuTime, lblcmbGebuTimePre})
        w->setEnabled(false);
    connect(chkGebu, &QCheckBox::stateChanged, this, [this] { chkGebu_Click(); });
    connect(cmdGebuEdit, &QPushButton::clicked, this, &frmVCFneu::cmdGebuEdit_Click);

    calGebu = new ucCalendar(this);
    calGebu->setObjectName(QStringLiteral("calGebu"));
    calGebu->OptimizeSize();
    calGebu->hide();
    // The date is read from the calendar itself, which is why the parameter stays unused.
    connect(calGebu, &ucCalendar::UserDateClicked, this, [this](QDate&) {
        calGebu->Value2TxtBox(txtGebu);
        calGebu->hide();
        txtGebu->setFocus();
    });
    connect(calGebu, &ucCalendar::UserCancel, this, [this] {
        calGebu->hide();
        txtGebu->setFocus();
    });
    tmrCalInvisible = new timebase::Timer(this);
    tmrCalInvisible->setObjectName(QStringLiteral("tmrCalInvisible"));
    tmrCalInvisible->setDelay(0.01);
    // A mouse move over the dialog or the address frame starts this timer. When it fires, an open
    // calendar is cancelled unless the pointer is over it. Stopping first makes one start lead to
    // one check.
    connect(tmrCalInvisible, &timebase::Timer::timeout, this, [this] {
        tmrCalInvisible->stop();
        if (calGebu->isVisible() && !calGebu->underMouse())
            calGebu->Cancel();
    });

    // More than a display: the save takes the record's Luid from this label's text. For a new
    // entry it stays empty until a write has been confirmed.
    lblSpNr = new QLabel(this);
    lblSpNr->setObjectName(QStringLiteral("lblSpNr"));
    lblSpNr->setEnabled(false);

    cmdSpeichern = new QPushButton(QStringLiteral("&Speichern"), this);
    // With autoDefault off on the buttons, a plain Enter in a field presses none of them; saving
    // from inside a field takes Ctrl+Enter.
    cmdSpeichern->setObjectName(QStringLiteral("cmdSpeichern"));
    cmdSpeichern->setAutoDefault(false);
    cmdAbbruch = new QPushButton(QStringLiteral("&Abbruch"), this);
    cmdAbbruch->setObjectName(QStringLiteral("cmdAbbruch"));
    cmdAbbruch->setAutoDefault(false);
    connect(cmdSpeichern, &QPushButton::clicked, this, &frmVCFneu::cmdSpeichern_Click);
    connect(cmdAbbruch, &QPushButton::clicked, this, &frmVCFneu::cmdAbbruch_Click);

    sta = new QStatusBar(this);
    sta->setObjectName(QStringLiteral("sta"));
    sta->setSizeGripEnabled(false);
    // sinks() finds this panel again by the key "sta", so both places must use the same one.
    AddStatusPanel(sta, QStringLiteral("sta"));
    AddStatusPanel(sta, QStringLiteral("prg"), 120);
    progBarStatus = new QProgressBar(this);
    progBarStatus->setObjectName(QStringLiteral("progBarStatus"));
    progBarStatus->setTextVisible(false);
    SetPanelControl(progBarStatus, sta, QStringLiteral("prg"));
    progBarStatus->hide();

    auto* birthday = new QHBoxLayout;
    birthday->addWidget(txtGebu, 1);
    birthday->addWidget(cmdGebuEdit);
    birthday->addWidget(cmbGebuTime);
    birthday->addWidget(lblcmbGebuTimePre);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblSpNr);
    buttons->addStretch();
    buttons->addWidget(cmdSpeichern);
    buttons->addWidget(cmdAbbruch);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(9, 9, 9, 9);
    body->addWidget(fraVCFAnschrift);
    body->addWidget(chkGebu);
    body->addLayout(birthday);
    body->addLayout(buttons);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(headline);
    main->addLayout(body);
    main->addWidget(sta);

    // Runs after the widgets exist, because the checks take cmdAbbruch, calGebu and the combo
    // box's line edit as they are at this moment.
    validateFields();

    QWidget* order[] = {txtNachName,     txtVorname,  txtTelPrivat, txtTelHandy,
                        txtTelGeschaeft, txtEmail,    chkGebu,      txtGebu,
                        cmdGebuEdit,     cmbGebuTime, cmdSpeichern, cmdAbbruch};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    txtNachName->setFocus();
}

frmVCFneu::~frmVCFneu() = default;

// With an unknown key nothing is changed and m_editKey stays as it was, so a fresh dialog remains
// one for a new entry.
void frmVCFneu::fillFromRow(const QString& key) {
    const int i = m_book.indexOf(key);
    if (i < 0)
        return;
    const VcfListRow& r = m_book.rows()[i];
    m_editKey = key;
    txtNachName->setText(r.Col[VcfNachname]);
    txtVorname->setText(r.Col[VcfVorname]);
    txtTelPrivat->setText(r.Col[VcfTelefon]);
    txtTelHandy->setText(r.Col[VcfMobil]);
    txtTelGeschaeft->setText(r.Col[VcfBuero]);
    txtEmail->setText(r.Col[VcfEmail]);
    lblSpNr->setText(r.Col[VcfLuid]);
    // A row with a BirthdayTag keeps its birthday as raw text: the tick box is left alone and
    // recordBirthday can give the text back unchanged. Any other birthday goes into the fields
    // below, and m_keptBirthday is then empty.
    m_keptBirthday = r.BirthdayTag;
    const QString b = r.Col[VcfJahrestag];
    if (!b.isEmpty() && r.BirthdayTag.isEmpty()) {
        // Ticking runs chkGebu_Click at once, which puts in today and the current time, so the
        // row's own values have to follow it.
        chkGebu->setChecked(true);
        // The text is read by fixed positions: day at 0, month at 3, year at 6, time at 12. From
        // "24.12.1980, 08:30" come 1980, 12, 24 and 08:30. A text that ends after the year gives
        // an empty time, which clears the one set by the tick.
        calGebu->setValue(QDate(b.mid(6, 4).toInt(), b.mid(3, 2).toInt(), b.mid(0, 2).toInt()));
        cmbGebuTime->setEditText(b.mid(12, 5));
        calGebu->Value2TxtBox(txtGebu);
    }
}

// Attaches the checks that run on leaving a field; ValidateNow runs them on demand. Exempt are
// Cancel, which has to stay reachable with wrong input, and the calendar, which supplies a date of
// its own.
void frmVCFneu::validateFields() {
    const QList<QWidget*> exempt = {cmdAbbruch, calGebu};
    for (QLineEdit* box : {txtTelPrivat, txtTelHandy, txtTelGeschaeft}) {
        // The check gets the box and not just its text, since the number may be shortened in
        // place; the message tells the user about that.
        ValidateOnFocusOut(
            box, exempt, [box](const QString&) { return CleanNumberTextBox(box); },
            [] {
                MsgBox::show(QStringLiteral("Die eingegebene Telefonnummer enthielt unzulässige "
                                            "Zeichen und wurde gekürzt. Bitte überprüfen Sie "
                                            "Ihre Eingabe."),
                             MsgBox::Buttons::Ok, MsgBox::Icon::Information);
            });
    }
    // The calendar takes the typed date over here. recordBirthday later reads the date from the
    // calendar and not from the text.
    ValidateOnFocusOut(
        txtGebu, exempt, [this](const QString&) { return calGebu->TakeTxtBox(txtGebu); },
        [this] { calGebu->TellRefused(txtGebu); });
    // No time: the birthday is a date alone.
    ValidateOnFocusOut(
        cmbGebuTime->lineEdit(), exempt,
        [](const QString& text) { return text.isEmpty() || IsValidTimeText(text); },
        [] {
            MsgBox::show(QStringLiteral("Bitte geben Sie eine gültige Startzeit im Format hh:mm "
                                        "ein. (z.B. 12:30)"),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        });
}

// Ticking starts from today's date and the current time, whatever the fields held before.
// Unticking only disables the fields and leaves their text, which recordBirthday then ignores.
void frmVCFneu::chkGebu_Click() {
    const bool on = chkGebu->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtGebu, cmdGebuEdit, cmbGebuTime, lblcmbGebuTimePre})
        w->setEnabled(on);
    if (!on)
        return;
    calGebu->Today();
    calGebu->Value2TxtBox(txtGebu);
    cmbGebuTime->setEditText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

void frmVCFneu::cmdGebuEdit_Click() {
    // Space on the focused button leaves no box: check the date here as leaving it would.
    if (!ValidateNow(txtGebu))
        return;
    // With an empty field the calendar would open on whatever date it last held, so today goes
    // into both first.
    if (txtGebu->text().isEmpty()) {
        calGebu->Today();
        calGebu->Value2TxtBox(txtGebu);
    }
    const QPoint button = cmdGebuEdit->mapTo(this, QPoint(0, 0));
    // The point is in dialog coordinates. It puts the calendar's right edge one button width
    // beyond the button and its middle level with the button's top. A button at 300,200 that is 30
    // wide and a calendar of 200 by 160 give 160,120.
    calGebu->PopUpAt(QPoint(button.x() + 2 * cmdGebuEdit->width() - calGebu->width(),
                            button.y() - calGebu->height() / 2));
}

void frmVCFneu::cmdAbbruch_Click() {
    m_success = false;
    reject();
}

// Phone types 11 to 13 get a yes whatever the settings say. For the others the tick box in the
// settings decides, and while that window is not loaded the answer is no. Both the key filter and
// the save ask here, so they agree on what a name may hold.
bool frmVCFneu::namesMayBeUtf8() const {
    if (Sy.PhoneType >= 11 && Sy.PhoneType <= 13)
        return true;
    return frmEinstellungen::isLoaded() &&
           frmEinstellungen::instance().chkUTF8contcats->isChecked();
}

// Judges one typed character. Phone boxes also let characters above 255 through, so the check on
// leaving the box has the last word on a number. Names are free where UTF-8 is possible;
// everything else needs a place in code page 1252.
bool frmVCFneu::typedCharAllowed(QLineEdit* box, QChar c) const {
    if (box == txtTelPrivat || box == txtTelHandy || box == txtTelGeschaeft)
        return isNumberChar(c) || c.unicode() > 255;
    if ((box == txtNachName || box == txtVorname) && namesMayBeUtf8())
        return true;
    return cp1252::byteOf(c) >= 0;
}

// Gives 1980-12-24T08:30 with a time and 1980-12-24 without one. Ticked with an empty date means
// no birthday. Unticked gives m_keptBirthday, which is empty unless fillFromRow met a BirthdayTag,
// so unticking drops a birthday that was shown in the fields. The date comes from calGebu, so
// txtGebu must have passed its check first.
QString frmVCFneu::recordBirthday() const {
    if (chkGebu->isChecked()) {
        if (txtGebu->text().isEmpty())
            return QString();
        const QString date = calGebu->Value().toString(QStringLiteral("yyyy-MM-dd"));
        const QString time = cmbGebuTime->currentText();
        return time.isEmpty() ? date : date + QLatin1Char('T') + time;
    }
    return m_keptBirthday;
}

void frmVCFneu::cmdSpeichern_Click() {
    // What leaving a field checks also holds when Ctrl+Enter saves from inside it.
    for (QLineEdit* box :
         {txtTelPrivat, txtTelHandy, txtTelGeschaeft, txtGebu, cmbGebuTime->lineEdit()}) {
        if (!ValidateNow(box))
            return;
    }
    if (txtTelGeschaeft->text().isEmpty() && txtTelHandy->text().isEmpty() &&
        txtTelPrivat->text().isEmpty()) {
        RefuseField(txtTelPrivat, [] {
            MsgBox::show(QStringLiteral("Bitte geben Sie mindestens eine Telefonnummer ein."),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information, kSaveTitle);
        });
        return;
    }
    // Names go to the front when they are bound to code page 1252, so the first unfit field from
    // the top gets the focus. Where they may be UTF-8 they are left out of this check.
    QList<QLineEdit*> fitting = {txtTelPrivat, txtTelHandy, txtTelGeschaeft, txtEmail};
    if (!namesMayBeUtf8())
        fitting = QList<QLineEdit*>{txtNachName, txtVorname} + fitting;
    QLineEdit* unfit = nullptr;
    for (QLineEdit* box : fitting)
        if (!unfit && !cp1252::fits(box->text()))
            unfit = box;
    if (unfit || !cp1252::fits(recordBirthday())) {
        const auto tell = [] {
            MsgBox::show(QStringLiteral("Der Eintrag enthält Zeichen, die das Telefon nicht "
                                        "speichern kann."),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information, kSaveTitle);
        };
        // A birthday kept from the handset has no field of its own.
        if (unfit)
            RefuseField(unfit, tell);
        else
            tell();
        return;
    }
    VcfRecord rec;
    // Empty for a new entry; after a failed try it can be the id that the phone confirmed, see the
    // end of this method.
    rec.Luid = lblSpNr->text();
    rec.LastName = txtNachName->text();
    rec.FirstName = txtVorname->text();
    rec.HomePhone = txtTelPrivat->text();
    rec.WorkPhone = txtTelGeschaeft->text();
    rec.MobilePhone = txtTelHandy->text();
    rec.Email = txtEmail->text();
    rec.Birthday = recordBirthday();
    // The edited row steps aside under a temporary key, so the written row can enter the book
    // without meeting the old one. Key 12 becomes temp_12, or temp_12#2 if that is taken. After a
    // failed write the key already starts with temp_, so another press does not rename it again.
    if (!m_editKey.isEmpty() && !m_editKey.startsWith(QLatin1String("temp_"))) {
        QString temp = QStringLiteral("temp_") + m_editKey;
        for (int n = 2; m_book.contains(temp); ++n)
            temp = QStringLiteral("temp_") + m_editKey + QLatin1Char('#') + QString::number(n);
        if (m_book.rekey(m_editKey, temp))
            m_editKey = temp;
    }
    QStringList confirmed;
    // Each press is one operation: after a lost port it opens the port again.
    LinkOperation op(LinkOperation::OwnMessage, sinks());
    // Without a working operation or without m_mmc nothing is written and confirmed stays empty.
    // LinkOperation::sinks() is named in full because plain sinks() here means the dialog's own
    // method.
    const bool ok = op.ok() && m_mmc &&
                    VcfWriteEntries({rec}, LinkOperation::sinks(), m_book, *m_mmc, &confirmed);
    if (ok) {
        // The old row goes only after the write has succeeded; until then it stays in the book
        // under its temporary key.
        if (!m_editKey.isEmpty())
            m_book.remove(m_editKey);
        if (frmEinstellungen::isLoaded() &&
            frmEinstellungen::instance().chkShowSuccessPopup->isChecked())
            MsgBox::show(QStringLiteral("Eintrag gespeichert."), MsgBox::Buttons::Ok,
                         MsgBox::Icon::Information,
                         QStringLiteral("Korvo - Adressbuch bearbeiten"));
        m_success = true;
        accept();
        return;
    }
    // The handset holds the entry already: a retry replaces it instead of adding another.
    if (!confirmed.isEmpty())
        lblSpNr->setText(confirmed.last());
    // FailureText can come back without a text, and then no box appears. The dialog stays open
    // with its input in both cases.
    if (const auto text =
            FailureText(QStringLiteral("Fehler beim Schreiben des Adressbucheintrags.")))
        MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                     QStringLiteral("Korvo - Adressbuch bearbeiten"));
    m_success = false;
}

// Escape goes through the Cancel button instead of QDialog's own handling, so cmdAbbruch_Click
// runs. click() does nothing on a disabled button, so both shortcuts follow the state of their
// buttons.
void frmVCFneu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cmdAbbruch->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        cmdSpeichern->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmVCFneu::mouseMoveEvent(QMouseEvent* event) {
    tmrCalInvisible->start();
    QDialog::mouseMoveEvent(event);
}

// Sees events before the watched widget does. Returning true ends the event, so Ctrl+Enter and
// Escape are not handled a second time in keyPressEvent.
bool frmVCFneu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fraVCFAnschrift) {
        if (event->type() == QEvent::MouseMove)
            tmrCalInvisible->start();
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            cmdSpeichern->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cmdAbbruch->click();
            return true;
        }
        auto* box = qobject_cast<QLineEdit*>(watched);
        const QString t = key->text();
        // Only printable text is judged: control codes below 32 such as Backspace, and Ctrl
        // shortcuts such as paste, go through. The date field and the time's line edit are left to
        // their checks on leaving.
        if (box && box != txtGebu && box->parent() != cmbGebuTime && !t.isEmpty() &&
            t[0].unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier)) {
            for (const QChar c : t)
                if (!typedCharAllowed(box, c))
                    return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    return QDialog::eventFilter(watched, event);
}

// Binds the panel and the bar again for each save. The result carries the address of the member
// m_busy, so it must not outlive the dialog.
OperationSinks frmVCFneu::sinks() {
    m_staSink.setLabel(qobject_cast<QLabel*>(StatusPanel(sta, QStringLiteral("sta"))));
    m_prgSink.setBar(progBarStatus);
    return {sinkOf(m_staSink), sinkOf(m_prgSink), &m_busy};
}
