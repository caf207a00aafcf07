/*
 * Shows the address book held in m_book as a sortable tree and runs its routes: refresh, new,
 * edit, delete, CSV backup and export. The book is the model and the widget its view. Changes in
 * the book arrive through two callbacks that rebuild the rows and the counts, while the user's
 * sorting and selecting go back through keepViewState(). Items carry their row's key to match the
 * two, and m_showing keeps one direction from setting off the other. Exchanges with the handset
 * run inside a LinkOperation, and the prefix dialog opens only after the check's operation has
 * ended.
 */
#include "pagevcf.h"

#include "controls/accessiblenames.h"
#include "controls/listsorter.h"
#include "controls/listview.h"
#include "controls/mdlkonverter_windows.h"
#include "filedialogs.h"
#include "frmvcfneu.h"
#include "frmvorwahl.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"
#include "vcfcsv.h"
#include "vcfread.h"
#include "vcfwrite.h"
#include "vorwahl.h"

#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kKeyRole = ListView::KeyRole;

// Types 8 to 13, both ends included. For these a refresh checks the prefix settings first and
// looks for invalid numbers afterwards.
bool hasPrefixes() {
    return Sy.PhoneType >= 8 && Sy.PhoneType <= 13;
}

} // namespace

PageVCF::PageVCF(QWidget* parent) : QGroupBox(QStringLiteral("Telefonbuch"), parent) {
    setObjectName(QStringLiteral("fraVCF"));
    connect(&linkEvents(), &LinkEvents::connectionLost, this, &PageVCF::setStatus);
    lvwVCF = new QTreeWidget(this);
    lvwVCF->setObjectName(QStringLiteral("lvwVCF"));
    NameAfter(lvwVCF, title());
    lvwVCF->setColumnCount(VcfColumnCount);
    lvwVCF->setHeaderLabels(VcfColumnCaptions());
    lvwVCF->setRootIsDecorated(false);
    lvwVCF->setUniformRowHeights(true);
    lvwVCF->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwVCF->setToolTip(QStringLiteral("Adressbuch - Editieren: Doppelklick"));
    m_sorter = new ListSorter(lvwVCF);
    connect(lvwVCF, &QTreeWidget::itemDoubleClicked, this, [this] { editEntry(); });
    // The book owns order and selection: the view hands over every change the user makes
    // (a click that selects, a header click that sorts) the moment it happens.
    connect(lvwVCF, &QTreeWidget::itemSelectionChanged, this, &PageVCF::keepViewState);
    connect(lvwVCF->model(), &QAbstractItemModel::layoutChanged, this, &PageVCF::keepViewState);
    lvwVCF->installEventFilter(this);

    // The two labels stay hidden and serve as storage: showCounts() fills them, the title is made
    // from their texts, and newEntry() works out the free slots from them.
    lblVCFkap = new QLabel(QStringLiteral("?"), this);
    lblVCFkap->setObjectName(QStringLiteral("lblVCFkap"));
    lblVCFkap->hide();
    lblVCFbelegt = new QLabel(QStringLiteral("?"), this);
    lblVCFbelegt->setObjectName(QStringLiteral("lblVCFbelegt"));
    lblVCFbelegt->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvwVCF);

    // Both callbacks capture this, so the destructor takes them off again.
    m_book.onRowsChanged = [this] { showRows(); };
    m_book.onCountsChanged = [this] { showCounts(); };
}

PageVCF::~PageVCF() {
    // The members and child widgets are still alive here but go next. Without the callbacks, the
    // book can no longer call into a page that is half destroyed.
    m_book.onRowsChanged = nullptr;
    m_book.onCountsChanged = nullptr;
}

QWidget* PageVCF::window_() const {
    return m_window ? m_window : const_cast<PageVCF*>(this)->window();
}

// ---- list and captions -------------------------------------------------------------------

void PageVCF::showRows() {
    if (m_showing)
        return;
    // Clearing, filling, selecting and sorting below make the view emit its signals. Without this
    // guard keepViewState() would run on a half-filled view and could overwrite the book's
    // selection.
    m_showing = true;
    lvwVCF->clear();
    QList<QTreeWidgetItem*> items;
    for (const VcfListRow& r : m_book.rows()) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < VcfColumnCount; ++c)
            item->setText(c, r.Col[c]);
        // The key ties the item to its book row. Positions cannot do that, because a sort moves
        // the items.
        item->setData(0, kKeyRole, r.Key);
        item->setData(VcfJahrestag, ListView::TagRole, r.BirthdayTag);
        items << item;
    }
    lvwVCF->addTopLevelItems(items);
    // Selection comes after the insertion, since an item outside a tree has no selection model to
    // be selected in. It also comes before the sort, while items[i] and book row i still belong
    // together.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setSelected(m_book.rows()[i].Selected);
    m_sorter->resort();
    m_showing = false;
    // The sort may have moved rows the book just added or changed.
    keepViewState();
}

void PageVCF::showCounts() {
    lblVCFkap->setText(m_book.kap());
    lblVCFbelegt->setText(m_book.belegt());
    setTitle(VcfCapacityCaption(lblVCFkap->text(), lblVCFbelegt->text()));
}

void PageVCF::keepViewState() {
    if (m_showing)
        return;
    // Maps each key to its place in the book, then walks the view from top to bottom and copies
    // the matching book rows with the view's selection. With A, B, C in the book and C, A, B on
    // screen, A selected, the book receives C, A, B with A marked.
    QHash<QString, int> at;
    for (int i = 0; i < m_book.rows().size(); ++i)
        at.insert(m_book.rows()[i].Key, i);
    QList<VcfListRow> rows;
    for (int i = 0; i < lvwVCF->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvwVCF->topLevelItem(i);
        const auto row = at.constFind(item->data(0, kKeyRole).toString());
        // An item whose key the book no longer has is skipped. The view is then out of date, and
        // the size check below normally ends without a write.
        if (row == at.cend())
            continue;
        VcfListRow r = m_book.rows()[*row];
        r.Selected = item->isSelected();
        rows << r;
    }
    // Unchanged rows are not written back: a procedure walking the book by index while it
    // removes rows sees them where they were.
    if (rows.size() != m_book.rows().size() || rows == m_book.rows())
        return;
    // If the book answers setRows() with onRowsChanged, showRows() returns at once, so the view is
    // not rebuilt in the middle of the user's click.
    m_showing = true;
    m_book.setRows(rows);
    m_showing = false;
}

QString PageVCF::selectedKey() {
    QTreeWidgetItem* item = lvwVCF->currentItem();
    // The current item can be unselected, for instance after a Ctrl+click that takes it out of the
    // selection. The first selected item stands in then, and with no selection the key is empty.
    if (!item || !item->isSelected()) {
        const QList<QTreeWidgetItem*> sel = lvwVCF->selectedItems();
        item = sel.isEmpty() ? nullptr : sel.first();
    }
    return item ? item->data(0, kKeyRole).toString() : QString();
}

// ---- status ------------------------------------------------------------------------------

void PageVCF::setStatus(const QString& text) {
    const QString shown = StatusText(text);
    if (m_sta)
        m_sta->setText(shown);
    emit statusText(shown);
}

OperationSinks PageVCF::sinks() {
    // Set at every call because the window can differ from the last time: window_() falls back to
    // the page's top-level window when m_window is null.
    m_busy.setWindow(window_());
    return ReplacedSinks({sinkOf(m_staSink), sinkOf(m_prgSink), &m_busy}, m_replaced);
}

// The prefix check's texts go to the panel and whoever follows the page's status.
class PageVCF::PageStatus final : public StatusSink {
public:
    explicit PageStatus(PageVCF& page) : m_page(page) {}
    void setText(const QString& text) override { m_page.setStatus(text); }

private:
    PageVCF& m_page;
};

// ---- routes ------------------------------------------------------------------------------

bool PageVCF::prefixCheck(bool always) {
    // Returns false only when the operation cannot start or the link fails during the check. True
    // means that the link held, whether or not the dialog was shown.
    QString reply;
    bool set = false;
    {
        PageStatus status(*this);
        OperationSinks ui = sinks();
        // A replaced status sink takes precedence over the page's own. The check reports no
        // progress, so the bar is left alone.
        ui.status = m_replaced.status ? m_replaced.status : &status;
        ui.progress = nullptr;
        LinkOperation op(ui);
        if (!op.ok())
            return false;
        set = CheckVorwahlSettings(reply);
        if (LinkFailed())
            return false;
    }
    // The dialog sends with an operation of its own: none may be running around it.
    if (reply.isEmpty() || (set && !always))
        return true;
    // Reached with a reply to show and either settings that are not set or a caller that insists.
    // With set true, a refresh has returned above, while vorwahlenNode() gets the dialog. The
    // window is hidden meanwhile and brought back to the front afterwards.
    QWidget* main = window_();
    main->hide();
    {
        frmVorwahl dlg(main->parentWidget());
        dlg.Form_Present(reply);
        // A function in showPrefixDialog takes the place of exec(), so the dialog can be driven
        // without its modal loop.
        if (showPrefixDialog)
            showPrefixDialog(dlg);
        else
            dlg.exec();
    }
    main->show();
    main->raise();
    main->activateWindow();
    return true;
}

void PageVCF::vorwahlenNode() {
    prefixCheck(true);
}

bool PageVCF::refresh() {
    // Set before anything is read, so a failed refresh counts too and activated() does not start
    // another one each time the page is shown.
    blnTBEverRead = true;
    // The prefix check, its dialog, the read and the question after it are each on their own:
    // a dialog or question that talks to the handset never opens inside another operation.
    // A check that found the link down (and told so) ends the refresh.
    if (hasPrefixes() && !prefixCheck(false))
        return false;
    bool ok = false;
    {
        LinkOperation op(LinkOperation::OwnMessage, sinks());
        // The order matters: the read needs a running operation and dereferences m_mmc. Without
        // either, ok stays false and the failure branch below runs.
        ok = op.ok() && m_mmc && VcfReadAll(m_book, *m_mmc, LinkOperation::sinks());
        // A step that told its failure (a refused session) is the one message.
        if (!ok)
            if (const auto text =
                    FailureTold()
                        ? std::nullopt
                        : FailureText(QStringLiteral("Fehler beim Lesen des Adressbuchs.")))
                MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Information,
                             QStringLiteral("Korvo - Fehler"));
    }
    // Asked only after a complete read, as the rows of a failed one say nothing reliable about the
    // prefixes. The operation's block has closed by now, so the check behind a Yes can open its
    // own.
    if (ok && hasPrefixes() && HasInvalidNumbers(m_book.rows()) &&
        MsgBox::show(QStringLiteral("Mindestens ein Eintrag im Telefonbuch scheint vom "
                                    "Telefon mit einer fehlerhaften (Vorwahl-)Nummer "
                                    "empfangen worden zu sein.\r\nMeistens sind falsch "
                                    "eingestellte Vorwahl-Einstellungen die Ursache.\r\n\r\n"
                                    "Möchten Sie die Vorwahl-Einstellungen bearbeiten?"),
                     MsgBox::Buttons::YesNo, MsgBox::Icon::Question, QString(),
                     1) == MsgBox::Result::Yes)
        prefixCheck(false);
    return ok;
}

void PageVCF::activated() {
    if (!blnTBEverRead)
        refresh();
}

void PageVCF::newEntry() {
    // With fewer than one free slot the dialog does not open, so nobody fills in an entry that has
    // no room. This return leaves pblnVCFneuSuccess at its earlier value.
    if (VcfFreeSlots(lblVCFkap->text(), lblVCFbelegt->text()) < 1) {
        MsgBox::show(QStringLiteral("Es ist kein freier Speicherplatz vorhanden."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information,
                     QStringLiteral("Korvo - neuer Eintrag"));
        return;
    }
    frmVCFneu dlg(m_book, m_mmc, window_());
    if (showEntryDialog)
        showEntryDialog(dlg);
    else
        dlg.exec();
    pblnVCFneuSuccess = dlg.success();
}

void PageVCF::editEntry() {
    const QString key = selectedKey();
    if (key.isEmpty())
        return;
    // The row is looked up by key, because the view's position is not used as an index into the
    // book. The dialog gets the key as well.
    const VcfListRow& row = m_book.rows()[m_book.indexOf(key)];
    // A row with a marker in its LUID column has no valid LUID to edit under, so the user is told
    // and the dialog stays closed.
    if (VcfIsMarkerLuid(row.Col[VcfLuid])) {
        MsgBox::show(VcfNoValidLuidText(false), MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        return;
    }
    frmVCFneu dlg(m_book, m_mmc, window_());
    dlg.fillFromRow(key);
    if (showEntryDialog)
        showEntryDialog(dlg);
    else
        dlg.exec();
    pblnVCFneuSuccess = dlg.success();
}

void PageVCF::deleteEntries() {
    LinkOperation op(LinkOperation::OwnMessage, sinks());
    // The call gets the book, not the widget. It relies on the Selected marks that keepViewState()
    // has already copied over from the view.
    if (m_mmc && op.ok())
        VcfDelSelected(m_book, LinkOperation::sinks(), *m_mmc);
}

void PageVCF::openBackup() {
    MsgBox::show(QStringLiteral("Diese Funktion wird für das angeschlossene Telefon nicht "
                                "unterstützt.\r\nBitte benutzen Sie den Import (*.CSV Datei). "
                                "Darüber können Sie sowohl CSV Dateien wie auch Sicherungen im "
                                "*.tel Dateiformat öffnen."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Information);
}

void PageVCF::saveBackup() {
    if (m_book.rows().isEmpty()) {
        MsgBox::show(QStringLiteral("Die Liste ist leer, es wurde keine Datei gespeichert."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        return;
    }
    const QString file = FileDialogs::instance().saveFile(
        window_(), QStringLiteral("Korvo - Telefonbuch Backup erstellen"),
        GetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("cmdlg")),
        QStringLiteral(" (*.csv Telefonbuch) (*.csv)"));
    if (file.isEmpty())
        return;
    // The folder is remembered as soon as a file is chosen, so the next dialog starts there even
    // if the save below fails.
    SetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("cmdlg"), GetParentFolder(file));
    if (SavePB_VcfCsv(m_book.rows(), file))
        MsgBox::show(QStringLiteral("Datei gespeichert."), MsgBox::Buttons::Ok,
                     MsgBox::Icon::Information);
}

// The page does no export itself; it passes its list widget to whatever is connected to the
// signal.
void PageVCF::exportList() {
    emit exportRequested(lvwVCF, QStringLiteral("Telefonbuch"), {8}, 0);
}

bool PageVCF::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps a handled key from the view; anything else goes on to the base class.
    if (watched == lvwVCF && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5) {
            refresh();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            deleteEntries();
            return true;
        }
        // The comparison is exact: Ctrl+Shift+A does not match here, and since its key press is
        // swallowed below, it selects nothing.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            LvwSelectAll(lvwVCF);
            return true;
        }
    }
    if (watched == lvwVCF && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+A is handled on release, like the other keys; the view's own select-all
        // would also take Ctrl+Shift+A.
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier))
            return true;
    }
    return QGroupBox::eventFilter(watched, event);
}
