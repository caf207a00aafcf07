/*
 * Handles the dialling prefix command and parses refusal rules for the OBEX side. Both functions
 * check the whole input before they store anything, so malformed text leaves the configuration as
 * it was.
 */
#include "simvcard.h"

#include "obexserver.h"
#include "simat.h"

#include <QRegularExpression>
#include <QStringList>

namespace simvcard {

bool answer(const SimConfig& cfg, const QByteArray& cmd, const QByteArray& name,
            const QByteArray& value, bool hasValue, simat::Answer& out) {
    if (name != "AT^SACO?" && name != "AT^SACO")
        return false;
    // Returns true because a refused command still counts as handled; false is kept for other
    // command names.
    const auto fail = [&](const QString& why) {
        out = simat::Answer();
        out.final = simat::Answer::Final::Error;
        out.violation =
            QStringLiteral("forbidden command \"%1\": %2").arg(QString::fromLatin1(cmd), why);
        return true;
    };
    if (cfg.phoneType < 8)
        return fail(QStringLiteral("phone types 5..7 know no dialling prefixes"));
    out = simat::Answer();
    if (name == "AT^SACO?" && !hasValue) {
        out.body = cfg.prefixes.value;
        return true;
    }
    if (name != "AT^SACO" || !hasValue)
        return fail(QStringLiteral("the prefixes are read with ? and set with ="));
    // Each field is checked against its own limit: "00,49,0,30" has 2, 2, 1 and 2 digits where 4,
    // 5, 4 and 6 are allowed. The count of four is tested first, since it keeps the index within
    // maxLen.
    const QList<QByteArray> parts = value.split(',');
    static const int maxLen[4] = {4, 5, 4, 6};
    bool good = parts.size() == 4;
    bool allEmpty = true;
    for (qsizetype i = 0; good && i < parts.size(); ++i) {
        allEmpty = allEmpty && parts[i].isEmpty();
        good = parts[i].size() <= maxLen[i];
        for (char c : parts[i])
            good = good && c >= '0' && c <= '9';
    }
    // Either all fields are filled or none: ",,," passes, "00,,0,30" does not.
    if (good && !allEmpty)
        for (const QByteArray& p : parts)
            good = good && !p.isEmpty();
    if (!good)
        return fail(QStringLiteral("four digit fields of at most 4,5,4,6 digits, or ,,,"));
    // Stored as received, so the next query returns exactly this text.
    cfg.prefixes.value = value;
    return true;
}

// For example "put:2:3:43" gives opcode 0x82, from 2, times 3 and code 0x43. Without the last two
// parts, times is 1 and the code keeps its default.
bool addRefusal(ObexSimConfig& cfg, const QString& spec) {
    const QStringList f = spec.split(QLatin1Char(':'));
    if (f.size() < 2 || f.size() > 4)
        return false;
    static const QList<QPair<QString, int>> ops = {{QStringLiteral("put"), 0x82},
                                                   {QStringLiteral("setpath"), 0x85},
                                                   {QStringLiteral("get"), 0x83},
                                                   {QStringLiteral("connect"), 0x80},
                                                   {QStringLiteral("disconnect"), 0x81}};
    ObexRefusal r;
    // Marks an unknown operation name, as no entry of the table has this value.
    r.opcode = -2;
    for (const auto& o : ops)
        if (o.first == f[0])
            r.opcode = o.second;
    bool ok = r.opcode != -2;
    bool k = false;
    r.from = f[1].toInt(&k);
    ok = ok && k && r.from >= 1;
    r.times = 1;
    if (f.size() > 2) {
        r.times = f[2].toInt(&k);
        ok = ok && k && r.times >= 0;
    }
    if (f.size() > 3) {
        // The code is read as hexadecimal, and its range makes it fit into one byte.
        const int code = f[3].toInt(&k, 16);
        ok = ok && k && code >= 0x20 && code <= 0xFF;
        r.code = quint8(code);
    }
    if (ok)
        cfg.refusals << r;
    return ok;
}

} // namespace simvcard
