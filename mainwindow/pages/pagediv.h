#pragma once
// The status page: the handset's maker, model, version and serial number, its signal and
// battery, and for phone type 1 its clock beside the PC's with a button that sets it.

#include "controls/widgetsinks.h"

#include <QVector>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PageDIV : public QWidget {
    Q_OBJECT
public:
    explicit PageDIV(QWidget* parent = nullptr);
    // The window disabled during exchanges (by default the page) and the status panel.
    void setServices(QWidget* busyWindow, QLabel* sta);
    // What the page's operations report to instead of its controls (tests record so).
    void replaceSinks(const OperationSinks& sinks) { m_replaced = sinks; }

    // Toolbar "refresh" on this page; every visit runs it.
    void DisplayRefresh();
    void cmdUhrSync_Click();

    // "Dd.mm.yyyy  hh:nn:ss".
    static QString ClockText(const class QDateTime& dateTime);
    // The icon shown for a signal level (1..5) or battery level (0..4); -1: keep the old one.
    static int SignalIconIndex(int level);
    static int BatteryIconIndex(int level);

    QLabel* lblHersteller = nullptr;
    QLabel* lblTyp = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblSerNr = nullptr;
    QLabel* lblRxQualPre = nullptr;
    QLabel* imgRx = nullptr;
    QLabel* lblRxQual = nullptr;
    QLabel* lblAkkuPre = nullptr;
    QLabel* imgBat = nullptr;
    QLabel* lblAkku = nullptr;
    QVector<QLabel*> imgRxSource;
    QVector<QLabel*> imgBatSource;
    QWidget* picXPfraUhr = nullptr;
    QGroupBox* fraUhr = nullptr;
    QVector<QLabel*> lblUhrPre;
    QLineEdit* txtTimePC = nullptr;
    QLineEdit* txtTimePhone = nullptr;
    QPushButton* cmdUhrSync = nullptr;

private:
    OperationSinks sinks();
    // A text of the running operation.
    void status(const QString& text);
    void showClock(bool ok, const class QDateTime& phone);
    void clockNotSupported();
    // False after a loss: the page keeps what it showed.
    bool refreshSignal();
    bool refreshBattery();

    QWidget* m_busyWindow = this;
    LabelPanel m_sta;
    WindowBusy m_busy;
    OperationSinks m_replaced;
};
