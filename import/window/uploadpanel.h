#pragma once
// Where the ticked rows go: into the main window's list, or up to the handset as vCards with
// the window held busy and the status panel and bar showing the records as they go.

#include "importhost.h"

#include <QObject>
#include <QPointer>

class PreviewPanel;
class QLabel;
class QProgressBar;
class QWidget;

class UploadPanel : public QObject {
    Q_OBJECT
public:
    UploadPanel(ImportHost& host, QWidget* window, QLabel* status, QProgressBar* bar,
                QObject* parent = nullptr);

    enum class Outcome { NothingSent, Uploaded, Failed };

    // True when rows went over (the preview shows them unticked).
    bool toList(PreviewPanel& preview, ImportDestination destination);
    Outcome toHandset(PreviewPanel& preview);
    bool uploading() const { return m_uploading; }
    // A close during the upload waits for its end.
    void closeAfterUpload() { m_closeAfterUpload = true; }
    bool closeRequested() const { return m_closeAfterUpload; }

private:
    ImportHost& m_host;
    QWidget* m_window;
    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_bar;
    bool m_uploading = false;
    bool m_closeAfterUpload = false;
};
