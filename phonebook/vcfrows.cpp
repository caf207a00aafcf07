/*
 * Holds the phone book in memory and the rules for its rows. VcfBook changes its rows through
 * methods that keep keys unique and then call the listeners, so a view can redraw after each
 * change. The free functions beside it turn birthdays into cell text, build rows from written
 * records, merge them into the book and read numbers out of the capacity texts.
 */
#include "vcfrows.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

const QStringList& VcfColumnCaptions() {
    static const QStringList captions = {
        QStringLiteral("Nachname"),     QStringLiteral("Vorname"),     QStringLiteral("Telefon"),
        QStringLiteral("Tel. (Mobil)"), QStringLiteral("Tel. (Büro)"), QStringLiteral("Email"),
        QStringLiteral("Jahrestag"),    QStringLiteral("LUID")};
    return captions;
}

// ---- the book ----------------------------------------------------------------------------

int VcfBook::indexOf(const QString& key) const {
    // Linear search; the first match is the only one as long as keys stay unique.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Key == key)
            return i;
    return -1;
}

bool VcfBook::add(const VcfListRow& row) {
    // A refused row calls no listener, so onRowsChanged means that the list was touched.
    if (contains(row.Key))
        return false;
    m_rows.push_back(row);
    rowsChanged();
    return true;
}

bool VcfBook::remove(const QString& key) {
    const int i = indexOf(key);
    if (i < 0)
        return false;
    m_rows.removeAt(i);
    rowsChanged();
    return true;
}

bool VcfBook::rekey(const QString& oldKey, const QString& newKey) {
    const int i = indexOf(oldKey);
    // Passing the same key twice also returns false, because the row itself already holds newKey.
    if (i < 0 || contains(newKey))
        return false;
    m_rows[i].Key = newKey;
    rowsChanged();
    return true;
}

void VcfBook::replace(int index, const VcfListRow& row) {
    // An index outside the list is ignored. The key of the new row is not compared with the
    // others, so the caller has to pass one that keeps keys unique.
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows[index] = row;
    rowsChanged();
}

void VcfBook::clear() {
    if (m_rows.isEmpty())
        return;
    m_rows.clear();
    rowsChanged();
}

void VcfBook::restore(const VcfBook& earlier) {
    // Listeners are told about the rows before the counts are copied back; a rows listener that
    // reads kap() at that moment still gets the value being replaced.
    m_rows = earlier.m_rows;
    rowsChanged();
    // The flag counts as well: going back to a copy taken before the first setCounts makes
    // countsEverSet() false again.
    const bool changed = earlier.m_kap != m_kap || earlier.m_belegt != m_belegt ||
                         earlier.m_countsSet != m_countsSet;
    m_kap = earlier.m_kap;
    m_belegt = earlier.m_belegt;
    m_countsSet = earlier.m_countsSet;
    if (changed && onCountsChanged)
        onCountsChanged();
}

void VcfBook::setRows(const QList<VcfListRow>& rows) {
    m_rows = rows;
    rowsChanged();
}

int VcfBook::selectedCount() const {
    int n = 0;
    for (const VcfListRow& r : m_rows)
        n += r.Selected ? 1 : 0;
    return n;
}

void VcfBook::setCounts(const QString& kap, const QString& belegt) {
    // The first call reports a change even if both texts are still "?", because countsEverSet()
    // turns true with it.
    const bool changed = kap != m_kap || belegt != m_belegt || !m_countsSet;
    m_kap = kap;
    m_belegt = belegt;
    m_countsSet = true;
    if (changed && onCountsChanged)
        onCountsChanged();
}

void VcfBook::rowsChanged() {
    if (onRowsChanged)
        onRowsChanged();
}

// ---- birthdays ---------------------------------------------------------------------------

QString VcfBirthdayDisplay(const QString& birthday, bool* isDate) {
    // Empty input and "0000-00-00" leave this at true: they mean no birthday, not an unreadable
    // one.
    if (isDate)
        *isDate = true;
    if (birthday.isEmpty() || birthday == QLatin1String("0000-00-00"))
        return QString();
    // Basic or extended date, optional time with optional seconds, fraction and zone.
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})-?(\\d{2})-?(\\d{2})"
        "(?:T(\\d{2}):?(\\d{2})(?::?(\\d{2})(?:[.,]\\d+)?)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    // "19700517T083000Z" gives the groups 1970, 05, 17, 08 and 30 and becomes "17.05.1970  08:30".
    // Seconds and zone are matched but not used, so the time is shown as sent, without conversion.
    const QRegularExpressionMatch m = iso.match(birthday.trimmed());
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const bool hasTime = m.capturedLength(4) > 0;
        const QTime t = hasTime ? QTime(m.captured(4).toInt(), m.captured(5).toInt()) : QTime(0, 0);
        // The pattern checks only digits. "1970-02-30" or an hour of 25 gets this far and is then
        // treated as text that is no date.
        if (d.isValid() && t.isValid()) {
            QString out = m.captured(3) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') +
                          m.captured(1) + QLatin1String("  ");
            if (hasTime)
                out += m.captured(4) + QLatin1Char(':') + m.captured(5);
            return out;
        }
    }
    if (isDate)
        *isDate = false;
    return QString();
}

void VcfSetBirthday(VcfListRow& row, const QString& birthday) {
    bool isDate = true;
    const QString shown = VcfBirthdayDisplay(birthday, &isDate);
    // A date leaves the tag empty. For any other text, cell and tag hold the same string, so a
    // filled tag marks a birthday that was not converted.
    row.Col[VcfJahrestag] = isDate ? shown : birthday;
    row.BirthdayTag = isDate ? QString() : birthday;
}

// ---- rows written ------------------------------------------------------------------------

VcfListRow VcfRowFromRecord(const VcfRecord& r, const QString& luid) {
    VcfListRow row;
    // The "i" in front of the LUID is the key form by which VcfAddWrittenRow finds an existing row
    // for the same entry.
    row.Key = QStringLiteral("i") + luid;
    row.Col[VcfNachname] = r.LastName;
    row.Col[VcfVorname] = r.FirstName;
    row.Col[VcfTelefon] = r.HomePhone;
    row.Col[VcfMobil] = r.MobilePhone;
    row.Col[VcfBuero] = r.WorkPhone;
    row.Col[VcfEmail] = r.Email;
    VcfSetBirthday(row, r.Birthday);
    row.Col[VcfLuid] = luid;
    return row;
}

void VcfAddWrittenRow(VcfBook& book, const VcfListRow& row) {
    const int taken = book.indexOf(row.Key);
    if (taken < 0) {
        book.add(row);
        return;
    }
    if (!VcfIsMarkerLuid(row.Col[VcfLuid])) {
        // The handset kept the LUID of an entry whose row is already here: its data now.
        VcfListRow replaced = row;
        // The new data comes from a record, which knows no selection; the row keeps the one it had
        // in the list.
        replaced.Selected = book.rows()[taken].Selected;
        book.replace(taken, replaced);
        return;
    }
    VcfListRow marked = row;
    // Marker LUIDs do not tell entries apart, so each gets a row of its own. If "#2" is taken,
    // add() refuses and "#3" is tried; the loop ends at the first free number.
    for (int n = 2;; ++n) {
        marked.Key = row.Key + QLatin1Char('#') + QString::number(n);
        if (book.add(marked))
            return;
    }
}

bool VcfIsMarkerLuid(const QString& luid) {
    return luid.contains(QLatin1String("NOVALIDLUID"));
}

QString VcfNoValidLuidText(bool forDelete) {
    return (forDelete ? QStringLiteral("Der gewählte bzw. ein gewählter Eintrag")
                      : QStringLiteral("Der gewählte Eintrag")) +
           QStringLiteral(
               " verfügt über keine gültige Referenznummer.\r\nDies kann aufgrund eines Fehler "
               "im Gigaset, der bisher von der Firma Gigaset nicht behoben wurde unter "
               "ungünstigen Umständen vorkommen. Bitte lesen Sie das Telefonbuch einmal komplett "
               "neu ein (Schaltfläche \"Neu Laden\"). Danach können Sie den betroffenen Eintrag "
               "beliebig ändern oder löschen.");
}

// ---- capacity ----------------------------------------------------------------------------

int VcfCaptionNumber(const QString& caption) {
    const QString t = caption.trimmed();
    qsizetype n = 0;
    // Nine digits always fit an int, whose limit is 2147483647. The test for codes below 128 shuts
    // out digits of other scripts, which isDigit() accepts too. "250 x" gives 250, "x250" gives 0.
    while (n < t.size() && n < 9 && t[n].isDigit() && t[n].unicode() < 128)
        ++n;
    return n == 0 ? 0 : t.left(n).toInt();
}

int VcfFreeSlots(const QString& kap, const QString& belegt) {
    // Can be negative: an unknown capacity "?" with "5" in use gives 0 - 5 = -5.
    return VcfCaptionNumber(kap) - VcfCaptionNumber(belegt);
}

QString VcfCapacityCaption(const QString& kap, const QString& belegt) {
    return QStringLiteral("Telefonbuch - ") + kap + QStringLiteral(" Speicherplätze, ") + belegt +
           QStringLiteral(" belegt");
}

bool HasInvalidNumbers(const QList<VcfListRow>& rows) {
    for (const VcfListRow& r : rows) {
        // The search is case-sensitive, so an upper-case "F" does not count.
        if (r.Col[VcfTelefon].contains(QLatin1Char('f')) ||
            r.Col[VcfMobil].contains(QLatin1Char('f')) ||
            r.Col[VcfBuero].contains(QLatin1Char('f')))
            return true;
    }
    return false;
}
