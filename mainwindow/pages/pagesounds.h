#pragma once
// The ringtone page (phone types 2-4): the handset's melody list and the melody and volume
// of its four events. A user's choice in a combo is sent to the handset at once.

#include "controls/widgetsinks.h"
#include "mdlav.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QTreeWidget;

class PageSounds : public QWidget {
    Q_OBJECT
public:
    explicit PageSounds(QWidget* parent = nullptr);

    // The window disabled during exchanges, the status panel, the progress bar and the
    // flag that holds the combos back; by default the page itself and its own flag.
    void setServices(QWidget* busyWindow, QLabel* sta, QProgressBar* prg, bool* noCmbChange);
    // What the page's operations report to instead of its controls (tests record so).
    void replaceSinks(const OperationSinks& sinks) { m_replaced = sinks; }

    // The volume combos' entries "1".."5" and "ansteigend".
    void FillVolumeCombos();
    // Melody list, then the four assignments (toolbar "refresh"; the window's start).
    void ReadAll(double pauseBetween);
    void Refresh();

    void cmbWrexID_Click();
    void cmbWrinID_Click();
    void cmbWrapID_Click();
    void cmbWralID_Click();

    RingtoneControls controls() const;

    QTreeWidget* LvwSounds = nullptr;
    QComboBox* cmbWrexID = nullptr;
    QComboBox* cmbWrinID = nullptr;
    QComboBox* cmbWrapID = nullptr;
    QComboBox* cmbWralID = nullptr;
    QComboBox* cmbWrexVol = nullptr;
    QComboBox* cmbWrinVol = nullptr;
    QComboBox* cmbWrapVol = nullptr;
    QComboBox* cmbWralVol = nullptr;

private:
    void assignmentChanged(int row);
    OperationSinks sinks();

    QWidget* m_busyWindow = this;
    LabelPanel m_sta;
    BarGauge m_prg;
    WindowBusy m_busy;
    OperationSinks m_replaced;
    bool m_ownNoCmbChange = false;
    bool* m_noCmbChange = &m_ownNoCmbChange;
};
