#pragma once
// What the phone book page and the provider page of phone types 1-4 share: one list of
// rows read from and written to the handset, edited in a dialog, kept in backup files, and
// a changed flag with the save reminder. Each toolbar route is one public method; the main
// window calls them and connects the signals.

#include "controls/widgetsinks.h"
#include "mdlpb.h"

#include <QWidget>
#include <memory>

class ListSorter;
class QGroupBox;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class PageList : public QWidget {
    Q_OBJECT
public:
    // The window that takes no input while the handset works; the page's window by default.
    void setBusyWindow(QWidget* window) { m_busyWindow = window; }
    // The bar "prg" that shows a write's progress.
    void setProgressBar(QProgressBar* prg) { m_bar.setBar(prg); }
    // What the page's operations report to instead of its controls (tests record so).
    void replaceSinks(const OperationSinks& sinks) { m_replaced = sinks; }
    // True once every entry was read from the handset in this run.
    bool everRead() const { return m_everRead; }
    void setEverRead(bool read) { m_everRead = read; }

    // Toolbar routes (keys "read", "write", "new", "edit", "delete", "open", "save").
    void Read();
    void Write();
    void New();
    void Edit();
    void Delete();
    // Pops up mnuOpen at a point of the screen; its items run mnuOpen_Sel_Click.
    void Open(const QPoint& globalPos);
    void mnuOpen_Sel_Click(int index);
    void Save();
    void SelectAll();

    QMenu* mnuOpen;

    // The texts that tell the two lists apart.
    struct Texts {
        QString frameCaption;
        QString readQuestion; // "Es wurden Änderungen am Telefonbuch vorgenommen, ..."
        QString saveQuestion; // "Das Telefonbuch wurde verändert, ..."
        QString extension;    // "tel"
        QString saveTitle;    // "Korvo - Telefonbuch Backup erstellen"
        QString openTitle;    // "Korvo - Telefonbuch öffnen"
        QString filter;       // "Telefonbuch (*.tel)"
        bool hidesReminder;   // a successful read or write hides the reminder
    };

signals:
    // Text for the status-bar panel "sta".
    void statusText(const QString& text);
    // fraSaveReminder: show and bring to the front (true), or hide (false).
    void reminderRequested(bool visible);
    // The changed flag of this page's list was set or cleared.
    void changedFlagChanged(bool changed);
    // Every entry was read from the handset (the "ever read" flag of this list).
    void listRead();

protected:
    PageList(const QString& frameName, const QString& listName, const QStringList& headers,
             const Texts& texts, QWidget* parent);

    QTreeWidget* listView() const { return m_list; }
    // The list's rows in the order shown, as column texts.
    QVector<QStringList> listTexts() const;
    void fillList(const QVector<QStringList>& rows);
    // Puts a new row in (sorted into place when the list is sorted) and makes it current.
    void addRow(const QStringList& texts);
    // The row the edit route replaces: the current row, when it is selected.
    QTreeWidgetItem* editRow() const;
    void setChanged(bool changed);

    // The list's own work.
    virtual bool& changedFlag() = 0;
    virtual bool readList(const OperationSinks& ui, bool* complete) = 0;
    virtual bool writeList(const OperationSinks& ui) = 0;
    virtual int firstUnwritableRow() const = 0;
    virtual bool saveBackup(const QString& path, bool ownerOnly) = 0;
    virtual bool loadBackup(const QString& path) = 0;
    // Runs the entry dialog on `row` (nullptr: a new entry); true when it saved.
    virtual bool runEntryDialog(QTreeWidgetItem* row) = 0;

private:
    class StatusSignal;
    class RowGauge;
    class Transfer;
    bool keyReleased(int key);
    // Makes row `index` the selected and current one, scrolled into view.
    void selectRow(int index);
    bool askYesNo(const QString& text, bool noDefault);
    void info(const QString& text);
    // The one message of a failed transfer.
    void accessFailed();
    bool writeAutoBackup();

    Texts m_texts;
    QGroupBox* m_frame;
    QTreeWidget* m_list;
    QWidget* m_busyWindow = nullptr;
    BarGauge m_bar;
    OperationSinks m_replaced;
    bool m_everRead = false;
    ListSorter* m_sorter = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
