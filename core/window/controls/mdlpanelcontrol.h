#pragma once
// A control (in practice the progress bar) shown inside one panel of a window's status bar.
// Panels are widgets of the status bar created with AddStatusPanel; they are named by key,
// by 1-based index, or given as the panel widget itself.

#include <QString>
#include <QVariant>

class QLabel;
class QStatusBar;
class QWidget;

struct PanelError {
    int number; // 10001: not a status-bar panel, 10002: no such panel
    QString source;
};

// Adds a text panel keyed `key` (width 0: it stretches).
QLabel* AddStatusPanel(QStatusBar* bar, const QString& key, int widthPx = 0);
// The panel of a key or 1-based index; nullptr when there is none.
QWidget* StatusPanel(QStatusBar* bar, const QVariant& keyOrIndex);
// Sets a text panel's text (no-op when the key names no text panel).
void SetPanelText(QStatusBar* bar, const QString& key, const QString& text);

// Throw PanelError as described above.
QWidget* SetPanelControl(QWidget* control, QStatusBar* bar, const QVariant& panel,
                         bool fitBarHeight = false);
void AdjustControlToPanel(QWidget* control, QStatusBar* bar, const QVariant& panel,
                          bool fitBarHeight = false);
void ReleasePanelControl(QWidget* control, QWidget* newParent);
