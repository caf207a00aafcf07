// The OBEX client's file-system operations: listing, download, upload, delete, rename,
// permissions and folder statistics.

#include "clsmmc.h"

#include "atomicfile.h"
#include "clsmmc_p.h"
#include "filesystemtimes.h"
#include "link/ecomm.h"
#include "msgbox.h"
#include "obexpacket.h"
#include "obexrecodes.h"
#include "safepath.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "vcfcoders.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

using namespace mmc;

namespace {
// Phone types 11 to 13, both ends included, are the ones whose upload and delete commands carry a
// full path instead of a bare name.
bool isLongPathPhone() {
    return Sy.PhoneType >= 11 && Sy.PhoneType <= 13;
}
} // namespace

// Other phone types get the name back unchanged and rely on the session's current folder. For the
// long-path types the "Mobile:\" prefix becomes "/" and the name is appended: with m_dirAct at
// "Mobile:\Pictures", "a.jpg" gives "/Pictures/a.jpg".
QString clsMmc::handsetPathName(const QString& name) const {
    if (!isLongPathPhone())
        return name;
    QString dir = m_dirAct;
    dir.replace(QLatin1String("Mobile:\\"), QLatin1String("/"));
    return dir + QLatin1Char('/') + name;
}

// ---- listing ------------------------------------------------------------------------------

bool clsMmc::Dir(QList<MmcDirEntry>& entries, const QStringList* filter, QString& rawText) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("Dir"))
        return false;
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("Function=Dir (%1)=False").arg(m_dirAct));
    // Both lists restart with one blank element, so real entries begin at index 1 and the loops
    // over them do too. m_listing is reset before the request goes out, so a failed listing cannot
    // leave the previous folder's files behind for the lookups below.
    entries = QList<MmcDirEntry>{MmcDirEntry{}};
    m_listing = QList<MmcDirEntry>{MmcDirEntry{}};
    setPanel(pn, QStringLiteral("Verzeichnis wird ausgelesen..."));
    GetAnswer answer;
    // Preset for the case that ObxTx returns false: the answer is then never read and the failure
    // branch reports this code.
    int16_t code = recode::SendFailed;
    // The null cancel sink means a set cancel does not stop a listing, and kMaxListingBytes
    // replaces the default limit for objects.
    if (ObxTx(obex::GetListingPacket()))
        code = ObxRx(answer, prg, nullptr, kMaxListingBytes);
    const bool ok = isSuccess(code);
    if (ok) {
        DebugTrace(QStringLiteral("RawData"),
                   QStringLiteral("DirListing=%1 Begin > ").arg(m_dirAct) +
                       traceBytes(answer.body) +
                       QStringLiteral(" DirListing=%1 End <").arg(m_dirAct));
        rawText = UFT8Dec(answer.body);
        entries = ParseFolderListing(answer.body, m_dirAct, filter);
        // Only files (type 2) are remembered, not folders (type 1). The source is the filtered
        // list, so a file that `filter` leaves out is unknown to IsFileInActDir and to the size
        // and time lookups as well.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            if (entries[i].EntryType == 2)
                m_listing.append(entries[i]);
        }
        setPanel(pn, QStringLiteral("Verzeichnis ausgelesen."));
    } else {
        setPanel(pn, QStringLiteral("Verzeichnis nicht ausgelesen."));
        ErrMsg(code);
    }
    pause(0.01);
    DebugTrace(QStringLiteral("Exit"),
               QStringLiteral("Function=Dir (%1)=%2")
                   .arg(m_dirAct, ok ? QStringLiteral("True") : QStringLiteral("False")));
    return ok;
}

// The blank first element counts, so this is also true for a folder without files and after a Dir
// that failed.
bool clsMmc::HasDirListing() const {
    return !m_listing.isEmpty();
}

// The pointer leads into m_listing, so it must not be kept across another Dir, which replaces that
// list. If names differ only in case, the first one listed wins.
const MmcDirEntry* clsMmc::findInActDir(const QString& name) const {
    // Entry 0 is an empty placeholder, as in the listing itself.
    for (qsizetype i = 1; i < m_listing.size(); ++i) {
        if (m_listing[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return &m_listing[i];
    }
    return nullptr;
}

// Answered from the last Dir without asking the handset. A folder's name gives false, because
// m_listing holds files only.
bool clsMmc::IsFileInActDir(const QString& strFileName) const {
    return findInActDir(strFileName) != nullptr;
}

// lngSize is written only when the file is found; on false the caller's value stays as it was.
bool clsMmc::GetFileSizeInActDir(const QString& strFileName, qint64& lngSize) const {
    if (!HasDirListing())
        return false;
    const MmcDirEntry* e = findInActDir(strFileName);
    if (e)
        lngSize = e->Size;
    return e != nullptr;
}

// As with the size, `date` is left alone when there is no such entry. A found entry may still
// carry an invalid date, so GetFile checks isValid() before using it.
bool clsMmc::GetTimeStampFromFileInActDir(const QString& name, QDateTime& date) const {
    const MmcDirEntry* e = findInActDir(name);
    if (e)
        date = e->Modified;
    return e != nullptr;
}

// ---- download -----------------------------------------------------------------------------

bool clsMmc::GetFile(const QString& strMmcFile, QByteArray& strFileData,
                     const QString& strFilePath2Save, int16_t* intRE_Code, bool blnNoErrMsg) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    CancelSink* const chkUserCancel = opCancel();
    if (refused("GetFile"))
        return false;
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("Function=GetFile (%1)").arg(strMmcFile));
    setPanel(pn, QStringLiteral("Empfange %1...").arg(strMmcFile));
    // Emptied before the transfer so that old content cannot pass for the new object. A refused
    // call returns earlier and leaves the caller's data and intRE_Code untouched.
    strFileData.clear();

    int16_t code = recode::SendFailed;
    GetAnswer answer;
    const QByteArray packet = obex::GetByNamePacket(strMmcFile);
    // The local file name is checked before anything is sent, so a bad target costs no transfer.
    // Only the last path component is examined, and an empty path means the caller wants the data
    // in memory only.
    if (!strFilePath2Save.isEmpty() && !IsSafeFileName(QFileInfo(strFilePath2Save).fileName()))
        code = recode::NameRefused;
    else if (tooLong(packet))
        code = recode::NameRefused;
    else if (ObxTx(packet))
        code = ObxRx(answer, prg, chkUserCancel);
    // Without a Length header `announced` is -1 and the check is skipped. Otherwise the sizes must
    // match exactly: 1000 announced and 990 received turns a successful transfer into
    // ProtocolError, before anything reaches the disk.
    if (isSuccess(code) && answer.announced >= 0 && answer.announced != answer.body.size()) {
        // A cut or padded object is no copy of what the handset holds: keep nothing of it.
        DebugTrace(
            QStringLiteral("Warning:"),
            QStringLiteral("GetFile: %1 bytes announced, %2 received")
                .arg(QString::number(answer.announced), QString::number(answer.body.size())));
        code = recode::ProtocolError;
    }

    bool ok = false;
    if (isSuccess(code)) {
        strFileData = answer.body;
        ok = true;
        // From here a download the handset completed can still fail: if the local write does not
        // succeed, `ok` goes back to false and the received bytes are dropped further down.
        if (!strFilePath2Save.isEmpty()) {
            const FileWriteResult written = WriteFileAtomic(strFilePath2Save, answer.body);
            if (!written.ok()) {
                DebugTrace(
                    QStringLiteral("Error"),
                    QStringLiteral("GetFile: cannot write %1: %2")
                        .arg(strFilePath2Save, QString::fromLocal8Bit(strerror(written.error))));
                code = recode::LocalFileError;
                ok = false;
            } else {
                // The date comes from the last Dir, so the file must have been in that listing to
                // get one. Dates up to and including 1 January 2001, 00:00 are not applied, and
                // the saved file then keeps the time of writing.
                QDateTime stamp;
                if (GetTimeStampFromFileInActDir(strMmcFile, stamp) && stamp.isValid() &&
                    stamp > QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::LocalTime)) {
                    // A time that cannot be set is traced and shown, but the download still counts
                    // as successful because the content is already saved.
                    cFileSystemTimes times;
                    if (!times.setFile(strFilePath2Save) || !times.setDateLastModified(stamp)) {
                        DebugTrace(QStringLiteral("Error"),
                                   QStringLiteral("Proc: GetFile(SetTS), Err=%1 File=%2 "
                                                  "TimeStamp=%3")
                                       .arg(QString::number(times.lastError()), strFilePath2Save,
                                            stamp.toString(Qt::ISODate)));
                        MsgBox::show(QStringLiteral("Fehler beim Setzen des Zeitstempels."),
                                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                                     QString::fromLatin1(kAppName));
                    }
                }
            }
        }
    }
    // Set after the length check and the save, so the caller also sees ProtocolError, NameRefused
    // and LocalFileError here, not just the handset's answers.
    if (intRE_Code)
        *intRE_Code = code;
    if (ok) {
        setPanel(pn, QStringLiteral("Download %1 abgeschlossen.").arg(strMmcFile));
    } else {
        strFileData.clear();
        setPanel(pn, QStringLiteral("Download %1 nicht abgeschlossen.").arg(strMmcFile));
        // The silent flag does not cover a time-out or a lost link: these are shown in any case.
        if (!blnNoErrMsg || code == recode::TimeOut || code == recode::LinkLost)
            ErrMsg(code);
    }
    pause(0.01);
    DebugTrace(QStringLiteral("RawData"),
               QStringLiteral("File=%1 Begin > ").arg(strMmcFile) + traceBytes(strFileData));
    return ok;
}

// ---- upload -------------------------------------------------------------------------------

bool clsMmc::IsPutAllowed(const QString& /*path*/) const {
    return true;
}

// The file is read whole, split by PlanPut and sent packet by packet, each waiting for its answer.
// The loop only records how it ended in `end`; the messages, the trace and the return value follow
// in the switch.
bool clsMmc::PutFile(const QString& strFilePath) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    CancelSink* const chkUserCancel = opCancel();
    if (refused("PutFile"))
        return false;
    if (!IsPutAllowed(strFilePath)) {
        DebugTrace(QStringLiteral("Put"), QStringLiteral("NotAllowed: ") + strFilePath);
        return false;
    }
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("PutFile (%1)").arg(strFilePath));
    const QString fileName = QFileInfo(strFilePath).fileName();
    setPanel(pn, QStringLiteral("Übertrage %1...").arg(fileName));
    progressShow(prg);
    // Commas and semicolons are removed from the name the handset receives, so "a,b;c.txt" is
    // stored as "abc.txt". The closing messages show this shortened name too.
    QString display = fileName;
    display.remove(QLatin1Char(','));
    display.remove(QLatin1Char(';'));
    const QString name = handsetPathName(display);

    // These start values cover a file that cannot be read: no plan is made, the loop is skipped,
    // and the switch ends in Failed with LocalFileError.
    enum class End { Complete, Early, Failed, Cancelled } end = End::Failed;
    int16_t code = recode::LocalFileError;
    QByteArray data;
    QFile in(strFilePath);
    std::optional<obex::PutLayout> plan;
    if (in.open(QIODevice::ReadOnly)) {
        data = in.readAll();
        // The Length header holds 32 bits, so a larger file is turned away here instead of having
        // its size cut by the quint32 cast below. It keeps the code LocalFileError.
        if (in.error() == QFileDevice::NoError && data.size() <= qint64(0xFFFFFFFFu)) {
            // The second argument is the room the first packet's headers need: two bytes per
            // character of the name plus a fixed 34, so a name of 7 characters gives 48. No plan
            // means the headers do not fit, hence NameRefused.
            plan = obex::PlanPut(data.size(), 2 * int(name.size()) + 34, ObexMaxPacket);
            code = plan ? 0 : recode::NameRefused;
        }
    }
    int maximum = 0;
    int value = 0;
    if (plan) {
        // One step more than there are packets, as the gauge already stands at 1 before the first
        // is sent. With 3 packets the maximum is 4 and the rounds show 2, 3 and 4.
        maximum = plan->packets + 1;
        value = 1;
        if (prg) {
            prg->setMaximum(maximum);
            prg->setValue(value);
        }
        const qint64 total = data.size();
        qint64 offset = 0;
        // Name, length and time travel in the first packet only; later calls pass an empty head
        // and use the size c2 instead of c1.
        const QByteArray head = obex::NameHeader(name) + obex::LengthHeader(quint32(total)) +
                                obex::TimeHeader(obex::ObexTimeNow());
        bool finalSent = false;
        // The loop itself never changes `offset` or `finalSent`. It relies on nextPutPacket to
        // move the offset on and to set the flag when it builds the last packet.
        QByteArray packet = nextPutPacket(head, data, plan->c1, offset, finalSent);
        for (;;) {
            ++value;
            if (prg)
                prg->setValue(qMin(value, maximum));
            Frame frame;
            code = transact(packet, frame);
            // Cancel is looked at only after the answer has arrived, so Abort never cuts into a
            // running exchange. It comes before the other checks, so a cancel wins over an early
            // success or an error in the same round.
            if (isChecked(chkUserCancel)) {
                if (isSuccess(code) && finalSent) {
                    end = End::Complete; // the file was already whole on the handset
                } else {
                    Abort();
                    end = End::Cancelled;
                }
                break;
            }
            if (isSuccess(code)) {
                // Success is the right answer only to the last packet. Before that, the handset
                // has closed the object while data are still outstanding.
                end = finalSent ? End::Complete : End::Early;
                break;
            }
            // 0x90 is OBEX "Continue", the only answer that lets the loop go on to another packet.
            if (code != 0x90) {
                end = End::Failed;
                break;
            }
            if (finalSent) {
                // "Continue" after the last packet: the handset lost count.
                code = recode::ProtocolError;
                end = End::Failed;
                break;
            }
            packet = nextPutPacket(QByteArray(), data, plan->c2, offset, finalSent);
        }
    }

    const QString exitLine =
        QStringLiteral("PutFile (%1)=%2").arg(strFilePath, QString::number(code));
    progressHide(prg);
    switch (end) {
    case End::Complete:
        setPanel(pn, QStringLiteral("Übertragung %1 abgeschlossen.").arg(display));
        DebugTrace(QStringLiteral("Exit"), exitLine);
        pause(0.01);
        return true;
    // Has its own message instead of ErrMsg, because `code` holds a success answer here and would
    // not describe the problem.
    case End::Early: {
        const QString app = QString::fromLatin1(kAppName);
        MsgBox::show(QStringLiteral("Das Telefon hat behauptet, bereits die komplette Datei \"%1\" "
                                    "erhalten zu haben, obwohl erst %2 von %3 Teilen übertragen "
                                    "wurden.\r\nHöchstwahrscheinlich ist die Datei damit auf dem "
                                    "Telefon unbrauchbar. Löschen Sie die Datei im Telefon und "
                                    "übertragen Sie sie erneut.\r\nTritt dieser Fehler sofort "
                                    "wieder auf, muß das Telefon einmal aus- und wieder "
                                    "eingeschaltet und %4 neu gestartet werden. Hilft auch diese "
                                    "Prozedur nicht, wenden Sie sich bitte an den Programmautor.")
                         .arg(display, QString::number(value), QString::number(maximum), app),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                     app + QStringLiteral(" - OBEX Übertragungsfehler"));
        DebugTrace(QStringLiteral("ExitEarly"),
                   exitLine + QStringLiteral(";  PckMax=%1  PckDone=%2")
                                  .arg(QString::number(maximum), QString::number(value)));
        setPanel(pn, QStringLiteral("Übertragung %1 nicht abgeschlossen.").arg(display));
        return false;
    }
    // `code` still holds the answer to the last packet, so the user is shown recode::Cancelled
    // while the trace keeps the real value.
    case End::Cancelled:
        setPanel(pn, QStringLiteral("Übertragung %1 abgebrochen.").arg(display));
        DebugTrace(QStringLiteral("Exit"), exitLine);
        ErrMsg(recode::Cancelled);
        return false;
    case End::Failed:
        break;
    }
    setPanel(pn, QStringLiteral("Übertragung %1 nicht abgeschlossen.").arg(display));
    DebugTrace(QStringLiteral("Exit"), exitLine);
    ErrMsg(code);
    return false;
}

// ---- delete, rename, permissions ----------------------------------------------------------

bool clsMmc::Del(QString strFileEmptyFolderName, int16_t* intRE_Code, bool blnUserNoErrorMsg,
                 bool blnForceViaAttrib) {
    StatusSink* const pn = opPanel();
    if (refused("Del"))
        return false;
    const QString name = handsetPathName(strFileEmptyFolderName);
    DebugTrace(QStringLiteral("Enter"), QStringLiteral("Del (%1)").arg(name));
    // Opens the permissions first so that a protected object can be deleted. The outcome is only
    // traced and the delete is tried regardless; SetAttrib stays silent, so the user sees at most
    // the delete's own error.
    if (blnForceViaAttrib) {
        DebugTrace(QStringLiteral("PostDel"), QStringLiteral("SetAttrib (%1)=RWD/RWD").arg(name));
        const bool r = SetAttrib(name, QStringLiteral("RWD"), QStringLiteral("RWD"), true);
        DebugTrace(QStringLiteral("PostDel"),
                   QStringLiteral("SetAttrib (%1)=RWD/RWD Result=%2")
                       .arg(name, r ? QStringLiteral("True") : QStringLiteral("False")));
    }
    setPanel(pn, QStringLiteral("Datei / Ordner wird gelöscht... ca. 2 Sekunden pro Datei"));
    const QByteArray packet = obex::DeletePacket(name);
    Frame frame;
    // A packet that is too long is never sent; the caller gets NameRefused as if it were an
    // answer.
    const int16_t code = tooLong(packet) ? recode::NameRefused : transact(packet, frame);
    if (intRE_Code)
        *intRE_Code = code;
    const bool ok = isSuccess(code);
    if (ok) {
        setPanel(pn, QStringLiteral("Datei / Ordner gelöscht."));
    } else {
        setPanel(pn, QStringLiteral("Datei / Ordner nicht gelöscht."));
        // Unlike in GetFile, the silent flag here hides every error, time-outs and a lost link
        // included, so such a caller has to look at intRE_Code.
        if (!blnUserNoErrorMsg)
            ErrMsg(code);
    }
    DebugTrace(QStringLiteral("Exit"),
               QStringLiteral("Del (%1)=%2").arg(name, QString::number(code)));
    return ok;
}

bool clsMmc::Rename(QString& strPathOld, QString& strPathNew) {
    StatusSink* const pn = opPanel();
    if (refused("Rename"))
        return false;
    DebugTrace(QStringLiteral("Enter"),
               QStringLiteral("Rename (%1 > %2)").arg(strPathOld, strPathNew));
    // Doubled backslashes are reduced first, then the 8 characters of "Mobile:\" are cut:
    // "Mobile:\\Pics\\a.jpg" becomes "Mobile:\Pics\a.jpg" and then "Pics\a.jpg". The other way
    // round a backslash would remain in front. The caller's strings are changed even if the rename
    // fails.
    for (QString* p : {&strPathOld, &strPathNew}) {
        p->replace(QLatin1String("\\\\"), QLatin1String("\\"));
        if (p->startsWith(QLatin1String("Mobile:\\")))
            p->remove(0, 8);
    }
    const std::optional<QByteArray> packet = obex::RenamePacket(strPathOld, strPathNew);
    Frame frame;
    // Stays in force when RenamePacket yields no packet or one that is too long; nothing is sent
    // then.
    int16_t code = recode::NameRefused;
    if (packet && !tooLong(*packet))
        code = transact(*packet, frame);
    // Only 0xA0, the plain OBEX success answer, counts here, where the other operations ask
    // isSuccess.
    const bool ok = code == 0xA0;
    if (ok) {
        setPanel(pn, QStringLiteral("Datei / Ordner umbennant."));
    } else {
        setPanel(pn, QStringLiteral("Datei / Ordner nicht umbennant."));
        ErrMsg(code);
    }
    DebugTrace(
        QStringLiteral("Exit"),
        QStringLiteral("Rename (%1 > %2)=%3").arg(strPathOld, strPathNew, QString::number(code)));
    return ok;
}

// The name is sent as given, so a caller that needs the long path form has to build it first, as
// Del does. Nothing is written to the panel.
bool clsMmc::SetAttrib(const QString& strFileName, const QString& strGroup, const QString& strUser,
                       bool blnHideErrMsg) {
    if (refused("SetAttrib"))
        return false;
    DebugTrace(QStringLiteral("Enter"),
               QStringLiteral("SetAttrib (%1)=%2/%3").arg(strFileName, strUser, strGroup));
    // Mind the order: the packet takes user before group, while this method's own arguments are
    // group before user. Both are strings, so the compiler would not notice a swap.
    const QByteArray packet = obex::PermissionPacket(strFileName, strUser, strGroup);
    Frame frame;
    const int16_t code = tooLong(packet) ? recode::NameRefused : transact(packet, frame);
    const bool ok = isSuccess(code);
    if (!ok && !blnHideErrMsg)
        ErrMsg(code);
    DebugTrace(QStringLiteral("Exit"),
               QStringLiteral("SetAttrib (%1)=%2").arg(strFileName, QString::number(code)));
    return ok;
}

bool clsMmc::SetPermissionReadOnly(const QString& strFileName) {
    // The group is reduced to "R" while the user part keeps "RWD".
    return SetAttrib(strFileName, QStringLiteral("R"), QStringLiteral("RWD"));
}

bool clsMmc::SetPermissionRWD(const QString& strFileName) {
    return SetAttrib(strFileName, QStringLiteral("RWD"), QStringLiteral("RWD"));
}

// ---- folder statistics --------------------------------------------------------------------

bool clsMmc::GetFolderInfosRec(const QString& strFolder, qint64& lngTotalBytes,
                               qint64& lngTotalFiles, QString strFolderParent) {
    // Adds to the two totals without clearing them, so the caller must set their start values and
    // can sum several folders. strFolderParent has to name the folder the session stands in, as
    // strFolder is entered from there and the walk returns there.
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("GetFolderInfosRec"))
        return false;
    QString parent = strFolderParent;
    if (parent.left(8).compare(QLatin1String("Mobile:\\"), Qt::CaseInsensitive) == 0)
        parent.remove(0, 8);
    // "Mobile:\A\B" has lost its prefix by now and gives the parts A and B; an empty parent gives
    // an empty list, which stands for the root.
    const QStringList parentParts = parent.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return folderInfos(strFolder, parentParts, lngTotalBytes, lngTotalFiles, pn, prg, 0);
}

// Walks depth first: enter the folder, list it, add up its files, descend into each subfolder, go
// back to the parent. The result tells whether the session is back at the parent, not whether
// everything was counted; a folder that cannot be entered or listed simply adds nothing.
bool clsMmc::folderInfos(const QString& folder, const QStringList& parentParts, qint64& bytes,
                         qint64& files, StatusSink* pn, ProgressSink* prg, int depth) {
    if (CdFolder(folder)) {
        setPanel(pn, QStringLiteral("Ordner %1 wird untersucht...").arg(folder));
        // The loop needs its own list, because each nested call runs Dir again and overwrites
        // m_listing.
        QList<MmcDirEntry> entries;
        QString raw;
        if (Dir(entries, nullptr, raw)) {
            // The path a nested call must return to, so that the next name in this listing can be
            // entered from the right place: parent A and folder B give A, B.
            const QStringList here = parentParts + QStringList{folder};
            for (qsizetype i = 1; i < entries.size(); ++i) {
                const MmcDirEntry& e = entries[i];
                if (e.EntryType == 2) {
                    // A negative size adds nothing to the bytes, but the file is still counted.
                    bytes += qMax<qint64>(e.Size, 0);
                    files += 1;
                } else if (e.EntryType == 1) {
                    // Following "." or ".." would lead back into this folder or its parent and
                    // count them again.
                    if (e.Name.isEmpty() || e.Name == QLatin1String(".") ||
                        e.Name == QLatin1String(".."))
                        continue;
                    // The start folder has depth 0, so with a limit of 32 the depths 0 to 31 are
                    // visited. A deeper folder is skipped and traced, and its siblings are still
                    // counted.
                    if (depth + 1 >= kMaxFolderDepth) {
                        DebugTrace(QStringLiteral("Warning:"),
                                   QStringLiteral("GetFolderInfosRec: %1 deeper than %2 levels, "
                                                  "not counted")
                                       .arg(e.Path, QString::number(kMaxFolderDepth)));
                        continue;
                    }
                    // On false the session is not known to stand in this folder any more, so the
                    // remaining names cannot be entered from here. The totals gathered so far are
                    // kept.
                    if (!folderInfos(e.Name, here, bytes, files, pn, prg, depth + 1))
                        break;
                }
            }
        }
    }
    // Runs on every path, even when the folder could not be entered or the loop broke off, because
    // the caller goes on with its own listing from the parent.
    return returnToParts(parentParts);
}
