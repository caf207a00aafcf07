#pragma once
// The simulated handset's AT command set: what a handset of each phone type answers, as
// data lines and a final result, before echo, framing and faults are applied.

#include "simhandset.h"
#include "simringtones.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

// One way a handset identifies itself: its AT+CGMM answer and, for the families that
// have one, its whole AT^WPPN answer.
struct SimIdentity {
    int phoneType;
    QByteArray model;
    QByteArray product; // empty: the handset knows no AT^WPPN
};

namespace simat {

// Every identification the application knows, phone types 1..13.
const QVector<SimIdentity>& identities();
// The identification a handset of this type gives unless configured otherwise.
SimIdentity defaultIdentity(int phoneType);
// The line speeds a handset of this type answers at.
QList<int> defaultSpeeds(int phoneType);
// Whether a handset of this type takes only CR LF as the end of a command.
bool defaultLfTerminator(int phoneType);

struct Answer {
    enum class Final { Ok, Error, Nothing } final = Final::Ok;
    QByteArray body;        // data lines before the final result (CR LF between lines)
    bool shortTail = false; // no blank line between the data and "OK"
    QString violation;      // set: the application must never send this command
    enum class Switch { None, DataOn, DataOff } dataSwitch = Switch::None;
    QByteArray raw; // set: sent as it is instead of a framed reply
    int delayMs = 0;   // the handset works this much longer before it answers
    int cmeError = -1; // with Final::Error: "+CME ERROR: n" instead of "ERROR"
};

// The command interpreter. Stateful only where the handset is: the clock it was set to and
// the lists of phone types 1-4.
class Interpreter {
public:
    explicit Interpreter(const SimConfig& cfg) : m_cfg(cfg), m_pb(cfg.phoneBook, cfg.phoneType) {}
    // `line` is the command without its line end.
    Answer answer(const QByteArray& line);
    // The handset's clock now.
    QDateTime handsetClock() const;
    SimPhoneBook& phoneBook() { return m_pb; }

private:
    Answer clockSet(const QByteArray& value);

    const SimConfig& m_cfg;
    qint64 m_clockOffsetSecs = 0;
    simringtones::State m_ringtones;
    SimPhoneBook m_pb;
};

} // namespace simat
