// The export window's stored choices read from an INI text of any content: every choice
// comes out within its range, the columns are the offered ones, and what is read, stored
// again, reads back the same. The text stays in memory: no file per input.
#include "exportsettings.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

// The folders of the program and the dialogs' folder helper are not under test here.
namespace Paths {
QString dataFolder() {
    return QStringLiteral("/usr/share/korvo");
}
} // namespace Paths
QString GetParentFolder(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

namespace {

// The INI file drops spaces and tabs around a value, so a replacement " " comes back as "";
// other white space (a form feed) stays.
bool sameText(const QString& a, const QString& b) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = a.size();
    while (begin < end && blank(a[begin]))
        ++begin;
    while (end > begin && blank(a[end - 1]))
        --end;
    return a.mid(begin, end - begin) == b;
}

bool sameChoices(const ExportSettings& a, const ExportSettings& b) {
    return a.dest == b.dest && a.rows == b.rows && a.sepIndex == b.sepIndex &&
           sameText(a.csvReplace, b.csvReplace) && sameText(a.csvPath, b.csvPath) &&
           sameText(a.htmlTemplatePath, b.htmlTemplatePath) &&
           sameText(a.htmlDestPath, b.htmlDestPath) && a.useHeader == b.useHeader &&
           a.addEmptyCol == b.addEmptyCol && a.optimizeColWidth == b.optimizeColWidth &&
           a.closeAfterExport == b.closeAfterExport &&
           a.autoOpenExportFile == b.autoOpenExportFile && a.columns == b.columns;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sy.Paths.DefUserExpRoot = QStringLiteral("/home/user/Dokumente");
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    IniText ini(bytes);
    const QString list =
        size > 0 && data[0] & 1 ? QStringLiteral("lvwTB") : QStringLiteral("lvwVCF");
    const QList<int> offered{0, 1, 2, 3, 5, 7};
    const QList<int> grey{3, 7};
    const int preferredSep = size > 1 ? int(int8_t(data[1])) : 0;
    const ExportSettings s =
        ExportSettingsFrom(ini, list, QStringLiteral("Telefonbuch"), offered, grey, preferredSep);
    if (s.dest < -1 || s.dest > 3 || s.rows < -1 || s.rows > 1 || s.sepIndex < 0 ||
        s.sepIndex > 4 || s.columns.keys() != QList<int>({0, 1, 2, 3, 5, 7}))
        std::abort();
    // A choice read from the text survives being stored and read again, through the bytes a
    // file would hold.
    PutExportSettings(ini, list, s);
    const IniText again(ini.bytes());
    const ExportSettings back =
        ExportSettingsFrom(again, list, QStringLiteral("Telefonbuch"), offered, grey, preferredSep);
    if (!sameChoices(s, back))
        std::abort();
    return 0;
}
