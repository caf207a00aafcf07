#pragma once
// The settings dialog: the COM port for the handset search and four options. One instance
// stays loaded for the whole run; its check boxes are the live option values other windows
// read. The serial port itself belongs to the application (eComm()), not to this dialog.

#include "timebase.h"

#include <QDialog>
#include <QVector>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class ucHeadline;

// The main window lives above core and the start window above the settings; their owners
// fill these in.
struct SettingsDialogHooks {
    std::function<void()> showMainWindow;
    std::function<void()> hideMainWindow;
    std::function<void()> unloadMainWindow;
    std::function<void()> loadStartWindow; // a fresh start window runs the start-up again
};
SettingsDialogHooks& settingsDialogHooks();

class frmEinstellungen : public QDialog {
    Q_OBJECT
public:
    // The one dialog, loaded on first use and kept until the program ends.
    static frmEinstellungen& instance();
    static bool isLoaded();
    // Tests begin each case with the dialog not loaded and the ports not yet probed, as at
    // the start of a run.
    static void unloadForTests();

    // Shown by the search after a failed port open: there is no main window to go back to.
    void ShowWithoutCancel();
    // Shown from the main window, which has hidden itself.
    void ShowWithCancel();

    // The list entry of a port: "COM n", and the description in parentheses when known.
    static QString ComEntryText(int port, const QString& description);

    ucHeadline* ucHeadline1 = nullptr;
    ucHeadline* ucHeadline2 = nullptr;
    ucHeadline* ucHeadline3 = nullptr;
    QComboBox* cmbCom = nullptr;
    QVector<QLabel*> lblStatic;
    QLabel* lblCheckCOMs = nullptr;
    QLabel* lblUSBInfo = nullptr;
    QLabel* label1 = nullptr;
    QCheckBox* chkAutoBackup = nullptr;
    QCheckBox* chkSwWarnung = nullptr;
    QCheckBox* chkShowSuccessPopup = nullptr;
    QCheckBox* chkUTF8contcats = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAbbruch = nullptr;
    timebase::Timer* tmrRefresh = nullptr;
    QFrame* frameCom = nullptr;

public slots:
    void cmdOK_Click();
    void cmdAbbruch_Click();
    void lblCheckCOMs_Click();
    void lblUSBInfo_Click();
    void label1_Click();
    void tmrRefresh_Timer();
    // Escape: Cancel where Cancel is offered.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmEinstellungen();
    void Form_Load();
    void Form_Activate();
    void fillPortList(const QList<int16_t>& numbers);
};

// Copies the stored settings from the INI file into the dialog's controls.
void LoadSettings();
