/*
 * Reads and writes settings through RegistryStore under two known roots; the class methods narrow
 * key paths, names and texts to the ANSI code page on the way. The two free procedures return a
 * code or a variant directly, while the class reports failures by signal and returns a neutral
 * result. Its methods go through OpenRegKey or storeRoot first, which settle root and access, and
 * the class keeps no handle between calls. It refuses writing under the local-machine root before
 * the store is asked. Deleting also depends on the EnableDelete flag.
 */
#include "clsregistry.h"

#include "registrystore.h"
#include "settings/settingsstore.h"
#include "text/cp1252.h"

#include <QLocale>
#include <optional>

namespace {

// Windows error codes, as the callers of the registry know them.
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorPathNotFound = 3;
constexpr int32_t kErrorAccessDenied = 5;
// Answers a root that storeRoot cannot map.
constexpr int32_t kErrorInvalidHandle = 6;
// Raised by GetNumericValue when a value needs more than four bytes.
constexpr int32_t kErrorMoreData = 234;

// Empty for a root other than these two, so the result must be tested before it is dereferenced.
std::optional<RegistryStore::Root> storeRoot(int32_t root) {
    if (root == HKEY_CURRENT_USER_)
        return RegistryStore::Root::CurrentUser;
    if (root == HKEY_LOCAL_MACHINE_)
        return RegistryStore::Root::LocalMachine;
    return std::nullopt;
}

// Names and texts pass the registry as single-byte text in the ANSI code page.
// The bytes Windows would hand out for a value: a number as four little-endian bytes, a
// text with its terminating NUL, a text list as NUL-terminated texts and a final NUL.
QByteArray valueBytes(const QVariant& value) {
    // 258 becomes 02 01 00 00; shifting, unlike copying memory, gives this order whatever the
    // processor's own.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt) {
        const quint32 v = value.toUInt();
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    }
    // The list "a", "bc" becomes a NUL b c NUL NUL; an empty list gives a single NUL.
    if (value.typeId() == QMetaType::QStringList) {
        QByteArray out;
        for (const QString& s : value.toStringList())
            out += cp1252::fromUnicode(s) + '\0';
        return out + '\0';
    }
    return cp1252::fromUnicode(value.toString()) + '\0';
}

// Booleans become fixed English words, but fractions follow the default locale: 1234.5 is written
// 1234,5 under a German one, with no group separator and at most 15 significant digits.
QString textOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Float:
    case QMetaType::Double: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value.toDouble(), 'g', 15);
    }
    default:
        return value.toString();
    }
}

} // namespace

// ---- the storage-path procedures ----

int32_t RegWriteValue(int32_t rootKey, const QString& keyPath, const QString& valueName,
                      const QVariant& value, const QVariant& asText) {
    const std::optional<RegistryStore::Root> root = storeRoot(rootKey);
    if (!root)
        return kErrorInvalidHandle;
    // Only a boolean false asks for a number: an invalid variant or one of another type, even the
    // integer 0, still stores text.
    const bool storeAsText = asText.typeId() != QMetaType::Bool || asText.toBool();
    if (storeAsText)
        return RegistryStore::write(*root, keyPath, valueName, QVariant(textOf(value)));
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        // The 32 bits are kept and read as signed, so an unsigned 4294967295 is stored as -1.
        // Types other than these four write nothing and return -1.
        return RegistryStore::write(*root, keyPath, valueName,
                                    QVariant(static_cast<qint32>(value.toUInt())));
    default:
        return -1;
    }
}

// An unknown root, a missing value and a stored type other than text or 32-bit number all give an
// invalid variant, so a caller cannot tell them apart.
QVariant RegReadValue(int32_t rootKey, const QString& keyPath, const QString& valueName) {
    const std::optional<RegistryStore::Root> root = storeRoot(rootKey);
    if (!root)
        return QVariant();
    const QVariant v = RegistryStore::read(*root, keyPath, valueName);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v;
    case QMetaType::Int:
        return QVariant(static_cast<qint32>(v.toInt()));
    case QMetaType::UInt:
        return QVariant(static_cast<qint32>(v.toUInt()));
    default:
        return QVariant();
    }
}

// ---- clsRegistry ----

clsRegistry::clsRegistry(QObject* parent) : QObject(parent) {}

// Tests access and opens nothing. True means the root is known and the key exists now, which is
// why callers dereference storeRoot(root) afterwards without a test.
bool clsRegistry::OpenRegKey(int32_t root, const QString& keyPath, bool readOnly) {
    const std::optional<RegistryStore::Root> r = storeRoot(root);
    if (!r) {
        emit RegistryError(kErrorInvalidHandle);
        return false;
    }
    const QString path = cp1252::narrowed(keyPath);
    if (readOnly) {
        if (RegistryStore::keyExists(*r, path))
            return true;
        emit RegistryError(kErrorFileNotFound);
        return false;
    }
    // Refused before the existence test, so an existing key here cannot be opened for writing
    // either.
    if (*r == RegistryStore::Root::LocalMachine) {
        emit RegistryError(kErrorAccessDenied);
        return false;
    }
    if (RegistryStore::keyExists(*r, path))
        return true;
    // CreateKey returns nothing, so a second existence test shows whether it worked. If creation
    // fails, two errors go out: its own 5, then 3 from here.
    CreateKey(root, keyPath);
    if (RegistryStore::keyExists(*r, path))
        return true;
    emit RegistryError(kErrorPathNotFound);
    return false;
}

void clsRegistry::CreateKey(int32_t root, const QString& keyPath) {
    const std::optional<RegistryStore::Root> r = storeRoot(root);
    if (!r)
        emit RegistryError(kErrorInvalidHandle);
    else if (*r == RegistryStore::Root::LocalMachine)
        emit RegistryError(kErrorAccessDenied);
    else if (!RegistryStore::createKey(*r, cp1252::narrowed(keyPath)))
        emit RegistryError(kErrorAccessDenied);
}

// With deletion switched off this returns silently, without an error even for an unknown root.
void clsRegistry::DeleteKey(int32_t root, const QString& keyPath) {
    if (!m_enableDelete)
        return;
    const std::optional<RegistryStore::Root> r = storeRoot(root);
    if (!r) {
        emit RegistryError(kErrorInvalidHandle);
        return;
    }
    if (*r == RegistryStore::Root::LocalMachine) {
        emit RegistryError(kErrorAccessDenied);
        return;
    }
    const QString path = cp1252::narrowed(keyPath);
    // Absence is tested first so that it reports 2, which leaves 5 for a removal the store
    // refused.
    if (!RegistryStore::keyExists(*r, path))
        emit RegistryError(kErrorFileNotFound);
    else if (!RegistryStore::removeKey(*r, path))
        emit RegistryError(kErrorAccessDenied);
}

void clsRegistry::DeleteValue(int32_t root, const QString& keyPath, const QString& valueName) {
    if (!OpenRegKey(root, keyPath, false) || !m_enableDelete)
        return;
    const RegistryStore::Root r = *storeRoot(root);
    const QString path = cp1252::narrowed(keyPath);
    const QString name = cp1252::narrowed(valueName);
    if (!RegistryStore::read(r, path, name).isValid())
        emit RegistryError(kErrorFileNotFound);
    else if (!RegistryStore::remove(r, path, name))
        emit RegistryError(kErrorAccessDenied);
}

QStringList clsRegistry::EnumKeys(int32_t root, const QString& keyPath, bool NoEvents) {
    // Set before the key is opened, so CurrentKey also names a key whose enumeration failed.
    m_currentKey = keyPath;
    // A failed open sends RegistryError but no EnumKeysDone, so a listener must not wait for that
    // signal alone.
    if (!OpenRegKey(root, keyPath, true))
        return {};
    QStringList keys;
    for (const QString& k : RegistryStore::keyNames(*storeRoot(root), cp1252::narrowed(keyPath)))
        keys << cp1252::narrowed(k);
    // The list is complete before the first signal, so a slot that adds or deletes keys does not
    // change what is announced or returned.
    if (!NoEvents) {
        for (const QString& k : keys)
            emit EnumKeyFound(k);
        emit EnumKeysDone();
    }
    return keys;
}

QStringList clsRegistry::EnumValues(int32_t root, const QString& keyPath, bool NoEvents) {
    m_currentKey = keyPath;
    if (!OpenRegKey(root, keyPath, true))
        return {};
    const RegistryStore::Root r = *storeRoot(root);
    const QString path = cp1252::narrowed(keyPath);
    QStringList names;
    QVariant data;
    for (const QString& storedName : RegistryStore::valueNames(r, path)) {
        // Read under the stored name: the narrowed one can differ where the code page lacks a
        // character, and would then miss the value.
        const QVariant value = RegistryStore::read(r, path, storedName);
        if (!value.isValid())
            continue; // removed while we enumerate
        const QString name = cp1252::narrowed(storedName);
        int32_t type = REG_BINARY;
        if (value.typeId() == QMetaType::QString) {
            type = REG_SZ;
            data = cp1252::narrowed(value.toString());
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt) {
            type = REG_DWORD;
            data = QVariant(static_cast<qint32>(value.toUInt()));
        }
        names << name;
        // Sent inside the loop, unlike in EnumKeys: a directly connected slot runs before the next
        // value is read.
        if (!NoEvents)
            emit EnumValueFound(name, data, type);
    }
    if (!NoEvents)
        emit EnumValuesDone();
    return names;
}

int32_t clsRegistry::GetNumericValue(int32_t root, const QString& keyPath, const QString& valueName,
                                     int32_t defaultValue) {
    if (!OpenRegKey(root, keyPath, true))
        return defaultValue;
    const QVariant value = RegistryStore::read(*storeRoot(root), cp1252::narrowed(keyPath),
                                               cp1252::narrowed(valueName));
    if (!value.isValid()) {
        emit RegistryError(kErrorFileNotFound);
        return defaultValue;
    }
    // The stored type is not checked. Text of up to three characters fits with its NUL, and its
    // bytes are taken as a number: "12" is 31 32 00 and yields 12849.
    const QByteArray bytes = valueBytes(value);
    if (bytes.size() > 4) {
        emit RegistryError(kErrorMoreData);
        return defaultValue;
    }
    quint32 v = 0;
    // Missing upper bytes stay zero. The unsigned char cast stops a byte above 7F from spreading
    // its sign into the higher ones.
    for (int i = 0; i < bytes.size(); ++i)
        v |= quint32(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<int32_t>(v);
}

QString clsRegistry::GetStringValue(int32_t root, const QString& keyPath,
                                    const QString& valueName) {
    if (!OpenRegKey(root, keyPath, true))
        return QString();
    const QVariant value = RegistryStore::read(*storeRoot(root), cp1252::narrowed(keyPath),
                                               cp1252::narrowed(valueName));
    if (!value.isValid()) {
        emit RegistryError(kErrorFileNotFound);
        return QString();
    }
    // The type is not looked at: the data up to its first NUL.
    const QByteArray bytes = valueBytes(value);
    // A number may contain no zero byte: 0x44434241 gives "ABCD" whole, while 65 ends after "A".
    const int nul = bytes.indexOf('\0');
    return cp1252::toUnicode(nul < 0 ? bytes : bytes.left(nul));
}

void clsRegistry::SetNumericValue(int32_t root, const QString& keyPath, const QString& valueName,
                                  int32_t value) {
    if (!OpenRegKey(root, keyPath, false))
        return;
    const int code =
        RegistryStore::write(*storeRoot(root), cp1252::narrowed(keyPath),
                             cp1252::narrowed(valueName), QVariant(static_cast<qint32>(value)));
    // The store's code is passed on unchanged; 0 means success and sends no signal.
    if (code != 0)
        emit RegistryError(code);
}

void clsRegistry::SetStringValue(int32_t root, const QString& keyPath, const QString& valueName,
                                 const QString& text) {
    if (!OpenRegKey(root, keyPath, false))
        return;
    // Empty text is stored as one space, so GetStringValue later returns a space for it.
    const QString stored = text.isEmpty() ? QStringLiteral(" ") : cp1252::narrowed(text);
    const int code = RegistryStore::write(*storeRoot(root), cp1252::narrowed(keyPath),
                                          cp1252::narrowed(valueName), QVariant(stored));
    if (code != 0)
        emit RegistryError(code);
}
