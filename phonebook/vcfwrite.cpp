/*
 * Changes entries on the handset and keeps the book in step. Writing and deleting share one
 * course: automatic backup, a copy of the book, Online, the entries one at a time with the book
 * updated after each confirmed one, then a common ending that restores the copy after a link
 * failure, pauses and calls Offline. If an entry fails while the link holds, the rows changed so
 * far stay changed, because the handset has confirmed them. VcfDelSelected wraps the delete in its
 * checks and questions.
 */
#include "vcfwrite.h"

#include "clsmmc.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "settings/debuglog.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

#include <QDir>
#include <QFileInfo>

QString CsvCleanField(const QString& s) {
    QString t = s;
    // TAB separates the fields of the backup, so one inside a value would shift the columns behind
    // it. Replacing comes before trimming, so a TAB at the edge goes too: TAB, "Anna", blank
    // becomes "Anna".
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    qsizetype a = 0, b = t.size();
    while (a < b && t[a] == QLatin1Char(' '))
        ++a;
    while (b > a && t[b - 1] == QLatin1Char(' '))
        --b;
    return t.mid(a, b - a);
}

bool VCF2BackupFile(const QList<VcfListRow>& rows, const QString& strFile, BusySink* busySink) {
    // A bare file name has no folder, and the check is then passed over.
    const QString folder = GetParentFolder(strFile);
    // A file of the folder's name counts as existing for the helper.
    if (!folder.isEmpty() && (!EnsureDirExistsNoMsgBox(folder) || !QFileInfo(folder).isDir())) {
        MsgBox::show(QStringLiteral("Der Ordner %1 konnte nicht angelegt werden. Das "
                                    "automatische Backup wurde nicht angelegt.")
                         .arg(QDir::toNativeSeparators(folder)),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        return false;
    }
    BusyScope busy(busySink);
    QString text;
    const auto line = [&text](const QStringList& fields) {
        QStringList cleaned;
        for (const QString& f : fields)
            cleaned << CsvCleanField(f);
        text += cleaned.join(QLatin1Char('\t')) + QLatin1String("\r\n");
    };
    line(VcfColumnCaptions());
    // All eight columns go out, the LUID included, unlike in the CSV file of the save command.
    for (const VcfListRow& r : rows)
        line(QStringList(std::begin(r.Col), std::end(r.Col)));
    const QByteArray bytes =
        cp1252::fits(text) ? cp1252::fromUnicode(text) : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    const FileWriteResult written = WriteFileAtomic(strFile, bytes, FileAccess::OwnerOnly);
    // A failed write is only traced, without a message; the caller learns of it through the return
    // value.
    if (!written.ok())
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("VCF2BackupFile:Error %1 Source: lvwVCF Destination: %2")
                       .arg(QString::number(written.error), strFile));
    return written.ok();
}

QString VcfAutoBackupPath() {
    return Sy.Paths.Storage + QStringLiteral("/Backup/Backup von ") + NowFileStamp() +
           QStringLiteral(".csv");
}

bool VcfAutoBackup(const VcfBook& book, BusySink* busy) {
    // A backup that is switched off counts as success, so VcfDeleteEntries does not ask about a
    // missing one.
    if (ReadIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("AutoBackup")) ==
        QLatin1String("0"))
        return true;
    return VCF2BackupFile(book.rows(), VcfAutoBackupPath(), busy);
}

void VcfKeepAfterLoss(VcfBook& book, const VcfBook& before) {
    if (LinkFailed())
        book.restore(before);
}

bool VcfWriteEntries(const QList<VcfRecord>& records, const OperationSinks& ui, VcfBook& book,
                     clsMmc& Mmc, QStringList* confirmed) {
    if (records.isEmpty())
        return false;
    // The result is not looked at: a write goes on without a backup, whereas a delete asks first.
    VcfAutoBackup(book, ui.busy);
    // The client reports to the operation's sinks.
    const OperationReports reports(ui);
    // Taken before the session starts, so it holds neither new counts nor new rows.
    const VcfBook before = book;
    if (!Mmc.Online(0)) {
        SetGauge(ui.progress, 0, 0, false);
        return false;
    }
    const int n = int(records.size());
    bool result = false;
    [&] {
        if (!Mmc.connect(1))
            return;
        // The first record decides for the whole call: new entries need free slots, a replacement
        // needs none.
        if (records.first().Luid.isEmpty()) {
            VcfInfo info;
            if (!Mmc.VcfGetInfo(info))
                return;
            book.setCounts(QString::number(info.intKap), QString::number(info.intBelegt));
            // With 500 slots and 498 in use, three new entries are refused, since 3 > 2. Nothing
            // has been written by then, and the book keeps the counts just read.
            if (n > info.intKap - info.intBelegt) {
                MsgBox::show(QStringLiteral("Es stehen nicht genügend freie Speicherplätze zur "
                                            "Verfügung, um %1 Einträge zu speichern.")
                                 .arg(n),
                             MsgBox::Buttons::Ok, MsgBox::Icon::Information);
                return;
            }
        }
        SetGauge(ui.progress, 0, n, true);
        for (int i = 0; i < n; ++i) {
            const VcfRecord& rec = records[i];
            // Each round starts with CDluidPB and ends with CdRoot, so the next one begins from
            // the same folder.
            if (!Mmc.CDluidPB())
                return;
            qint64 cc = 0;
            QString luid;
            {
                // Quiet steps: the gauge counts entries.
                const OperationReports quiet({}, OperationReports::Only);
                // Fetched anew for each record, so VcFWrite never gets the value from before the
                // previous write.
                if (!Mmc.VcxGetCc(cc))
                    return;
            }
            {
                // The inner blocks limit how long these reports apply; at the closing brace the
                // reports set up outside are in force again.
                const OperationReports statusOnly({ui.status}, OperationReports::Only);
                if (!Mmc.VcFWrite(rec, cc, luid, n, i + 1))
                    return;
            }
            // Only a new entry takes a slot: "12" becomes "13", while a replacement leaves the
            // count alone.
            if (rec.Luid.isEmpty())
                book.setBelegt(QString::number(VcfCaptionNumber(book.belegt()) + 1));
            SetGauge(ui.progress, i + 1, n, true);
            VcfAddWrittenRow(book, VcfRowFromRecord(rec, luid));
            // Not taken back when the book is restored later, so after a failure the list still
            // names the entries written before it.
            if (confirmed)
                *confirmed << luid;
            if (!Mmc.CdRoot())
                return;
        }
        result = true;
    }();
    // Without a link failure the confirmed rows and the raised count remain, even though the
    // result is false.
    if (!result)
        VcfKeepAfterLoss(book, before);
    if (!PortGone())
        LinkPause(1.0);
    Mmc.Offline();
    SetGauge(ui.progress, 0, n, false);
    return result;
}

bool VcfDeleteEntries(VcfBook& book, const OperationSinks& ui, clsMmc& Mmc, bool* declined) {
    if (declined)
        *declined = false;
    // Deleting cannot be undone from here, so without a backup the user has to agree; the preset
    // answer is the second button.
    if (!VcfAutoBackup(book, ui.busy)) {
        if (MsgBox::show(QStringLiteral("Das automatische Backup konnte nicht angelegt "
                                        "werden.\r\nTrotzdem löschen?"),
                         MsgBox::Buttons::YesNo, MsgBox::Icon::Question, QString(),
                         2) != MsgBox::Result::Yes) {
            if (declined)
                *declined = true;
            return false;
        }
    }
    const OperationReports reports(ui);
    const VcfBook before = book;
    if (!Mmc.Online(0))
        return false;
    bool result = false;
    [&] {
        if (!Mmc.connect(1) || !Mmc.CDluidPB())
            return;
        qint64 cc = 0;
        if (!Mmc.VcxGetCc(cc))
            return;
        SetStatus(ui.status, StatusText(QStringLiteral("Einträge werden gelöscht...")));
        const int total = book.selectedCount();
        int done = 0;
        SetGauge(ui.progress, 0, total, true);
        // Backwards, because remove() moves up the rows behind the removed one; those have been
        // visited already, and the indexes still to come stay valid.
        for (int i = int(book.rows().size()) - 1; i >= 0; --i) {
            if (!book.rows()[i].Selected)
                continue;
            const OperationReports statusOnly({ui.status}, OperationReports::Only);
            // A cc of -1 is replaced before the next delete; any other value is used as it stands.
            if (cc == -1 && !Mmc.VcxGetCc(cc))
                return;
            SetGauge(ui.progress, ++done, total, true);
            const QString key = book.rows()[i].Key;
            QString luid = book.rows()[i].Col[VcfLuid];
            if (!Mmc.VcxDel(0, luid, cc, total, done))
                return;
            // Only after the handset accepted the delete, so the row of a failed one stays.
            book.remove(key);
        }
        LinkPause(1.0);
        VcfInfo info;
        // The counts come from the handset, not from counting the removed rows. If they cannot be
        // read, the operation counts as failed although the entries are gone.
        if (Mmc.VcfGetInfo(info)) {
            book.setCounts(QString::number(info.intKap), QString::number(info.intBelegt));
            result = true;
        }
    }();
    if (!result)
        VcfKeepAfterLoss(book, before);
    if (!PortGone())
        LinkPause(1.0);
    Mmc.Offline();
    SetGauge(ui.progress, 0, 0, false);
    return result;
}

void VcfDelSelected(VcfBook& book, const OperationSinks& ui, clsMmc& Mmc) {
    const int n = book.selectedCount();
    if (n == 0)
        return;
    // One marker LUID in the selection stops the whole delete before anything is asked or sent.
    for (const VcfListRow& r : book.rows()) {
        if (r.Selected && VcfIsMarkerLuid(r.Col[VcfLuid])) {
            MsgBox::show(VcfNoValidLuidText(true), MsgBox::Buttons::Ok, MsgBox::Icon::Information);
            return;
        }
    }
    if (MsgBox::show(QStringLiteral("%1 gewählte(n) Kontakt(e) wirklich löschen ?").arg(n),
                     MsgBox::Buttons::YesNo, MsgBox::Icon::Question,
                     QStringLiteral("Korvo  -  Kontakt löschen"), 2) != MsgBox::Result::Yes)
        return;
    bool declined = false;
    // Declining also returns false, and the flag keeps it from being handled as a failure below.
    if (VcfDeleteEntries(book, ui, Mmc, &declined) || declined)
        return;
    if (const auto text = FailureText(
            QStringLiteral("Beim Löschen ist ein Fehler aufgetreten. Bitte lesen Sie das "
                           "Telefonbuch erneut ein, um Inkonsistenzen zu vermeiden.")))
        MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Information);
    if (PortLost())
        return; // the list as it was
    // Some entries may be gone and others not, so the list is emptied and the counts made unknown
    // until the next read.
    book.setCounts(QStringLiteral("?"), QStringLiteral("?"));
    book.clear();
}
