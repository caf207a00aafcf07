#pragma once
// The main window's side of the import: the lists the import window compares with and adds
// to, the vCard writer it uploads through, and the reads and delayed opening of the import
// menus.

#include "importhost.h"
#include "importmenu.h"
#include "vcfrows.h"

class PagePBNE;
class PagePBTB;
class PageVCF;

// What the adapter needs of the main window beyond its pages.
class ImportWindowOwner {
public:
    virtual ~ImportWindowOwner() = default;
    virtual clsMmc* importClient() const = 0;
    virtual void showImportReminder() = 0;
    // blnTBEverRead / blnNEEverRead.
    virtual bool listEverRead(ImportMenu list) const = 0;
    // Selects the list's page, which reads it on a first visit; true when it was read.
    virtual bool readListForImport(ImportMenu list) = 0;
    virtual void startImportTimer() = 0;
};

class ImportAdapter : public ImportHost, public ImportMenuHost {
public:
    ImportAdapter(ImportWindowOwner& owner, PagePBTB& phoneBook, PagePBNE& provider, PageVCF& vcf)
        : m_owner(owner), m_tb(phoneBook), m_ne(provider), m_vcf(vcf) {}

    // ListTarget
    void appendPhoneBookRows(const QList<QStringList>& rows) override;
    void appendProviderRows(const QList<QStringList>& rows) override;
    // ImportHost
    QList<QStringList> phoneBookRows() const override;
    QList<QStringList> providerRows() const override;
    QList<QStringList> vcfRows() const override;
    QString vcfCapacityText() const override;
    QString vcfUsedText() const override;
    bool writeVcfRecords(const QList<VcfRecord>& records, const OperationSinks& sinks) override;
    clsMmc* mmc() const override;
    // ImportMenuHost
    bool everRead(ImportMenu list) const override;
    bool readList(ImportMenu list) override;
    void startImportWindowTimer(int importType, ImportDestination destination) override;

    // What the last menu choice asked for (the timer's tick opens the window with them).
    int importType() const { return m_importType; }
    ImportDestination destination() const { return m_destination; }

private:
    ImportWindowOwner& m_owner;
    PagePBTB& m_tb;
    PagePBNE& m_ne;
    PageVCF& m_vcf;
    int m_importType = 0;
    ImportDestination m_destination = ImportDestination::None;
};
