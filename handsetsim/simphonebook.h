#pragma once
// The phone book ("TB") and provider list ("NE") that handsets of phone types 1-4 keep and
// serve over AT^WSSL, AT^WSRE, AT^WSWE and AT^WSEL.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace simat {
struct Answer;
}

// The k-th (1-based) command of a kind goes wrong in one way.
struct SimListFault {
    QByteArray command; // "AT^WSWE", "AT^WSRE" or "AT^WSEL"
    int at = 1;
    enum class Kind {
        Error,     // "ERROR", nothing done
        CmeError,  // "+CME ERROR: <cme>", nothing done
        Silence,   // no answer, nothing done
        LostReply, // carried out, the answer never leaves
        Malformed  // AT^WSRE: answers `reply` instead of the entry (and steps on)
    } kind = Kind::Error;
    int cme = 20;
    QByteArray reply;
};

struct SimPhoneBookConfig {
    bool empty = false; // start without entries
    int entries = -1;   // >= 0: start with that many made-up entries in each list (up to capacity)
    int capacityTB = 250;
    int capacityNE = 30;
    int eraseMs = 100; // how long AT^WSEL takes (program time)
    QVector<SimListFault> faults;
};

// One stored entry, in the handset's own terms.
struct SimPbEntry {
    QByteArray name;
    QByteArray number;
    QByteArray
        anniversary; // the raw field: type 1 MMDDhhmm + melody character; 2-4 "00" MMDDhhmm + code
    bool vip = false;
    QByteArray vipCode;
    bool operator==(const SimPbEntry&) const = default;
};

class SimPhoneBook {
public:
    explicit SimPhoneBook(const SimPhoneBookConfig& cfg, const int& phoneType);

    // Handles the list commands; false when `line` is none of them.
    bool answer(const QByteArray& line, simat::Answer& out);

    // The stored lists ("TB", "NE"); tests read and set them.
    QVector<SimPbEntry>& list(const QByteArray& name);
    // The "^WSRE: ..." line this handset gives for an entry.
    QByteArray wsreLine(const SimPbEntry& e) const;
    // The selected list ("" when none).
    QByteArray selected() const { return m_selected; }

private:
    void seed();
    bool parseWrite(const QByteArray& value, SimPbEntry& e, QString& violation) const;

    const SimPhoneBookConfig& m_cfg;
    const int& m_type;
    bool m_seeded = false;
    QVector<SimPbEntry> m_tb, m_ne;
    QByteArray m_selected;
    int m_cursor = 0;
    int m_counts[3] = {0, 0, 0}; // WSWE, WSRE, WSEL so far
};
