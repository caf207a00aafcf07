/*
 * Keeps phone book cards in memory under LUIDs and builds the texts a host reads from them. Both
 * ways of storing a card pass it through withLuid, so its LUID line matches its key. Writes and
 * deletes that succeed raise the change counter, renew the modification time and are logged;
 * addEntry does none of this. An override that is not null replaces the generated text, even when
 * it is empty.
 */
#include "irmcstore.h"

#include <QList>

// Counts up past LUIDs that are already taken, as addEntry accepts chosen ones: with m_lastIndex 4
// and an entry "5", the result is "6".
QByteArray IrmcStore::nextLuid() {
    QByteArray luid;
    do
        luid = QByteArray::number(++m_lastIndex);
    while (entry(luid));
    return luid;
}

QByteArray IrmcStore::withLuid(const QByteArray& vcard, const QByteArray& luid) {
    QList<QByteArray> lines = vcard.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool found = false;
    for (QByteArray& l : lines) {
        if (l.startsWith("X-IRMC-LUID:")) {
            l = "X-IRMC-LUID:" + luid;
            found = true;
        }
    }
    if (!found) {
        // A missing LUID line goes in before the last END:VCARD, or at the end if there is none.
        qsizetype end = lines.size();
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i] == "END:VCARD")
                end = i;
        lines.insert(end, "X-IRMC-LUID:" + luid);
    }
    return lines.join("\r\n") + "\r\n";
}

QByteArray IrmcStore::addEntry(const QByteArray& vcard, const QByteArray& luid) {
    const QByteArray id = luid.isEmpty() ? nextLuid() : luid;
    m_entries.push_back({id, withLuid(vcard, id)});
    return id;
}

const IrmcEntry* IrmcStore::entry(const QByteArray& luid) const {
    for (const IrmcEntry& e : m_entries)
        if (e.luid == luid)
            return &e;
    return nullptr;
}

QByteArray IrmcStore::wholeObject() const {
    if (!vcard.pbOverride.isNull())
        return vcard.pbOverride;
    QByteArray all = vcard.ownerCard ? vcard.ownerCardText : QByteArray();
    for (const IrmcEntry& e : m_entries)
        all += e.object;
    return all;
}

QByteArray IrmcStore::infoLog() const {
    if (!infoLogOverride.isNull())
        return infoLogOverride;
    // Three sources, the later one winning: stored entries, LUID lines counted in the override,
    // then a fixed number, where 0 counts as set and a negative one as unset.
    qsizetype total = m_entries.size();
    if (!vcard.pbOverride.isNull())
        total = vcard.pbOverride.count("X-IRMC-LUID");
    if (vcard.totalRecords >= 0)
        total = vcard.totalRecords;
    return "IEL:0x04\r\nDID:0001\r\nTotal-Records:" + QByteArray::number(total) +
           "\r\nLast-Used-Index:" + QByteArray::number(m_lastIndex) +
           "\r\nMaximum-Records:" + QByteArray::number(capacity) + "\r\n";
}

QByteArray IrmcStore::ccLog() const {
    if (!ccLogOverride.isNull())
        return ccLogOverride;
    return QByteArray::number(changeCounter);
}

IrmcStore::Result IrmcStore::write(const QByteArray& requestedLuid, const QByteArray& object,
                                   const QByteArray& sentCounter, QByteArray* luid) {
    const QByteArray trimmed = object.trimmed();
    if (!trimmed.startsWith("BEGIN:VCARD") || !trimmed.contains("END:VCARD"))
        return Result::BadObject;
    IrmcEntry* existing = nullptr;
    for (IrmcEntry& e : m_entries)
        if (e.luid == requestedLuid)
            existing = &e;
    // Replacing needs no new room, so a full store still takes writes to LUIDs it holds.
    if (!existing && m_entries.size() >= capacity)
        return Result::Full;
    QByteArray id = requestedLuid;
    if (existing && vcard.newLuidOnReplace) {
        m_entries.removeIf([&](const IrmcEntry& e) { return e.luid == requestedLuid; });
        id = nextLuid();
        m_entries.push_back({id, withLuid(object, id)});
    } else if (existing) {
        existing->object = withLuid(object, id);
    } else {
        // An unknown LUID that is not empty is kept as the new entry's key.
        if (id.isEmpty())
            id = nextLuid();
        m_entries.push_back({id, withLuid(object, id)});
    }
    ++changeCounter;
    modified = QDateTime::currentDateTime();
    // Logged after the increment, so counterAfter is the new value; the object is logged as
    // received, not as stored.
    m_changes.push_back({false, requestedLuid, id, sentCounter, object, changeCounter});
    if (luid)
        *luid = id;
    return Result::Ok;
}

IrmcStore::Result IrmcStore::remove(const QByteArray& luid, const QByteArray& sentCounter) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].luid == luid) {
            // The return below ends the loop, so the indexes shifted by this removal are not used.
            m_entries.remove(i);
            ++changeCounter;
            modified = QDateTime::currentDateTime();
            m_changes.push_back({true, luid, luid, sentCounter, {}, changeCounter});
            return Result::Ok;
        }
    }
    return Result::NotFound;
}
