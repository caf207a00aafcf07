#include "importadapter.h"

#include "clsmmc.h"
#include "frmpb.h"
#include "link/mdlkommunikation.h"
#include "pages/pagepbne.h"
#include "pages/pagepbtb.h"
#include "pages/pagevcf.h"
#include "phonebook/changedflags.h"
#include "phonebook/vcfwrite.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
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

// ---- WindowVcfProgress -------------------------------------------------------------------

WindowVcfProgress::WindowVcfProgress(QWidget* window, QProgressBar* prg, QLabel* sta)
    : m_window(window), m_prg(prg), m_sta(sta) {}

WindowVcfProgress::~WindowVcfProgress() = default;

void WindowVcfProgress::setBusy(bool busy) {
    if (busy)
        m_busy.push_back(std::make_unique<FormBusyGuard>(m_window));
    else if (!m_busy.empty())
        m_busy.pop_back();
}

void WindowVcfProgress::setStatus(const QString& text) {
    if (m_sta)
        m_sta->setText(StatusText(text));
}

void WindowVcfProgress::setProgress(int value, int maximum, bool visible) {
    if (!m_prg)
        return;
    m_prg->setMaximum(qMax(1, maximum));
    m_prg->setValue(qMin(value, m_prg->maximum()));
    m_prg->setVisible(visible);
}

// ---- ImportAdapter -----------------------------------------------------------------------

void ImportAdapter::appendPhoneBookRows(const QList<QStringList>& rows) {
    QVector<PhoneBookEntry> list = m_pb.fraPBTB->rows();
    for (const QStringList& t : rows)
        list << PhoneBookEntry{t.value(0), t.value(1), t.value(2),
                               t.value(3), t.value(4), t.value(5)};
    m_pb.fraPBTB->setRows(list);
    blnTBChanged = true;
    m_pb.showReminder(true);
}

void ImportAdapter::appendProviderRows(const QList<QStringList>& rows) {
    QVector<ProviderEntry> list = m_pb.fraPBNE->rows();
    for (const QStringList& t : rows)
        list << ProviderEntry{t.value(0), t.value(1)};
    m_pb.fraPBNE->setRows(list);
    blnNEChanged = true;
    m_pb.showReminder(true);
}

QList<QStringList> ImportAdapter::phoneBookRows() const {
    return columnTexts(m_pb.lvwTB);
}

QList<QStringList> ImportAdapter::providerRows() const {
    return columnTexts(m_pb.lvwNE);
}

QList<QStringList> ImportAdapter::vcfRows() const {
    return columnTexts(m_pb.lvwVCF);
}

QString ImportAdapter::vcfCapacityText() const {
    return m_pb.lblVCFkap->text();
}

QString ImportAdapter::vcfUsedText() const {
    return m_pb.lblVCFbelegt->text();
}

bool ImportAdapter::writeVcfRecords(const QList<VcfRecord>& records, QWidget* window,
                                    QProgressBar* prg, QLabel* sta) {
    LinkOperation op(LinkOperation::OwnMessage);
    if (!m_pb.Mmc || !op.ok())
        return false;
    WindowVcfProgress progress(window, prg, sta);
    return VcfWriteEntries(records, progress, m_pb.fraVCF->book(), *m_pb.Mmc);
}

clsMmc* ImportAdapter::mmc() const {
    return m_pb.Mmc;
}

bool ImportAdapter::everRead(ImportMenu list) const {
    return list == ImportMenu::PhoneBook ? m_pb.blnTBEverRead : m_pb.blnNEEverRead;
}

bool ImportAdapter::readList(ImportMenu list) {
    const bool phoneBook = list == ImportMenu::PhoneBook;
    m_pb.m_vcfReadOk = false;
    m_pb.SelectPage(phoneBook ? frmPB::PagePhoneBook : frmPB::PageProvider);
    if (!phoneBook)
        return m_pb.blnNEEverRead;
    // The vCard book counts as read after a failed attempt too; the import needs the book.
    if (Sy.PhoneType >= 5 && Sy.PhoneType <= 13)
        return m_pb.m_vcfReadOk;
    return m_pb.blnTBEverRead;
}

void ImportAdapter::startImportWindowTimer(int importType, ImportDestination destination) {
    m_importType = importType;
    m_destination = destination;
    m_pb.tmrShowfrmImportPbModalDelayed->start();
}
