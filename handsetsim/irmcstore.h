#pragma once
// The simulated handset's IrMC phone book store: entries by LUID, a change counter, and the
// objects the handset serves from it (pb.vcf, info.log, cc.log, <LUID>.vcf).

#include "simvcard.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QVector>

struct IrmcEntry {
    QByteArray luid;
    QByteArray object; // the vCard as served, its X-IRMC-LUID line set
};

// One write or delete as the host sent it, for tests to inspect.
struct IrmcChange {
    bool deleted = false;
    QByteArray requestedLuid; // the LUID the object name carried ("" for a new entry)
    QByteArray luid;          // the LUID the entry has (or had)
    QByteArray sentCounter;   // the change-counter parameter as sent (null: none)
    QByteArray object;        // the body exactly as received (writes only)
    quint32 counterAfter = 0;
};

class IrmcStore {
public:
    enum class Result { Ok, NotFound, Full, BadObject };

    int capacity = 500;
    quint32 changeCounter = 0;
    QDateTime modified = QDateTime::currentDateTime();
    // Served instead of the generated text when not null (malformed handsets).
    QByteArray infoLogOverride;
    QByteArray ccLogOverride;
    SimVcardOptions vcard;

    // Adds an entry directly (no counter change); returns its LUID (a new one when empty).
    QByteArray addEntry(const QByteArray& vcard, const QByteArray& luid = {});
    const QVector<IrmcEntry>& entries() const { return m_entries; }
    const IrmcEntry* entry(const QByteArray& luid) const;
    const QList<IrmcChange>& changes() const { return m_changes; }
    void clearChanges() { m_changes.clear(); }

    QByteArray wholeObject() const; // pb.vcf
    QByteArray infoLog() const;
    QByteArray ccLog() const;

    // A host write of "<requestedLuid>.vcf": replaces the entry, or creates one (under a new
    // LUID when requestedLuid is empty). *luid receives the entry's LUID.
    Result write(const QByteArray& requestedLuid, const QByteArray& object,
                 const QByteArray& sentCounter, QByteArray* luid);
    Result remove(const QByteArray& luid, const QByteArray& sentCounter);

private:
    QByteArray nextLuid();
    static QByteArray withLuid(const QByteArray& vcard, const QByteArray& luid);

    QVector<IrmcEntry> m_entries;
    QList<IrmcChange> m_changes;
    int m_lastIndex = 0;
};
