#pragma once
// The handset's folder listing ("x-obex/folder-listing"): its entries, the parser, and the
// rows of the file-system page's list view.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>

struct MmcDirEntry {
    int32_t EntryType = 0; // 1 folder, 2 file, 0 the blank first element
    QString Name;
    QString Path;         // DirAct + "\" + Name
    qint64 Size = 0;      // files only; -1 when the listing gave no usable size
    QDateTime Modified;   // invalid when missing or not a 15-character time
    int16_t UserPerm = 0; // "R" 1, "D" 2, "W" 4
    int16_t GroupPerm = 0;
};

// A listing larger than this is refused.
inline constexpr qsizetype kMaxListingBytes = 8 * 1024 * 1024;

// The icon key of a row lives in column 0 under this role. When the list view carries a
// dynamic property "imageList" (a QVariantHash of icon key -> QIcon), the row also gets the
// picture.
inline constexpr int kIconKeyRole = Qt::UserRole + 3;

// Parses a listing of the folder `dirAct`. The result starts with one blank element; the
// entries follow in the order of the listing. `filter` as for Dir: nullptr lists all, an
// empty list nothing, "$ADD_FOLDER" as first element keeps folders, the other elements are
// file-name endings. `wellFormed` tells whether the XML reader took it or the tolerant
// fallback did.
QList<MmcDirEntry> ParseFolderListing(const QByteArray& raw, const QString& dirAct,
                                      const QStringList* filter, bool* wellFormed = nullptr);

// "R", "D", "W" (upper case only) as bits.
int16_t PermissionBits(const QString& letters);
// "rwd/r": the user's letters, "/", the group's.
QString PermissionText(int16_t user, int16_t group);
