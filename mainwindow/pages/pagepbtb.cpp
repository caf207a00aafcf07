/*
 * Fits the phone book into the shared list page, with six text columns per entry. Two small
 * converters translate between a row's column texts and a PhoneBookEntry, and every route that
 * touches rows passes through them. Handset and backup calls work on vectors built from the tree,
 * so the tree's current order is the order written and saved.
 */
#include "pagepbtb.h"

#include "changedflags.h"
#include "frmtbentry.h"
#include "pbbackup.h"

#include <QTreeWidget>

namespace {

// The field order here, the order in entryOf() and the header captions in the constructor must
// agree. With one of them changed alone, a number could end up under the wrong heading or in the
// wrong field.
QStringList texts(const PhoneBookEntry& r) {
    return {r.name, r.number, r.anniversary, r.alarm, r.vip, r.vipSound};
}

// Short rows are allowed: a row with two texts gives a name, a number and four empty fields.
PhoneBookEntry entryOf(const QStringList& t) {
    return {t.value(0), t.value(1), t.value(2), t.value(3), t.value(4), t.value(5)};
}

PageList::Texts pageTexts() {
    PageList::Texts t;
    t.frameCaption = QStringLiteral("Telefonbuch");
    t.readQuestion = QStringLiteral(
        "Es wurden Änderungen am Telefonbuch vorgenommen, diese wurden jedoch noch nicht durch "
        "die Funktion \"Schreiben\" übernommen.");
    t.saveQuestion = QStringLiteral("Das Telefonbuch wurde verändert, d.h. die aktuell angezeigte "
                                    "Liste entspricht nicht dem Inhalt des Telefons.");
    t.extension = QStringLiteral("tel");
    t.saveTitle = QStringLiteral("Korvo - Telefonbuch Backup erstellen");
    t.openTitle = QStringLiteral("Korvo - Telefonbuch öffnen");
    t.filter = QStringLiteral("Telefonbuch (*.tel)");
    t.hidesReminder = true;
    return t;
}

} // namespace

PagePBTB::PagePBTB(QWidget* parent)
    : PageList(QStringLiteral("fraPBTB"), QStringLiteral("lvwTB"),
               {QStringLiteral("Name"), QStringLiteral("Nummer"), QStringLiteral("Jahrestag"),
                QStringLiteral("Erinnerung"), QStringLiteral("VIP"), QStringLiteral("Sound")},
               pageTexts(), parent),
      lvwTB(listView()) {}

QVector<PhoneBookEntry> PagePBTB::rows() const {
    QVector<PhoneBookEntry> out;
    for (const QStringList& t : listTexts())
        out << entryOf(t);
    return out;
}

void PagePBTB::setRows(const QVector<PhoneBookEntry>& rows) {
    QVector<QStringList> t;
    for (const PhoneBookEntry& r : rows)
        t << texts(r);
    fillList(t);
}

bool& PagePBTB::changedFlag() {
    return blnTBChanged;
}

bool PagePBTB::readList(const OperationSinks& ui, bool* complete) {
    // The read starts from the rows shown, and the comparison afterwards spares the view a refill
    // when nothing changed.
    QVector<PhoneBookEntry> list = rows();
    const bool ok = ReadPB_TB(list, ui, complete);
    if (list != rows())
        setRows(list);
    return ok;
}

bool PagePBTB::writeList(const OperationSinks& ui) {
    return WritePB_TB(rows(), ui);
}

int PagePBTB::firstUnwritableRow() const {
    return FirstUnwritableRow(rows());
}

bool PagePBTB::saveBackup(const QString& path, bool ownerOnly) {
    return SavePB_TB(rows(), path, ownerOnly);
}

bool PagePBTB::loadBackup(const QString& path) {
    QVector<PhoneBookEntry> list;
    // A failed load returns before setRows(), so the list on screen survives it.
    if (!LoadPB_TB(path, list))
        return false;
    setRows(list);
    return true;
}

bool PagePBTB::runEntryDialog(QTreeWidgetItem* row) {
    frmTBentry dialog(window());
    if (row) {
        QStringList t;
        // Collects the columns by index, so column 0 becomes the name and column 5 the vipSound in
        // entryOf().
        for (int c = 0; c < lvwTB->columnCount(); ++c)
            t << row->text(c);
        dialog.LoadRow(entryOf(t));
    }
    dialog.Form_Present(row != nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The old item must go before the edited entry is added, or the list would hold both.
    if (row)
        delete row;
    addRow(texts(dialog.entry()));
    return true;
}
