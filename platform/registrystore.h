#pragma once
// The per-user registry: a QSettings INI file in the native place ("Tannhoff Computer/Korvo"),
// written through the one file writer.
// HKEY_LOCAL_MACHINE has nothing on Linux: reads there answer "not found".

#include <QString>
#include <QVariant>

namespace RegistryStore {

enum class Root { CurrentUser, LocalMachine };

// `keyPath` in Windows form ("Software\Tannhoff Computer\Korvo"); an invalid QVariant
// when the key or value does not exist.
QVariant read(Root root, const QString& keyPath, const QString& valueName);
// 0 on success, else a non-zero code; nothing is stored on failure.
int write(Root root, const QString& keyPath, const QString& valueName, const QVariant& value);
bool remove(Root root, const QString& keyPath, const QString& valueName);
// All value names below a key (for the port table).
QStringList valueNames(Root root, const QString& keyPath);

// Keys exist on their own, with or without values, as in the registry: a key stays when
// its last value or sub-key goes, and goes only with removeKey().
QStringList keyNames(Root root, const QString& keyPath);
bool keyExists(Root root, const QString& keyPath);
// Creates the key and the keys above it; true when it exists afterwards.
bool createKey(Root root, const QString& keyPath);
// Removes the key with all its values and sub-keys; false when it did not exist or could
// not be removed. The root of the hive itself (an empty path) is never removed.
bool removeKey(Root root, const QString& keyPath);

// Tests point the store at a file of their own (empty: the user's native store).
void setFileForTests(const QString& iniPath);

} // namespace RegistryStore
