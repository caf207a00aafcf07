/*
 * Shows the rows of an import before they are taken over, and lets the user tick the ones wanted.
 * show() stores the rows in m_rows and fills the list of the panel's kind; each item carries its
 * index into m_rows, so its row is still found after the list was sorted. Ticks travel both ways:
 * a click in the list goes through onItemChanged into m_rows, while the selection buttons change
 * m_rows and applyStates copies the result to the items. m_noItemEvents keeps the second way from
 * setting off the first. The place methods create the widgets, so they have to run before the
 * rest.
 */
#include "previewpanel.h"

#include "controls/accessiblenames.h"
#include "controls/listsorter.h"
#include "controls/mdlkonverter_windows.h"
#include "msgbox.h"
#include "settings/settingsstore.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <vector>

using namespace importpanel;

namespace {
// The item's index into m_rows, kept in column 0. Sorting moves items, so their place in the list
// does not tell which row they show.
constexpr int kIndexRole = Qt::UserRole + 5;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
} // namespace

PreviewPanel::PreviewPanel(PreviewKind kind, QObject* parent) : QObject(parent), m_kind(kind) {}

// ---- one list per preview kind, only one of them shown
void PreviewPanel::placeLists(QBoxLayout* layout) {
    auto* left = new QVBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Vorschauliste der neuen Einträge"));
    left->addWidget(heading);
    lvwPreview = named(new QTreeWidget, QStringLiteral("lvwPreview"));
    lvwPreview->setHeaderLabels({"Name", "Telefonnummer", "Geburtstag"});
    // The designed widths (155, 155, 100) are wider than the list at the window's least width:
    // name and number share what the birthday leaves of the viewport.
    lvwPreview->viewport()->installEventFilter(this);
    lvwVCF = named(new QTreeWidget, QStringLiteral("lvwVCF"));
    lvwVCF->setHeaderLabels(
        {"Nachname", "Vorname", "Telefon", "Tel. (Mobil)", "Tel. (Büro)", "Email", "Jahrestag"});
    // The columns share the viewport, whose size is known only when it gets its own resize.
    lvwVCF->viewport()->installEventFilter(this);
    // Both lists are built whatever the kind is, so showRows can clear both and eventFilter can
    // compare with both without asking which one exists.
    for (QTreeWidget* list : {lvwPreview, lvwVCF}) {
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setToolTip(QStringLiteral("Vorschau Importliste"));
        NameAfter(list, heading->text());
        list->header()->setStretchLastSection(false);
        // The list itself is watched for F5 and Ctrl+A, while the filter on its viewport is there
        // for the size.
        list->installEventFilter(this);
        // Sorted only on a header click, so that a rebuild shows the file's order.
        new ListSorter(list);
        // itemChanged is also sent for changes made by code, which is why showRows and applyStates
        // raise m_noItemEvents around theirs.
        connect(list, &QTreeWidget::itemChanged, this, &PreviewPanel::onItemChanged);
        left->addWidget(list, 1);
    }
    layout->addLayout(left, 1);
}

// Needs the lists to have a parent widget by now: making a parentless widget visible would open it
// as a window of its own.
void PreviewPanel::showActiveList() {
    const bool vcf = m_kind == PreviewKind::Vcf;
    lvwVCF->setVisible(vcf);
    lvwPreview->setVisible(!vcf);
}

// ---- beside the lists: refresh and the ticks by hand
void PreviewPanel::placeButtons(QBoxLayout* layout) {
    cmdRefresh =
        named(new QPushButton(QStringLiteral("Aktualisieren")), QStringLiteral("cmdRefresh"));
    cmdRefresh->setToolTip(QStringLiteral("Vorschau manuell aktualisieren"));
    cmdSelNon = named(new QPushButton(QStringLiteral("Keiner")), QStringLiteral("cmdSelNon"));
    cmdSelNon->setToolTip(QStringLiteral("Keinen Eintrag zum Import auswählen"));
    cmdSelAll = named(new QPushButton(QStringLiteral("Alle")), QStringLiteral("cmdSelAll"));
    cmdSelAll->setToolTip(QStringLiteral("Alle Einträge zum Import auswählen"));
    cmdSelSet =
        named(new QPushButton(QStringLiteral("Markierte wählen")), QStringLiteral("cmdSelSet"));
    cmdSelSet->setToolTip(
        QStringLiteral("Alle Einträge, die per Maus markiert wurden zum Import auswählen"));
    cmdSelUnset =
        named(new QPushButton(QStringLiteral("Markierte abwählen")), QStringLiteral("cmdSelUnset"));
    cmdSelUnset->setToolTip(
        QStringLiteral("Alle Einträge, die per Maus markiert wurden nicht zum Import auswählen"));
    chkPreviewAutoRefresh =
        named(new QCheckBox(QStringLiteral("Vorschau automatisch aktualisieren")),
              QStringLiteral("chkPreviewAutoRefresh"));
    chkPreviewAutoRefresh->setToolTip(
        QStringLiteral("Vorschau nach jeder Änderung automatisch aktualisieren"));
    // Ticked ahead of the connect below, so this first tick asks for no refresh.
    chkPreviewAutoRefresh->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdRefresh, cmdSelNon, cmdSelAll, cmdSelSet,
                                                      cmdSelUnset, chkPreviewAutoRefresh})
        layout->addWidget(w);

    // Ticking the box rebuilds the preview at once, because options may have changed while nothing
    // followed them. Unticking leaves the preview as it stands.
    connect(chkPreviewAutoRefresh, &QCheckBox::stateChanged, this, [this](int state) {
        if (state == Qt::Checked)
            emit refreshRequested();
    });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { emit refreshRequested(); });
    // The four tick buttons change m_rows first and then let applyStates carry the ticks to the
    // list, so m_rows stays the one source for what gets imported.
    connect(cmdSelAll, &QPushButton::clicked, this, [this] {
        SelectAll(m_rows, m_kind);
        applyStates();
    });
    connect(cmdSelNon, &QPushButton::clicked, this, [this] {
        SelectNone(m_rows);
        applyStates();
    });
    // mouseSelection returns row indexes and not list positions, so the marked rows are also the
    // right ones in a sorted list.
    connect(cmdSelSet, &QPushButton::clicked, this, [this] {
        SelectMarked(m_rows, m_kind, mouseSelection());
        applyStates();
    });
    connect(cmdSelUnset, &QPushButton::clicked, this, [this] {
        UnselectMarked(m_rows, mouseSelection());
        applyStates();
    });
}

// ---- below the lists: marking what the main window's list already holds
void PreviewPanel::placeMarking(QBoxLayout* layout) {
    chkMarkExistingContacts[0] =
        named(new QCheckBox(QStringLiteral(
                  "Bereits vorhandene Telefonbucheinträge grün einfärben und nicht auswählen")),
              QStringLiteral("chkMarkExistingContacts0"));
    chkMarkExistingContacts[1] = named(
        new QCheckBox(QStringLiteral("Name nicht vergleichen, nur auf vorhandene Nummern prüfen")),
        QStringLiteral("chkMarkExistingContacts1"));
    // Half ticked means not restored yet, and both query methods count it as off. It is set before
    // the connects below and so requests no refresh.
    for (QCheckBox* box : chkMarkExistingContacts) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    layout->addWidget(chkMarkExistingContacts[0]);
    auto* indent = new QHBoxLayout;
    indent->addSpacing(16);
    indent->addWidget(chkMarkExistingContacts[1]);
    layout->addLayout(indent);

    for (int m = 0; m < 2; ++m) {
        // The second box refines the first, so with the first one off it is disabled and unticked.
        // That unticking runs this handler again for the second box; the inner run finds it
        // already unticked, goes no deeper and sends its own refreshRequested before the outer one
        // does.
        connect(chkMarkExistingContacts[m], &QCheckBox::stateChanged, this, [this] {
            const bool on = chkMarkExistingContacts[0]->checkState() == Qt::Checked;
            chkMarkExistingContacts[1]->setEnabled(on);
            if (!on && chkMarkExistingContacts[1]->checkState() != Qt::Unchecked)
                chkMarkExistingContacts[1]->setCheckState(Qt::Unchecked);
            emit refreshRequested();
        });
    }
}

QTreeWidget* PreviewPanel::activeList() const {
    return m_kind == PreviewKind::Vcf ? lvwVCF : lvwPreview;
}

void PreviewPanel::autoRefresh() {
    if (chkPreviewAutoRefresh->checkState() == Qt::Checked)
        pressRefresh();
}

// click() does nothing on a disabled button, so disabling cmdRefresh holds back F5 and the
// automatic refresh as well.
void PreviewPanel::pressRefresh() {
    cmdRefresh->click();
}

// A half-ticked box counts as off, so nothing is marked before restoreMarks has given it a value.
bool PreviewPanel::marksExisting() const {
    return chkMarkExistingContacts[0]->checkState() == Qt::Checked;
}

bool PreviewPanel::comparesNumbersOnly() const {
    return chkMarkExistingContacts[1]->checkState() == Qt::Checked;
}

void PreviewPanel::restore() {
    restoreCheck(chkPreviewAutoRefresh, "chkPreviewAutoRefresh", 1);
}

void PreviewPanel::restoreMarks() {
    restoreCheck(chkMarkExistingContacts[0], "chkMarkExistingContacts0", 1);
    restoreCheck(chkMarkExistingContacts[1], "chkMarkExistingContacts1", 0);
    // With both values in place the third state goes, and a click then switches between on and
    // off. The second box's enabling is set directly from the first and does not depend on the
    // change handler having run.
    for (QCheckBox* box : chkMarkExistingContacts)
        box->setTristate(false);
    chkMarkExistingContacts[1]->setEnabled(chkMarkExistingContacts[0]->isChecked());
}

void PreviewPanel::saveAutoRefresh(const IniPut& put) const {
    put.num("chkPreviewAutoRefresh", vbValue(chkPreviewAutoRefresh));
}

void PreviewPanel::saveMarkOptions() const {
    const bool stored = UpdateIni([&](IniText& ini) {
        bool ok = true;
        // setNum stands before "&& ok", so the second value is still set when the first one
        // failed. The other order would skip the call; either way one failure makes the result
        // false.
        for (int m = 0; m < 2; ++m)
            ok = ini.setNum(kSection, indexed("chkMarkExistingContacts", m),
                            vbValue(chkMarkExistingContacts[m])) &&
                 ok;
        return ok;
    });
    if (!stored)
        TellIniWriteFailure();
}

// The order counts: measureVcfColumns takes a row's number for its place in the list, which holds
// right after showRows and no longer after a sort. fitColumns comes last because it shares out the
// widths just measured.
void PreviewPanel::show(const QList<PreviewRow>& rows) {
    m_rows = rows;
    showRows();
    if (m_kind == PreviewKind::Vcf)
        measureVcfColumns();
    fitColumns(activeList());
}

// ---- the preview's items, made by showRows alone
namespace {

// A preview row as a list item that holds its texts, tick and row index itself: the item's
// own store keeps a list of values per column and role, a dozen allocations an item, and a
// file makes tens of thousands of items at once. A change is handed on to that store too,
// which tells the list as before; every other role lives there alone.
class PreviewItem : public QTreeWidgetItem {
public:
    // `columns` may be 7 at most: the texts fill m_held from slot 0, and slots 7 and 8 belong to
    // the tick and the index. The values are put there directly, since setData would also copy
    // them into the item's own store.
    PreviewItem(const PreviewRow& row, int index, int columns) : m_columns(columns) {
        for (int c = 0; c < columns; ++c)
            m_held[c] = row.cells[c];
        m_held[kCheck] = row.checked ? Qt::Checked : Qt::Unchecked;
        m_held[kIndex] = index;
        setFlags(flags() | Qt::ItemIsUserCheckable);
        for (int c = 0; c < columns; ++c) {
            // A cell in the default colour gets no brush, which spares a stored value. applyStates
            // has to set an empty one instead, to take an earlier colour away.
            if (row.colors[c] != CellColor::Default)
                setForeground(c, row.colors[c] == CellColor::Red ? kRed : kGreen);
        }
    }

    // Texts, tick and index are answered from m_held; a role without a slot, such as the colour,
    // comes from the base class.
    QVariant data(int column, int role) const override {
        const int at = slot(column, role);
        return at >= 0 ? m_held[at] : QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override {
        if (const int at = slot(column, role); at >= 0) {
            // An equal value ends here and sends no itemChanged, so applyStates can write every
            // text without waking the list for the unchanged ones. A new value is held first,
            // because the base class call below notifies the list, whose handlers read it back
            // through data().
            if (m_held[at] == value)
                return;
            m_held[at] = value;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    static constexpr int kCheck = 7;
    static constexpr int kIndex = 8;

    // Where the item holds a column's role itself, or -1.
    int slot(int column, int role) const {
        if (column < 0 || column >= m_columns)
            return -1;
        // Display and edit share a slot, as they do in QTreeWidgetItem itself: a text set under
        // one role is read back under the other.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return column;
        // Tick and index exist in column 0 alone; the same roles in another column fall through to
        // the base class.
        if (column == 0 && role == Qt::CheckStateRole)
            return kCheck;
        if (column == 0 && role == kIndexRole)
            return kIndex;
        return -1;
    }

    int m_columns;
    std::array<QVariant, 9> m_held; // the texts, the tick, the row index
};

} // namespace

// Makes one item per row in the order of m_rows, with the row's position as its stored index.
// Painting is off from the clearing to the insertion, so the list does not show the steps between.
// The old items are deleted by clear(), and the mouse selection goes with them.
void PreviewPanel::showRows() {
    QTreeWidget* list = activeList();
    const int columns = ColumnCount(m_kind);
    m_noItemEvents = true;
    list->setUpdatesEnabled(false);
    lvwPreview->clear();
    lvwVCF->clear();
    // All items are made before the list takes them in one insertion.
    QList<QTreeWidgetItem*> items;
    items.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        items << new PreviewItem(m_rows.at(i), i, columns);
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
    m_noItemEvents = false;
}

// Writes the rows' state into the existing items, so the mouse selection survives. The indexes
// were given out by showRows, so m_rows must still hold the same rows in the same places; whoever
// changes it through rows() may alter rows but not add, remove or reorder them.
void PreviewPanel::applyStates() {
    QTreeWidget* list = activeList();
    const int columns = ColumnCount(m_kind);
    m_noItemEvents = true;
    for (int t = 0; t < list->topLevelItemCount(); ++t) {
        QTreeWidgetItem* item = list->topLevelItem(t);
        const PreviewRow& row = m_rows.at(item->data(0, kIndexRole).toInt());
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        for (int c = 0; c < columns; ++c) {
            item->setText(c, row.cells[c]);
            // The empty brush gives a cell back the list's own text colour when its red or green
            // no longer holds.
            item->setForeground(c, row.colors[c] == CellColor::Red     ? QBrush(kRed)
                                   : row.colors[c] == CellColor::Green ? QBrush(kGreen)
                                                                       : QBrush());
        }
    }
    m_noItemEvents = false;
}

// Entry k is the m_rows index of the item at place k. If a sort moved the last of three rows to
// the top, the result is 2, 0, 1. UploadPanel uses it to hand rows over as the user sees them and
// to put the results back.
QList<int> PreviewPanel::listOrder() const {
    QList<int> order;
    const QTreeWidget* list = activeList();
    for (int t = 0; t < list->topLevelItemCount(); ++t)
        order << list->topLevelItem(t)->data(0, kIndexRole).toInt();
    return order;
}

// Gives row indexes in no promised order, which is enough for ticking and unticking.
QList<int> PreviewPanel::mouseSelection() const {
    QList<int> selected;
    for (const QTreeWidgetItem* item : activeList()->selectedItems())
        selected << item->data(0, kIndexRole).toInt();
    return selected;
}

QList<PreviewRow> PreviewPanel::previewRows() const {
    QList<PreviewRow> rows;
    for (const int i : listOrder())
        rows << m_rows.at(i);
    return rows;
}

// Takes a tick set in the list over into m_rows. Ticks live in column 0, so changes elsewhere are
// dropped; a changed text in column 0 merely stores the tick it already had.
void PreviewPanel::onItemChanged(QTreeWidgetItem* item, int column) {
    if (m_noItemEvents || column != 0)
        return;
    const int i = item->data(0, kIndexRole).toInt();
    if (i < 0 || i >= m_rows.size())
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    m_rows[i].checked = checked;
    // A vCard row without a number cannot be imported, so its tick is taken back in m_rows and in
    // the item. The flag keeps the item's part from entering this method again.
    if (checked && item->treeWidget() == lvwVCF && HasNoVcfNumber(m_rows[i])) {
        MsgBox::show(QStringLiteral("Der Eintrag hat keine einzige Telefonnummer und kann nicht "
                                    "importiert werden. Dieser Eintrag wurden abgewählt."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        m_rows[i].checked = false;
        m_noItemEvents = true;
        item->setCheckState(0, Qt::Unchecked);
        m_noItemEvents = false;
    }
}

// Each vCard column as wide as its caption and its widest text, the date as wide as a date with
// its time. Only a column's longest texts are laid out as the list lays out a cell: laying out
// every cell of a large file took longer than reading it, and among names, numbers and
// addresses the widest text is one of the longest.
void PreviewPanel::measureVcfColumns() {
    // Several candidates are needed because letters differ in width: ten narrow ones can take less
    // room than eight wide ones.
    constexpr qsizetype kMeasured = 8;
    QHeaderView* header = lvwVCF->header();
    QAbstractItemModel* model = lvwVCF->model();
    std::vector<std::pair<qsizetype, int>> longest; // length, row
    for (int c = 0; c < 7; ++c) {
        longest.clear();
        for (int r = 0; r < m_rows.size(); ++r)
            longest.emplace_back(m_rows.at(r).cells[c].size(), r);
        const auto cut = longest.begin() + std::min(kMeasured, qsizetype(longest.size()));
        // Puts the longest texts first and leaves the rest unsorted. With three rows of lengths 3,
        // 9 and 5 all three are ordered; with 20000 rows just the first eight places are. Once the
        // loop below meets an empty text, those after it are empty too, so it stops there.
        std::partial_sort(longest.begin(), cut, longest.end(), std::greater<>());
        // A hidden header shows no caption, so then the texts alone decide.
        int width = header->isHidden() ? 0 : header->sectionSizeHint(c);
        // The rows stand in the list in their order right after showRows.
        for (auto it = longest.begin(); it != cut && it->first > 0; ++it)
            width = std::max(width, lvwVCF->sizeHintForIndex(model->index(it->second, c)).width());
        m_vcfWidths[c] = width;
    }
    // Column 6 is the date: it keeps room for a date with its time even if no row has one.
    m_vcfWidths[6] = std::max(m_vcfWidths[6], TextColumnWidth(lvwVCF, u"00.00.0000  00:00"));
}

void PreviewPanel::fitColumns(QTreeWidget* list) {
    if (list == lvwVCF) {
        // What the viewport has over is shared, and a narrower viewport scrolls.
        const int total = std::accumulate(m_vcfWidths.begin(), m_vcfWidths.end(), 0);
        // If the columns measured 630 in a viewport of 700, each of the seven gets 10 more. In a
        // viewport of 600 the difference is negative, so slack is 0 and the measured widths stay.
        const int slack = std::max(0, lvwVCF->viewport()->width() - total) / 7;
        for (int c = 0; c < 7; ++c)
            lvwVCF->setColumnWidth(c, m_vcfWidths[c] + slack);
        return;
    }
    // The date column takes what its caption or a date with its time needs, and name and number
    // halve the rest. A viewport of 400 with a date of 100 gives 150 each; with less than 80 left
    // over, both stay at 40.
    const int birthday = std::max(lvwPreview->header()->sectionSizeHint(2),
                                  TextColumnWidth(lvwPreview, u"00.00  00:00"));
    const int share = std::max(40, (lvwPreview->viewport()->width() - birthday) / 2);
    lvwPreview->setColumnWidth(0, share);
    lvwPreview->setColumnWidth(1, share);
    lvwPreview->setColumnWidth(2, birthday);
}

// Resizes are handled here and still passed on, whereas the two key combinations return true and
// end here.
bool PreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (QTreeWidget* list : {lvwVCF, lvwPreview})
            if (watched == list->viewport())
                fitColumns(list);
    }
    if ((watched == lvwPreview || watched == lvwVCF) && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5) {
            pressRefresh();
            return true;
        }
        // Ctrl must be the one modifier, and since this is the key's release, it must still be
        // held when A is let go.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            LvwSelectAll(static_cast<QTreeWidget*>(watched));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
