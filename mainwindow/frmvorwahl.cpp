/*
 * Builds the dialog for the phone's country and area code settings: four number fields, A to D,
 * and a tick box that turns the codes on or off. Form_Present fills it from a reply text, and
 * chkUseVw_Click enables the fields or disables and empties them. cmdSpeicher_Click has the fields
 * checked and sends them as one command in a link operation of its own. A successful send closes
 * the dialog; a refused field or a failed send leaves it open with the input kept.
 */
#include "frmvorwahl.h"

#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "controls/ucheadline.h"
#include "controls/validatefocus.h"
#include "controls/widgetsinks.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "text/mdlkonverter.h"
#include "vorwahl.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

frmVorwahl::frmVorwahl(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmVorwahl"));
    setWindowTitle(QStringLiteral("Korvo - Vorwahlnummern"));
    setModal(true);

    ucHeadline1 = new ucHeadline(this);
    ucHeadline1->setObjectName(QStringLiteral("ucHeadline1"));
    ucHeadline1->setCaption(QStringLiteral("Vorwahlnummern"));

    lblIntro = new QLabel(this);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);
    lblIntro->setText(QStringLiteral(
        "Ihr Gigaset verfügt über die Funktion, Landes- und Ortsvorwahlen einzustellen.\r\n"
        "Das Telefon verwendet diese Einstellungen um telefonintern Nummer in ein vorgegebenes "
        "Format zu überführen. Das Telefon unterzieht unter anderem jede Telefonnummer, die an "
        "Korvo gesendet wird dieser Formatierung.\r\nSind die Einstellungen falsch, erscheinen "
        "Nummern in Korvo mit falsch beginnenden Vorwahlen. Es ist daher ABSOLUT NOTWENDIG, die "
        "richtigen Einstellungen vor zu nehmen. Alternativ können Sie die Vorwahlen "
        "abschalten."));

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Frame1 = new QGroupBox(QStringLiteral("Provider"), Picture1);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    static const char* const captions[8] = {"A", "Landesvorwahl:", "-", "C", "-", "B",
                                            "D", "Ortsvorwahl"};
    // Labels 0 to 7 belong to Frame1. Label 8, the long help text, belongs to the dialog, so
    // disabling the frame does not grey it out.
    for (int i = 0; i < 9; ++i) {
        label1[i] = new QLabel(i < 8 ? QString::fromUtf8(captions[i]) : QString(),
                               i < 8 ? static_cast<QWidget*>(Frame1) : this);
        label1[i]->setObjectName(QStringLiteral("label1_%1").arg(i));
    }
    label1[8]->setWordWrap(true);
    label1[8]->setText(QStringLiteral(
        "Feld A: Internationale \"Rauswahl\", mit der Telefonnummern ins Ausland beginnen. Für "
        "Deutschland immer 00. Das + ist nicht möglich.\r\n"
        "Feld B: Internationale Landesvorwahl ohne Rauswahl. Für Deutschland immer 49 für "
        "Österreich 43 und für die Schweiz 41 etc.\r\n"
        "Feld C: Nationale \"Rauswahl\", mit der man aus seiner Stadt in andere Städte "
        "innerhalb des eigenen Landes rauswählt. In Deutschland immer 0\r\n"
        "Feld D: Vorwahl der Stadt, in der man lebt aber ohne die nationale Rauswahl. Also die "
        "Ortsvorwahl ohne die Null am Anfang. (Beispiel Berlin 030 > Feld D = 30)\r\n\r\n"
        "Beispiel Bielefeld, Vorwahl 0521.  A=00 B=49 C=0 D=521\r\n"
        "Beispiel Berlin, Vorwahl 030.  A=00 B=49 C=0 D=30"));
    // txtVw runs in the order A, B, C, D, and kVorwahlMaxLen is read with the same index.
    for (int i = 0; i < 4; ++i) {
        txtVw[i] = new QLineEdit(Frame1);
        txtVw[i]->setObjectName(QStringLiteral("txtVw_%1").arg(i));
        txtVw[i]->setMaxLength(kVorwahlMaxLen[i]);
        txtVw[i]->installEventFilter(this);
    }
    // The fields are the A to D the help text explains.
    const int fieldLabel[4] = {0, 5, 3, 6};
    // The captions are in another order than the fields: txtVw[1] is B, whose letter is label1[5],
    // and txtVw[2] is C with label1[3].
    for (int i = 0; i < 4; ++i)
        label1[fieldLabel[i]]->setBuddy(txtVw[i]);
    // Row 1 holds A and B, row 3 holds C and D. The Bielefeld example from the help text reads 00
    // - 49 above and 0 - 521 below.
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(label1[1], 0, 0, 1, 4);
    grid->addWidget(label1[0], 1, 0);
    grid->addWidget(txtVw[0], 1, 1);
    grid->addWidget(label1[2], 1, 2);
    grid->addWidget(txtVw[1], 1, 3);
    grid->addWidget(label1[5], 1, 4);
    grid->addWidget(label1[7], 2, 0, 1, 4);
    grid->addWidget(label1[3], 3, 0);
    grid->addWidget(txtVw[2], 3, 1);
    grid->addWidget(label1[4], 3, 2);
    grid->addWidget(txtVw[3], 3, 3);
    grid->addWidget(label1[6], 3, 4);
    auto* pictureLayout = new QVBoxLayout(Picture1);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addWidget(Frame1);

    chkUseVw = new QCheckBox(QStringLiteral("Vorwahlnummern benutzen"), this);
    chkUseVw->setObjectName(QStringLiteral("chkUseVw"));
    chkUseVw->setTristate(true);
    // Starts in the third state so that the first Form_Present changes the state whether the codes
    // are on or off. stateChanged then fires and chkUseVw_Click brings the fields in line.
    // Everywhere else in this class the third state counts as on.
    chkUseVw->setCheckState(Qt::PartiallyChecked);
    connect(chkUseVw, &QCheckBox::stateChanged, this, [this] { chkUseVw_Click(); });

    cmdSpeicher = new QPushButton(QStringLiteral("&Speichern"), this);
    cmdSpeicher->setObjectName(QStringLiteral("cmdSpeicher"));
    cmdSpeicher->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdSpeicher, &QPushButton::clicked, this, &frmVorwahl::cmdSpeicher_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    sta = new QStatusBar(this);
    sta->setObjectName(QStringLiteral("sta"));
    sta->setSizeGripEnabled(false);
    AddStatusPanel(sta, QStringLiteral("sta"));

    auto* fields = new QHBoxLayout;
    fields->addWidget(Picture1);
    fields->addWidget(label1[8], 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkUseVw);
    buttons->addStretch();
    buttons->addWidget(cmdSpeicher);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(ucHeadline1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(9, 9, 9, 9);
    body->addWidget(lblIntro);
    body->addLayout(fields);
    body->addLayout(buttons);
    main->addLayout(body);
    main->addWidget(sta);
    setTabOrder(txtVw[0], txtVw[1]);
    setTabOrder(txtVw[1], txtVw[2]);
    setTabOrder(txtVw[2], txtVw[3]);
    setTabOrder(txtVw[3], chkUseVw);
    setTabOrder(chkUseVw, cmdSpeicher);
    setTabOrder(cmdSpeicher, cmdCancel);
    for (QLineEdit* box : txtVw) {
        // An empty field may be left, since whether one is allowed is decided on saving by
        // VorwahlCheckFields. Cancel is exempt so that the dialog can be given up with wrong
        // input.
        ValidateOnFocusOut(
            box, {cmdCancel},
            [](const QString& text) { return text.isEmpty() || IsNonNegativeInteger(text); },
            [] {
                MsgBox::show(QStringLiteral("Bitte geben Sie nur Ziffern ein."),
                             MsgBox::Buttons::Ok, MsgBox::Icon::Information);
            });
    }
}

// A reply that cannot be split leaves the fields as they are. When it can, fields must hold at
// least four parts in the order A to D. The tick box comes last: if it changes to off, its handler
// empties the fields again.
void frmVorwahl::Form_Present(const QString& strVw) {
    QStringList fields;
    if (VorwahlSplitReply(strVw, fields)) {
        for (int i = 0; i < 4; ++i)
            txtVw[i]->setText(fields[i]);
    }
    chkUseVw->setCheckState(VorwahlSwitchedOff(strVw) ? Qt::Unchecked : Qt::Checked);
}

// Switching off empties the fields, so ticking the box again starts with blank ones and not with
// the earlier numbers.
void frmVorwahl::chkUseVw_Click() {
    const bool on = chkUseVw->checkState() != Qt::Unchecked;
    Frame1->setEnabled(on);
    for (QLineEdit* t : txtVw) {
        // Needed besides the frame: a child that was disabled by its own call stays disabled when
        // its parent is enabled again.
        t->setEnabled(on);
        if (!on)
            t->clear();
    }
    for (QLabel* l : label1)
        l->setEnabled(on || l == label1[8]);
}

void frmVorwahl::setStatus(const QString& text) {
    SetPanelText(sta, QStringLiteral("sta"), text);
}

void frmVorwahl::cmdSpeicher_Click() {
    const bool on = chkUseVw->checkState() != Qt::Unchecked;
    QStringList fields;
    for (QLineEdit* t : txtVw)
        fields << t->text();
    // Receives the index of the field to go back to; if the check does not set it, that is field
    // A.
    int refused = 0;
    const QString refusal = VorwahlCheckFields(fields, on, &refused);
    if (!refusal.isEmpty()) {
        // The icon hangs on the first word of the refusal text, so rewording that message where it
        // is made also changes the icon here.
        const bool empty = refusal.startsWith(QLatin1String("Mindestens"));
        RefuseField(txtVw[refused], [&] {
            MsgBox::show(refusal, MsgBox::Buttons::Ok,
                         empty ? MsgBox::Icon::Exclamation : MsgBox::Icon::Information);
        });
        return;
    }
    // Its own operation: the dialog never opens inside another one.
    WindowBusy busy(this);
    // The two null sinks mean that progress is not shown through the operation; this method writes
    // the status panel itself. busy is declared first because op holds its address and must be
    // destroyed before it.
    LinkOperation op(OperationSinks{nullptr, nullptr, &busy});
    // Leaves the dialog open with its input; this method shows no message of its own in that case.
    if (!op.ok())
        return;
    setStatus(QStringLiteral("Setze Vorwahl Einstellungen..."));
    if (VorwahlSend(VorwahlCommand(fields, on))) {
        setStatus(QString());
        accept();
        return;
    }
    // The sentence given here is the default. FailureText can come back without a text, and then
    // only the status panel below reports the failure.
    if (const auto text = FailureText(QStringLiteral("Die Vorwahleinstellungen konnten nicht "
                                                     "gesetzt werden. Bitte prüfen Sie Ihre "
                                                     "Eingaben.")))
        MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Information);
    setStatus(StatusText(QStringLiteral("Vorwahl nicht gesetzt.")));
}

// Filters the keys of the four fields: true swallows a key, false hands it on to the box.
bool frmVorwahl::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        // Keys without text, such as the arrows, and the clipboard shortcuts pass. Pasted text is
        // therefore not filtered here, and the check on leaving the field has to judge it.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::Cut) || t.isEmpty())
            return false;
        const QChar c = t[0];
        // Of the characters from 32 to 255 only digits pass: 5 goes through, while a and + are
        // swallowed. Control codes and characters above 255 also go through, the latter again left
        // to the check on leaving.
        const bool passes = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                            c == QLatin1Char('\b') || c.unicode() > 255 || c.unicode() < 32;
        return !passes;
    }
    return QDialog::eventFilter(watched, event);
}
