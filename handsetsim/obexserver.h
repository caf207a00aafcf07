#pragma once
// The simulated handset's OBEX side: what answers on the serial line while the data channel
// is switched on. File-system target (the 16-byte folder-browsing UUID) and "IRMC-SYNC",
// SETPATH, folder listing, GET in continue frames, PUT, delete, the vendor move and
// permission parameters, memory queries, ABORT, DISCONNECT, over an in-memory folder tree
// and the IrMC phone book store. Faults are switches in ObexSimConfig.

#include "irmcstore.h"
#include "simffs.h"
#include "simfs.h"
#include "simhandset.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

// Answers `code` instead of handling a request. Matches by opcode (exact, -1 = any) and by
// the object name of the request (empty = any); applies to the matching requests from the
// `from`-th on (1-based), `times` of them (0 = all that follow).
struct ObexRefusal {
    int opcode = -1;
    QString name;
    int from = 1;
    int times = 0;
    quint8 code = 0xC3;
};

struct ObexSimConfig {
    // Maximum packet length announced in the CONNECT answer (sent as is, even below 255).
    quint16 maxPacket = 0x0800;
    // Connection-Id the CONNECT answer carries (with a Who header); 0 = none.
    quint32 connectionId = 0;
    // Memory in bytes; free space is this minus the files stored. cardTotal 0 = no card.
    qint64 flashTotal = 4 * 1024 * 1024;
    qint64 cardTotal = 0;
    // The first frame of a GET answer announces the object size in a Length header.
    bool sendLength = true;
    // Listing elements follow each other without line breaks.
    bool compactListing = false;
    // Time the handset stamps new files and its store objects with; invalid = the clock.
    QDateTime now;

    // Fault switches; all off by default.
    QList<ObexRefusal> refusals;
    // Memory answers and IrMC write/delete answers come without application parameters.
    bool noAppParams = false;
    // Extra listing entries whose name attribute is written byte for byte as given; a
    // non-empty list also declares entities in the listing's DOCTYPE.
    QList<QByteArray> hostileNames;
    // Appended after every answer frame.
    QByteArray surplusBytes;
    // The k-th packet (1-based) of a multi-packet PUT is answered 0xA0 instead of 0x90.
    int earlyFinalAtPacket = 0;
    // Success and continue answers lack the final bit (0x20, 0x10).
    bool noFinalBit = false;
    // From the k-th request packet on (1-based, counted since creation) nothing is answered.
    int deadFromPacket = 0;
    // For the transport: answers leave in pieces of at most this many bytes (0 = whole),
    // with a gap between pieces.
    int splitReplyBytes = 0;
    int splitGapMs = 0;
    // For the transport: the delay before the first byte of each answer.
    int turnaroundMs = 0;
    // For the AT side: "+++" does not end the data channel.
    bool stuckDataChannel = false;
    // For the transport: once it has answered the `at`-th request (1-based) whose opcode
    // matches `opcode` (final bit ignored), the handset takes in nothing for `ms`.
    struct Busy {
        int opcode = -1;
        int at = 0;
        int ms = 0;
    } busyAfter;
    // For the transport: the answer to the `at`-th request whose opcode matches leaves `ms`
    // later than usual, while the handset still takes in what the host sends (an escape with
    // its silence still counts), as a handset that reorganises its memory once.
    Busy lateAnswer;
    // Every GET of an object or listing is answered with continue frames that carry no
    // body, without end (ABORT ends it).
    bool endlessContinue = false;
    // For the transport: answers leave one byte at a time, this many ms apart (0 = off).
    int trickleMs = 0;
    // A GET answer's Length header announces the object, its body holds this many bytes
    // fewer (negative: more).
    int shortBody = 0;
    // The file-system page's switches.
    FfsSimOptions ffs;

    // "Service unavailable" (0xD0, as the handset sends it) for the next n reads of `name`.
    static ObexRefusal serviceUnavailable(int times,
                                          const QString& name = QStringLiteral("pb.vcf"));
    // The names a hostile or broken handset might list.
    static QList<QByteArray> defaultHostileNames();
};

class ObexServer : public DataChannelPeer {
public:
    enum class Target { None, FileSystem, IrmcSync, Default };

    explicit ObexServer(const ObexSimConfig& cfg = {});
    ~ObexServer() override;

    ObexSimConfig& config() { return m_cfg; }
    const ObexSimConfig& config() const { return m_cfg; }
    SimFs& fs() { return m_fs; }
    IrmcStore& phoneBook() { return m_pb; }

    // A few folders and files and two phone book entries, for interactive runs.
    void addDemoContent();

    QByteArray feed(const QByteArray& bytes) override;
    void reset() override;

    // What the transport and the AT side consult.
    int turnaroundMs() const override { return m_cfg.turnaroundMs; }
    bool stuckDataChannel() const override { return m_cfg.stuckDataChannel; }
    int busyAfterMs() override { return std::exchange(m_busyMs, 0); }
    int lateAnswerMs() override { return std::exchange(m_lateMs, 0); }
    bool lineDead() const { return m_dead; }
    QList<QByteArray> replyPieces(const QByteArray& reply) const override;
    int pieceGapMs() const override {
        return m_cfg.trickleMs > 0 ? m_cfg.trickleMs : m_cfg.splitGapMs;
    }

    // State.
    bool connected() const { return m_target != Target::None; }
    Target target() const { return m_target; }
    quint16 clientMaxPacket() const { return m_clientMax; }
    // Current folder as components from the root.
    QStringList currentPath() const;

    // Records: every request packet received (an unparseable rest counts as one), every
    // answer sent (without surplus bytes), and host behaviour a handset would not accept.
    const QList<QByteArray>& packets() const { return m_packets; }
    const QList<QByteArray>& replies() const { return m_replies; }
    const QStringList& violations() const { return m_violations; }
    void clearRecords();

private:
    struct Request;
    QByteArray handle(const QByteArray& packet);
    QByteArray dispatch(const Request& req);
    QByteArray onConnect(const Request& req);
    QByteArray onSetPath(const Request& req);
    QByteArray onGet(const Request& req);
    QByteArray onPut(const Request& req);
    QByteArray startGet(const Request& req);
    QByteArray nextGetFrame();
    QByteArray finishPut();
    QByteArray putAction(const Request& req);
    QByteArray irmcPut(bool isDelete);
    QByteArray memoryAnswer(const QByteArray& query);
    QByteArray listing(const SimNode* folder) const;
    const SimNode* resolveFolder(const QString& name) const;
    bool refused(const Request& req, quint8* code);
    bool inIrmcFolder(const SimNode* folder) const;
    QByteArray virtualObject(const SimNode* folder, const QString& name, bool* found) const;
    QDateTime now() const;
    quint8 ok() const { return m_cfg.noFinalBit ? 0x20 : 0xA0; }
    quint8 cont() const { return m_cfg.noFinalBit ? 0x10 : 0x90; }
    QByteArray frame(quint8 code, const QByteArray& headers = {}) const;
    void dropOperations();

    ObexSimConfig m_cfg;
    SimFs m_fs;
    IrmcStore m_pb;
    SimNode* m_cwd = nullptr;
    Target m_target = Target::None;
    quint16 m_clientMax = 255;
    QByteArray m_in;
    bool m_dead = false;
    int m_packetCount = 0;
    int m_busyCount = 0;
    int m_busyMs = 0;
    int m_lateCount = 0;
    int m_lateMs = 0;
    QVector<int> m_refusalHits;

    // A GET: request headers gathered over non-final packets, then the answer being sent.
    struct GetState {
        bool gathering = false;
        bool answering = false;
        QByteArray headers;
        QByteArray data;
        qsizetype pos = 0;
        bool first = true;
        qint64 announced = -1; // what the Length header says, when not the data's size
    } m_get;

    // A PUT in progress.
    struct PutState {
        bool active = false;
        SimNode* folder = nullptr;
        QString name;
        QByteArray data;
        bool sawBody = false;
        bool irmc = false;
        QByteArray appParams;
        qint64 announced = -1;
        QDateTime time;
        int packets = 0;
        SimNode* partial = nullptr; // stored early when the handset claimed success early
    } m_put;

    QList<QByteArray> m_packets;
    QList<QByteArray> m_replies;
    QStringList m_violations;
};
