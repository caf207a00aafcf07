#pragma once
// The per-user registry: QSettings in native format under "Tannhoff Computer/Korvo".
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

// Tests point the store at a file of their own (empty: the user's native store).
void setFileForTests(const QString& iniPath);

} // namespace RegistryStore
