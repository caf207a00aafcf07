/*
 * Asks for a provider's name and number and hands them back as one entry. The caller sets the mode
 * with Form_Present and can fill the boxes with LoadRow before running the dialog. Unsuitable
 * characters are cut as they are typed, and saving stores m_entry before it accepts; cancelling
 * leaves m_entry untouched.
 */
#include "frmneentry.h"

#include "controls/ucheadline.h"
#include "controls/validatefocus.h"
#include "msgbox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmNEentry::frmNEentry(QWidget* parent)
    : QDialog(parent), ucHeadline1(new ucHeadline(this)),
      Frame1(new QGroupBox(QStringLiteral("Provider"))), txtName(new QLineEdit),
      txtNr(new QLineEdit), cmdSpeicher(new QPushButton(QStringLiteral("&Speichern"))),
      cmdCancel(new QPushButton(QStringLiteral("&Abbruch"))) {
    setObjectName(QStringLiteral("frmNEentry"));
    ucHeadline1->setObjectName(QStringLiteral("ucHeadline1"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    txtName->setObjectName(QStringLiteral("txtName"));
    txtNr->setObjectName(QStringLiteral("txtNr"));
    cmdSpeicher->setObjectName(QStringLiteral("cmdSpeicher"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    ucHeadline1->setCaption(QStringLiteral("Eintrag"));
    // The limits also hold for LoadRow, since a line edit shortens text set by code to its maximum
    // length.
    txtName->setMaxLength(16);
    txtNr->setMaxLength(32);
    cmdSpeicher->setDefault(true);

    auto* form = new QFormLayout(Frame1);
    form->addRow(QStringLiteral("Name"), txtName);
    form->addRow(QStringLiteral("Nummer"), txtNr);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSpeicher);
    buttons->addWidget(cmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(ucHeadline1);
    top->addWidget(Frame1);
    top->addLayout(buttons);
    setTabOrder(txtName, txtNr);
    setTabOrder(txtNr, cmdSpeicher);
    setTabOrder(cmdSpeicher, cmdCancel);

    connect(cmdSpeicher, &QPushButton::clicked, this, &frmNEentry::cmdSpeicher_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* box : {txtName, txtNr}) {
        connect(box, &QLineEdit::textChanged, this, [box](const QString& text) {
            const QString cut = box->objectName() == QLatin1String("txtName")
                                    ? CutToNameChars(text)
                                    : CutToNumberChars(text);
            // Setting the cut text sends textChanged again; the chain ends with the run that finds
            // nothing to cut. The cursor is put at the end of the new text.
            if (cut != text) {
                box->setText(cut);
                box->setCursorPosition(int(cut.size()));
            }
        });
    }
    setWindowTitle(QStringLiteral("Korvo - Provider"));
}

void frmNEentry::Form_Present(bool blnEdit) {
    m_edit = blnEdit;
}

void frmNEentry::LoadRow(const ProviderEntry& row) {
    txtName->setText(row.name);
    txtNr->setText(row.number);
}

void frmNEentry::cmdSpeicher_Click() {
    // With both boxes empty the name is the one refused. The dialog stays open and m_entry keeps
    // its value.
    if (txtName->text().isEmpty() || txtNr->text().isEmpty()) {
        RefuseField(txtName->text().isEmpty() ? txtName : txtNr, [] {
            MsgBox::show(QStringLiteral("Bitte geben Sie Namen und Nummer ein!"),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
        });
        return;
    }
    // Filled before accept(), because the caller reads entry() once the dialog has closed.
    m_entry = {txtName->text(), txtNr->text()};
    accept();
}
