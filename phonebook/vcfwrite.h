#pragma once
// Writing and deleting vCard entries on the handset, entry by entry, and the automatic
// backup taken before either.

#include "vcfrows.h"

#include <QList>
#include <QString>
#include <QStringList>

class clsMmc;

// A backup field: TABs become blanks, then outer blanks go.
QString CsvCleanField(const QString& s);
// The rows as a TAB-separated file with the column captions first (CR LF lines). Written
// atomically and readable by the owner only; Windows-1252, or UTF-8 with BOM when a text
// holds a character outside it. `busy` (may be null) is held meanwhile.
bool VCF2BackupFile(const QList<VcfListRow>& rows, const QString& strFile,
                    BusySink* busy = nullptr);
// "<storage>/Backup/Backup von <stamp>.csv".
QString VcfAutoBackupPath();
// The backup unless the setting "AutoBackup" is "0". False when it was due and failed.
bool VcfAutoBackup(const VcfBook& book, BusySink* busy);

// A vCard operation whose port went away leaves the window's book as it was before: the
// next read shows what reached the handset. Nothing happens while the port is there.
void VcfKeepAfterLoss(VcfBook& book, const VcfBook& before);

// Writes the records (all new, or one that replaces records[0].Luid) and adds a row for
// each entry the handset confirmed, reporting to the window that started the write.
// `confirmed` receives the LUIDs the handset returned, in record order.
bool VcfWriteEntries(const QList<VcfRecord>& records, const OperationSinks& ui, VcfBook& book,
                     clsMmc& Mmc, QStringList* confirmed = nullptr);

// Deletes the entries of the selected rows, last row first, and removes their rows.
// *declined: the user chose not to delete without a backup (nothing was done).
bool VcfDeleteEntries(VcfBook& book, const OperationSinks& ui, clsMmc& Mmc,
                      bool* declined = nullptr);

// The delete command: checks the selection, asks, deletes; a failure empties the list.
void VcfDelSelected(VcfBook& book, const OperationSinks& ui, clsMmc& Mmc);
