#pragma once
// The small credits window. While it is open the main window is hidden; closing it (Esc or
// the close box) brings the main window back.

#include <QPointer>
#include <QWidget>

class QLabel;

class frmFun : public QWidget {
    Q_OBJECT
public:
    // `mainWindow` is shown again when this window closes. Deletes itself on close.
    explicit frmFun(QWidget* mainWindow);

    QLabel* Image1 = nullptr;
    QLabel* label1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> m_mainWindow;
};
