#pragma once
// A general wrapper of the per-user registry: keys, text and 32-bit number values.
// Failures never show a message; they are reported through RegistryError with the
// Windows error code, and the operation returns its neutral result.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <cstdint>

class clsRegistry : public QObject {
    Q_OBJECT
public:
    // Value types as the registry names them.
    static constexpr int32_t REG_SZ = 1;
    static constexpr int32_t REG_BINARY = 3;
    static constexpr int32_t REG_DWORD = 4;

    explicit clsRegistry(QObject* parent = nullptr);

    // Only when set do DeleteKey and DeleteValue delete anything.
    void EnableDelete(bool enable) { m_enableDelete = enable; }
    bool EnableDelete() const { return m_enableDelete; }
    // The key path of the last enumeration.
    QString CurrentKey() const { return m_currentKey; }
    void CurrentKey(const QString& keyPath) { m_currentKey = keyPath; }

    void CreateKey(int32_t root, const QString& keyPath);
    void DeleteKey(int32_t root, const QString& keyPath);
    void DeleteValue(int32_t root, const QString& keyPath, const QString& valueName);
    QStringList EnumKeys(int32_t root, const QString& keyPath, bool NoEvents = false);
    QStringList EnumValues(int32_t root, const QString& keyPath, bool NoEvents = false);
    int32_t GetNumericValue(int32_t root, const QString& keyPath, const QString& valueName,
                            int32_t defaultValue = 0);
    QString GetStringValue(int32_t root, const QString& keyPath, const QString& valueName);
    void SetNumericValue(int32_t root, const QString& keyPath, const QString& valueName,
                         int32_t value);
    void SetStringValue(int32_t root, const QString& keyPath, const QString& valueName,
                        const QString& text);

signals:
    void EnumKeyFound(const QString& keyName);
    void EnumKeysDone();
    void EnumValueFound(const QString& valueName, const QVariant& data, int32_t type);
    void EnumValuesDone();
    void RegistryError(int32_t errorCode);

private:
    bool OpenRegKey(int32_t root, const QString& keyPath, bool readOnly);

    bool m_enableDelete = false;
    QString m_currentKey;
};
