#include "exportsettings.h"

#include "paths.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QFileInfo>

#include <limits>

namespace {

QString key(const QString& list, const QString& name) {
    return list + QLatin1Char('_') + name;
}

float num(const QString& list, const QString& name, float defaultValue) {
    return ReadIniNum(kExportSection, key(list, name), defaultValue);
}

QString str(const QString& list, const QString& name, const QString& defaultValue) {
    return ReadIniStr(kExportSection, key(list, name), QString(), defaultValue);
}

void putNum(const QString& list, const QString& name, float value) {
    WriteIniNum(kExportSection, key(list, name), value);
}

void putStr(const QString& list, const QString& name, const QString& value) {
    WriteIniStr(kExportSection, key(list, name), value);
}

// The last of the option buttons whose stored value is not 0, as selecting one clears the
// others; -1 when none is.
int selectedOption(const QString& list, const QString& name, const QList<float>& defaults) {
    int selected = -1;
    for (int i = 0; i < defaults.size(); ++i)
        if (num(list, name + QString::number(i), defaults[i]) != 0.0f)
            selected = i;
    return selected;
}

bool checked(const QString& list, const QString& name, bool defaultValue) {
    const int32_t fallback = defaultValue ? 1 : 0;
    return ReadIniInt(kExportSection, key(list, name), fallback,
                      std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max()) != 0;
}

QString folderOf(const QString& path) {
    QString folder = GetParentFolder(path);
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString exportFolder() {
    return Sy.Paths.Storage + QStringLiteral("/Export");
}

} // namespace

ExportSettings LoadExportSettings(const QString& list, const QString& displayName,
                                  const QList<int>& offered, const QList<int>& grey,
                                  int preferredSep) {
    ExportSettings s;
    if (list.isEmpty())
        return s;
    const QString documents = Sy.Paths.DefUserExpRoot + QStringLiteral("/Export/") + displayName;
    const QString templates = Paths::dataFolder() + QStringLiteral("/ExportVorlagen");

    s.dest = selectedOption(list, QStringLiteral("optDest"), {0, 0, -1, 0});
    const int preferred = preferredSep >= 0 && preferredSep <= 4 ? preferredSep : 0;
    s.sepIndex =
        ReadIniInt(kExportSection, key(list, QStringLiteral("cmbCsvSep")), preferred, 0, 4);
    s.csvReplace = str(list, QStringLiteral("txtCsvReplace"), QStringLiteral(" "));
    s.csvPath = str(list, QStringLiteral("txtCsvPath"), documents + QStringLiteral(".csv"));
    s.htmlTemplatePath = str(list, QStringLiteral("txtHtmlTemplatePath"),
                             templates + QStringLiteral("/ExportVorlage.html"));
    s.htmlDestPath =
        str(list, QStringLiteral("txtHtmlDestPath"), documents + QStringLiteral(".html"));
    s.dirPath = GetCmdlgInitDir(list, kCmdlgPath, exportFolder());
    s.dirHtmlDest = GetCmdlgInitDir(list, kCmdlgHtmlDest, exportFolder());
    s.dirHtmlTemplate = GetCmdlgInitDir(list, kCmdlgHtmlTemplate, templates);
    s.useHeader = checked(list, QStringLiteral("chkUseHeader"), true);
    s.addEmptyCol = checked(list, QStringLiteral("chkAddEmptyCol"), false);
    s.optimizeColWidth = checked(list, QStringLiteral("chkOptimizeColWidth"), true);
    s.closeAfterExport = checked(list, QStringLiteral("chkCloseAfterExport"), false);
    s.autoOpenExportFile = checked(list, QStringLiteral("chkAutoOpenExportFile"), true);
    s.rows = selectedOption(list, QStringLiteral("optRows"), {-1, 0});
    for (int c : offered) {
        const bool isGrey = grey.contains(c);
        s.columns[c] =
            num(list, QStringLiteral("lvwCols_Col_%1").arg(c), isGrey ? 0.0f : -1.0f) != 0.0f;
    }
    return s;
}

void SaveExportSettings(const QString& list, const ExportSettings& s) {
    for (int i = 0; i < 4; ++i)
        putNum(list, QStringLiteral("optDest%1").arg(i), s.dest == i ? -1 : 0);
    putNum(list, QStringLiteral("cmbCsvSep"), s.sepIndex);
    putStr(list, QStringLiteral("txtCsvReplace"), s.csvReplace);
    putStr(list, QStringLiteral("txtCsvPath"), s.csvPath);
    putStr(list, QStringLiteral("txtHtmlTemplatePath"), s.htmlTemplatePath);
    putStr(list, QStringLiteral("txtHtmlDestPath"), s.htmlDestPath);
    putNum(list, QStringLiteral("chkUseHeader"), s.useHeader ? 1 : 0);
    putNum(list, QStringLiteral("chkAddEmptyCol"), s.addEmptyCol ? 1 : 0);
    putNum(list, QStringLiteral("chkOptimizeColWidth"), s.optimizeColWidth ? 1 : 0);
    putNum(list, QStringLiteral("chkCloseAfterExport"), s.closeAfterExport ? 1 : 0);
    putNum(list, QStringLiteral("chkAutoOpenExportFile"), s.autoOpenExportFile ? 1 : 0);
    for (int i = 0; i < 2; ++i)
        putNum(list, QStringLiteral("optRows%1").arg(i), s.rows == i ? -1 : 0);
    for (auto it = s.columns.cbegin(); it != s.columns.cend(); ++it)
        putNum(list, QStringLiteral("lvwCols_Col_%1").arg(it.key()), it.value() ? -1 : 0);
}

QString GetCmdlgInitDir(const QString& list, const QString& dialog, const QString& defaultFolder) {
    const QString stored = str(list, dialog, exportFolder());
    if (!stored.isEmpty() && stored != kNoValue && QFileInfo(stored).isDir())
        return stored;
    return defaultFolder;
}

void SetLastDirAllCmdlg(const QString& list, const QString& lastPath, const QString& lastTemplate,
                        const QString& lastDest) {
    putStr(list, kCmdlgPath, folderOf(lastPath));
    putStr(list, kCmdlgHtmlTemplate, folderOf(lastTemplate));
    putStr(list, kCmdlgHtmlDest, folderOf(lastDest));
}
