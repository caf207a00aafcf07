#pragma once
// The phone book page of phone types 1-4 (frame fraPBTB, list lvwTB).

#include "pagelist.h"

class PagePBTB : public PageList {
    Q_OBJECT
public:
    explicit PagePBTB(QWidget* parent = nullptr);

    QTreeWidget* lvwTB;

    // The rows shown, in the order shown, and a new content for the list.
    QVector<PhoneBookEntry> rows() const;
    void setRows(const QVector<PhoneBookEntry>& rows);

protected:
    bool& changedFlag() override;
    bool readList(const OperationSinks& ui, bool* complete) override;
    bool writeList(const OperationSinks& ui) override;
    int firstUnwritableRow() const override;
    bool saveBackup(const QString& path, bool ownerOnly) override;
    bool loadBackup(const QString& path) override;
    bool runEntryDialog(QTreeWidgetItem* row) override;
};
