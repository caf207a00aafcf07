#pragma once
// The main window. For now its caption and status bar; the pages come with their own work.

#include <QMainWindow>

class QLabel;

class frmPB : public QMainWindow {
    Q_OBJECT
public:
    explicit frmPB(QWidget* parent = nullptr);

    // The one main window, created on first use.
    static frmPB& instance();
    static bool isLoaded();
    static void unload();

    // The status-bar panel keyed "sta" that receives the status texts.
    QLabel* sta = nullptr;
};
