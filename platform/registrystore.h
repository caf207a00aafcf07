#pragma once
// The per-user registry: a QSettings INI file in the native place ("Tannhoff Computer/Korvo"),
// written through the one file writer.
// HKEY_LOCAL_MACHINE has nothing on Linux: reads there answer "not found".

#include <QList>
#include <QString>
#include <QVariant>

namespace RegistryStore {

enum class Root { CurrentUser, LocalMachine };

// `keyPath` in Windows form ("Software\Tannhoff Computer\Korvo"); an invalid QVariant
// when the key or value does not exist.
QVariant read(Root root, const QString& keyPath, const QString& valueName);
// 0 on success, else a non-zero code; nothing is stored on failure.
[[nodiscard]] int write(Root root, const QString& keyPath, const QString& valueName,
                        const QVariant& value);
[[nodiscard]] bool remove(Root root, const QString& keyPath, const QString& valueName);
// All value names below a key.
QStringList valueNames(Root root, const QString& keyPath);
// All values of a key at once, in the store's order; empty when the key does not exist.
struct Value {
    QString name;
    QVariant value;
};
QList<Value> values(Root root, const QString& keyPath);
// The value of that name among `values`, the name matched without regard to case as read()
// matches it; invalid when there is none.
QVariant valueIn(const QList<Value>& values, const QString& name);

// How a value is kept in the file and read back: numbers carry a tag, and so does a text
// that starts like a tagged value. encodeValue refuses a type the registry does not have.
bool encodeValue(const QVariant& value, QString* out);
QVariant decodeValue(const QVariant& stored);

// Keys exist on their own, with or without values, as in the registry: a key stays when
// its last value or sub-key goes, and goes only with removeKey().
QStringList keyNames(Root root, const QString& keyPath);
bool keyExists(Root root, const QString& keyPath);
// Creates the key and the keys above it; true when it exists afterwards.
[[nodiscard]] bool createKey(Root root, const QString& keyPath);
// Removes the key with all its values and sub-keys; false when it did not exist or could
// not be removed. The root of the hive itself (an empty path) is never removed.
[[nodiscard]] bool removeKey(Root root, const QString& keyPath);

// Tests point the store at a file of their own (empty: the user's native store).
void setFileForTests(const QString& iniPath);

} // namespace RegistryStore
