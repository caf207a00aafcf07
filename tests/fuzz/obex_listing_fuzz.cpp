// Folder listings from the handset: the XML reader and the tolerant fallback.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "folderlisting.h"

// The parser's warnings go to the debug log, which this build does not have.
void DebugTrace(const QString&, const QString&, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList filter{QStringLiteral("$ADD_FOLDER"), QStringLiteral(".mid")};
    for (const QStringList* f : {static_cast<const QStringList*>(nullptr), &filter}) {
        const QList<MmcDirEntry> entries = ParseFolderListing(raw, QStringLiteral("Mobile:\\"), f);
        if (entries.isEmpty() || entries.first().EntryType != 0)
            std::abort();
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const MmcDirEntry& e = entries[i];
            if (e.Name.isEmpty() || (e.EntryType != 1 && e.EntryType != 2) || e.Size < -1)
                std::abort();
            if (e.EntryType == 1 &&
                e.Name.compare(QLatin1String("telecom"), Qt::CaseInsensitive) == 0)
                std::abort();
            (void)PermissionText(e.UserPerm, e.GroupPerm);
        }
    }
    return 0;
}
