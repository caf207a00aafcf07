// The export window's stored choices read from an INI file of any content: every choice
// comes out within its range, the columns are the offered ones, and what is read, stored
// again, reads back the same.
#include "exportsettings.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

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

// The storage folder (its config/Korvo.ini is the default INI file) lives in memory where
// there is room, and goes when the fuzzer ends.
struct ScratchFolder {
    QString path = (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath()) +
                   QStringLiteral("/korvo_export_fuzz_%1").arg(getpid());
    ScratchFolder() { QDir().mkpath(path + QStringLiteral("/config")); }
    ~ScratchFolder() { QDir(path).removeRecursively(); }
};

// The INI file drops blanks around a value, so a replacement " " comes back as "".
bool sameText(const QString& a, const QString& b) {
    return a.trimmed() == b;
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
    static const ScratchFolder scratch;
    Sy.Paths.Storage = scratch.path;
    Sy.Paths.DefUserExpRoot = scratch.path;
    {
        QFile f(scratch.path + QStringLiteral("/config/Korvo.ini"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    const QString list =
        size > 0 && data[0] & 1 ? QStringLiteral("lvwTB") : QStringLiteral("lvwVCF");
    const QList<int> offered{0, 1, 2, 3, 5, 7};
    const QList<int> grey{3, 7};
    const int preferredSep = size > 1 ? int(int8_t(data[1])) : 0;
    const ExportSettings s =
        LoadExportSettings(list, QStringLiteral("Telefonbuch"), offered, grey, preferredSep);
    if (s.dest < -1 || s.dest > 3 || s.rows < -1 || s.rows > 1 || s.sepIndex < 0 ||
        s.sepIndex > 4 || s.columns.keys() != QList<int>({0, 1, 2, 3, 5, 7}))
        std::abort();
    // A choice read from the file survives being stored and read again.
    SaveExportSettings(list, s);
    const ExportSettings again =
        LoadExportSettings(list, QStringLiteral("Telefonbuch"), offered, grey, preferredSep);
    if (!sameChoices(s, again))
        std::abort();
    return 0;
}
