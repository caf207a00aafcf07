/*
 * Connects the import code to the main window's lists by turning tree widgets into plain rows of
 * text and imported rows into page entries. Rows are read from the widgets themselves, so a caller
 * sees exactly the text on display. Appending goes through a page's rows and setRows, then marks
 * that list as changed and asks the owner for its reminder. Link work and the delayed opening of
 * the import window are handed to the owner.
 */
#include "importadapter.h"

#include "changedflags.h"
#include "clsmmc.h"
#include "link/mdlkommunikation.h"
#include "pages/pagepbne.h"
#include "pages/pagepbtb.h"
#include "pages/pagevcf.h"
#include "vcfwrite.h"

#include <QLabel>
#include <QTreeWidget>

namespace {

QList<QStringList> columnTexts(const QTreeWidget* list) {
    QList<QStringList> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int c = 0; c < list->columnCount(); ++c)
            texts << list->topLevelItem(i)->text(c);
        rows << texts;
    }
    return rows;
}

} // namespace

void ImportAdapter::appendPhoneBookRows(const QList<QStringList>& rows) {
    // The present rows are copied first because the list is set as a whole. A column missing from
    // an imported row becomes an empty string, since value() tolerates an index past the end.
    QVector<PhoneBookEntry> list = m_tb.rows();
    for (const QStringList& t : rows)
        list << PhoneBookEntry{t.value(0), t.value(1), t.value(2),
                               t.value(3), t.value(4), t.value(5)};
    m_tb.setRows(list);
    blnTBChanged = true;
    m_owner.showImportReminder();
}

void ImportAdapter::appendProviderRows(const QList<QStringList>& rows) {
    QVector<ProviderEntry> list = m_ne.rows();
    for (const QStringList& t : rows)
        list << ProviderEntry{t.value(0), t.value(1)};
    m_ne.setRows(list);
    blnNEChanged = true;
    m_owner.showImportReminder();
}

QList<QStringList> ImportAdapter::phoneBookRows() const {
    return columnTexts(m_tb.lvwTB);
}

QList<QStringList> ImportAdapter::providerRows() const {
    return columnTexts(m_ne.lvwNE);
}

QList<QStringList> ImportAdapter::vcfRows() const {
    return columnTexts(m_vcf.lvwVCF);
}

QString ImportAdapter::vcfCapacityText() const {
    return m_vcf.lblVCFkap->text();
}

QString ImportAdapter::vcfUsedText() const {
    return m_vcf.lblVCFbelegt->text();
}

bool ImportAdapter::writeVcfRecords(const QList<VcfRecord>& records, const OperationSinks& sinks) {
    // The operation must exist before the write, as the sinks passed on are those of the running
    // operation. Without a client or a usable operation nothing is written.
    LinkOperation op(LinkOperation::OwnMessage, sinks);
    clsMmc* mmc = m_owner.importClient();
    if (!mmc || !op.ok())
        return false;
    return VcfWriteEntries(records, LinkOperation::sinks(), m_vcf.book(), *mmc);
}

clsMmc* ImportAdapter::mmc() const {
    return m_owner.importClient();
}

bool ImportAdapter::everRead(ImportMenu list) const {
    return m_owner.listEverRead(list);
}

bool ImportAdapter::readList(ImportMenu list) {
    return m_owner.readListForImport(list);
}

void ImportAdapter::startImportWindowTimer(int importType, ImportDestination destination) {
    // Both values are stored before the timer starts, so its tick finds the latest choice.
    m_importType = importType;
    m_destination = destination;
    m_owner.startImportTimer();
}
