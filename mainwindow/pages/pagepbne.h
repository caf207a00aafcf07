/*
 * Declares a list page whose rows are name and number pairs, filling in the steps that the shared
 * base leaves open.
 */
#pragma once
// The provider list page of phone types 1-4 (frame fraPBNE, list lvwNE).

#include "pagelist.h"

class PagePBNE : public PageList {
    Q_OBJECT
public:
    explicit PagePBNE(QWidget* parent = nullptr);

    // A second pointer to the list that listView() returns, not another widget.
    QTreeWidget* lvwNE;

    QVector<ProviderEntry> rows() const;
    void setRows(const QVector<ProviderEntry>& rows);

protected:
    bool& changedFlag() override;
    bool readList(const OperationSinks& ui, bool* complete) override;
    bool writeList(const OperationSinks& ui) override;
    int firstUnwritableRow() const override;
    bool saveBackup(const QString& path, bool ownerOnly) override;
    bool loadBackup(const QString& path) override;
    bool runEntryDialog(QTreeWidgetItem* row) override;
};
