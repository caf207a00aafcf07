#pragma once
// The preview as plain rows: filling from a file table, the dialling rules and length
// limits, marking what the main window's list already holds, the selection commands, and
// what "Importieren" makes of the ticked rows.

#include "clsmmc.h" // VcfRecord

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace ImportFile {
struct Table;
}

enum class PreviewKind {
    OneNumber, // name, number, anniversary
    Vcf        // last name, first name, home, mobile, office, e-mail, birthday
};

enum class CellColor : uint8_t { Default, Red, Green };

inline constexpr uint32_t kColorRed = 255;
inline constexpr uint32_t kColorGreen = 32768;

struct PreviewRow {
    std::array<QString, 7> cells;
    std::array<CellColor, 7> colors{};
    bool checked = false;
};

int ColumnCount(PreviewKind kind);

// The column of the file table chosen for each preview column (-1: none), and what else the
// readers need.
struct FileMapping {
    std::array<int, 7> column{-1, -1, -1, -1, -1, -1, -1};
    bool telFile = false;          // cells pass BulletsToQuotes first
    QString defaultTime = "12:00"; // vCard birthdays without a time
};

// Name and number character filters (the import's filters also drop the editing key 8).
QString FilterNameText(QStringView text);
QString FilterNumberText(QStringView text);

QList<PreviewRow> RowsFromTable(const ImportFile::Table& table, PreviewKind kind,
                                const FileMapping& mapping);

struct RuleOptions {
    bool countryRule = true;
    QString country = "+49";
    bool amt = false;
    QString amtDigits = "0";
    bool amtOnlyIfLength = false;
    int amtMinLength = 3;
};

// Whether the own country code is "+" followed by a whole number of at least 1.
bool IsValidCountryCode(const QString& code);
QString ApplyCountryRule(const QString& number, const QString& country);
QString ApplyAmtRule(const QString& number, const RuleOptions& options);
void ApplyRules(QList<PreviewRow>& rows, PreviewKind kind, const RuleOptions& options);

// Upper case as the comparison of existing entries uses it: letter by letter, so "ß" stays.
QString CompareUpper(const QString& text);
// Marks rows equal to an existing entry green and unticks them. `existing` holds the main
// list's rows as column texts, in the preview's column positions.
void MarkExisting(QList<PreviewRow>& rows, PreviewKind kind, const QList<QStringList>& existing,
                  bool numbersOnly);

bool IsItemGreen(const PreviewRow& row);
bool IsEntryIncomplete(const PreviewRow& row);
bool HasNoVcfNumber(const PreviewRow& row);
void SetItemColor(PreviewRow& row, CellColor color);

void SelectAll(QList<PreviewRow>& rows, PreviewKind kind);
void SelectNone(QList<PreviewRow>& rows);
void SelectMarked(QList<PreviewRow>& rows, PreviewKind kind, const QList<int>& selected);
void UnselectMarked(QList<PreviewRow>& rows, const QList<int>& selected);

// ---- "Importieren" ----------------------------------------------------------------------

// Where ImportToLists puts its rows: the main window's phone book and provider list.
class ListTarget {
public:
    virtual ~ListTarget() = default;
    // Rows as column texts of lvwTB (six) or lvwNE (two). The target sets the list's changed
    // flag and shows the save reminder.
    virtual void appendPhoneBookRows(const QList<QStringList>& rows) = 0;
    virtual void appendProviderRows(const QList<QStringList>& rows) = 0;
};

enum class ImportDestination { None, PhoneBook, ProviderList };

// True when rows were transferred (the caller then saves the options).
bool ImportToLists(QList<PreviewRow>& rows, ImportDestination destination, ListTarget& target);

struct VcfUploadPlan {
    int uncheckedWithoutNumber = 0;
    QList<VcfRecord> records; // empty: stop (the messages were shown)
};
// The checks before an upload, with their messages; `freeSlots` from the capacity labels.
VcfUploadPlan PrepareVcfUpload(QList<PreviewRow>& rows, int freeSlots);
VcfRecord RecordFromRow(const PreviewRow& row);
// A caption read as a number: the number at its start, 0 when there is none.
int CaptionNumber(const QString& caption);
