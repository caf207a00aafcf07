#pragma once
// The provider entry dialog (phone types 1-4): name and number. Saving checks both and hands
// back one row; the caller puts it into its list.

#include "pbrows.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class ucHeadline;

class frmNEentry : public QDialog {
    Q_OBJECT
public:
    explicit frmNEentry(QWidget* parent = nullptr);

    // true: the dialog replaces the caller's selected row; false: it adds one.
    void Form_Present(bool blnEdit);
    bool editMode() const { return m_edit; }
    void LoadRow(const ProviderEntry& row);
    ProviderEntry entry() const { return m_entry; }

    ucHeadline* ucHeadline1;
    QGroupBox* Frame1;
    QLineEdit* txtName;
    QLineEdit* txtNr;
    QPushButton* cmdSpeicher;
    QPushButton* cmdCancel;

private:
    void cmdSpeicher_Click();

    bool m_edit = false;
    ProviderEntry m_entry;
};
