/*
 * Turns a "what:k" text into a trigger and tells, by counting through the recorded traffic anew at
 * each call, whether the k-th match has arrived.
 */
#include "simtrigger.h"

#include "obexserver.h"
#include "simhandset.h"

#include <QList>
#include <QPair>

// The last colon separates the count, so an AT prefix may itself hold colons: "put:3" gives opcode
// 0x02 and count 3. The trigger may be partly changed even when false is returned.
bool SimTrigger::parse(const QString& text, SimTrigger& t) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    t.count = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || t.count < 1)
        return false;
    const QString what = text.left(colon);
    static const QList<QPair<QString, int>> ops = {
        {QStringLiteral("connect"), 0x80}, {QStringLiteral("disconnect"), 0x81},
        {QStringLiteral("put"), 0x02},     {QStringLiteral("get"), 0x03},
        {QStringLiteral("setpath"), 0x05}, {QStringLiteral("abort"), 0x7F}};
    t.opcode = -1;
    t.atPrefix.clear();
    for (const auto& op : ops)
        if (op.first == what)
            t.opcode = op.second;
    if (t.opcode < 0 && !what.startsWith(QLatin1String("AT")))
        return false;
    if (t.opcode < 0)
        t.atPrefix = what;
    return true;
}

bool SimTrigger::met(const SimHandset& handset, const ObexServer& obex) const {
    int seen = 0;
    if (opcode >= 0) {
        // Masking the top bit makes 0x02 and 0x82 both count as put.
        for (const QByteArray& packet : obex.packets())
            if (!packet.isEmpty() && (quint8(packet[0]) & 0x7F) == (opcode & 0x7F))
                ++seen;
    } else {
        for (const QString& c : handset.commands())
            if (c.startsWith(atPrefix))
                ++seen;
    }
    // A default trigger has count 0 and would otherwise be met at once.
    return count > 0 && seen >= count;
}
