#pragma once
// Ringtones of the simulated handset (phone types 2-4): its own melody list (AT^WFFO=) and
// the melody and volume of four events (AT^WREX, AT^WRIN, AT^WRAP, AT^WRAL), plus fault
// switches that hit the k-th command beginning with a given text.

#include <QByteArray>
#include <QMap>
#include <QVector>
#include <array>

struct SimConfig;
namespace simat {
struct Answer;
}

struct SimMelody {
    QByteArray name;
    QByteArray type = "MEL"; // the "Typ" item
    int item4 = 0;
    int id = 0;
};

struct SimRingtoneConfig {
    // The handset's own melodies (ids above 10); empty: the reply holds no "^WFFO:" line.
    QVector<SimMelody> melodies = {
        {"Jingle", "MEL", 0, 12}, {"Sonate", "MEL", 0, 13}, {"Glocken", "WAV", 1, 21}};
    // Melody id and volume of WREX, WRIN, WRAP, WRAL at start.
    std::array<std::array<int, 2>, 4> assignments = {{{3, 2}, {4, 1}, {12, 6}, {10, 3}}};
    // The melody list carries a line with too few items.
    bool malformedList = false;

    // From the faultAt-th command (1-based) beginning with faultCommand (case-insensitive)
    // on, faultTimes of them (0: all) get the fault instead of their answer.
    enum class Fault { None, Error, Cme, Silence } fault = Fault::None;
    QByteArray faultCommand;
    int faultAt = 1;
    int faultTimes = 0;
    int cmeCode = 100;
};

namespace simringtones {

class State {
public:
    // True when the command was handled here (a fault, or a ringtone command).
    bool answer(const SimConfig& cfg, const QByteArray& cmd, simat::Answer& out);
    // Melody id and volume an event holds now (0 WREX .. 3 WRAL).
    std::array<int, 2> assignment(int event, const SimConfig& cfg) const;

private:
    bool m_started = false;
    std::array<std::array<int, 2>, 4> m_assignments{};
    QMap<QByteArray, int> m_counts;
    int m_faultCount = 0;
};

} // namespace simringtones
