#pragma once
// The phone book entry dialog (phone types 1-4): name, number, an optional anniversary with
// time and reminder melody, and on types 2-4 the VIP mark with its melody. Saving checks the
// fields and hands back one row; the caller puts it into its list.

#include "pbrows.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ucCalendar;
class ucHeadline;

class frmTBentry : public QDialog {
    Q_OBJECT
public:
    explicit frmTBentry(QWidget* parent = nullptr);

    // true: the dialog replaces the caller's selected row; false: it adds one.
    void Form_Present(bool blnEdit);
    bool editMode() const { return m_edit; }
    // Fills the fields from a row (the edit route).
    void LoadRow(const PhoneBookEntry& row);
    // The row made by the last successful save.
    PhoneBookEntry entry() const { return m_entry; }

    ucHeadline* hdl;
    QGroupBox* Frame1;
    QLineEdit* txtName;
    QLineEdit* txtNr;
    QCheckBox* chkUsebDate;
    QLabel* lblAm;
    QLineEdit* txtbDate;
    QToolButton* cmdEditDate;
    QLabel* lblUm;
    QComboBox* cmbTime;
    QLabel* lblAlarm;
    QComboBox* cmbAlarm;
    QLabel* lblCalNotive;
    QCheckBox* chkVip;
    QLabel* lblcmbVipSndPre;
    QComboBox* cmbVipSnd;
    ucCalendar* calDate;
    QPushButton* cmdSpeicher;
    QPushButton* cmdCancel;

private:
    void Form_Load();
    void chkUsebDate_Click();
    void chkVip_Click();
    void cmdEditDate_Click();
    void cmdSpeicher_Click();
    void txtName_Change();
    void txtNr_Change();

    bool m_edit = false;
    PhoneBookEntry m_entry;
};
