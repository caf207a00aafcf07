#pragma once
// The OBEX client: one session with the handset over the serial link, and every file-system
// and IrMC store operation as a method. Results are Boolean; data come back through output
// arguments; failures are shown to the user by the operation itself (through ErrMsg)
// unless a flag asks it to stay silent.
//
// Every call runs inside a LinkOperation and reports to its sinks (LinkOperation::sinks()):
// status texts to its panel, progress to its gauge, and a set cancel asks a running transfer
// to stop. The operation holds the window busy; the client has no busy state of its own.
//
// While an operation waits for the handset, window events flow; an operation started from
// such an event is refused (false, nothing sent) instead of interleaving with the first.

#include "folderlisting.h"
#include "text/statussink.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>

// What the handset's CONNECT answer announced (program-wide). ObexMaxPacket is clamped to
// what Korvo can send in one packet.
extern int16_t ObexVersion;
extern int16_t ObexFlags;
extern uint16_t ObexMaxPacket;

// Capacity and used entries of the handset's IrMC phone book.
struct VcfInfo {
    int16_t intKap = 0;
    int16_t intBelegt = 0;
};

// One vCard entry to write.
struct VcfRecord {
    QString Email;
    QString LastName;
    QString WorkPhone;
    QString MobilePhone;
    QString HomePhone;
    QString FirstName;
    QString Birthday; // "YYYY-MM-DDTHH:MM" or ""
    QString Luid;     // "" for a new entry
};

// One calendar or note object to write: its text and its LUID ("" for a new one).
struct VcxRecord {
    QString Text;
    QString Luid;
};

// Objects, listings and frame chains from the handset beyond this are refused.
inline constexpr qint64 kMaxObjectBytes = 64LL * 1024 * 1024;
// How far an object may run past the length the handset announced for it.
inline constexpr qint64 kAnnouncedLengthMargin = 64 * 1024;
// How deep GetFolderInfosRec descends.
inline constexpr int kMaxFolderDepth = 32;

class clsMmc : public QObject {
    Q_OBJECT
public:
    explicit clsMmc(QObject* parent = nullptr);
    ~clsMmc() override;

    void setRxTimeOut(float sngTimeout);
    float RxTimeOut() const;
    // Stored and never used.
    void ComSet(QObject* cCom);
    QString DirAct() const;
    // 0 not connected, 1 connected, 2 disconnected.
    int32_t IsOnline() const;
    // Whether the port is (as far as the client knows) switched to the data channel.
    bool DataChannelOpen() const;
    // Whether an operation is waiting for the handset (a second one would be refused). Window
    // events reach the program only then: whoever owns the client must not delete it now.
    bool isWaiting() const;

    // Data channel on, then CONNECT to `intTarget` (0 file system, 1 IrMC). A failed
    // CONNECT switches the channel off again.
    bool Online(int32_t intTarget = 0);
    // DISCONNECT, then data channel off (also when the DISCONNECT failed). True when both
    // succeeded.
    bool Offline();
    // CONNECT on the open channel; may switch the target of an open session.
    bool connect(int32_t intTarget);
    bool Abort();

    bool GetSpaceTotal(qint64& lngSpaceTotal, bool blnUseCache = false);
    bool GetSpaceFree(qint64& lngSpaceFree, bool blnUseCache = false);
    bool GetSpaceFreeMmc(qint64& lngSpaceFree, bool blnUseCache = false);
    bool GetSpaceTotalMmc(qint64& lngSpaceTotal, bool blnUseCache = false);

    // Lists the current folder. `entries` starts with one blank element; `filter` as for
    // ParseFolderListing. `rawText` receives the decoded listing.
    bool Dir(QList<MmcDirEntry>& entries, const QStringList* filter, QString& rawText);
    bool IsFileInActDir(const QString& strFileName) const;
    bool GetFileSizeInActDir(const QString& strFileName, qint64& lngSize) const;

    bool CdRoot();
    bool CdNull();
    bool CDluidPB();
    bool CDluidCAL();
    bool CDluidNT();
    // One level up; enters existing folders only.
    bool CdUp();
    // A "\"-separated path below the current folder, optionally starting with "Mobile:\".
    bool Cd(QString strDirName, bool blnCreateIfNotExists = false);
    // Exactly one folder of the current listing, its name taken as it is (a listed name
    // may hold a "\").
    bool CdFolder(const QString& strName);
    bool Md(QString strDirName);
    void DirActSave();
    // Back to the saved folder; enters existing folders only.
    bool DirActRestore();

    bool Del(QString strFileEmptyFolderName, int16_t* intRE_Code = nullptr,
             bool blnUserNoErrorMsg = false, bool blnForceViaAttrib = false);
    // Both paths are normalised in place.
    bool Rename(QString& strPathOld, QString& strPathNew);
    bool SetPermissionReadOnly(const QString& strFileName);
    bool SetPermissionRWD(const QString& strFileName);
    bool SetAttrib(const QString& strFileName, const QString& strGroup, const QString& strUser,
                   bool blnHideErrMsg = false);

    // Reads an object of the current folder; with `strFilePath2Save` it is also saved
    // there (written atomically; the handset's date becomes its modification time).
    bool GetFile(const QString& strMmcFile, QByteArray& strFileData,
                 const QString& strFilePath2Save = QString(), int16_t* intRE_Code = nullptr,
                 bool blnNoErrMsg = false);
    bool PutFile(const QString& strFilePath);

    bool GetFolderInfosRec(const QString& strFolder, qint64& lngTotalBytes, qint64& lngTotalFiles,
                           QString strFolderParent);

    void ErrMsg(int16_t intReCode);
    QString GetFriedlyErrMsg(int16_t intReCode) const;

    // IrMC object store. Store types: 0 phone book, 1 and 2 calendar, 3 notes.
    bool VcfGetInfo(VcfInfo& info);
    bool VcxGetInfo(int32_t intVcxTyp, VcfInfo& info);
    bool VcxRead(int32_t intVcxTyp, QString& strText);
    bool VcxGetCc(qint64& lngCcCounter);
    bool VcFWrite(const VcfRecord& record, qint64& lngCcCounter, QString& strNewLuid,
                  qint64 lngAllC, qint64 lngActC);
    bool VcxWrite(int32_t intVcxTyp, const VcxRecord& record, qint64& lngCcCounter,
                  QString& strNewLuid, qint64 lngAllC, qint64 lngActC);
    bool VcxDel(int32_t intVcxTyp, QString& strLuid, qint64& lngCcCounter, qint64 lngAllC = 0,
                qint64 lngActC = 0);

    // The vCard writer's name form: true asks for UTF-8 names. By default it reads the
    // settings dialog's box when the dialog is loaded, else the settings' "chkUseUTF8contacts".
    void setUtf8ContactsSource(std::function<bool()> source);

    // The vCard text VcFWrite sends for a record (CR LF lines, Windows-1252 bytes outside
    // the quoted-printable name).
    QByteArray BuildVcard(const VcfRecord& record) const;

signals:
    void DirChange(const QString& strNewDir);
    void BytesRxed(float sngCount);

private:
    struct Frame {
        int16_t code = 0;
        QByteArray data; // after the three bytes of code and length, cut at the length
    };
    struct GetAnswer {
        QByteArray body;
        QByteArray appParams;
        qint64 announced = -1; // the Length header's size, -1 without one
    };
    class WaitScope;
    friend class WaitScope;

    // True (and traced) when an operation is already waiting for the handset.
    bool refused(const char* operation);

    // Raw send of one packet; a suspect session is drained first.
    bool ObxTx(const QByteArray& packet);
    int16_t RxObxFra(Frame& frame);
    int16_t transact(const QByteArray& packet, Frame& frame);
    int16_t ObxRx(GetAnswer& answer, ProgressSink* prg, CancelSink* chkUserCancel,
                  qint64 maxBytes = kMaxObjectBytes);
    void drainLateAnswer();
    void abortQuietly();
    // Ends early when the port is lost.
    void pause(double seconds);
    void forgetSession();

    bool OpenDataChannel(StatusSink* pn, ProgressSink* prg);
    bool CloseDataChannel(StatusSink* pn, ProgressSink* prg);
    // Back to AT mode from a mode the client cannot know, with the silence before the escape.
    void bringBack(ProgressSink* prg);
    bool ObexDisconnect(StatusSink* pn, ProgressSink* prg);
    void setCrashMarker(bool set);

    void setDirAct(const QString& dir);
    int16_t enterFolder(const QString& name, bool create);
    bool cdParts(const QStringList& parts);
    // From the root down to `parts`, busy meanwhile.
    bool returnToParts(const QStringList& parts);
    bool cdPath(QString path, bool create, bool dropPrefix, const QString& traceName,
                bool closingPause);
    QString handsetPathName(const QString& name) const;

    bool memoryQuery(int which, qint64& value, StatusSink* pn, ProgressSink* prg, bool useCache);
    bool GetTimeStampFromFileInActDir(const QString& name, QDateTime& date) const;
    // The last listing's entry of that name (any case), or none.
    const MmcDirEntry* findInActDir(const QString& name) const;
    bool HasDirListing() const;
    bool IsPutAllowed(const QString& path) const;
    bool folderInfos(const QString& folder, const QStringList& parentParts, qint64& bytes,
                     qint64& files, StatusSink* pn, ProgressSink* prg, int depth);
    // The IrMC store's top folder, from the root or from wherever the session stands.
    bool enterTelecom();
    bool infoLogValues(int32_t typ, VcfInfo& info);
    int16_t putObject(const QByteArray& object, const QString& name, qint64 cc, ProgressSink* prg,
                      bool stopOnEarlySuccess, Frame& last);
    bool replyParams(const Frame& frame, QString& luid, qint64& cc) const;
    // A store write leaves panel, progress bar, busy state and time-out alike whatever the
    // outcome; a failed transfer also shows its error.
    bool endStoreWrite(bool ok, StatusSink* pn, ProgressSink* prg,
                       std::optional<int16_t> error = std::nullopt);
    // Written, but the reply gave no usable LUID: told, traced, and nothing is passed on.
    bool luidNotComputed(const QString& where, qint64& cc, QString& luid, StatusSink* pn,
                         ProgressSink* prg);

    float m_rxTimeOut = 25.0f;
    QObject* m_com = nullptr;
    int32_t m_isOnline = 0;
    bool m_channelOpen = false;
    QString m_dirAct;
    QStringList m_dirParts;
    QString m_savedDir;
    QStringList m_savedParts;
    qint64 m_cache[4] = {0, 0, 0, 0};
    QList<MmcDirEntry> m_listing;
    int m_waitDepth = 0;
    bool m_suspect = false;
    QByteArray m_lateBytes;
    std::function<bool()> m_utf8Contacts;
};
