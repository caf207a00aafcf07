#pragma once
// The export window's choices per list, in INI section "frmExport" under keys that start
// with the list view's name and "_". Read when the window is presented for a list, written
// after each successful export from it.

#include <QList>
#include <QMap>
#include <QString>

class IniText;

inline const QString kExportSection = QStringLiteral("frmExport");
// The three file dialogs, by their names in the keys.
inline const QString kCmdlgPath = QStringLiteral("cmdlgPath");
inline const QString kCmdlgHtmlTemplate = QStringLiteral("cmdlgHtmlTemplate");
inline const QString kCmdlgHtmlDest = QStringLiteral("cmdlgHtmlDest");

struct ExportSettings {
    int dest = 2;     // optDest 0 spreadsheet, 1 document, 2 CSV, 3 HTML; -1 none
    int rows = 0;     // optRows 0 all, 1 marked; -1 none
    int sepIndex = 0; // cmbCsvSep 0 to 4
    QString csvReplace;
    QString csvPath;
    QString htmlTemplatePath;
    QString htmlDestPath;
    bool useHeader = true;
    bool addEmptyCol = false;
    bool optimizeColWidth = true;
    bool closeAfterExport = false;
    bool autoOpenExportFile = true;
    QMap<int, bool> columns; // offered column index -> checked
    // Start folders of the three dialogs.
    QString dirPath;
    QString dirHtmlTemplate;
    QString dirHtmlDest;
};

// `offered` lists the offered columns, `grey` those of them offered unchecked in grey.
// A stored separator index outside 0-4 gives `preferredSep`.
ExportSettings LoadExportSettings(const QString& list, const QString& displayName,
                                  const QList<int>& offered, const QList<int>& grey,
                                  int preferredSep);
// Everything but the dialogs' folders (SetLastDirAllCmdlg writes those), in one write; false
// when it was not stored.
[[nodiscard]] bool SaveExportSettings(const QString& list, const ExportSettings& settings);
// The same two over an INI text, without the dialogs' folders (they depend on the disk).
ExportSettings ExportSettingsFrom(const IniText& ini, const QString& list,
                                  const QString& displayName, const QList<int>& offered,
                                  const QList<int>& grey, int preferredSep);
void PutExportSettings(IniText& ini, const QString& list, const ExportSettings& settings);

// The stored folder of a dialog when it still exists, else `defaultFolder`.
QString GetCmdlgInitDir(const QString& list, const QString& dialog, const QString& defaultFolder);
// Stores the folder of each dialog's last path ("" for none): "/" stays, any other folder
// loses its trailing "/". False when they were not stored.
[[nodiscard]] bool SetLastDirAllCmdlg(const QString& list, const QString& lastPath,
                                      const QString& lastTemplate, const QString& lastDest);
