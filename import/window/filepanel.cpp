/*
 * Holds the choice of the import file and how it is to be split: its path, the separator and the
 * characters to strip from around the values. A change to separator or filter emits readAgain(),
 * and a pick from the open menu emits openChosen() with the item's index; the reading itself
 * happens when headerColumns() or rows() is called. Both read through the same m_cache with the
 * current path, separator and filter. If a read is refused, they show the reason and fall back to
 * the state without a file.
 */
#include "filepanel.h"

#include "columnmapping.h"
#include "controls/accessiblenames.h"
#include "importpanel.h"
#include "msgbox.h"
#include "text/statussink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace importpanel;

namespace {
// Stands in the path field while no file is chosen, so path() can return this text. rows() gets
// past it because it names no existing file.
const QString kNoFile = QStringLiteral("Bitte Datei auswählen...");
}

FilePanel::FilePanel(ColumnMapping& mapping, QObject* parent) : QObject(parent) {
    fraCSV = named(new QFrame, QStringLiteral("fraCSV"));
    auto* csv = new QGridLayout(fraCSV);
    auto* fileLabel = new QLabel(QStringLiteral("Datei"));
    csv->addWidget(fileLabel, 0, 0);
    txtCsvPath = named(new QLineEdit(kNoFile), QStringLiteral("txtCsvPath"));
    // The path can't be typed, so the field keeps what the code puts there.
    txtCsvPath->setReadOnly(true);
    fileLabel->setBuddy(txtCsvPath);
    csv->addWidget(txtCsvPath, 0, 1, 1, 3);
    cmdCsvOpen = named(new QPushButton(QStringLiteral("...")), QStringLiteral("cmdCsvOpen"));
    cmdCsvOpen->setToolTip(QStringLiteral("Datei zum Import öffnen"));
    // The caption is just three dots, so the tooltip serves as the button's accessible name.
    NameAfter(cmdCsvOpen, cmdCsvOpen->toolTip());
    csv->addWidget(cmdCsvOpen, 0, 4);
    mnuOpen = named(new QMenu(fraCSV), QStringLiteral("mnuOpen"));
    // The index here is the number sent with openChosen(). The empty text holds the separator's
    // place, which makes cancelling 3, not 2.
    const QString openItems[] = {QStringLiteral("Freie Dateiauswahl"),
                                 QStringLiteral("Automatisch angelegtes Backup"), QString(),
                                 QStringLiteral("&abbrechen")};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            mnuOpen->addSeparator()->setObjectName(indexed("mnuOpen_Sel", i));
            continue;
        }
        QAction* a = mnuOpen->addAction(openItems[i]);
        a->setObjectName(indexed("mnuOpen_Sel", i));
        connect(a, &QAction::triggered, this, [this, i] { emit openChosen(i); });
    }
    auto* sepLabel = new QLabel(QStringLiteral("Trennzeichen"));
    csv->addWidget(sepLabel, 1, 0);
    cmbCsvSep = named(new QComboBox, QStringLiteral("cmbCsvSep"));
    sepLabel->setBuddy(cmbCsvSep);
    // separator() reads the character after the bracket, so the Tab entry contains a real tab.
    // takeGuess() relies on the order of these three.
    cmbCsvSep->addItems(
        {QStringLiteral("Komma [,]"), QStringLiteral("Semikolon [;]"), QStringLiteral("Tab [\t]")});
    cmbCsvSep->setToolTip(QStringLiteral("Trennzeichen der CSV Datei auswählen"));
    csv->addWidget(cmbCsvSep, 1, 1);
    const QString filterTip = QStringLiteral(
        "Filtereingabe - eingegebene Zeichen vor und nach Nutzdaten werden entfernt. Kann z.B. "
        "Klammern und Anführungsstrich aus [\"1234\"] entfernen");
    chkCsvImportUmklammernd = named(new QCheckBox(QStringLiteral("Zeichen ausfiltern")),
                                    QStringLiteral("chkCsvImportUmklammernd"));
    chkCsvImportUmklammernd->setToolTip(filterTip);
    csv->addWidget(chkCsvImportUmklammernd, 1, 2);
    txtCsvImportUmklammernd = named(new QLineEdit, QStringLiteral("txtCsvImportUmklammernd"));
    txtCsvImportUmklammernd->setToolTip(filterTip);
    txtCsvImportUmklammernd->setEnabled(false);
    txtCsvImportUmklammernd->hide();
    // No label of its own: named after the check box beside it, apart from the box itself.
    NameAfter(txtCsvImportUmklammernd,
              chkCsvImportUmklammernd->text() + QStringLiteral(": Filterzeichen"));
    csv->addWidget(txtCsvImportUmklammernd, 1, 3);
    // The mapping's two frames take rows 2 and 3 of this grid, across its five columns.
    mapping.place(csv, 2);

    connect(cmdCsvOpen, &QPushButton::clicked, this,
            [this] { mnuOpen->popup(cmdCsvOpen->mapToGlobal(QPoint(0, cmdCsvOpen->height()))); });
    // Connected after the box is filled, so the first selection doesn't ask for a read. Unlike
    // activated, this signal also follows changes made by code, such as those in takeGuess().
    connect(cmbCsvSep, &QComboBox::currentIndexChanged, this, [this] { emit readAgain(); });
    connect(chkCsvImportUmklammernd, &QCheckBox::stateChanged, this, [this](int state) {
        const bool on = state == Qt::Checked;
        txtCsvImportUmklammernd->setVisible(on);
        txtCsvImportUmklammernd->setEnabled(on);
        // enclosing() returns the field's text without looking at the check box, so text left here
        // would go on filtering. Clearing a filled field already emits readAgain() through
        // textChanged, and the call below emits it once more.
        if (!on)
            txtCsvImportUmklammernd->clear();
        emit readAgain();
    });
    connect(txtCsvImportUmklammernd, &QLineEdit::textChanged, this, [this] { emit readAgain(); });
}

QString FilePanel::path() const {
    return txtCsvPath->text();
}

// Only records and shows the path; nothing is read and no signal of this class is emitted here.
void FilePanel::showChosen(const QString& path) {
    m_chosenFile = path;
    txtCsvPath->setText(path);
}

// Changes the shown text alone. m_chosenFile keeps its value, whereas a refused read clears it
// too.
void FilePanel::showNoFile() {
    txtCsvPath->setText(kNoFile);
}

QChar FilePanel::separator() const {
    const QString t = cmbCsvSep->currentText();
    const qsizetype open = t.indexOf(u'[');
    // "Semikolon [;]" gives the semicolon, which is also the fallback for a text without a bracket
    // or with nothing after it.
    return open >= 0 && open + 1 < t.size() ? t.at(open + 1) : QChar(u';');
}

QString FilePanel::enclosing() const {
    return txtCsvImportUmklammernd->text();
}

// A guess other than tab or comma selects the semicolon. With quoted false, a filter already set
// stays as it is. The changes go through the connected signals, so one call can emit readAgain()
// up to three times: for the separator, the check box and the filter text.
void FilePanel::takeGuess(const QString& sep, bool quoted) {
    cmbCsvSep->setCurrentIndex(sep == QLatin1String("\t") ? 2 : sep == QLatin1String(",") ? 0 : 1);
    if (quoted) {
        chkCsvImportUmklammernd->setChecked(true);
        txtCsvImportUmklammernd->setText(QStringLiteral("\""));
    }
}

QStringList FilePanel::headerColumns(const QString& fixedNames) {
    const QString path = txtCsvPath->text();
    bool empty = false;
    ImportFile::ReadError error = ImportFile::ReadError::None;
    const QStringList columns = ImportFile::HeaderColumns(m_cache, path, separator(), enclosing(),
                                                          fixedNames, empty, error);
    const QString refused = ImportFile::ErrorText(error, path);
    // A read error takes precedence over the message about an empty first line. Either one resets
    // the choice, and the columns are still returned.
    if (!refused.isEmpty() || empty) {
        MsgBox::show(refused.isEmpty()
                         ? QStringLiteral("Die Datei %1 enthält keine Daten in der ersten Zeile "
                                          "anhand derer sich die Spalten erkennen lassen.\r\nWenn "
                                          "Sie die Datei von Hand bearbeitet haben, sorgen Sie "
                                          "dafür, daß sich in der ersten Zeile Daten (am besten "
                                          "die Spaltennamen) befinden.")
                               .arg(path)
                         : refused,
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        txtCsvPath->setText(kNoFile);
        m_chosenFile.clear();
    }
    return columns;
}

QList<PreviewRow> FilePanel::rows(PreviewKind kind, const FileMapping& mapping,
                                  StatusSink& status) {
    QList<PreviewRow> rows;
    const QString path = txtCsvPath->text();
    // Without a file the result is empty, with no message and the status text untouched.
    if (!QFileInfo(path).isFile())
        return rows;
    status.setText(QStringLiteral("Lese %1...").arg(path));
    ImportFile::ReadError error = ImportFile::ReadError::None;
    const ImportFile::Table* table = m_cache.get(path, separator(), enclosing(), error);
    // The table comes as a pointer from the cache and is null when the read failed, so the rows
    // are built from it at once and the pointer isn't kept.
    if (table)
        rows = RowsFromTable(*table, kind, mapping);
    const QString refused = ImportFile::ErrorText(error, path);
    if (!refused.isEmpty()) {
        // Said once: without a file the next rebuild reads nothing.
        txtCsvPath->setText(kNoFile);
        m_chosenFile.clear();
        MsgBox::show(refused, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
    }
    return rows;
}
