#pragma once
// The import's source when it is a file: a CSV or text file or a phone-book backup (the
// backup's fixed columns and the .tel file's numbers are the reader's business). The file's
// name, its separator and the characters filtered around each field; it reads the rows the
// column mapping asks for.

#include "importfile.h"
#include "importrules.h"

#include <QObject>

class ColumnMapping;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class StatusSink;

class FilePanel : public QObject {
    Q_OBJECT
public:
    explicit FilePanel(ColumnMapping& mapping, QObject* parent = nullptr);

    QString path() const;
    // The name the file dialog gave; none after the file was refused.
    const QString& chosenFile() const { return m_chosenFile; }
    void showChosen(const QString& path);
    void showNoFile();
    QChar separator() const;
    QString enclosing() const;
    // What the file looks like at first sight: its separator and whether its fields are quoted.
    void takeGuess(const QString& separator, bool quoted);
    // The column names of the file's first line (`fixedNames` in place of it for a backup);
    // a refused file or one whose first line holds nothing is said and forgotten.
    QStringList headerColumns(const QString& fixedNames);
    // The rows of the file as the mapping reads them; a refused file is said once and
    // forgotten.
    QList<PreviewRow> rows(PreviewKind kind, const FileMapping& mapping, StatusSink& status);

    QFrame* fraCSV;
    QLineEdit* txtCsvPath;
    QPushButton* cmdCsvOpen;
    QMenu* mnuOpen;
    QComboBox* cmbCsvSep;
    QCheckBox* chkCsvImportUmklammernd;
    QLineEdit* txtCsvImportUmklammernd;

signals:
    // An item of the open menu: 0 a free choice, 1 the automatic backups.
    void openChosen(int index);
    // The separator or the filter changed: the file reads differently.
    void readAgain();

private:
    QString m_chosenFile;
    ImportFile::Cache m_cache;
};
