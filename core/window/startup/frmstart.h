#pragma once
// The start window: the first window of the program. Its Form_Load runs the start-up
// (startup.h); while the handset search runs it shows what is tried and lets the user cancel.

#include "controls/widgetsinks.h"
#include "startup/startup.h"
#include "timebase.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// Loads the start window afresh and runs its start-up: shows it with the search started,
// or leaves the settings dialog up, or ends the program.
StartResult LoadStartWindow();
// Lets the search and the settings dialog, which live below, reach the start window.
void InstallStartWindowHooks();

class frmStart : public QWidget, public StartWindow {
    Q_OBJECT
public:
    explicit frmStart(QWidget* parent = nullptr);
    ~frmStart() override;

    // The one start window, created on first use.
    static frmStart& instance();
    static bool isLoaded();
    // Closes the window; the next instance() loads it afresh.
    static void unload();

    // Every start-up step in its order; ends with the search's timer started, or with the
    // settings dialog shown, or with the program to be ended.
    StartResult Form_Load();
    // Places the controls over the splash picture.
    void LayoutOnSplash() override;
    void hideForSettings() override;
    void resetCancel() override;
    void setCaption(const QString& caption) override;
    void startSearchTimer() override;

    QLabel* picPreload = nullptr; // invisible; carries the splash picture
    QLabel* lblStatusPre = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblEsc = nullptr;
    QProgressBar* progbarStart = nullptr;
    timebase::Timer* tmrStart = nullptr;
    // The search's cancel flag.
    bool blnEsc = false;
    // lblStatus, progbarStart and blnEsc as the search sees them.
    LabelPanel statusSink;
    BarGauge barSink;
    struct EscCancel final : CancelSink {
        bool& flag;
        explicit EscCancel(bool& f) : flag(f) {}
        bool isChecked() const override { return flag; }
        void reset() override { flag = false; }
    } escCancel{blnEsc};
    // The search's busy state holds tmrStart stopped.
    struct TimerHold final : BusySink {
        frmStart& window;
        explicit TimerHold(frmStart& w) : window(w) {}
        void setBusy(bool busy) override;
    } timerHold{*this};

public slots:
    void lblEsc_Click();
    void tmrStart_Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
