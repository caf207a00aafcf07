/*
 * Carries import rows from the parsed table to the phone's lists. RowsFromTable filters and
 * converts the mapped cells into preview rows, ApplyRules rewrites numbers and marks what is too
 * long or missing, and MarkExisting marks what the lists already hold. These steps and the
 * selection functions share each row's check mark and cell colours, which ImportToLists then reads
 * to decide whether it may hand rows to its target. PrepareVcfUpload is the counterpart for
 * vCards: it goes by the check marks and phone numbers and turns rows into records.
 */
#include "importrules.h"

#include "importdates.h"
#include "importfile.h"
#include "msgbox.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

// vCard rows hold last name, first name, home, mobile and work number, e-mail and birthday in
// columns 0 to 6. The other kinds hold name, number and anniversary in 0 to 2. The column numbers
// in this file rely on that order.
int ColumnCount(PreviewKind kind) {
    return kind == PreviewKind::Vcf ? 7 : 3;
}

namespace {

// The import's filters, asked once for each ASCII character: the preview runs them on every
// cell of the file.
using AsciiKeep = std::array<bool, 128>;

// Each filter function gets its own table, filled at the first call and only read after that.
template <bool (*Valid)(QChar)> const AsciiKeep& asciiKeep() {
    static const AsciiKeep keep = [] {
        AsciiKeep k{};
        // Character 8 is dropped whatever the filter says about it; filterText does the same for
        // characters outside the table.
        for (char16_t u = 0; u < 128; ++u)
            k[u] = u != 8 && Valid(QChar(u));
        return k;
    }();
    return keep;
}

template <bool (*Valid)(QChar)> QString filterText(QStringView text) {
    const AsciiKeep& ascii = asciiKeep<Valid>();
    const auto keeps = [&](QChar c) {
        return c.unicode() < 128 ? ascii[c.unicode()] : c != QChar(8) && Valid(c);
    };
    const QChar* d = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Most of the work is this scan: a text with nothing to remove is copied in one go, and
    // otherwise the part before the first dropped character is taken over as a block.
    while (i < n && keeps(d[i]))
        ++i;
    if (i == n)
        return text.toString();
    QString out;
    out.reserve(n);
    out.append(d, i);
    for (; i < n; ++i) {
        if (keeps(d[i]))
            out += d[i];
    }
    return out;
}

} // namespace

QString FilterNameText(QStringView text) {
    return filterText<IsValidNameChar>(text);
}

QString FilterNumberText(QStringView text) {
    return filterText<IsValidNumberChar>(text);
}

namespace {

// Every date form has digits; the locale's conversion is slow, so a text without one
// does not go there.
bool mayBeDate(const QString& text) {
    for (const QChar c : text) {
        if (c.isDigit())
            return true;
    }
    return false;
}

QString anniversaryOf(const QString& cell) {
    // A copy, because the normalising changes its source; the general date parsing below then
    // works on the changed text.
    QString source = cell;
    QString result;
    if (NormalizeAnniversaryText(source, result))
        return result;
    QDateTime date;
    // The second try, for texts outside the fixed layout. The year is dropped, and a text that is
    // no date gives an empty cell.
    if (mayBeDate(source) && TryParseDate(source, date))
        return date.toString(QStringLiteral("dd.MM  HH:mm"));
    return QString();
}

QString birthdayOf(const QString& cell, const QString& defaultTime) {
    QString source = cell;
    QString result;
    if (NormalizeBirthdayText(source, result, defaultTime))
        return result;
    QDateTime date;
    if (!mayBeDate(source) || !TryParseDate(source, date))
        return QString();
    // A parsed time of midnight counts as no time given and gets the default: "08:30" adds 8 *
    // 3600 + 30 * 60 = 30600 seconds.
    if (defaultTime != QLatin1String("00:00") && date.time() == QTime(0, 0)) {
        const int hours = defaultTime.left(2).toInt();
        const int minutes = defaultTime.mid(3, 2).toInt();
        date = date.addSecs(qint64(hours) * 3600 + qint64(minutes) * 60);
    }
    return date.toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
}

bool isNameColumn(PreviewKind kind, int i) {
    return kind == PreviewKind::Vcf ? (i == 0 || i == 1 || i == 5) : i == 0;
}

// A column that is neither name nor number is treated as a date by RowsFromTable: column 6 for
// vCards, column 2 otherwise.
bool isNumberColumn(PreviewKind kind, int i) {
    return kind == PreviewKind::Vcf ? (i >= 2 && i <= 4) : i == 1;
}

} // namespace

// Gives one preview row per table row, in the same order, even when its cells end up empty.
QList<PreviewRow> RowsFromTable(const ImportFile::Table& table, PreviewKind kind,
                                const FileMapping& mapping) {
    const int count = ColumnCount(kind);
    QList<PreviewRow> rows;
    rows.reserve(table.rowCount());
    QHash<QString, QString> dates; // the same date text converts alike
    // Needed for the first date: an empty cell equals the initial empty `lastDate` and would
    // otherwise take a result that was never worked out.
    bool looked = false;
    QString lastDate; // the key of the last date looked up
    QString lastDateResult;
    // `cell` becomes a view of this string, so it has to outlive the block that fills it.
    QString converted;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        PreviewRow& row = rows.emplace_back();
        for (int i = 0; i < count; ++i) {
            const int column = mapping.column[i];
            // A negative column means that the field is not mapped; its cell stays as it was
            // created. A mapped column past the end of a short row reads as empty.
            if (column < 0)
                continue;
            QStringView cell = table.cell(r, column);
            if (mapping.telFile) {
                converted = BulletsToQuotes(cell.toString());
                cell = converted;
            }
            if (isNameColumn(kind, i))
                row.cells[i] = FilterNameText(cell);
            else if (isNumberColumn(kind, i))
                row.cells[i] = FilterNumberText(cell);
            else {
                // Files often give every row the same date, or none.
                if (!looked || cell != lastDate) {
                    looked = true;
                    lastDate = cell.toString();
                    auto known = dates.constFind(lastDate);
                    if (known == dates.constEnd())
                        known =
                            dates.insert(lastDate, kind == PreviewKind::Vcf
                                                       ? birthdayOf(lastDate, mapping.defaultTime)
                                                       : anniversaryOf(lastDate));
                    // Copies the result instead of keeping the iterator, which a later insert into
                    // the hash may make invalid.
                    lastDateResult = *known;
                }
                row.cells[i] = lastDateResult;
            }
        }
    }
    return rows;
}

bool IsValidCountryCode(const QString& code) {
    return code.startsWith(u'+') && IsPositiveInteger(code.mid(1));
}

namespace {

QString countryZeros(const QString& country) {
    QString zeros = country;
    zeros.replace(QLatin1String("+"), QLatin1String("00"));
    return zeros;
}

// `zeros` is the country code with "00" for "+", made once for all rows.
QString applyCountryRule(const QString& number, const QString& country, const QString& zeros) {
    // The user's own country code is tried first, in both spellings: with +49, "+49301" and
    // "0049301" become "0301". A number from elsewhere only has its plus replaced, "+43199"
    // becoming "0043199". In the other order "+49" would be gone before it could be compared.
    QString n = number;
    // The isEmpty() tests matter because every text starts with the empty one, and each number
    // would get a 0 in front.
    if (!country.isEmpty() && n.startsWith(country))
        n.replace(0, country.size(), QStringLiteral("0"));
    else if (!zeros.isEmpty() && n.startsWith(zeros))
        n.replace(0, zeros.size(), QStringLiteral("0"));
    if (n.startsWith(u'+'))
        n.replace(0, 1, QStringLiteral("00"));
    return n;
}

} // namespace

// Does not check the country code; ApplyRules does that once before it uses the rule.
QString ApplyCountryRule(const QString& number, const QString& country) {
    return applyCountryRule(number, country, countryZeros(country));
}

QString ApplyAmtRule(const QString& number, const RuleOptions& options) {
    // An empty number stays empty, or the prefix alone would make the row look as if it had a
    // number.
    if (!options.amt || number.isEmpty())
        return number;
    // The minimum itself counts as long enough: with 7, a number of 7 characters gets the prefix
    // and one of 6 does not.
    if (options.amtOnlyIfLength && number.size() < options.amtMinLength)
        return number;
    // Nothing records that the prefix was added, so a second call on the same number adds it
    // again.
    return options.amtDigits + number;
}

// Changes the rows in place and must run once on freshly built rows, because the prefix would be
// added again by a second run.
void ApplyRules(QList<PreviewRow>& rows, PreviewKind kind, const RuleOptions& options) {
    const bool countryRule = options.countryRule && IsValidCountryCode(options.country);
    const QString zeros = countryZeros(options.country);
    for (PreviewRow& row : rows) {
        // Marks and unchecks but does not cut, so the user sees the full text. Shortening is left
        // to ImportToLists and RecordFromRow.
        auto limit = [&row](int column, int max) {
            if (row.cells[column].size() > max) {
                row.colors[column] = CellColor::Red;
                row.checked = false;
            }
        };
        if (kind == PreviewKind::Vcf) {
            // The prefix goes in before the limits are tested because it counts towards the
            // length: 31 digits with a two-digit prefix make 33 and turn red. The country rule is
            // not applied to vCard rows.
            for (int c = 2; c <= 4; ++c)
                row.cells[c] = ApplyAmtRule(row.cells[c], options);
            limit(0, 16);
            limit(1, 16);
            limit(2, 32);
            limit(3, 32);
            limit(4, 32);
            limit(5, 60);
            continue;
        }
        QString& number = row.cells[1];
        if (countryRule)
            number = applyCountryRule(number, options.country, zeros);
        number = ApplyAmtRule(number, options);
        limit(0, 16);
        limit(1, 32);
        // A missing name or number turns the name cell red even if it is the number that is
        // missing; the number cell turns red only when it holds something.
        if (row.cells[0].isEmpty() || number.isEmpty()) {
            row.checked = false;
            row.colors[0] = CellColor::Red;
            if (!number.isEmpty())
                row.colors[1] = CellColor::Red;
        }
    }
}

// Works character by character, so the length never changes: "ß" stays, where QString::toUpper
// would make "SS". equalUpper relies on this when it compares sizes first.
QString CompareUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

namespace {

// The numbers come first, as they tell entries apart soonest. E-mail and birthday are not
// compared, so a vCard row that differs only there counts as existing.
QList<int> comparedColumns(PreviewKind kind, bool numbersOnly) {
    if (kind == PreviewKind::Vcf)
        return numbersOnly ? QList<int>{2, 3, 4} : QList<int>{2, 3, 4, 1, 0};
    return numbersOnly ? QList<int>{1} : QList<int>{1, 0};
}

// CompareUpper of one character, without a call for ASCII.
char16_t upperUnit(QChar c) {
    const char16_t u = c.unicode();
    if (u < 128)
        return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
    return c.toUpper().unicode();
}

bool equalUpper(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && upperUnit(a[i]) != upperUnit(b[i]))
            return false;
    }
    return true;
}

// The compared cells of a row or an entry, upper-cased as CompareUpper does, hashed without
// making the upper-case texts.
template <typename Cell> size_t upperHash(const QList<int>& columns, Cell cell) {
    // The sum may overflow; unsigned arithmetic wraps, which does no harm to a hash as both sides
    // are computed alike.
    size_t h = 0;
    for (const int c : columns) {
        for (const QChar ch : cell(c))
            h = h * 1000003u + upperUnit(ch);
        h = h * 1000003u + 0x10000u; // no character has this value: the cells stay apart
    }
    return h;
}

} // namespace

// Sorts the entries by hash once and finds each row by binary search, instead of comparing every
// row with every entry.
void MarkExisting(QList<PreviewRow>& rows, PreviewKind kind, const QList<QStringList>& existing,
                  bool numbersOnly) {
    const QList<int> columns = comparedColumns(kind, numbersOnly);
    const auto entryCell = [](const QStringList& entry, int c) {
        // An entry with too few columns is read as having empty cells there, and these match empty
        // cells of a row.
        return c < entry.size() ? QStringView(entry.at(c)) : QStringView();
    };
    // The entries by hash; a row is looked up, then compared cell by cell.
    std::vector<std::pair<size_t, int>> byHash;
    byHash.reserve(existing.size());
    for (int e = 0; e < existing.size(); ++e) {
        const QStringList& entry = existing.at(e);
        byHash.emplace_back(upperHash(columns, [&](int c) { return entryCell(entry, c); }), e);
    }
    std::sort(byHash.begin(), byHash.end());
    for (PreviewRow& row : rows) {
        const auto rowCell = [&row](int c) { return QStringView(row.cells[c]); };
        const size_t h = upperHash(columns, rowCell);
        // Pairs sort by hash, then by index. -1 lies below every index, so the search lands on the
        // first entry with this hash.
        auto it = std::lower_bound(byHash.begin(), byHash.end(), std::pair<size_t, int>(h, -1));
        for (; it != byHash.end() && it->first == h; ++it) {
            const QStringList& entry = existing.at(it->second);
            // Equal hashes do not prove equal texts, so the cells are compared, and the loop goes
            // on through all entries sharing the hash.
            const bool equal = std::all_of(columns.begin(), columns.end(), [&](int c) {
                return equalUpper(rowCell(c), entryCell(entry, c));
            });
            if (equal) {
                // Green covers the whole row and replaces any red set before it. It also keeps
                // SelectAll from checking the row again.
                SetItemColor(row, CellColor::Green);
                row.checked = false;
                break;
            }
        }
    }
}

// One green cell is enough, so a row whose name was shortened by ImportToLists counts as green
// too.
bool IsItemGreen(const PreviewRow& row) {
    for (const CellColor c : row.colors) {
        if (c == CellColor::Green)
            return true;
    }
    return false;
}

bool IsEntryIncomplete(const PreviewRow& row) {
    return row.cells[0].isEmpty() || row.cells[1].isEmpty();
}

bool HasNoVcfNumber(const PreviewRow& row) {
    return row.cells[2].isEmpty() && row.cells[3].isEmpty() && row.cells[4].isEmpty();
}

void SetItemColor(PreviewRow& row, CellColor color) {
    row.colors.fill(color);
}

namespace {
// A vCard row needs one of its three numbers, even without a name; the other kinds need both name
// and number.
bool isComplete(const PreviewRow& row, PreviewKind kind) {
    return kind == PreviewKind::Vcf ? !HasNoVcfNumber(row) : !IsEntryIncomplete(row);
}
} // namespace

void SelectAll(QList<PreviewRow>& rows, PreviewKind kind) {
    // Sets the mark both ways, so green or incomplete rows checked by hand lose it. Rows that are
    // red for their length do get checked; ImportToLists stops at them later.
    for (PreviewRow& row : rows)
        row.checked = !IsItemGreen(row) && isComplete(row, kind);
}

void SelectNone(QList<PreviewRow>& rows) {
    for (PreviewRow& row : rows)
        row.checked = false;
}

void SelectMarked(QList<PreviewRow>& rows, PreviewKind kind, const QList<int>& selected) {
    for (const int i : selected) {
        // Unlike SelectAll this accepts green rows, so an existing entry can be imported again on
        // purpose. Indexes outside the list are skipped.
        if (i >= 0 && i < rows.size() && isComplete(rows[i], kind))
            rows[i].checked = true;
    }
}

void UnselectMarked(QList<PreviewRow>& rows, const QList<int>& selected) {
    for (const int i : selected) {
        if (i >= 0 && i < rows.size())
            rows[i].checked = false;
    }
}

// Runs its checks in order of severity: nothing checked, incomplete, number too long, name too
// long. Each one that fails shows a message and returns false, and nothing reaches the target
// before all have passed.
bool ImportToLists(QList<PreviewRow>& rows, ImportDestination destination, ListTarget& target) {
    using MsgBox::Buttons;
    using MsgBox::Icon;
    const QString crlf = QStringLiteral("\r\n");
    int checked = 0;
    for (const PreviewRow& row : rows)
        checked += row.checked ? 1 : 0;
    if (checked < 1) {
        MsgBox::show(QStringLiteral("Es sind keine Einträge zum Import ausgewählt. Markieren Sie "
                                    "mindestens einen Eintrag mit einem Häkchen."),
                     Buttons::Ok, Icon::Information);
        return false;
    }
    for (PreviewRow& row : rows) {
        // Stops at the first incomplete row, so with several of them each press marks one more.
        if (!row.checked || !IsEntryIncomplete(row))
            continue;
        row.colors[0] = CellColor::Red;
        if (!row.cells[1].isEmpty())
            row.colors[1] = CellColor::Red;
        MsgBox::show(
            QStringLiteral("Mindestens einer der zum Import ausgewählten Einträge in der "
                           "Vorschauliste enthält keinen Namen oder keine Nummer und wurde rot "
                           "markiert.") +
                crlf +
                QStringLiteral("Korrigieren Sie diesen Eintrag von Hand per Doppelklick auf den "
                               "Eintrag oder wählen Sie ihn nicht zum Import aus."),
            Buttons::Ok, Icon::Information);
        return false;
    }
    for (const PreviewRow& row : rows) {
        // Numbers are never cut here, since a shortened number would reach someone else. The check
        // reads the colour set earlier and does not measure the text again.
        if (row.checked && row.colors[1] == CellColor::Red) {
            MsgBox::show(
                QStringLiteral("Mindestens einer der zum Import ausgewählten Einträge in der "
                               "Vorschauliste ist bzgl. der Telefonnummer zu lang und wurde rot "
                               "markiert.") +
                    crlf +
                    QStringLiteral("Korrigieren Sie diesen Eintrag in der Quelldatei oder wählen "
                                   "Sie ihn nicht zum Import aus."),
                Buttons::Ok, Icon::Information);
            return false;
        }
    }
    for (const PreviewRow& row : rows) {
        if (!row.checked || row.colors[0] != CellColor::Red)
            continue;
        const MsgBox::Result answer = MsgBox::show(
            QStringLiteral("Mindestens einer der zum Import ausgewählten Einträge in der "
                           "Vorschauliste ist bzgl. des Namens zu lang und wurde rot markiert.") +
                crlf +
                QStringLiteral("Sie können zu lange Namen entweder in der Quelldatei korrigieren "
                               "oder automatisch durch Korvo nur die maximal mögliche Länge "
                               "importieren.") +
                crlf + crlf +
                QStringLiteral("Soll Korvo automatisch auf die maximal mögliche Länge kürzen?"),
            Buttons::YesNoCancel, Icon::Question);
        // No and Cancel both end the import with the rows unchanged.
        if (answer != MsgBox::Result::Yes)
            return false;
        // Handles all such rows at once, so the question comes up once per press and the outer
        // loop never goes on to a second row.
        for (PreviewRow& r : rows) {
            if (r.checked && r.colors[0] == CellColor::Red) {
                r.cells[0] = r.cells[0].left(16);
                // No longer red, so the next press gets past this check. The function still
                // returns false here: the user sees the shortened names first and starts the
                // import again.
                r.colors[0] = CellColor::Green;
            }
        }
        MsgBox::show(QStringLiteral("Zu lange Einträge wurden automatisch gekürzt und grün "
                                    "markiert - Sie können jetzt importieren wählen."),
                     Buttons::Ok, Icon::Information);
        return false;
    }
    QList<QStringList> out;
    for (PreviewRow& row : rows) {
        if (!row.checked)
            continue;
        if (destination == ImportDestination::PhoneBook) {
            // Phone book rows have six columns, and the fourth gets its text only when there is an
            // anniversary. Provider rows have just name and number.
            const bool anniversary = !row.cells[2].isEmpty();
            out << QStringList{row.cells[0], row.cells[1],
                               row.cells[2], anniversary ? QStringLiteral("Optisch") : QString(),
                               QString(),    QString()};
        } else if (destination == ImportDestination::ProviderList) {
            out << QStringList{row.cells[0], row.cells[1]};
        }
        // A second press must not add the same rows again.
        if (destination != ImportDestination::None)
            row.checked = false;
    }
    if (destination == ImportDestination::PhoneBook)
        target.appendPhoneBookRows(out);
    else if (destination == ImportDestination::ProviderList)
        target.appendProviderRows(out);
    MsgBox::show(QStringLiteral("Einträge übernommen, speichern ins Gigaset nicht vergessen."),
                 Buttons::Ok, Icon::Information);
    return true;
}

// The lengths match the limits in ApplyRules. They are needed because PrepareVcfUpload does not
// look at colours: a red row that was checked again by hand is uploaded cut to length.
VcfRecord RecordFromRow(const PreviewRow& row) {
    VcfRecord r;
    r.Email = row.cells[5].left(60);
    r.LastName = row.cells[0].left(16);
    r.WorkPhone = row.cells[4].left(32);
    r.MobilePhone = row.cells[3].left(32);
    r.HomePhone = row.cells[2].left(32);
    r.FirstName = row.cells[1].left(16);
    r.Birthday = BirthdayToRecord(row.cells[6]);
    return r;
}

// Empty `records` mean that there is nothing to upload, and the user has already been told why.
// The count of unchecked rows may be above zero even then.
VcfUploadPlan PrepareVcfUpload(QList<PreviewRow>& rows, int freeSlots) {
    using MsgBox::Buttons;
    using MsgBox::Icon;
    VcfUploadPlan plan;
    // Comes before the counting, so rows without a number neither use up free slots nor reach the
    // records.
    for (PreviewRow& row : rows) {
        if (row.checked && HasNoVcfNumber(row)) {
            row.checked = false;
            ++plan.uncheckedWithoutNumber;
        }
    }
    if (plan.uncheckedWithoutNumber > 0) {
        MsgBox::show(QStringLiteral("%1 Einträge haben keine einzige Telefonnummer und können "
                                    "nicht importiert werden. Diese Einträge wurden abgewählt.")
                         .arg(plan.uncheckedWithoutNumber),
                     Buttons::Ok, Icon::Information);
    }
    int checked = 0;
    for (const PreviewRow& row : rows)
        checked += row.checked ? 1 : 0;
    if (checked == 0) {
        MsgBox::show(QStringLiteral("Es sind keine Einträge zum Import ausgewählt. Markieren Sie "
                                    "mindestens einen Eintrag mit einem Häkchen."),
                     Buttons::Ok, Icon::Information);
        return plan;
    }
    // All or nothing: with 5 rows checked and 3 slots free no record is made, and the user has to
    // choose which rows to leave out.
    if (freeSlots < checked) {
        MsgBox::show(QStringLiteral("Sie haben %1 Einträge in der Vorschauliste zum Import "
                                    "ausgewählt.\r\nIm Telefon sind jedoch nur noch %2 "
                                    "Speicherplätze frei.")
                         .arg(QString::number(checked), QString::number(freeSlots)),
                     Buttons::Ok, Icon::Information);
        return plan;
    }
    for (const PreviewRow& row : rows) {
        if (row.checked)
            plan.records << RecordFromRow(row);
    }
    return plan;
}

// Reads the number at the start of a label, after any spaces, and ignores what follows: " 12 x"
// gives 12. A caption that starts with anything else gives 0.
int CaptionNumber(const QString& caption) {
    qsizetype i = 0;
    while (i < caption.size() && caption.at(i) == u' ')
        ++i;
    qint64 value = 0;
    bool any = false;
    while (i < caption.size() && caption.at(i) >= u'0' && caption.at(i) <= u'9') {
        // The cap holds the value at 1000000, so further digits cannot overflow it or the final
        // int: "99999999" gives 1000000.
        value = std::min<qint64>(value * 10 + (caption.at(i).unicode() - u'0'), 1000000);
        any = true;
        ++i;
    }
    return any ? int(value) : 0;
}
