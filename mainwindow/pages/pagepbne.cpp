/*
 * Fits the provider list into the shared list page: its German texts, its two columns and the
 * steps that exchange rows with the handset, backup files and the entry dialog. The tree widget is
 * the one store of the rows. Reading, writing and saving rebuild a vector of entries from its
 * column texts, and a list read or loaded goes back in through fillList().
 */
#include "pagepbne.h"

#include "changedflags.h"
#include "frmneentry.h"
#include "pbbackup.h"

#include <QTreeWidget>

namespace {

PageList::Texts pageTexts() {
    PageList::Texts t;
    t.frameCaption = QStringLiteral("Provider");
    t.readQuestion = QStringLiteral(
        "Es wurden Änderungen an der Providerliste vorgenommen, diese wurden jedoch noch nicht "
        "durch die Funktion \"Schreiben\" übernommen.");
    t.saveQuestion = QStringLiteral("Die Liste der Provider wurde verändert, d.h. die aktuell "
                                    "angezeigte Liste entspricht nicht dem Inhalt des Telefons.");
    t.extension = QStringLiteral("prv");
    t.saveTitle = QStringLiteral("Korvo - Provider Backup erstellen");
    t.openTitle = QStringLiteral("Korvo - Provider Liste öffnen");
    t.filter = QStringLiteral("Provider (*.prv)");
    // The reminder stays after a provider write: it may still stand for the phone book.
    t.hidesReminder = false;
    return t;
}

} // namespace

PagePBNE::PagePBNE(QWidget* parent)
    : PageList(QStringLiteral("fraPBNE"), QStringLiteral("lvwNE"),
               {QStringLiteral("Name"), QStringLiteral("Nummer")}, pageTexts(), parent),
      lvwNE(listView()) {}

QVector<ProviderEntry> PagePBNE::rows() const {
    QVector<ProviderEntry> out;
    // value() gives an empty string for a missing column, so a short row yields empty fields
    // instead of an out-of-range access.
    for (const QStringList& t : listTexts())
        out << ProviderEntry{t.value(0), t.value(1)};
    return out;
}

void PagePBNE::setRows(const QVector<ProviderEntry>& rows) {
    QVector<QStringList> t;
    for (const ProviderEntry& r : rows)
        t << QStringList{r.name, r.number};
    fillList(t);
}

bool& PagePBNE::changedFlag() {
    return blnNEChanged;
}

bool PagePBNE::readList(const OperationSinks& ui, bool* complete) {
    QVector<ProviderEntry> list = rows();
    const bool ok = ReadPB_NE(list, ui, complete);
    // The view is refilled only when the contents differ. This does not depend on ok, so rows
    // changed by a read that failed later are shown too.
    if (list != rows())
        setRows(list);
    return ok;
}

bool PagePBNE::writeList(const OperationSinks& ui) {
    return WritePB_NE(rows(), ui);
}

int PagePBNE::firstUnwritableRow() const {
    return FirstUnwritableRow(rows());
}

bool PagePBNE::saveBackup(const QString& path, bool ownerOnly) {
    return SavePB_NE(rows(), path, ownerOnly);
}

bool PagePBNE::loadBackup(const QString& path) {
    // Loading into a separate list leaves the shown rows alone when the file cannot be loaded.
    QVector<ProviderEntry> list;
    if (!LoadPB_NE(path, list))
        return false;
    setRows(list);
    return true;
}

bool PagePBNE::runEntryDialog(QTreeWidgetItem* row) {
    frmNEentry dialog(window());
    if (row)
        dialog.LoadRow({row->text(0), row->text(1)});
    dialog.Form_Present(row != nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Deleting the item also takes it out of the tree, so the new row replaces it. A cancelled
    // dialog has returned before this.
    if (row)
        delete row;
    addRow({dialog.entry().name, dialog.entry().number});
    return true;
}
