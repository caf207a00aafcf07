#pragma once
// The rows of the phone book (lvwTB) and the provider list (lvwNE) of phone types 1-4 as
// plain data, and their wire form: the fields of a "^WSRE:" reply and of "AT^WSWE=".
//
// The anniversary column is "DD.MM  hh:mm" (12 characters) or empty; melody columns hold
// names (melodynames.h), never codes.

#include <QString>
#include <QVector>

struct PhoneBookEntry {
    QString name;
    QString number;
    QString anniversary; // "DD.MM  hh:mm" or empty
    QString alarm;       // melody name of the anniversary reminder
    QString vip;         // "Ja" or empty (always empty on phone type 1)
    QString vipSound;    // melody name of a VIP entry
    bool operator==(const PhoneBookEntry&) const = default;
};

struct ProviderEntry {
    QString name;
    QString number;
    bool operator==(const ProviderEntry&) const = default;
};

// Selector of the handset's two lists.
enum PbList { PbListTB = 1, PbListNE = 2 };

// The row an "AT^WSRE" reply (as Rx cuts it, tail of either framing) describes. False when
// the reply breaks the entry format; the row is then undefined.
bool ParseWsreTB(const QString& reply, int phoneType, PhoneBookEntry& row);
bool ParseWsreNE(const QString& reply, ProviderEntry& row);

// The whole command that stores the row, line end included (CR LF for the phone book, CR
// for the providers).
QString WsweCommandTB(const PhoneBookEntry& row, int phoneType);
QString WsweCommandNE(const ProviderEntry& row);

// Index of the first row that cannot go to the handset as it is (a control character in a
// field, an anniversary that is no day, month and time); -1 when all can.
int FirstUnwritableRow(const QVector<PhoneBookEntry>& rows);
int FirstUnwritableRow(const QVector<ProviderEntry>& rows);
// An empty text or "DD.MM  hh:mm" naming a real day (29.02 included) and time.
bool IsValidAnniversaryText(const QString& text);

// A typed or pasted name cut before its first character outside the handset's set, and to
// 16 characters.
QString CutToNameChars(const QString& text);
// A typed or pasted number with "p" and "r" raised, cut before its first character that is
// no digit, "*", "#", "P", "R" or a leading "+", and to 32 characters.
QString CutToNumberChars(const QString& text);
