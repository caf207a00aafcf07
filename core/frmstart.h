#pragma once
// The start window: the first window of the program. Its Form_Load runs the start-up
// (startup.h); while the handset search runs it shows what is tried and lets the user cancel.

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;
enum class StartResult;

class frmStart : public QWidget {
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
    void LayoutOnSplash();

    QLabel* picPreload = nullptr; // invisible; carries the splash picture
    QLabel* lblStatusPre = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblEsc = nullptr;
    QProgressBar* progbarStart = nullptr;
    QTimer* tmrStart = nullptr;
    // The search's cancel flag.
    bool blnEsc = false;

public slots:
    void lblEsc_Click();
    void tmrStart_Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
