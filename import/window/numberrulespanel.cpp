/*
 * Holds the controls for two rules that rewrite phone numbers, the own country code and the digits
 * for an outside line, and hands their state to the import as a RuleOptions. The two place methods
 * create the controls, so both must run before the panel is restored, shown or asked for its
 * options. Accepted changes go out as changed(); the numbers themselves are rewritten elsewhere,
 * from options(). Settings pass through restore() and save(), which cover only some of the
 * controls. For vCards the country rule is hidden and reported as off.
 */
#include "numberrulespanel.h"

#include "controls/accessiblenames.h"
#include "controls/validatefocus.h"
#include "msgbox.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

using namespace importpanel;

NumberRulesPanel::NumberRulesPanel(PreviewKind kind, QObject* parent)
    : QObject(parent), m_vcf(kind == PreviewKind::Vcf) {}

// ---- the own country code and turning +49 into 0
void NumberRulesPanel::placeCountryRule(QBoxLayout* layout) {
    // The caption is longer than the column is wide: a wrapped label beside the box.
    const QString caption49 =
        QStringLiteral("Internationale Vorwahl (+ oder 00) bei inländischen Nummern "
                       "gigasetgerecht umwandeln (empfohlen)");
    chk49_00 = named(new QCheckBox, QStringLiteral("chk49_00"));
    // The box has no text of its own, as the caption stands in a label beside it, so a screen
    // reader gets the caption from here.
    chk49_00->setAccessibleName(caption49);
    chk49_00->setChecked(true);
    lbl49_00 = named(new QLabel(caption49), QStringLiteral("lbl49_00"));
    lbl49_00->setWordWrap(true);
    lbl49_00->setBuddy(chk49_00);
    lbl49_00->installEventFilter(this);
    lblStatic13 =
        named(new QLabel(QStringLiteral("Eigene Landesvorwahl")), QStringLiteral("lblStatic13"));
    txtCountry = named(new QLineEdit, QStringLiteral("txtCountry"));
    txtCountry->setMaxLength(4);
    txtCountry->setToolTip(
        QStringLiteral("Eigene Landesvorwahl beginnt mit + (z.B. +49 für Deutschland)"));
    auto* row49 = new QHBoxLayout;
    row49->addWidget(chk49_00, 0, Qt::AlignTop);
    row49->addWidget(lbl49_00, 1);
    layout->addLayout(row49);
    lblStatic13->setBuddy(txtCountry);
    layout->addWidget(lblStatic13);
    layout->addWidget(txtCountry);

    // Connected after setChecked(true), so building the controls sends no changed().
    connect(chk49_00, &QCheckBox::stateChanged, this, [this](int state) {
        txtCountry->setEnabled(state != Qt::Unchecked);
        emit changed();
    });
}

// ---- the digits for an outside line
void NumberRulesPanel::placeAmtRule(QBoxLayout* layout) {
    chkAmt = named(new QCheckBox(QStringLiteral("Amtsholung - Diese Ziffern voranstellen")),
                   QStringLiteral("chkAmt"));
    chkAmt->setToolTip(QStringLiteral("Jeder Rufnummer diese Nummer zur Amtsholung voranstellen"));
    txtAmt = named(new QLineEdit, QStringLiteral("txtAmt"));
    txtAmt->setMaxLength(3);
    txtAmt->setMaximumWidth(50);
    txtAmt->setEnabled(false);
    txtAmt->setToolTip(
        QStringLiteral("Ziffer für Amtsholung in Telefonanlagen. Nur nötig bei Telefonanlagen."));
    chkAmtNurWenn = named(new QCheckBox(QStringLiteral("nur wenn Nummer min.")),
                          QStringLiteral("chkAmtNurWenn"));
    chkAmtNurWenn->setEnabled(false);
    cmbAmtMinLen = named(new QComboBox, QStringLiteral("cmbAmtMinLen"));
    cmbAmtMinLen->addItems({"3", "4", "5", "6", "7", "8"});
    cmbAmtMinLen->setEnabled(false);
    label1 = named(new QLabel(QStringLiteral("Ziffern lang.")), QStringLiteral("label1"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{chkAmt, txtAmt, chkAmtNurWenn, cmbAmtMinLen, label1})
        layout->addWidget(w);
    NameAfter(txtAmt, QStringLiteral("Amtsholung"));
    NameAfter(cmbAmtMinLen, chkAmtNurWenn->text() + QLatin1Char(' ') + label1->text());

    connect(chkAmt, &QCheckBox::stateChanged, this, [this](int state) {
        const bool on = state == Qt::Checked;
        txtAmt->setEnabled(on);
        chkAmtNurWenn->setEnabled(on);
        // Switching the outside line off also clears the length condition, so ticking it again
        // starts without one and options() does not report the condition alone.
        if (!on) {
            chkAmtNurWenn->setChecked(false);
            cmbAmtMinLen->setEnabled(false);
        }
        emit changed();
    });
    connect(chkAmtNurWenn, &QCheckBox::stateChanged, this, [this](int state) {
        cmbAmtMinLen->setEnabled(state == Qt::Checked);
        emit changed();
    });
    // activated comes only from a choice by the user, so the setCurrentText() in restore() sends
    // nothing.
    connect(cmbAmtMinLen, &QComboBox::activated, this, [this] { emit changed(); });
}

// Both rules change every number in the preview: an accepted entry refreshes it.
void NumberRulesPanel::checkTyped(QWidget* cancel) {
    // Makes the check for one box: refused text returns false and sends nothing, accepted text
    // sends changed() first. `accepts` is captured by value because the returned function outlives
    // this call.
    const auto refreshIf = [this](bool (*accepts)(const QString&)) {
        return [this, accepts](const QString& text) {
            if (!accepts(text))
                return false;
            emit changed();
            return true;
        };
    };
    ValidateOnFocusOut(txtAmt, {cancel}, refreshIf(IsNonNegativeInteger), [] {
        MsgBox::show(
            QStringLiteral("Bitte geben Sie für die Amtsholung einen Wert von 0 bis 999 ein."),
            MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
    });
    ValidateOnFocusOut(txtCountry, {cancel}, refreshIf(IsValidCountryCode), [this] {
        MsgBox::show(QStringLiteral("Bitte geben Sie die eigene Ladesvorwahl mit einem + "
                                    "beginnend ein. Für Deutschland +49"),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        emit changed();
    });
}

void NumberRulesPanel::showForKind() {
    // The outside line rule stays visible for vCards too.
    for (QWidget* w : std::initializer_list<QWidget*>{txtCountry, lblStatic13, chk49_00, lbl49_00})
        w->setVisible(!m_vcf);
}

void NumberRulesPanel::restore() {
    const QString country = iniStr("txtCountry", "+49");
    // The length is tested before setText() because the box would cut the text to four characters:
    // a stored +49123 becomes +49 and not +491.
    txtCountry->setText(IsValidCountryCode(country) && country.size() <= 4 ? country
                                                                           : QStringLiteral("+49"));
    restoreCheck(chkAmt, "chkAmt", 0);
    const QString amt = iniStr("txtAmt", "0");
    // Likewise a stored 1234 falls back to 0 instead of being cut to 123.
    txtAmt->setText(IsNonNegativeInteger(amt) && amt.size() <= 3 ? amt : QStringLiteral("0"));
    // stateChanged is not sent when the restored state equals the old one, so the enabled states
    // are set here directly.
    txtAmt->setEnabled(chkAmt->isChecked());
    chkAmtNurWenn->setEnabled(chkAmt->isChecked());
    // The least length and its tick are not stored: each window starts with 3 and no condition.
    cmbAmtMinLen->setCurrentText(QStringLiteral("3"));
}

void NumberRulesPanel::save(const IniPut& put) const {
    put.str("txtCountry", txtCountry->text());
    put.num("chkAmt", vbValue(chkAmt));
    put.str("txtAmt", txtAmt->text());
}

RuleOptions NumberRulesPanel::options() const {
    RuleOptions o;
    // Only a full tick counts. The country and the digits are filled in either way, so the flags
    // tell whether they apply.
    o.countryRule = !m_vcf && chk49_00->checkState() == Qt::Checked;
    o.country = txtCountry->text();
    o.amt = chkAmt->checkState() == Qt::Checked;
    o.amtDigits = txtAmt->text();
    o.amtOnlyIfLength = chkAmtNurWenn->checkState() == Qt::Checked;
    o.amtMinLength = CaptionNumber(cmbAmtMinLen->currentText());
    return o;
}

// A click on the wrapped caption ticks the box, as a check box's own text would.
bool NumberRulesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbl49_00 && event->type() == QEvent::MouseButtonRelease &&
        chk49_00->isEnabled()) {
        // toggle() sends stateChanged, so the country box and the preview follow as if the box
        // itself had been clicked.
        chk49_00->toggle();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
