#pragma once
// Backup files of the two lists: the phone book as *.tel (six quoted fields a line), the
// providers as *.prv (two). Windows-1252, CR LF, no byte-order mark; a double quote in a
// name is kept as the bullet (code 149) so that it cannot end the field.

#include "pbrows.h"

#include <QString>
#include <QVector>

// The file's text (one character per byte).
QString TelText(const QVector<PhoneBookEntry>& rows, int phoneType);
QString PrvText(const QVector<ProviderEntry>& rows);
QVector<PhoneBookEntry> ParseTelText(const QString& text, int phoneType);
QVector<ProviderEntry> ParsePrvText(const QString& text);

// Write atomically and say whether they did: an empty list writes no file (and says
// nothing), a failed write has already shown its warning. `ownerOnly`: only the owner may
// read the file (the automatic backups).
bool SavePB_TB(const QVector<PhoneBookEntry>& rows, const QString& path, bool ownerOnly = false);
bool SavePB_NE(const QVector<ProviderEntry>& rows, const QString& path, bool ownerOnly = false);

inline constexpr qint64 kMaxBackupBytes = 16LL * 1024 * 1024;

// Read the whole file into `rows`; an unreadable file shows "Fehler beim Lesen der Datei
// <path>", one that is not a regular file or is over kMaxBackupBytes a message of its own,
// and `rows` stay as they were.
bool LoadPB_TB(const QString& path, QVector<PhoneBookEntry>& rows);
bool LoadPB_NE(const QString& path, QVector<ProviderEntry>& rows);
