#pragma once
// The dialling-prefix dialog: shows the four prefixes the handset reported and writes them
// back, or switches the prefixes off.

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class ucHeadline;

class frmVorwahl : public QDialog {
    Q_OBJECT
public:
    explicit frmVorwahl(QWidget* parent = nullptr);

    // Fills the fields from a prefix reply ("A,B,C,D"; ",,," = switched off).
    void Form_Present(const QString& strVw);

    ucHeadline* ucHeadline1 = nullptr;
    QLabel* lblIntro = nullptr;
    QFrame* Picture1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtVw[4] = {};
    QLabel* label1[9] = {};
    QCheckBox* chkUseVw = nullptr;
    QPushButton* cmdSpeicher = nullptr;
    QPushButton* cmdCancel = nullptr;
    QStatusBar* sta = nullptr;

    void cmdSpeicher_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chkUseVw_Click();
    void setStatus(const QString& text);
};
