/*
 * Lets the user say which column of an import file fills which field, and turns that choice into a
 * FileMapping. Two sets of boxes exist side by side, three for one-number entries and seven for
 * vCards, and the vcf flag picks the set a call works on. For a newly read file, clear() has to
 * come before offer(), which appends the column names and then preselects an entry. mapping()
 * afterwards turns box positions into column numbers. save() writes the chosen texts under the
 * keys that offer() reads back the next time.
 */
#include "columnmapping.h"

#include "importcolumns.h"
#include "text/mdlkonverter.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

using namespace importpanel;

ColumnMapping::ColumnMapping(QObject* parent) : QObject(parent) {
    // ---- one-number preview
    fraCsvPb = named(new QWidget, QStringLiteral("fraCsvPb"));
    auto* pbCols = new QGridLayout(fraCsvPb);
    pbCols->setContentsMargins(0, 0, 0, 0);
    auto* pbLine = new QLabel(QStringLiteral("Wählen Sie in den Auswahlfeldern Name und Nummer die "
                                             "Spalten, die die entsprechenden Daten enthalten."));
    pbLine->setWordWrap(true);
    pbCols->addWidget(pbLine, 0, 0, 1, 2);
    const char* pbCaptions[] = {"Name", "Nummer", "Geburtstag"};
    const char* pbTips[] = {"Wählen Sie hier die Spalte, die die Namen enthält",
                            "Wählen Sie hier die Spalte, die die Nummer enthält",
                            "Wählen Sie hier die Spalte, die den Geburtstag enthält"};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(pbCaptions[i]));
        pbCols->addWidget(caption, i + 1, 0);
        cmbCsvField[i] = named(new QComboBox, indexed("cmbCsvField", i));
        caption->setBuddy(cmbCsvField[i]);
        cmbCsvField[i]->setToolTip(QString::fromUtf8(pbTips[i]));
        pbCols->addWidget(cmbCsvField[i], i + 1, 1);
    }

    // ---- vCard preview
    fraCsvVcf = named(new QFrame, QStringLiteral("fraCsvVcf"));
    auto* vcfCols = new QGridLayout(fraCsvVcf);
    vcfCols->setContentsMargins(0, 0, 0, 0);
    const char* vcfCaptions[] = {"Nachname",    "Vorname", "Telefon",  "Tel. (Mobil)",
                                 "Tel. (Büro)", "Email",   "Jahrestag"};
    // Grid place of each field's caption by field index; its box goes one column to the right.
    // Email, index 5, has its caption at row 2, column 0 and its box at column 1.
    const int vcfRow[] = {0, 1, 0, 1, 2, 2, 3};
    const int vcfCol[] = {0, 0, 2, 2, 2, 0, 0};
    // The boxes are made in the order of their grid places, because Qt's default Tab order follows
    // the order in which widgets are added. i stays the field index throughout, so the array and
    // the object names don't depend on that order.
    for (const int i : readingOrder(vcfRow, vcfCol)) {
        auto* caption = new QLabel(QString::fromUtf8(vcfCaptions[i]));
        vcfCols->addWidget(caption, vcfRow[i], vcfCol[i]);
        cmbCsvFieldVCF[i] = named(new QComboBox, indexed("cmbCsvFieldVCF", i));
        caption->setBuddy(cmbCsvFieldVCF[i]);
        vcfCols->addWidget(cmbCsvFieldVCF[i], vcfRow[i], vcfCol[i] + 1);
    }
    auto* timeLabel = new QLabel(QStringLiteral("Uhrzeit"));
    vcfCols->addWidget(timeLabel, 3, 2);
    cmbGebuTimeDefault = named(new QComboBox, QStringLiteral("cmbGebuTimeDefault"));
    timeLabel->setBuddy(cmbGebuTimeDefault);
    cmbGebuTimeDefault->addItems(halfHours());
    // The box is not editable, so this selects the entry with that text. halfHours() has to
    // contain it, or the first entry stays selected.
    cmbGebuTimeDefault->setCurrentText(QStringLiteral("12:00"));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(cmbGebuTimeDefault);
    timeRow->addWidget(new QLabel(QStringLiteral("wenn nicht im Jahrestag enthalten")));
    vcfCols->addLayout(timeRow, 3, 3);
    auto* vcfLine = new QLabel(QStringLiteral(
        "Wählen Sie in den Auswahlfeldern die Spalten, die die entsprechenden Daten enthalten."));
    vcfLine->setWordWrap(true);
    vcfCols->addWidget(vcfLine, 4, 0, 1, 4);

    // activated comes only from a choice by the user. Filling and preselecting in clear() and
    // offer() therefore doesn't emit changed().
    for (QComboBox* box : cmbCsvField)
        connect(box, &QComboBox::activated, this, [this] { emit changed(); });
    for (QComboBox* box : cmbCsvFieldVCF)
        connect(box, &QComboBox::activated, this, [this] { emit changed(); });
    connect(cmbGebuTimeDefault, &QComboBox::activated, this, [this] { emit changed(); });
}

void ColumnMapping::place(QGridLayout* grid, int row) {
    grid->addWidget(fraCsvPb, row, 0, 1, 5);
    grid->addWidget(fraCsvVcf, row + 1, 0, 1, 5);
    fraCsvVcf->hide();
}

void ColumnMapping::showFor(bool vcf) {
    fraCsvPb->setVisible(!vcf);
    fraCsvVcf->setVisible(vcf);
}

// Builds the list from a pointer range over the member array, so a position in the list is also
// the field index that ImportColumns expects.
QList<QComboBox*> ColumnMapping::boxes(bool vcf) const {
    if (vcf)
        return {cmbCsvFieldVCF, cmbCsvFieldVCF + 7};
    return {cmbCsvField, cmbCsvField + 3};
}

// Leaves the boxes without a selection, which mapping() reports as column -1.
void ColumnMapping::clear(bool vcf) {
    for (QComboBox* box : boxes(vcf))
        box->clear();
}

void ColumnMapping::offer(const QStringList& columns, bool vcf) {
    const QList<QComboBox*> boxes = this->boxes(vcf);
    for (int i = 0; i < boxes.size(); ++i) {
        boxes[i]->addItems(columns);
        // The entry for an unused field goes behind the columns, so that the index of a real
        // column in the box stays its number in the file.
        if (vcf ? ImportColumns::HasNotUsedVcf(i) : ImportColumns::HasNotUsedPb(i))
            boxes[i]->addItem(ImportColumns::kNotUsed);
    }
    for (int i = 0; i < boxes.size(); ++i) {
        QString candidates =
            vcf ? ImportColumns::DefaultCandidatesVcf(i) : ImportColumns::DefaultCandidatesPb(i);
        // The object name set in the constructor is also the settings key, and save() builds the
        // same one. kNoValue tells a missing key from a saved empty text.
        const QString saved = ReadIniStr(kSection, boxes[i]->objectName(), QString(), kNoValue);
        // The last choice joins the end of the list: defaults "A|B" and a saved "C" become
        // "A|B|C".
        if (saved != kNoValue)
            candidates += u'|' + saved;
        QStringList entries;
        for (int e = 0; e < boxes[i]->count(); ++e)
            entries << boxes[i]->itemText(e);
        boxes[i]->setCurrentIndex(ImportColumns::SelectFromCandidates(entries, candidates));
    }
}

FileMapping ColumnMapping::mapping(const QString& path, bool vcf) const {
    FileMapping m;
    for (int i = 0; i < (vcf ? 7 : 3); ++i) {
        const QComboBox* box = vcf ? cmbCsvFieldVCF[i] : cmbCsvField[i];
        const int index = box->currentIndex();
        // The unused entry is known by its text, as its index depends on the file. With four
        // columns it stands at index 4 and becomes -1, while the third column gives 2.
        m.column[i] = index < 0 || box->currentText() == ImportColumns::kNotUsed ? -1 : index;
    }
    m.telFile = GetFileExtension(path).toUpper() == QLatin1String("TEL");
    // Taken for one-number entries as well, although the box sits in the vCard frame.
    m.defaultTime = cmbGebuTimeDefault->currentText();
    return m;
}

// Stores the column titles rather than their positions, so the choice can be found again in a file
// with another column order. Both sets are written, whichever is showing.
void ColumnMapping::save(const IniPut& put) const {
    for (int i = 0; i < 3; ++i)
        put.str(indexed("cmbCsvField", i),
                cmbCsvField[i]->currentIndex() < 0 ? QString() : cmbCsvField[i]->currentText());
    // The vCard columns too: the column choice reads them back.
    for (int i = 0; i < 7; ++i)
        put.str(indexed("cmbCsvFieldVCF", i), cmbCsvFieldVCF[i]->currentIndex() < 0
                                                  ? QString()
                                                  : cmbCsvFieldVCF[i]->currentText());
}
