#pragma once
// The vCard phone book as Korvo holds it: rows keyed by the handset's LUID, the capacity
// and in-use texts, and the small rules the list, the reader and the writer share.

#include "clsmmc.h" // VcfRecord

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Column positions of a row, in the list's order.
enum VcfCol {
    VcfNachname,
    VcfVorname,
    VcfTelefon,
    VcfMobil,
    VcfBuero,
    VcfEmail,
    VcfJahrestag,
    VcfLuid,
    VcfColumnCount
};

// The column captions of the list, the backup and the CSV file.
const QStringList& VcfColumnCaptions();

struct VcfListRow {
    QString Key;
    QString Col[VcfColumnCount];
    // A birthday the handset sent in no date form: shown as it stands and kept here, so an
    // edit can write it back unchanged.
    QString BirthdayTag;
    bool Selected = false;
    bool operator==(const VcfListRow&) const = default;
};

// Rows (unique keys, list order) and the two capacity texts. Whoever shows them listens.
class VcfBook {
public:
    const QList<VcfListRow>& rows() const { return m_rows; }
    int indexOf(const QString& key) const;
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // False (nothing added) when the key is taken.
    bool add(const VcfListRow& row);
    bool remove(const QString& key);
    bool rekey(const QString& oldKey, const QString& newKey);
    void replace(int index, const VcfListRow& row);
    void clear();
    // Rows and counts as `earlier` had them (the callbacks stay).
    void restore(const VcfBook& earlier);
    // The rows in a new order or selection (the view's sorting and selecting); same keys.
    void setRows(const QList<VcfListRow>& rows);
    int selectedCount() const;

    QString kap() const { return m_kap; }
    QString belegt() const { return m_belegt; }
    void setCounts(const QString& kap, const QString& belegt);
    void setBelegt(const QString& belegt) { setCounts(m_kap, belegt); }
    // Whether a read, write or delete has set the counts yet.
    bool countsEverSet() const { return m_countsSet; }

    std::function<void()> onRowsChanged;
    std::function<void()> onCountsChanged;

private:
    void rowsChanged();
    QList<VcfListRow> m_rows;
    QString m_kap = QStringLiteral("?");
    QString m_belegt = QStringLiteral("?");
    bool m_countsSet = false;
};

// "17.05.1970  08:30" from an ISO 8601 date with optional time ("1970-05-17T08:30",
// "19700517T083000Z"), "17.05.1970  " without a time; empty for "" and "0000-00-00".
// Any other text gives nothing and *isDate false.
QString VcfBirthdayDisplay(const QString& birthday, bool* isDate = nullptr);
// Cell text and tag of a birthday as the handset sent it.
void VcfSetBirthday(VcfListRow& row, const QString& birthday);

// The row for a record the handset confirmed under `luid`.
VcfListRow VcfRowFromRecord(const VcfRecord& record, const QString& luid);
// Adds a written row: a marker LUID that is taken gets "#2", "#3" behind its key; a real
// LUID that is taken has its row's data replaced.
void VcfAddWrittenRow(VcfBook& book, const VcfListRow& row);

bool VcfIsMarkerLuid(const QString& luid);
// The text a refused edit shows (the delete's starts "Der gewählte bzw. ein gewählter").
QString VcfNoValidLuidText(bool forDelete);

// The leading whole number of a caption ("?" and "" are 0).
int VcfCaptionNumber(const QString& caption);
int VcfFreeSlots(const QString& kap, const QString& belegt);
// "Telefonbuch - <kap> Speicherplätze, <belegt> belegt".
QString VcfCapacityCaption(const QString& kap, const QString& belegt);
// A home, mobile or office number with a lower-case "f" (the handset's mark of a number it
// damaged with wrong prefixes).
bool HasInvalidNumbers(const QList<VcfListRow>& rows);
