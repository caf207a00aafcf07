/*
 * Answers the ringtone commands of the simulated handset from its configuration and from the
 * assignments that earlier commands left behind. State::answer first lets a configured fault
 * strike, whatever the matching command is, then tries the melody list and then the four events;
 * false leaves the command to the caller. Refusals come in two kinds: a plain error, as for an
 * unknown melody, and an error with a violation text for a command the host must not send.
 */
#include "simringtones.h"

#include "simat.h"

namespace simringtones {

namespace {

// The position in this list is the event number that m_assignments and State::assignment use.
const char* const kEvents[] = {"WREX", "WRIN", "WRAP", "WRAL"};

simat::Answer violation(const QByteArray& cmd, const char* why) {
    simat::Answer a;
    a.final = simat::Answer::Final::Error;
    a.violation = QStringLiteral("forbidden command \"%1\": %2")
                      .arg(QString::fromLatin1(cmd), QString::fromLatin1(why));
    return a;
}

// The quotation marks are part of the argument: type 2 has to be asked with AT^WFFO="MEL".
QByteArray listArgument(int phoneType) {
    switch (phoneType) {
    case 2:
        return "\"MEL\"";
    case 3:
        return "\"0\"";
    case 4:
        return "\"3\"";
    default:
        return {};
    }
}

} // namespace

// Before the first command nothing has been copied yet, so the configured values are given. The
// event must be 0 to 3.
std::array<int, 2> State::assignment(int event, const SimConfig& cfg) const {
    return m_started ? m_assignments[event] : cfg.ringtones.assignments[event];
}

bool State::answer(const SimConfig& cfg, const QByteArray& cmd, simat::Answer& out) {
    const SimRingtoneConfig& rc = cfg.ringtones;
    // The start values are copied once, so later changes to the configured assignments have no
    // effect, while melodies and fault settings are read anew for each command.
    if (!m_started) {
        m_assignments = rc.assignments;
        m_started = true;
    }
    const QByteArray up = cmd.toUpper();

    // The counter rises inside the condition, behind the prefix test, so only matching commands
    // count. With faultAt 2 and faultTimes 3, matches 2, 3 and 4 get the fault and the fifth is
    // answered normally.
    if (rc.fault != SimRingtoneConfig::Fault::None && !rc.faultCommand.isEmpty() &&
        up.startsWith(rc.faultCommand.toUpper()) && ++m_faultCount >= rc.faultAt &&
        (rc.faultTimes == 0 || m_faultCount < rc.faultAt + rc.faultTimes)) {
        out = simat::Answer{};
        switch (rc.fault) {
        case SimRingtoneConfig::Fault::Error:
            out.final = simat::Answer::Final::Error;
            break;
        case SimRingtoneConfig::Fault::Cme:
            out.raw = "\r\n+CME ERROR: " + QByteArray::number(rc.cmeCode) + "\r\n";
            break;
        case SimRingtoneConfig::Fault::Silence:
        case SimRingtoneConfig::Fault::None:
            out.final = simat::Answer::Final::Nothing;
            break;
        }
        return true;
    }

    const bool ringtoneType = cfg.phoneType >= 2 && cfg.phoneType <= 4;
    if (up.startsWith("AT^WFFO")) {
        if (!ringtoneType) {
            out = violation(cmd, "only phone types 2-4 have a melody list");
            return true;
        }
        // Seven is the length of AT^WFFO. The command is compared as sent, not in upper case, so
        // the argument must match to the letter.
        if (cmd.mid(7) != "=" + listArgument(cfg.phoneType)) {
            out = violation(cmd, "the melody list is asked for with the phone type's argument");
            return true;
        }
        QByteArrayList lines;
        // Entries are numbered from 1, which gives for example ^WFFO: 1,Jingle,0,MEL,0,12.
        int index = 1;
        for (const SimMelody& m : rc.melodies)
            lines << "^WFFO: " + QByteArray::number(index++) + ',' + m.name + ",0," + m.type + ',' +
                         QByteArray::number(m.item4) + ',' + QByteArray::number(m.id);
        if (rc.malformedList)
            lines << "^WFFO: 9,Kaputt,0";
        out = simat::Answer{};
        out.body = lines.isEmpty() ? QByteArray() : lines.join("\r\n");
        return true;
    }
    for (int e = 0; e < 4; ++e) {
        const QByteArray name = QByteArray("AT^") + kEvents[e];
        if (!up.startsWith(name))
            continue;
        if (!ringtoneType) {
            out = violation(cmd, "only phone types 2-4 have ringtone assignments");
            return true;
        }
        const QByteArray rest = up.mid(name.size());
        out = simat::Answer{};
        if (rest == "?") {
            out.body = '^' + QByteArray(kEvents[e]) + ": " +
                       QByteArray::number(m_assignments[e][0]) + ',' +
                       QByteArray::number(m_assignments[e][1]);
            return true;
        }
        if (!rest.startsWith('=')) {
            out.final = simat::Answer::Final::Error;
            return true;
        }
        const QByteArrayList items = rest.mid(1).split(',');
        // Melody 0 is a violation, while other unknown ids fail further down with a plain error.
        if (items.size() != 2 || items[0].isEmpty() || items[0] == "0") {
            out = violation(cmd, "a ringtone is set as <melody>,<volume> with a melody");
            return true;
        }
        bool okVol = false;
        const int vol = items[1].toInt(&okVol);
        if (!okVol || vol < 1 || vol > 6) {
            out = violation(cmd, "the volume is 1 to 6");
            return true;
        }
        // Ids 1 to 10 are accepted without being in the melody list; higher ones must be in it.
        bool okId = false;
        const int id = items[0].toInt(&okId);
        bool known = okId && id >= 1 && id <= 10;
        for (const SimMelody& m : rc.melodies)
            known = known || (okId && m.id == id);
        if (!known) {
            out.final = simat::Answer::Final::Error;
            return true;
        }
        // Reached only after both values passed, so a refused command leaves the old pair in
        // place.
        m_assignments[e] = {id, vol};
        return true;
    }
    return false;
}

} // namespace simringtones
