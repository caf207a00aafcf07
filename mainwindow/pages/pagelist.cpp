/*
 * Runs the working cycle of an editable list of phone entries: read it from the handset, change
 * it, exchange it with a backup file and write it back. The tree's rows are the working copy, and
 * changedFlag() says that they may differ from the handset. Edits and a loaded file set the flag,
 * a successful Read or Write clears it, and while it is set Read and Save ask first. Read and
 * Write build a Transfer and then a LinkOperation on its sinks; that order matters, as the
 * operation holds pointers into the Transfer.
 */
#include "pagelist.h"

#include "controls/accessiblenames.h"
#include "controls/listsorter.h"
#include "controls/mdlkonverter_windows.h"
#include "filedialogs.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "link/mdlphone.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kTitle = QStringLiteral("Korvo");
} // namespace

// Passes status text on as the page's statusText signal, so the page needs no status label of its
// own.
class PageList::StatusSignal final : public StatusSink {
public:
    explicit StatusSignal(PageList& page) : m_page(page) {}
    void setText(const QString& text) override { emit m_page.statusText(text); }

private:
    PageList& m_page;
};

// The bar, and the list showing the row being written (the gauge's value, from 1) selected.
class PageList::RowGauge final : public ProgressSink {
public:
    explicit RowGauge(PageList& page) : m_page(page) {}
    // value() and maximum() answer from copies that start at 0 with each transfer, whatever the
    // bar showed before.
    int value() const override { return m_value; }
    int maximum() const override { return m_maximum; }
    void setValue(int value) override {
        m_value = value;
        m_page.m_bar.setValue(value);
        // The gauge counts from 1 and the rows from 0, so value 3 selects row index 2. Value 0
        // means no row has been reached and leaves the selection alone.
        if (value > 0)
            m_page.selectRow(value - 1);
    }
    void setMaximum(int maximum) override {
        m_maximum = maximum;
        m_page.m_bar.setMaximum(maximum);
    }
    void setVisible(bool visible) override { m_page.m_bar.setVisible(visible); }

private:
    PageList& m_page;
    int m_value = 0;
    int m_maximum = 0;
};

// What one transfer reports to: the status signal, the bar and list, the busy window.
class PageList::Transfer {
public:
    // Without a busy window set for the page, the top-level window it sits in is used.
    explicit Transfer(PageList& page)
        : m_status(page), m_gauge(page),
          m_busy(page.m_busyWindow ? page.m_busyWindow : page.window()),
          m_replaced(page.m_replaced) {}
    OperationSinks sinks() { return ReplacedSinks({&m_status, &m_gauge, &m_busy}, m_replaced); }

private:
    StatusSignal m_status;
    RowGauge m_gauge;
    WindowBusy m_busy;
    OperationSinks m_replaced;
};

// The frame and the list are created without a parent; adding them to the layouts below gives them
// one, which then deletes them.
PageList::PageList(const QString& frameName, const QString& listName, const QStringList& headers,
                   const Texts& texts, QWidget* parent)
    : QWidget(parent), mnuOpen(new QMenu(this)), m_texts(texts),
      m_frame(new QGroupBox(texts.frameCaption)), m_list(new QTreeWidget) {
    connect(&linkEvents(), &LinkEvents::connectionLost, this, &PageList::statusText);
    setObjectName(frameName);
    m_list->setObjectName(listName);
    NameAfter(m_list, texts.frameCaption);
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    m_list->setColumnCount(int(headers.size()));
    m_list->setHeaderLabels(headers);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->installEventFilter(this);

    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->addWidget(m_list);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The handset's order until the first header click; from then on the list stays sorted.
    m_sorter = new ListSorter(m_list);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });

    const QStringList items = {QStringLiteral("Freie Dateiauswahl"),
                               QStringLiteral("Automatisch angelegtes Backup"), QString(),
                               QStringLiteral("&abbrechen")};
    // The number passed on is the position in items, and the empty entry uses one up: the handler
    // gets 0, 1 or 3, and 2 is the separator.
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].isEmpty()) {
            mnuOpen->addSeparator();
            continue;
        }
        mnuOpen->addAction(items[i], this, [this, i] { mnuOpen_Sel_Click(i); });
    }
}

void PageList::selectRow(int index) {
    QTreeWidgetItem* row = m_list->topLevelItem(index);
    // An index outside the list gives a null row and changes nothing, so a gauge value past the
    // last row does no harm to the selection.
    if (!row)
        return;
    m_list->clearSelection();
    m_list->setCurrentItem(row);
    row->setSelected(true);
    m_list->scrollToItem(row);
}

bool PageList::eventFilter(QObject* watched, QEvent* event) {
    // Only releases of keys that keyReleased() acts on end here; all other events go on to the
    // list.
    if (watched == m_list && event->type() == QEvent::KeyRelease &&
        keyReleased(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool PageList::keyReleased(int key) {
    if (key == Qt::Key_Delete) {
        Delete();
        return true;
    }
    if (key == Qt::Key_A) {
        SelectAll();
        return true;
    }
    return false;
}

// Copies the cells row by row in the order on show, so after a sort by header the result is in
// sorted order too.
QVector<QStringList> PageList::listTexts() const {
    QVector<QStringList> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int c = 0; c < m_list->columnCount(); ++c)
            texts << m_list->topLevelItem(i)->text(c);
        rows << texts;
    }
    return rows;
}

// Clearing deletes the old items, so a row pointer taken before this call must not be used after
// it. The new rows come in the given order and are then sorted. The changed flag is left to the
// caller.
void PageList::fillList(const QVector<QStringList>& rows) {
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (const QStringList& texts : rows)
        items << new QTreeWidgetItem(texts);
    m_list->addTopLevelItems(items);
    m_sorter->resort();
}

void PageList::addRow(const QStringList& texts) {
    auto* row = new QTreeWidgetItem(texts);
    m_list->addTopLevelItem(row);
    m_sorter->resort();
    m_list->clearSelection();
    // Selected through the pointer and only after the sort, because sorting may have moved the new
    // row away from the end.
    m_list->setCurrentItem(row);
    row->setSelected(true);
}

// The current row counts only while it is selected; otherwise the result is null and Edit does
// nothing.
QTreeWidgetItem* PageList::editRow() const {
    QTreeWidgetItem* row = m_list->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

// Writes through the reference that changedFlag() returns. Only setting the flag touches the
// reminder here; Read and Write turn it off themselves, and only for pages whose texts say so.
void PageList::setChanged(bool changed) {
    changedFlag() = changed;
    emit changedFlagChanged(changed);
    if (changed)
        emit reminderRequested(true);
}

// True for Yes alone, so any other result counts as a refusal. noDefault preselects the second
// button, No, for questions where a quick Enter should not go ahead.
bool PageList::askYesNo(const QString& text, bool noDefault) {
    return MsgBox::show(text, MsgBox::Buttons::YesNo, MsgBox::Icon::Question, kTitle,
                        noDefault ? 2 : 1) == MsgBox::Result::Yes;
}

void PageList::info(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, kTitle);
}

void PageList::accessFailed() {
    // FailureText may return no text, and then no box appears. A lost port is put into the status
    // as well, after the box is closed.
    if (const auto text = FailureText(QStringLiteral("Fehler beim Zugriff auf das Telefon")))
        info(*text);
    if (PortLost())
        emit statusText(kConnectionLostText);
}

void PageList::Read() {
    // Reading replaces the rows, so changes not yet written would be lost; the user has to agree
    // first.
    if (changedFlag() &&
        !askYesNo(m_texts.readQuestion + kCrLf + kCrLf + QStringLiteral("Trotzdem fortfahren?"),
                  true))
        return;
    Transfer transfer(*this);
    LinkOperation op(transfer.sinks());
    if (!op.ok())
        return;
    bool complete = false;
    const bool ok = readList(LinkOperation::sinks(), &complete);
    // Judged by complete and not by ok: a full listing counts as read even if readList reports a
    // failure. listRead goes out once in the page's life, at the first such reading.
    if (complete && !m_everRead) {
        m_everRead = true;
        emit listRead();
    }
    if (ok) {
        setChanged(false);
        if (m_texts.hidesReminder)
            emit reminderRequested(false);
    } else {
        accessFailed();
    }
}

// True means that writing may go on, not that a file was made: with AutoBackup set to "0" or an
// empty list no file is written. If the backup fails, the user decides, with No preselected.
bool PageList::writeAutoBackup() {
    if (ReadIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("AutoBackup")) ==
            QLatin1String("0") ||
        m_list->topLevelItemCount() == 0)
        return true;
    const QString folder = Sy.Paths.Storage + QStringLiteral("/Backup");
    EnsureDirExistsNoMsgBox(folder);
    const QString path = folder + QStringLiteral("/Backup von ") + NowFileStamp() +
                         QLatin1Char('.') + m_texts.extension;
    if (saveBackup(path, true))
        return true;
    return askYesNo(QStringLiteral("Die automatische Sicherung konnte nicht angelegt werden. "
                                   "Trotzdem ins Telefon schreiben?"),
                    true);
}

// The questions, the check of the rows and the backup all come before the LinkOperation, so
// leaving at any of them means the handset has not been changed by this call.
void PageList::Write() {
    QString doubt;
    // An empty list is asked about first, even if it was never read, because writing it deletes
    // everything on the phone.
    if (m_list->topLevelItemCount() == 0)
        doubt = QStringLiteral("Die angezeigte Liste ist leer. \"Schreiben\" löscht alle "
                               "Einträge im Telefon.");
    else if (!m_everRead)
        doubt = QStringLiteral("Die Liste wurde bisher nicht vom Telefon eingelesen. "
                               "\"Schreiben\" ersetzt alle Einträge im Telefon durch die "
                               "angezeigte Liste.");
    if (!doubt.isEmpty() &&
        !askYesNo(doubt + kCrLf + kCrLf + QStringLiteral("Trotzdem fortfahren?"), true))
        return;
    // Index of the first row that cannot be written, negative when there is none. The row is
    // selected so that the user can see which one the message means.
    const int bad = firstUnwritableRow();
    if (bad >= 0) {
        selectRow(bad);
        info(QStringLiteral("Der markierte Eintrag kann so nicht ins Telefon geschrieben werden. "
                            "Bitte korrigieren Sie ihn; das Telefon wurde nicht verändert."));
        return;
    }
    if (!writeAutoBackup())
        return;
    // Busy from the first exchange, the model query included.
    Transfer transfer(*this);
    LinkOperation op(transfer.sinks());
    if (!op.ok())
        return;
    QString model;
    // Asked before writeList, so a handset that does not answer ends the operation before any
    // entry is sent.
    if (!GetPhoneModelText(model)) {
        if (const auto text = FailureText(QStringLiteral("Das Telefon antwortet nicht.")))
            info(*text);
        return;
    }
    if (writeList(LinkOperation::sinks())) {
        setChanged(false);
        if (m_texts.hidesReminder)
            emit reminderRequested(false);
    } else {
        accessFailed();
    }
}

void PageList::New() {
    // A null row asks the dialog for a new entry, while Edit passes the row to change. If the
    // dialog returns false, the flag stays as it is.
    if (runEntryDialog(nullptr))
        setChanged(true);
}

void PageList::Edit() {
    QTreeWidgetItem* row = editRow();
    if (m_list->topLevelItemCount() == 0 || !row)
        return;
    if (runEntryDialog(row))
        setChanged(true);
}

// Removes rows from the list only; the handset keeps its entries until Write.
void PageList::Delete() {
    const int n = LvwCountSelectedItems(m_list);
    if (n < 1)
        return;
    if (!askYesNo(QString::number(n) + QStringLiteral(" Einträge wirklich löschen?"), false))
        return;
    // From the last row to the first, as taking a row moves up the ones behind it. Going forward
    // with rows 1 and 2 selected, removing 1 would turn 2 into 1 and the loop would step over it.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        // takeTopLevelItem hands the item to the caller, so it has to be deleted here.
        if (m_list->topLevelItem(i)->isSelected())
            delete m_list->takeTopLevelItem(i);
    }
    setChanged(true);
}

void PageList::SelectAll() {
    LvwSelectAllItems(m_list);
}

void PageList::Open(const QPoint& globalPos) {
    mnuOpen->popup(globalPos);
}

// Both entries open the same file dialog and differ only in the start folder; entry 1 starts where
// writeAutoBackup puts its files. Any other index returns at once.
void PageList::mnuOpen_Sel_Click(int index) {
    QString folder;
    if (index == 0)
        folder = GetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("cmdlg"));
    else if (index == 1)
        folder = Sy.Paths.Storage + QStringLiteral("/Backup");
    else
        return;
    const QStringList files = FileDialogs::instance().openFiles(window(), m_texts.openTitle, folder,
                                                                m_texts.filter, false);
    if (files.isEmpty() || files.first().isEmpty())
        return;
    if (!loadBackup(files.first()))
        return;
    // The loaded rows come from a file and may differ from the handset, so they count as changed
    // until they are written.
    setChanged(true);
}

// Saving leaves the changed flag alone, since the flag is about the handset and not about the
// file.
void PageList::Save() {
    if (changedFlag() &&
        !askYesNo(m_texts.saveQuestion + kCrLf + kCrLf + QStringLiteral("Trotzdem speichern?"),
                  true))
        return;
    if (m_list->topLevelItemCount() == 0) {
        info(QStringLiteral("Die Liste ist leer, es wurde keine Datei gespeichert."));
        return;
    }
    const QString path = FileDialogs::instance().saveFile(
        window(), m_texts.saveTitle,
        GetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("cmdlg")), m_texts.filter);
    if (path.isEmpty())
        return;
    // Passes false where writeAutoBackup passes true for its unattended backup; only success is
    // reported from here.
    if (saveBackup(path, false))
        info(QStringLiteral("Datei gespeichert."));
}
