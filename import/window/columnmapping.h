#pragma once
// Which column of the file holds what: the name, number and birthday of a one-number entry or
// the seven fields of a vCard, and the time a birthday without one gets. Offered the file's
// column names, it picks each box's column from its candidates and the user's last choice.

#include "importpanel.h"
#include "importrules.h"

#include <QList>
#include <QObject>

class QComboBox;
class QFrame;
class QGridLayout;
class QWidget;

class ColumnMapping : public QObject {
    Q_OBJECT
public:
    explicit ColumnMapping(QObject* parent = nullptr);

    // Its two rows of `grid` from `row` on, the vCard's hidden.
    void place(QGridLayout* grid, int row);
    // The one-number boxes or the vCard's.
    void showFor(bool vcf);
    void clear(bool vcf);
    void offer(const QStringList& columns, bool vcf);
    FileMapping mapping(const QString& path, bool vcf) const;
    void save(const importpanel::IniPut& put) const;

    QWidget* fraCsvPb;
    QComboBox* cmbCsvField[3];
    QFrame* fraCsvVcf;
    QComboBox* cmbCsvFieldVCF[7];
    QComboBox* cmbGebuTimeDefault;

signals:
    // The user picked another column.
    void changed();

private:
    QList<QComboBox*> boxes(bool vcf) const;
};
