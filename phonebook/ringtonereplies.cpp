/*
 * Builds the commands for the melody list and the ringtone settings and reads the replies to them.
 * RingtoneEventName supplies the word shared by a query, a set command and the expected reply, so
 * the three stay in step. Both parsers fill local values first and hand them over only when
 * everything was readable, which leaves the caller's data untouched on failure.
 */
#include "ringtonereplies.h"

#include <QStringList>

namespace {

bool toLong(const QString& text, int32_t& value) {
    bool ok = false;
    // Reading 64 bits first lets a number such as 3000000000 be refused instead of wrapping round
    // in the 32-bit result.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

} // namespace

QString RingtoneEventName(RingtoneEvent event) {
    switch (event) {
    case RingtoneEvent::Wrex:
        return QStringLiteral("WREX");
    case RingtoneEvent::Wrin:
        return QStringLiteral("WRIN");
    case RingtoneEvent::Wrap:
        return QStringLiteral("WRAP");
    case RingtoneEvent::Wral:
        return QStringLiteral("WRAL");
    }
    return {};
}

QString SoundListCommand(int phoneType) {
    switch (phoneType) {
    case 2:
        return QStringLiteral("AT^WFFO=\"MEL\"\r");
    case 3:
        return QStringLiteral("AT^WFFO=\"0\"\r");
    case 4:
        return QStringLiteral("AT^WFFO=\"3\"\r");
    default:
        return {};
    }
}

QString RingtoneQueryCommand(RingtoneEvent event) {
    return QStringLiteral("AT^") + RingtoneEventName(event) + QStringLiteral("?\r");
}

QString RingtoneSetCommand(RingtoneEvent event, const QString& code, int volume) {
    return QStringLiteral("AT^") + RingtoneEventName(event) + QLatin1Char('=') + code +
           QLatin1Char(',') + QString::number(volume) + QLatin1Char('\r');
}

bool ParseSoundList(const QString& reply, QVector<SoundTableEntry>& entries) {
    QVector<SoundTableEntry> found;
    const QStringList lines = reply.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        // Other lines, such as a closing OK, are passed over; a reply without any list line
        // therefore succeeds and adds nothing.
        if (!line.contains(QLatin1String("^WFFO:")))
            continue;
        QString rest = line;
        rest.remove(QStringLiteral("^WFFO: "));
        const QStringList items = rest.split(QLatin1Char(','));
        // The items count from 0: "a,Polka,b,c,20,12" gives the name Polka, Item3 "c", Item4 20
        // and id 12.
        if (items.size() < 6)
            return false;
        SoundTableEntry entry;
        entry.Name = items.at(1);
        entry.Item3 = items.at(3);
        if (!toLong(items.at(4), entry.Item4) || !toLong(items.at(5), entry.Id))
            return false;
        found.append(entry);
    }
    entries += found;
    return true;
}

bool ParseRingtoneSetting(const QString& reply, RingtoneEvent event, RingtoneSetting& setting) {
    QString rest = reply;
    // Only this event's prefix is removed. "^WREX: 12,4" leaves id 12 and volume 4, while a reply
    // for another event keeps its prefix and then fails as a number.
    rest.remove(QLatin1Char('^') + RingtoneEventName(event) + QStringLiteral(": "));
    const QStringList items = rest.split(QLatin1Char(','));
    if (items.size() < 2)
        return false;
    RingtoneSetting read;
    if (!toLong(items.at(0), read.ID) || !toLong(items.at(1), read.Vol))
        return false;
    if (read.Vol < 0 || read.Vol > 6)
        return false;
    setting = read;
    return true;
}
