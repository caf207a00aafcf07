// The rows of the file-system page's list view for a folder listing.

#include "folderlistingview.h"

#include "controls/listview.h"
#include "settings/debuglog.h"
#include "text/mdlkonverter.h"
#include "vcfcoders.h"

#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QSet>
#include <QTreeWidget>
#include <QVariant>

namespace {

// The key stays on the row even when no icon is found for it. Icons come from the dynamic property
// "imageList" of the list view, a hash from key to QIcon; without that property or that key the
// row simply shows none.
void setIcon(QTreeWidget* lvw, QTreeWidgetItem* item, const QString& key) {
    item->setData(0, kIconKeyRole, key);
    const QVariant images = lvw->property("imageList");
    if (images.isValid()) {
        const QVariant icon = images.toHash().value(key);
        if (icon.canConvert<QIcon>())
            item->setIcon(0, icon.value<QIcon>());
    }
}

// The row is built without a parent, so it belongs to the caller until the list view takes it in.
// KeyRole holds the prefixed key, apart from the visible name.
QTreeWidgetItem* makeRow(QTreeWidget* lvw, const QString& key, const QString& text,
                         const QString& icon) {
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    item->setData(0, ListView::KeyRole, key);
    setIcon(lvw, item, icon);
    return item;
}

} // namespace

void DirInLvw(const QList<MmcDirEntry>& entries, QTreeWidget* lvw) {
    if (!lvw)
        return;
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("DirInLvw"));
    lvw->clear();
    const int columns = lvw->columnCount();
    QList<QTreeWidgetItem*> rows;
    // Keys already listed: of several entries of one type with the same name, the first wins. The
    // prefixes "FIL_" and "FOL_" keep a file and a folder of the same name apart, so both get a
    // row.
    QSet<QString> keys;
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const MmcDirEntry& e = entries[i];
        QTreeWidgetItem* item = nullptr;
        if (e.EntryType == 2) {
            // A file without any user or group permission gets no row. Folders are not filtered
            // this way; they only change their icon.
            if (e.UserPerm + e.GroupPerm == 0)
                continue;
            const QString key = QStringLiteral("FIL_") + e.Name;
            if (keys.contains(key))
                continue;
            QString typeText, icon;
            GetFileTypeInfo(e.Name, typeText, icon);
            item = makeRow(lvw, key, e.Name, icon);
            item->setText(1, typeText);
            item->setData(0, ListView::TagRole, QStringLiteral("D__") + e.Name);
            if (columns > 2) {
                item->setText(2, e.Size < 0 ? QStringLiteral("?") : FormatSizeKB(e.Size, false));
                // The size again as 16 digits with leading zeros, so that comparing the tags as
                // text gives the numeric order: 2048 becomes "0000000000002048" and sorts before
                // "0000000000010000". A negative (unknown) size is shown as "?" and tagged as
                // zero.
                item->setData(
                    2, ListView::TagRole,
                    QStringLiteral("%1").arg(qMax<qint64>(e.Size, 0), 16, 10, QLatin1Char('0')));
            }
            if (columns >= 4)
                item->setText(3, PermissionText(e.UserPerm, e.GroupPerm));
            keys.insert(key);
        } else if (e.EntryType == 1) {
            const QString key = QStringLiteral("FOL_") + e.Name;
            if (keys.contains(key))
                continue;
            // Bit 0 of the user permission picks between the normal and the hidden folder icon.
            item = makeRow(lvw, key, e.Name,
                           (e.UserPerm & 1) ? QStringLiteral("folder")
                                            : QStringLiteral("folderhidden"));
            item->setText(1, QStringLiteral("Ordner"));
            item->setData(0, ListView::TagRole, QStringLiteral("C_") + e.Name);
            if (columns >= 3)
                item->setText(2, QStringLiteral(" "));
            if (columns >= 4)
                item->setText(3, PermissionText(e.UserPerm, e.GroupPerm));
            keys.insert(key);
        }
        if (item)
            rows.append(item);
    }
    // Sorted once by the list's chosen column (by name when none was chosen), then left
    // alone so the two command rows stay on top.
    lvw->setSortingEnabled(false);
    lvw->addTopLevelItems(rows);
    const QHeaderView* header = lvw->header();
    if (header->isSortIndicatorShown())
        lvw->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
    else
        lvw->sortItems(0, Qt::AscendingOrder);

    // The command rows are made only after the sort and go in at positions 0 and 1. With sorting
    // switched off, inserting them does not move them among the entries.
    auto* root = makeRow(lvw, QStringLiteral("ROT_"), QStringLiteral("Basisverzeichnis"),
                         QStringLiteral("cmd_root"));
    auto* up = makeRow(lvw, QStringLiteral("CDU_"), QStringLiteral("Verzeichnis aufwärts"),
                       QStringLiteral("cmd_up"));
    for (QTreeWidgetItem* cmd : {root, up}) {
        cmd->setText(1, QStringLiteral("Befehl"));
        if (columns >= 3)
            cmd->setText(2, QStringLiteral(" "));
    }
    lvw->insertTopLevelItem(0, root);
    lvw->insertTopLevelItem(1, up);
    DebugTrace(QStringLiteral("Exit"), QStringLiteral("DirInLvw"));
}
