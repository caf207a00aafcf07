/*
 * Answers the handset's list commands from two lists in memory, filled on first use as the
 * configuration says. answer() recognises a command, applies a configured fault if one is due,
 * then carries the command out. A host selects a list first, which also puts the read cursor at
 * its start; reads then walk through that list, and writes are parsed, checked and appended to it.
 * Erasing names its list itself and needs no selection.
 */
#include "simphonebook.h"

#include "simat.h"

namespace {

// The characters the handset takes in names (Windows-1252 codes).
bool nameByte(unsigned char c) {
    static const unsigned char extra[] = {161, 163, 164, 165, 167, 191, 196, 197, 198, 199,
                                          201, 209, 214, 216, 220, 223, 224, 228, 229, 230,
                                          232, 233, 236, 241, 242, 246, 248, 252};
    if ((c >= 32 && c <= 90) || c == 95 || (c >= 97 && c <= 122))
        return true;
    for (unsigned char e : extra) {
        if (c == e)
            return true;
    }
    return false;
}

// Accepts an empty text, so parseWrite() tests for that itself. A plus sign is taken only in first
// place: "+4930123" passes, "49+30" does not.
bool numberText(const QByteArray& n) {
    for (qsizetype i = 0; i < n.size(); ++i) {
        const char c = n[i];
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == 'P' || c == 'R' ||
              (c == '+' && i == 0)))
            return false;
    }
    return true;
}

bool digits(const QByteArray& t) {
    if (t.isEmpty())
        return false;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// MMDDhhmm of a real day and time.
bool dayAndTime(const QByteArray& t) {
    if (t.size() != 8 || !digits(t))
        return false;
    const int month = t.mid(0, 2).toInt(), day = t.mid(2, 2).toInt();
    const int hour = t.mid(4, 2).toInt(), minute = t.mid(6, 2).toInt();
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59;
}

// "<length>,<text>" at pos, cut by the length.
bool lengthField(const QByteArray& t, qsizetype& pos, QByteArray& text) {
    // Cutting by the length lets the text hold commas itself. In "11,Meier, Hans,3,110" from pos 0
    // the comma is at 2 and n is 11, so pos ends at 14, on the next separator. On failure pos and
    // text stay as they were.
    const qsizetype comma = t.indexOf(',', pos);
    if (comma < 0)
        return false;
    const QByteArray len = t.mid(pos, comma - pos);
    if (!digits(len))
        return false;
    const int n = len.toInt();
    if (comma + 1 + n > t.size())
        return false;
    text = t.mid(comma + 1, n);
    pos = comma + 1 + n;
    return true;
}

simat::Answer error() {
    simat::Answer a;
    a.final = simat::Answer::Final::Error;
    return a;
}

} // namespace

// Both arguments are kept as references: they must outlive this object, and later changes to them
// take effect, except on starting entries already made.
SimPhoneBook::SimPhoneBook(const SimPhoneBookConfig& cfg, const int& phoneType)
    : m_cfg(cfg), m_type(phoneType) {}

// The flag is set even when the lists start empty, and it keeps lists that a host has erased from
// being filled again.
void SimPhoneBook::seed() {
    if (m_seeded)
        return;
    m_seeded = true;
    if (m_cfg.empty)
        return;
    const bool one = m_type == 1;
    if (m_cfg.entries >= 0) {
        for (int i = 1; i <= m_cfg.entries && i <= m_cfg.capacityTB; ++i) {
            SimPbEntry e{"Eintrag " + QByteArray::number(i).rightJustified(3, '0'),
                         "0891000" + QByteArray::number(i).rightJustified(3, '0'),
                         {},
                         false,
                         {}};
            // The date has the form parseWrite() expects: entry 5 gets "061509302" on type 1 and
            // "00061509304" on the others.
            if (i % 5 == 0)
                e.anniversary = (one ? "" : "00") + QByteArray("0615") + "0930" + (one ? "2" : "4");
            if (!one && i % 7 == 0) {
                e.vip = true;
                e.vipCode = "3";
            }
            m_tb << e;
        }
        for (int i = 1; i <= m_cfg.entries && i <= m_cfg.capacityNE; ++i)
            m_ne << SimPbEntry{
                "Provider " + QByteArray::number(i), "010" + QByteArray::number(i), {}, false, {}};
        return;
    }
    if (one) {
        m_tb << SimPbEntry{"Meier, Hans", "0891234567", "122418305", false, {}}
             << SimPbEntry{"Oma", "+4930123", {}, false, {}}
             << SimPbEntry{"B\xFCro", "089*12#", "03010900S", false, {}};
    } else {
        m_tb << SimPbEntry{"Meier, Hans", "0891234567", "00122418303", false, {}}
             << SimPbEntry{"Oma", "+4930123", {}, true, "2"}
             << SimPbEntry{"Zahnarzt \xC4rger", "P089R5", "000229081515", false, {}}
             << SimPbEntry{"Pizza", "08912", {}, false, {}};
    }
    m_ne << SimPbEntry{"Call-by-Call", "01013", {}, false, {}}
         << SimPbEntry{"Tarif, billig", "01088", {}, false, {}};
}

QVector<SimPbEntry>& SimPhoneBook::list(const QByteArray& name) {
    seed();
    return name == "NE" ? m_ne : m_tb;
}

// The form follows the list selected now, not the one the entry comes from; with none selected it
// is the phone book's. On types 2 to 4 "Oma" gives "^WSRE: 3,Oma,8,+4930123,0,,1,2": the empty
// anniversary still sends its length.
QByteArray SimPhoneBook::wsreLine(const SimPbEntry& e) const {
    auto field = [](const QByteArray& t) { return QByteArray::number(t.size()) + ',' + t; };
    QByteArray line = "^WSRE: " + field(e.name) + ',' + field(e.number);
    if (m_selected == "NE")
        return line;
    line += ',' + field(e.anniversary);
    if (m_type != 1)
        line += QByteArray(",") + (e.vip ? "1" : "0") + ',' + e.vipCode;
    return line;
}

// Reads the fields from left to right, each starting where the last one ended. When this returns
// false, e may be half filled and must be dropped. Only a control character sets violation; the
// other refusals leave it alone.
bool SimPhoneBook::parseWrite(const QByteArray& value, SimPbEntry& e, QString& violation) const {
    for (char c : value) {
        // Without the cast, an umlaut would be negative where char is signed and would pass for a
        // control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            violation = QStringLiteral("control character in \"AT^WSWE=%1\"")
                            .arg(QString::fromLatin1(value.toPercentEncoding(" ,*#+\"")));
            return false;
        }
    }
    qsizetype pos = 0;
    if (!lengthField(value, pos, e.name) || pos >= value.size() || value[pos] != ',')
        return false;
    ++pos;
    if (!lengthField(value, pos, e.number))
        return false;
    if (e.name.isEmpty() || e.name.size() > 16 || e.number.isEmpty() || e.number.size() > 32)
        return false;
    for (char c : e.name) {
        if (!nameByte(static_cast<unsigned char>(c)))
            return false;
    }
    if (!numberText(e.number))
        return false;
    if (m_selected == "NE")
        return pos == value.size();
    if (pos >= value.size() || value[pos] != ',')
        return false;
    ++pos;
    if (!lengthField(value, pos, e.anniversary))
        return false;
    if (!e.anniversary.isEmpty()) {
        // Behind the "00" of types 2 to 4 the date starts at 2 and the melody at 10:
        // "000229081515" splits into "02290815" and "15". On type 1 "122418305" gives "12241830"
        // and "5".
        const QByteArray core = m_type == 1 ? e.anniversary.left(8) : e.anniversary.mid(2, 8);
        const QByteArray melody = m_type == 1 ? e.anniversary.mid(8) : e.anniversary.mid(10);
        if ((m_type != 1 && !e.anniversary.startsWith("00")) || !dayAndTime(core))
            return false;
        if (m_type == 1 ? melody.size() != 1 : (melody != "S" && !digits(melody)))
            return false;
    }
    if (pos == value.size())
        return true;
    // Leaving the VIP part out means no VIP; a ",0," as in the line of wsreLine() is refused here.
    if (m_type == 1 || value.mid(pos, 3) != ",1,")
        return false;
    e.vip = true;
    e.vipCode = value.mid(pos + 3);
    return e.vipCode == "S" || digits(e.vipCode);
}

bool SimPhoneBook::answer(const QByteArray& line, simat::Answer& out) {
    const QByteArray cmd = line.trimmed();
    const QByteArray up = cmd.toUpper();
    const bool wssl = up.startsWith("AT^WSSL");
    const bool wsre = up == "AT^WSRE";
    const bool wswe = up.startsWith("AT^WSWE=");
    const bool wsel = up.startsWith("AT^WSEL=");
    const bool close = up == "AT" && (m_type == 1 || m_type == 2);
    if (!wssl && !wsre && !wswe && !wsel && !close)
        return false;
    out = simat::Answer{};
    if (m_type < 1 || m_type > 4) {
        if (close)
            return false;
        out = error();
        out.violation = QStringLiteral("list command \"%1\" on phone type %2")
                            .arg(QString::fromLatin1(cmd), QString::number(m_type));
        return true;
    }
    seed();

    const int kind = wswe ? 0 : wsre ? 1 : wsel ? 2 : -1;
    const SimListFault* fault = nullptr;
    if (kind >= 0) {
        // Counted before the command is checked, so refused ones count too: a fault with at = 3
        // hits the third write even if the first two failed. If several faults match, the last one
        // listed wins.
        const int k = ++m_counts[kind];
        const QByteArray names[] = {"AT^WSWE", "AT^WSRE", "AT^WSEL"};
        for (const SimListFault& f : m_cfg.faults) {
            if (f.command.toUpper() == names[kind] && f.at == k)
                fault = &f;
        }
    }
    using K = SimListFault::Kind;
    // These kinds end here, before the lists, the selection or the cursor change, so a repeated
    // command finds everything as it was. The other two go on because the command still has to be
    // carried out.
    if (fault && fault->kind != K::LostReply && fault->kind != K::Malformed) {
        if (fault->kind == K::Error) {
            out = error();
        } else if (fault->kind == K::CmeError) {
            out.final = simat::Answer::Final::Error;
            out.cmeError = fault->cme;
        } else {
            out.final = simat::Answer::Final::Nothing;
        }
        return true;
    }

    if (close || (wssl && !up.contains('='))) {
        m_selected.clear();
    } else if (wssl) {
        const QByteArray v = cmd.mid(8);
        if (v != "\"TB\"" && v != "\"NE\"")
            return false;
        m_selected = v.mid(1, 2);
        m_cursor = 0;
    } else if (wsel) {
        const QByteArray v = cmd.mid(8);
        if (v != "\"TB\"" && v != "\"NE\"")
            return false;
        list(v.mid(1, 2)).clear();
        out.delayMs = m_cfg.eraseMs;
    } else if (m_selected.isEmpty()) {
        out = error();
        return true;
    } else if (wsre) {
        QVector<SimPbEntry>& l = list(m_selected);
        if (fault && fault->kind == K::Malformed) {
            out.body = fault->reply;
            // Stepping on makes the next read give the following entry, as if this one had been
            // sent properly.
            ++m_cursor;
        } else if (m_cursor < l.size()) {
            out.body = wsreLine(l[m_cursor++]);
        }
    } else {
        SimPbEntry e;
        QString violation;
        // The value comes from cmd, not from up, so that names keep their small letters.
        if (!parseWrite(cmd.mid(8), e, violation)) {
            out = error();
            out.violation = violation;
            return true;
        }
        QVector<SimPbEntry>& l = list(m_selected);
        const int capacity = m_selected == "NE" ? m_cfg.capacityNE : m_cfg.capacityTB;
        // Tested after parsing, so a malformed entry gets the plain error even when the list is
        // full. With a capacity of 30 the 31st entry is refused.
        if (l.size() >= capacity) {
            out.final = simat::Answer::Final::Error;
            out.cmeError = 20;
            return true;
        }
        l << e;
    }
    // The refusals above have already returned, so their errors still go out.
    if (fault && fault->kind == K::LostReply)
        out.final = simat::Answer::Final::Nothing;
    return true;
}
