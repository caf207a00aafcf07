#pragma once
// The main window's side of the import: the lists the import window compares with and adds
// to, the vCard writer it uploads through, and the reads and delayed opening of the import
// menus.

#include "importhost.h"
#include "importmenu.h"
#include "phonebook/vcfrows.h"

#include <memory>
#include <vector>

class FormBusyGuard;
class frmPB;

// A vCard write run from another window (the import window): that window is busy, the
// status texts go to its panel and the progress to its bar.
class WindowVcfProgress : public VcfProgress {
public:
    WindowVcfProgress(QWidget* window, QProgressBar* prg, QLabel* sta);
    ~WindowVcfProgress() override;

    void setBusy(bool busy) override;
    void setStatus(const QString& text) override;
    void setProgress(int value, int maximum, bool visible) override;
    QLabel* panel() override { return m_sta; }
    QProgressBar* bar() override { return m_prg; }

private:
    QWidget* m_window;
    QProgressBar* m_prg;
    QLabel* m_sta;
    std::vector<std::unique_ptr<FormBusyGuard>> m_busy;
};

class ImportAdapter : public ImportHost, public ImportMenuHost {
public:
    explicit ImportAdapter(frmPB& pb) : m_pb(pb) {}

    // ListTarget
    void appendPhoneBookRows(const QList<QStringList>& rows) override;
    void appendProviderRows(const QList<QStringList>& rows) override;
    // ImportHost
    QList<QStringList> phoneBookRows() const override;
    QList<QStringList> providerRows() const override;
    QList<QStringList> vcfRows() const override;
    QString vcfCapacityText() const override;
    QString vcfUsedText() const override;
    bool writeVcfRecords(const QList<VcfRecord>& records, QWidget* window, QProgressBar* prg,
                         QLabel* sta) override;
    clsMmc* mmc() const override;
    // ImportMenuHost
    bool everRead(ImportMenu list) const override;
    bool readList(ImportMenu list) override;
    void startImportWindowTimer(int importType, ImportDestination destination) override;

    // What the last menu choice asked for (the timer's tick opens the window with them).
    int importType() const { return m_importType; }
    ImportDestination destination() const { return m_destination; }

private:
    frmPB& m_pb;
    int m_importType = 0;
    ImportDestination m_destination = ImportDestination::None;
};
