#pragma once
// The file-system page of the main window: one handset folder in a list, navigation,
// download, delete, preview, and the upload. It works over the one OBEX client, whose
// session the navigation opens and closes; an operation of the page that finds none (the
// entry failed, the port was opened again) opens it first.

#include "controls/widgetsinks.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class LinkOperation;
class clsMmc;
class frmMmcOpenControls;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolBar;
class QTreeWidget;
class ucFfsMem;

class PageFFS : public QWidget {
    Q_OBJECT
public:
    explicit PageFFS(clsMmc* mmc, QWidget* parent = nullptr);
    ~PageFFS() override;

    // The status panel "sta" and the progress bar "prg" of the main window; until they are
    // set the page uses hidden ones of its own.
    void setStatusControls(QLabel* sta, QProgressBar* prg);
    // The window the page's operations disable (default: the page's own window).
    void setBusyWindow(QWidget* window);
    // The client, when it is made after the page.
    void setMmc(clsMmc* mmc) { m_mmc = mmc; }
    // Connects the client's events to the handlers below.
    void connectMmcEvents();

    // True when the listing came; the session remembers it as the folder the list shows.
    bool FfsListRefresh();
    void FFSMemAct();
    void lvwFFs_DblClick();
    // "open", "save", "del", "show", "refresh".
    void tlbFFS_ButtonClick(const QString& key);
    void mnuFFSsave_Sel_Click(int index);
    void FfsUpload(bool multiple);

    void Mmc_BytesRxed(float sngCount);
    void Mmc_DirChange(const QString& strNewDir);

    // What the page's operations report to instead of its controls (tests record so).
    void replaceSinks(const OperationSinks& sinks) { m_replaced = sinks; }
    // The panel, bar and busy window an operation of the page reports to.
    OperationSinks sinks();

    QLabel* staPanel() const { return m_sta; }
    QProgressBar* progressBar() const { return m_prg; }
    frmMmcOpenControls* uploadPanel() const { return m_panel; }

    QToolBar* tlbFFS = nullptr;
    QTreeWidget* lvwFFs = nullptr;
    QLabel* lblFFScDirAct = nullptr;
    QLineEdit* txtFFscDirAct = nullptr;
    ucFfsMem* ucFfsMem1 = nullptr;
    QMenu* mnuFFSsave = nullptr;
    QAction* mnuFFSsave_Sel[4] = {};

signals:
    // Status text written to the panel "sta" (also when it is the main window's).
    void statusChanged(const QString& text);
    // An operation of the page opened the session itself.
    void sessionOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class UploadHost;
    QAction* button(const QString& key) const;
    void setStatus(const QString& text);
    void downloadSelected(const QString& folder);
    // The start of a handset operation of the page; false when it cannot go on.
    bool begin(const LinkOperation& op);

    clsMmc* m_mmc;
    QPointer<QWidget> m_busyWindow;
    QLabel* m_sta = nullptr;
    QProgressBar* m_prg = nullptr;
    // The client's view of m_sta and m_prg.
    StatusSink* staSink() {
        m_staSink.setLabel(m_sta);
        return sinkOf(m_staSink);
    }
    ProgressSink* prgSink() {
        m_prgSink.setBar(m_prg);
        return sinkOf(m_prgSink);
    }
    LabelPanel m_staSink;
    BarGauge m_prgSink;
    frmMmcOpenControls* m_panel = nullptr;
    WindowBusy m_busy;
    OperationSinks m_replaced;
};
