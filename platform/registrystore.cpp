#include "registrystore.h"

#include "atomicfile.h"
#include "filelock.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace RegistryStore {
namespace {

QString g_testFile;

// Windows error codes, so callers that log them read familiar numbers.
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorBadDb = 1009;

// Numbers are stored with the prefix of a .reg file so they read back as numbers; a text
// that happens to start like a tagged value gets a tag of its own.
const QString kDwordTag = QStringLiteral("dword:");
const QString kTextTag = QStringLiteral("sz:");

// QSettings forgets a group without entries, so a key without values carries this entry.
// Value names never hold a backslash, so no value can be mistaken for it.
const QString kKeyMarker = QStringLiteral("\\key");

QString storePath() {
    if (!g_testFile.isEmpty())
        return g_testFile;
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("Tannhoff Computer"), QStringLiteral("Korvo"))
        .fileName();
}

// A change holds a lock on the store's file from the copy to its replacement, so two Korvos
// keep each other's values; a change that gets no lock stores nothing.
enum class Use { Read, Change };

struct StoreLock {
    explicit StoreLock(Use use) {
        if (use != Use::Change)
            return;
        const QString path = storePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        lock.emplace(path);
    }
    bool usable() const { return !lock || lock->locked(); }
    std::optional<FileUpdateLock> lock;
};

// A private copy of the store's file, made before the settings object reads it.
struct StoreCopy {
    StoreCopy() : path(storePath()), copy(dir.filePath(QStringLiteral("store.ini"))) {
        constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;
        QByteArray bytes;
        const RegularFile::Result read = RegularFile::Read(path, kMaxStoreBytes, bytes);
        if (read == RegularFile::Result::Missing)
            return;
        QFile target(copy);
        readable = read == RegularFile::Result::Ok && target.open(QIODevice::WriteOnly) &&
                   target.write(bytes) == bytes.size();
    }
    QTemporaryDir dir;
    QString path;
    QString copy;
    bool readable = true;
};

// The store's file is never written by QSettings itself: it works on a private copy (which
// also keeps its cache from serving a file replaced behind it), and the one file writer puts
// a changed copy in place, whole or not at all.
class Store : private StoreLock, private StoreCopy, public QSettings {
public:
    explicit Store(Use use) : StoreLock(use), QSettings(copy, QSettings::IniFormat) {
        // Values of the organisation or of the system are not the user's registry.
        setFallbacksEnabled(false);
    }
    QSettings::Status status() const {
        return usable() && readable && dir.isValid() ? QSettings::status() : QSettings::AccessError;
    }
    // The changes into the store's file.
    QSettings::Status commit() {
        sync();
        if (status() != QSettings::NoError)
            return status();
        QFile changed(copy);
        if (!changed.open(QIODevice::ReadOnly))
            return QSettings::AccessError;
        const bool written = WriteFileAtomic(path, changed.readAll()).ok();
        if (lock)
            lock->written = written;
        return written ? QSettings::NoError : QSettings::AccessError;
    }
};

std::unique_ptr<Store> open(Use use = Use::Read) {
    return std::make_unique<Store>(use);
}

// "Software\Tannhoff Computer\Korvo\ComPorts" -> {"ComPorts"}: the program's own key is
// the root of its settings file; any other key keeps its whole path.
bool keySegments(const QString& keyPath, QStringList* out) {
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        if (p.contains(QLatin1Char('/')))
            return false;
    static const QStringList own{QStringLiteral("Software"), QStringLiteral("Tannhoff Computer"),
                                 QStringLiteral("Korvo")};
    bool isOwn = parts.size() >= own.size();
    for (int i = 0; isOwn && i < own.size(); ++i)
        isOwn = parts[i].compare(own[i], Qt::CaseInsensitive) == 0;
    if (isOwn)
        parts = parts.mid(own.size());
    *out = parts;
    return true;
}

bool validValueName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString findCaseInsensitive(const QStringList& names, const QString& wanted) {
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

// Enters the key's groups, matching names without regard to case as the registry does.
// Missing levels are entered under the given spelling only when `create`.
bool enterKey(QSettings& s, const QStringList& segments, bool create) {
    for (const QString& seg : segments) {
        QString actual = findCaseInsensitive(s.childGroups(), seg);
        if (actual.isEmpty()) {
            if (!create)
                return false;
            actual = seg;
        }
        s.beginGroup(actual);
    }
    return true;
}

bool groupIsEmpty(const QSettings& s) {
    return s.childKeys().isEmpty() && s.childGroups().isEmpty();
}

// Keeps the current group alive after something in it was removed.
void keepKey(QSettings& s) {
    if (groupIsEmpty(s))
        s.setValue(kKeyMarker, QString());
}

// QSettings::remove() takes an entry together with a group of the same name; in the
// registry a value and a sub-key of one name are unrelated, so the other one is put back.
void removeValueOnly(QSettings& s, const QString& name) {
    QList<QPair<QString, QVariant>> subKey;
    s.beginGroup(name);
    for (const QString& k : s.allKeys())
        subKey.append({k, s.value(k)});
    s.endGroup();
    s.remove(name);
    for (const auto& [k, v] : subKey)
        s.setValue(name + QLatin1Char('/') + k, v);
}

void removeGroupOnly(QSettings& s, const QString& name) {
    const bool hasValue = s.contains(name);
    const QVariant value = s.value(name);
    s.remove(name);
    if (hasValue)
        s.setValue(name, value);
}

} // namespace

QVariant decodeValue(const QVariant& stored) {
    // A hand-edited line "a, b" reads back as a list; it was meant as one text.
    if (stored.typeId() == QMetaType::QStringList)
        return QVariant(stored.toStringList().join(QStringLiteral(", ")));
    if (stored.typeId() != QMetaType::QString)
        return stored;
    const QString text = stored.toString();
    if (text.startsWith(kDwordTag)) {
        bool ok = false;
        const quint32 v = text.mid(kDwordTag.size()).toUInt(&ok, 16);
        if (ok)
            return QVariant(static_cast<qint32>(v));
    }
    if (text.startsWith(kTextTag))
        return QVariant(text.mid(kTextTag.size()));
    return QVariant(text);
}

bool encodeValue(const QVariant& value, QString* out) {
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        const bool tagged = text.startsWith(kDwordTag) || text.startsWith(kTextTag);
        *out = tagged ? kTextTag + text : text;
        return true;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: {
        const quint32 v = value.typeId() == QMetaType::UInt ? value.toUInt()
                                                            : static_cast<quint32>(value.toInt());
        *out = kDwordTag + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
        return true;
    }
    default:
        return false;
    }
}

namespace {

int statusCode(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError:
        return 0;
    case QSettings::AccessError:
        return kErrorAccessDenied;
    case QSettings::FormatError:
        return kErrorBadDb;
    }
    return kErrorBadDb;
}

} // namespace

QVariant read(Root root, const QString& keyPath, const QString& valueName) {
    QStringList segments;
    if (root != Root::CurrentUser || !keySegments(keyPath, &segments) || !validValueName(valueName))
        return QVariant();
    auto s = open();
    if (!enterKey(*s, segments, false))
        return QVariant();
    const QString actual = findCaseInsensitive(s->childKeys(), valueName);
    if (actual.isEmpty())
        return QVariant();
    return decodeValue(s->value(actual));
}

int write(Root root, const QString& keyPath, const QString& valueName, const QVariant& value) {
    if (root != Root::CurrentUser)
        return kErrorAccessDenied;
    QStringList segments;
    QString encoded;
    if (!keySegments(keyPath, &segments) || !validValueName(valueName) ||
        !encodeValue(value, &encoded))
        return kErrorInvalidParameter;
    auto s = open(Use::Change);
    if (s->status() != QSettings::NoError)
        return statusCode(s->status());
    enterKey(*s, segments, true);
    QString actual = findCaseInsensitive(s->childKeys(), valueName);
    if (actual.isEmpty())
        actual = valueName;
    s->setValue(actual, encoded);
    if (s->contains(kKeyMarker))
        s->remove(kKeyMarker);
    return statusCode(s->commit());
}

bool remove(Root root, const QString& keyPath, const QString& valueName) {
    QStringList segments;
    if (root != Root::CurrentUser || !keySegments(keyPath, &segments) || !validValueName(valueName))
        return false;
    auto s = open(Use::Change);
    if (!enterKey(*s, segments, false))
        return false;
    const QString actual = findCaseInsensitive(s->childKeys(), valueName);
    if (actual.isEmpty())
        return false;
    removeValueOnly(*s, actual);
    keepKey(*s);
    return s->commit() == QSettings::NoError;
}

namespace {
// The user's store entered at an existing key; nullptr when there is none.
std::unique_ptr<Store> openExistingKey(Root root, const QString& keyPath) {
    QStringList segments;
    if (root != Root::CurrentUser || !keySegments(keyPath, &segments))
        return nullptr;
    auto s = open();
    if (!enterKey(*s, segments, false))
        return nullptr;
    return s;
}
} // namespace

QStringList valueNames(Root root, const QString& keyPath) {
    auto s = openExistingKey(root, keyPath);
    if (!s)
        return {};
    QStringList names = s->childKeys();
    names.removeIf([](const QString& n) { return !validValueName(n); });
    return names;
}

QList<Value> values(Root root, const QString& keyPath) {
    QList<Value> list;
    auto s = openExistingKey(root, keyPath);
    if (!s)
        return list;
    for (const QString& name : s->childKeys())
        if (validValueName(name))
            list.append({name, decodeValue(s->value(name))});
    return list;
}

QVariant valueIn(const QList<Value>& values, const QString& name) {
    for (const Value& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return v.value;
    return QVariant();
}

QStringList keyNames(Root root, const QString& keyPath) {
    auto s = openExistingKey(root, keyPath);
    return s ? s->childGroups() : QStringList();
}

bool keyExists(Root root, const QString& keyPath) {
    auto s = openExistingKey(root, keyPath);
    return s && !groupIsEmpty(*s);
}

bool createKey(Root root, const QString& keyPath) {
    QStringList segments;
    if (root != Root::CurrentUser || !keySegments(keyPath, &segments))
        return false;
    auto s = open(Use::Change);
    if (s->status() != QSettings::NoError)
        return false;
    enterKey(*s, segments, true);
    if (!groupIsEmpty(*s))
        return true;
    s->setValue(kKeyMarker, QString());
    return s->commit() == QSettings::NoError;
}

bool removeKey(Root root, const QString& keyPath) {
    QStringList segments;
    if (root != Root::CurrentUser || !keySegments(keyPath, &segments) ||
        keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty())
        return false;
    auto s = open(Use::Change);
    if (s->status() != QSettings::NoError)
        return false;
    if (segments.isEmpty()) {
        // The program's own key is the whole file.
        if (groupIsEmpty(*s))
            return false;
        s->clear();
    } else {
        if (!enterKey(*s, segments.mid(0, segments.size() - 1), false))
            return false;
        const QString actual = findCaseInsensitive(s->childGroups(), segments.last());
        if (actual.isEmpty())
            return false;
        removeGroupOnly(*s, actual);
        keepKey(*s);
    }
    return s->commit() == QSettings::NoError;
}

void setFileForTests(const QString& iniPath) {
    g_testFile = iniPath;
}

} // namespace RegistryStore
