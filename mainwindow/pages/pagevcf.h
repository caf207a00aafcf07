#pragma once
// The vCard phone book page (phone types 5..13): the list of the handset's vCard phone book,
// its capacity caption, and the toolbar routes that read, add, edit, delete and save it.

#include "controls/widgetsinks.h"
#include "vcfrows.h"

#include <QGroupBox>
#include <functional>

class ListSorter;
class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsMmc;
class frmVCFneu;
class frmVorwahl;

class PageVCF : public QGroupBox {
    Q_OBJECT
public:
    explicit PageVCF(QWidget* parent = nullptr);
    ~PageVCF() override;

    // Services: the OBEX client, the window made busy and hidden (the main window; default
    // the page's own top-level window), its status panel "sta" and progress bar "prg".
    void setMmc(clsMmc* mmc) { m_mmc = mmc; }
    void setMainWindow(QWidget* window) { m_window = window; }
    void setStatusPanel(QLabel* sta) {
        m_sta = sta;
        m_staSink.setLabel(sta);
    }
    void setProgressBar(QProgressBar* prg) { m_prgSink.setBar(prg); }
    // What the page's operations report to instead of its controls (tests record so).
    void replaceSinks(const OperationSinks& sinks) { m_replaced = sinks; }

    QTreeWidget* lvwVCF = nullptr;
    QLabel* lblVCFkap = nullptr;
    QLabel* lblVCFbelegt = nullptr;
    // Set by every refresh of this page, successful or not.
    bool blnTBEverRead = false;
    // Whether the last entry dialog wrote its entry.
    bool pblnVCFneuSuccess = false;

    // The rows as plain data, and the one owner of their order and selection: lvwVCF shows
    // it and hands every sort and selection back at once. The import writes through it.
    VcfBook& book() { return m_book; }

    // Toolbar routes. refresh() is true when the book was read.
    bool refresh();
    void newEntry();
    void editEntry();
    void deleteEntries();
    void openBackup();
    void saveBackup();
    void exportList();
    // Page shown: reads the phone book on the first visit.
    void activated();
    // The navigation node "Vorwahlen".
    void vorwahlenNode();

    // Test seams: dialogs are shown through these (default: exec()).
    std::function<void(frmVCFneu&)> showEntryDialog;
    std::function<void(frmVorwahl&)> showPrefixDialog;

    // A text of the page's own (not of an operation's steps) for the status panel.
    void setStatus(const QString& text);

signals:
    void statusText(const QString& text);
    // "export": the export window for this list (name, columns not offered: 1-based).
    void exportRequested(QTreeWidget* list, const QString& name, const QList<int>& hidden,
                         int separatorIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_() const;
    class PageStatus;
    // The status panel, bar and window an operation reports to.
    OperationSinks sinks();
    // Checks the prefixes in an operation of its own, then, outside it, opens the dialog
    // when `always` or when they look unset. False when the link failed.
    bool prefixCheck(bool always);
    void showRows();
    void showCounts();
    // A sort or selection made in the view, into the book.
    void keepViewState();
    QString selectedKey();

    VcfBook m_book;
    clsMmc* m_mmc = nullptr;
    QWidget* m_window = nullptr;
    QLabel* m_sta = nullptr;
    LabelPanel m_staSink;
    BarGauge m_prgSink;
    WindowBusy m_busy;
    OperationSinks m_replaced;
    bool m_showing = false;
    ListSorter* m_sorter = nullptr;
};
