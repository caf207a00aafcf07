/*
 * Moves the export choices of a list between the INI section and ExportSettings.
 * ExportSettingsFrom and PutExportSettings are the two directions over a text at hand and must
 * agree on key names and number meanings; the load and save functions add the reading and writing
 * of the INI itself. Option buttons and columns are stored as -1 or 0, check boxes as 1 or 0, and
 * reading takes whatever is not 0 as set. The dialogs' start folders go their own way:
 * LoadExportSettings fills them, but SetLastDirAllCmdlg stores them.
 */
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

float num(const IniText& ini, const QString& list, const QString& name, float defaultValue) {
    return ini.num(kExportSection, key(list, name), defaultValue);
}

QString str(const IniText& ini, const QString& list, const QString& name,
            const QString& defaultValue) {
    return ini.str(kExportSection, key(list, name), defaultValue);
}

// The last of the option buttons whose stored value is not 0, as selecting one clears the
// others; -1 when none is.
int selectedOption(const IniText& ini, const QString& list, const QString& name,
                   const QList<float>& defaults) {
    int selected = -1;
    // A missing key counts with its default: with {0, 0, -1, 0} and nothing stored the result is
    // 2; with only "optDest0" stored as -1 it is still 2, as the later button wins.
    for (int i = 0; i < defaults.size(); ++i)
        if (num(ini, list, name + QString::number(i), defaults[i]) != 0.0f)
            selected = i;
    return selected;
}

bool checked(const IniText& ini, const QString& list, const QString& name, bool defaultValue) {
    const int32_t fallback = defaultValue ? 1 : 0;
    // The bounds take in the whole int32 range, so no stored integer within it is turned down, and
    // -1 counts as checked just like 1.
    return ini.integer(kExportSection, key(list, name), fallback,
                       std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max()) != 0;
}

QString folderOf(const QString& path) {
    QString folder = GetParentFolder(path);
    // The length test keeps the root folder "/", which would otherwise become empty and be read
    // back by initDir as unset.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString exportFolder() {
    return Sy.Paths.Storage + QStringLiteral("/Export");
}

QString templateFolder() {
    return Paths::dataFolder() + QStringLiteral("/ExportVorlagen");
}

QString initDir(const IniText& ini, const QString& list, const QString& dialog,
                const QString& defaultFolder) {
    const QString stored = str(ini, list, dialog, exportFolder());
    if (!stored.isEmpty() && stored != kNoValue && QFileInfo(stored).isDir())
        return stored;
    return defaultFolder;
}

} // namespace

ExportSettings ExportSettingsFrom(const IniText& ini, const QString& list,
                                  const QString& displayName, const QList<int>& offered,
                                  const QList<int>& grey, int preferredSep) {
    ExportSettings s;
    // Without a list name there are no keys to read; the result keeps the struct's defaults, with
    // empty paths and no columns.
    if (list.isEmpty())
        return s;
    const QString documents = Sy.Paths.DefUserExpRoot + QStringLiteral("/Export/") + displayName;

    s.dest = selectedOption(ini, list, QStringLiteral("optDest"), {0, 0, -1, 0});
    // Checked here because it is the fallback for the stored index: a preferredSep of 7 becomes 0,
    // so sepIndex is within 0 to 4 whatever is stored.
    const int preferred = preferredSep >= 0 && preferredSep <= 4 ? preferredSep : 0;
    s.sepIndex =
        ini.integer(kExportSection, key(list, QStringLiteral("cmbCsvSep")), preferred, 0, 4);
    s.csvReplace = str(ini, list, QStringLiteral("txtCsvReplace"), QStringLiteral(" "));
    s.csvPath = str(ini, list, QStringLiteral("txtCsvPath"), documents + QStringLiteral(".csv"));
    s.htmlTemplatePath = str(ini, list, QStringLiteral("txtHtmlTemplatePath"),
                             templateFolder() + QStringLiteral("/ExportVorlage.html"));
    s.htmlDestPath =
        str(ini, list, QStringLiteral("txtHtmlDestPath"), documents + QStringLiteral(".html"));
    s.useHeader = checked(ini, list, QStringLiteral("chkUseHeader"), true);
    s.addEmptyCol = checked(ini, list, QStringLiteral("chkAddEmptyCol"), false);
    s.optimizeColWidth = checked(ini, list, QStringLiteral("chkOptimizeColWidth"), true);
    s.closeAfterExport = checked(ini, list, QStringLiteral("chkCloseAfterExport"), false);
    s.autoOpenExportFile = checked(ini, list, QStringLiteral("chkAutoOpenExportFile"), true);
    s.rows = selectedOption(ini, list, QStringLiteral("optRows"), {-1, 0});
    for (int c : offered) {
        const bool isGrey = grey.contains(c);
        // The map holds offered columns only. Grey changes just the default: a grey column stored
        // as -1 loads as checked, a plain one stored as 0 as unchecked.
        s.columns[c] =
            num(ini, list, QStringLiteral("lvwCols_Col_%1").arg(c), isGrey ? 0.0f : -1.0f) != 0.0f;
    }
    return s;
}

ExportSettings LoadExportSettings(const QString& list, const QString& displayName,
                                  const QList<int>& offered, const QList<int>& grey,
                                  int preferredSep) {
    // One read serves the choices and the three folders, so they come from the same state of the
    // INI.
    const IniText ini = IniText::read();
    ExportSettings s = ExportSettingsFrom(ini, list, displayName, offered, grey, preferredSep);
    if (list.isEmpty())
        return s;
    s.dirPath = initDir(ini, list, kCmdlgPath, exportFolder());
    s.dirHtmlDest = initDir(ini, list, kCmdlgHtmlDest, exportFolder());
    s.dirHtmlTemplate = initDir(ini, list, kCmdlgHtmlTemplate, templateFolder());
    return s;
}

void PutExportSettings(IniText& ini, const QString& list, const ExportSettings& s) {
    const auto putNum = [&](const QString& name, float value) {
        ini.setNum(kExportSection, key(list, name), value);
    };
    const auto putStr = [&](const QString& name, const QString& value) {
        ini.setStr(kExportSection, key(list, name), value);
    };
    // All four are written, the zeros too: with dest 0 a missing "optDest2" would read as its
    // default -1, and CSV would win over the spreadsheet.
    for (int i = 0; i < 4; ++i)
        putNum(QStringLiteral("optDest%1").arg(i), s.dest == i ? -1 : 0);
    putNum(QStringLiteral("cmbCsvSep"), s.sepIndex);
    putStr(QStringLiteral("txtCsvReplace"), s.csvReplace);
    putStr(QStringLiteral("txtCsvPath"), s.csvPath);
    putStr(QStringLiteral("txtHtmlTemplatePath"), s.htmlTemplatePath);
    putStr(QStringLiteral("txtHtmlDestPath"), s.htmlDestPath);
    putNum(QStringLiteral("chkUseHeader"), s.useHeader ? 1 : 0);
    putNum(QStringLiteral("chkAddEmptyCol"), s.addEmptyCol ? 1 : 0);
    putNum(QStringLiteral("chkOptimizeColWidth"), s.optimizeColWidth ? 1 : 0);
    putNum(QStringLiteral("chkCloseAfterExport"), s.closeAfterExport ? 1 : 0);
    putNum(QStringLiteral("chkAutoOpenExportFile"), s.autoOpenExportFile ? 1 : 0);
    for (int i = 0; i < 2; ++i)
        putNum(QStringLiteral("optRows%1").arg(i), s.rows == i ? -1 : 0);
    // Only columns in the map are written; this loop leaves the keys of columns not offered this
    // time as they are.
    for (auto it = s.columns.cbegin(); it != s.columns.cend(); ++it)
        putNum(QStringLiteral("lvwCols_Col_%1").arg(it.key()), it.value() ? -1 : 0);
}

bool SaveExportSettings(const QString& list, const ExportSettings& s) {
    return UpdateIni([&](IniText& ini) {
        PutExportSettings(ini, list, s);
        return true;
    });
}

QString GetCmdlgInitDir(const QString& list, const QString& dialog, const QString& defaultFolder) {
    return initDir(IniText::read(), list, dialog, defaultFolder);
}

bool SetLastDirAllCmdlg(const QString& list, const QString& lastPath, const QString& lastTemplate,
                        const QString& lastDest) {
    return UpdateIni([&](IniText& ini) {
        // A dialog without a last path stores "", which initDir passes over in favour of the
        // default folder.
        ini.setStr(kExportSection, key(list, kCmdlgPath), folderOf(lastPath));
        ini.setStr(kExportSection, key(list, kCmdlgHtmlTemplate), folderOf(lastTemplate));
        ini.setStr(kExportSection, key(list, kCmdlgHtmlDest), folderOf(lastDest));
        return true;
    });
}
