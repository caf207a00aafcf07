#pragma once
// The handset simulator's line end: bytes from the host go in through receive(), bytes to
// the host come out through transmit(). Transports (in-process port, pseudo-terminal) sit
// on top of this.

#include "simvcard.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "simphonebook.h"
#include "simringtones.h"

// Whatever answers while the handset's data channel is switched on (the OBEX server).
class DataChannelPeer {
public:
    virtual ~DataChannelPeer() = default;
    // Bytes from the host; the reply bytes (possibly empty until a packet is complete).
    virtual QByteArray feed(const QByteArray& bytes) = 0;
    // The channel was switched on or off: forget any half-received packet and session.
    virtual void reset() = 0;
    // What the transport applies to each answer: a delay before its first byte, the pieces
    // it leaves in and the gap between them.
    virtual int turnaroundMs() const { return 0; }
    virtual QList<QByteArray> replyPieces(const QByteArray& reply) const { return {reply}; }
    virtual int pieceGapMs() const { return 0; }
    // "+++" does not end the data channel.
    virtual bool stuckDataChannel() const { return false; }
    // Asked after every feed: how long (ms) the handset, once it has answered, takes in
    // nothing, as a handset the machine does not run for a while; what the host sends
    // meanwhile it takes in at once afterwards. 0 = at once as usual.
    virtual int busyAfterMs() { return 0; }
    // Asked after every feed: how much later (ms) than usual this answer leaves; the handset
    // takes in the host's bytes meanwhile.
    virtual int lateAnswerMs() { return 0; }
};

struct SimReceived {
    qint64 ms; // since the simulator started
    QByteArray bytes;
};

// Times in the configuration are milliseconds of program time: they shrink with the time
// base's scale like every pause and time-out of the application.
struct SimConfig {
    // 1..13: decides the identification replies, the line speeds and LF mode.
    int phoneType = 3;
    // Line speeds the handset answers at; empty = the phone type's own.
    QList<int> speeds;
    // -1: the phone type's own (11..13 take only CR LF as the end of a command);
    // 0: CR ends a command; 1: only CR LF does.
    int lfTerminator = -1;
    // Whether the handset echoes what it receives.
    bool echo = true;
    // PerCommand: the entry reads and writes end with the short tail, all else with the long.
    enum class Tail { PerCommand, Long, Short } tail = Tail::PerCommand;
    // How long the handset takes to answer a command (before lateReplyMs).
    int replyDelayMs = 20;
    // At a speed it does not answer at: false = silence, true = line noise for every byte.
    bool garbageAtWrongSpeed = false;
    // Answers leave no faster than the line carries them (10 bits a byte at the line speed).
    bool throttle = false;
    // The host's bytes reach the handset in pieces of at most this many bytes (0 = as they
    // come), this many ms apart, as a loaded line or driver hands them on.
    int rxPieceBytes = 0;
    int rxPieceGapMs = 0;

    // Identification: empty = the phone type's own.
    QByteArray model;        // the AT+CGMM answer
    QByteArray productReply; // the whole AT^WPPN answer, e.g. "^WPPN: 4,SL55"

    // Starts with the data channel on, as a handset that a host left in data mode.
    bool dataModeAtStart = false;

    // Fault switches; all off by default.
    int silentFromCommand = -1;  // answer nothing, not even the echo, from the k-th command line
    QByteArray silentFromPrefix; // non-empty: counting only the lines beginning so (e.g. AT^WSWE)
    int lateReplyMs = 0;         // delay every reply by this much more
    int errorTimes = 0;          // answer "ERROR" to the next n commands
    // Hear nothing of the next n commands, as a handset in a submenu: no echo, no answer, no
    // change of state; the command after them is heard again.
    int deafTimes = 0;
    int cmeError = -1; // answer "+CME ERROR: n" when >= 0
    // SingleBytes: every byte goes out on its own; Merged: the echo is held back and leaves
    // in one piece with the reply (normally the echo goes out at once, the reply later).
    enum class Split { None, SingleBytes, Merged } split = Split::None;
    bool endlessInput = false;         // keeps sending bytes, whatever the host does
    bool openFails = false;            // the port cannot be opened (in-process)
    bool openPermissionDenied = false; // ... because of a permission error (in-process)
    int shortWriteAt = -1;             // WriteBytes writes fewer bytes from the k-th call on
    int okFromProbe = 0;               // no answer to an "ATZ" before the n-th (1-based)
    // Non-empty: lateReplyMs, errorTimes, deafTimes, cmeError and split apply only to commands
    // that begin with this text (case-insensitive), e.g. "AT+CGMM".
    QByteArray faultsOnlyFor;

    // Answers of the status queries.
    QByteArray manufacturer = "SIEMENS";
    QByteArray revision = "02.160";
    QByteArray serialNumber = "3580190007215";
    int rssi = 20;         // +CSQ first field (99 = unknown)
    int ber = 99;          // +CSQ second field
    int batteryStatus = 0; // +CBC first field
    int batteryCharge = 80;
    // +CCLK? answer inside the quotes; empty = the handset's clock as "yy/MM/dd,hh:mm:ss"
    // (which AT+CCLK= sets).
    QByteArray clock;
    // Appended to the clock inside the quotes, e.g. "+04" (the standard time-zone suffix).
    QByteArray clockZone;

    // Melody list and ringtone assignments (phone types 2-4), with their faults.
    SimRingtoneConfig ringtones;
    // Phone book and provider list of phone types 1-4.
    SimPhoneBookConfig phoneBook;
    // Dialling prefixes behind AT^SACO.
    SimPrefixConfig prefixes;
};

class SimHandset : public QObject {
    Q_OBJECT
public:
    explicit SimHandset(const SimConfig& cfg = {}, QObject* parent = nullptr);
    ~SimHandset() override;

    SimConfig& config();
    const SimConfig& config() const;

    // The host (re)configured the port; 0 = closed.
    void setLineSpeed(int baud);
    int lineSpeed() const;
    // Whether the handset understands the host at the current line speed.
    bool answersAtCurrentSpeed() const;
    // The speeds this handset answers at (config().speeds or the phone type's own).
    QList<int> effectiveSpeeds() const;
    // Commands end in CR LF and replies use the LF framing.
    bool lfMode() const;

    // Host -> handset.
    void receive(const QByteArray& bytes);
    // Takes in nothing for `ms` (program time) from `fromMs` on (its clock; -1 = now), then
    // all that came meanwhile at once, as a handset the machine does not run for a while.
    void busyFor(int ms, qint64 fromMs = -1);
    // Nothing is waiting to go out (every reply due so far has been transmitted).
    bool idle() const;
    // The host has been silent for the escape's guard time since its last byte.
    bool guardTimeKept() const;
    // Answers while the data channel is on (not owned; nullptr = none).
    void setDataPeer(DataChannelPeer* peer);
    bool inDataMode() const;

    // Every byte received, with a time stamp.
    const QVector<SimReceived>& received() const;
    QByteArray receivedBytes() const;
    // AT command lines received, in order (without the line end).
    QStringList commands() const;
    // Violations seen so far (also emitted and written to stderr).
    QStringList violations() const;
    // Clears the records (received bytes, commands, violations).
    void clearRecords();

    // The phone book and provider list this handset keeps.
    SimPhoneBook& phoneBook();

    // The reply body of a command as this handset would give it, without echo and framing;
    // null when the command is unknown (it is answered with "ERROR").
    QByteArray answerFor(const QByteArray& commandLine);

    // The identification a handset of this type gives by default (AT+CGMM, AT^WPPN answers;
    // the latter empty for the types that know no AT^WPPN). Every known row: simat.h.
    static QByteArray modelReply(int phoneType);
    static QByteArray productReply(int phoneType);

signals:
    // Handset -> host (replies go out through a timer, never re-entrantly).
    void transmit(const QByteArray& bytes);
    // A command the application must never send (tests fail on it).
    void violation(const QString& what);

private:
    // Handles bytes once they have arrived over the line.
    void process(const QByteArray& bytes);
    struct Impl;
    std::unique_ptr<Impl> d;
    friend struct Impl;
};
