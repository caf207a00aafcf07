#pragma once
// The INI file (Windows private-profile rules) and the registry value of the storage path.

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

inline const QString kNoValue = QStringLiteral("<no value>");

// An empty `iniFile` means the default file <Sy.Paths.Storage>/config/Korvo.ini.
float ReadIniNum(const QString& section, const QString& key, const QVariant& defaultValue,
                 const QString& iniFile = QString());
// An INI number as a whole number within [minimum, maximum], rounded half to even as the
// program always did; nothing when it is not finite or outside the range.
std::optional<int32_t> IniNumberToInt(double value, int32_t minimum, int32_t maximum);
// The key's number through IniNumberToInt; `fallback` when the key is missing or unreadable
// or its value is refused.
int32_t ReadIniInt(const QString& section, const QString& key, int32_t fallback, int32_t minimum,
                   int32_t maximum, const QString& iniFile = QString());
QString ReadIniStr(const QString& section, const QString& key, const QString& iniFile = QString(),
                   const QString& defaultValue = QString());
// Both writers store at once and atomically; they return whether the value was stored. Like
// every writer of a file that another Korvo may hold, their failure must be told.
[[nodiscard]] bool WriteIniNum(const QString& section, const QString& key, float value,
                               const QString& iniFile = QString());
[[nodiscard]] bool WriteIniStr(const QString& section, const QString& key, const QString& value,
                               const QString& iniFile = QString());

// The default INI file's path.
QString DefaultIniFile();

// An INI file's text in memory, read and changed by the rules of the functions above: code
// that reads or sets many keys takes the file in once, and the rules can be tried on bytes.
class IniText {
public:
    IniText();
    // Bytes that are no INI text read as an empty one.
    explicit IniText(const QByteArray& bytes);
    IniText(IniText&&) noexcept;
    IniText& operator=(IniText&&) noexcept;
    ~IniText();
    // The file's text; a missing or unreadable file reads as an empty one.
    static IniText read(const QString& iniFile = QString());

    // As ReadIniStr, ReadIniNum and ReadIniInt.
    QString str(const QString& section, const QString& key,
                const QString& defaultValue = QString()) const;
    float num(const QString& section, const QString& key, const QVariant& defaultValue) const;
    int32_t integer(const QString& section, const QString& key, int32_t fallback, int32_t minimum,
                    int32_t maximum) const;
    // False for a key that cannot be stored.
    bool setStr(const QString& section, const QString& key, const QString& value);
    bool setNum(const QString& section, const QString& key, float value);
    QByteArray bytes() const;

private:
    friend bool UpdateIni(const std::function<bool(IniText&)>& change, const QString& iniFile);
    struct Doc;
    std::unique_ptr<Doc> m_doc;
};

// Reads the file, lets `change` set its keys and stores the result at once and atomically,
// under a lock on the file for the whole time. False, with the file as it was, when the
// file cannot be read or written or `change` refuses.
[[nodiscard]] bool UpdateIni(const std::function<bool(IniText&)>& change,
                             const QString& iniFile = QString());

// A write of the start-up or one the user did not ask for (a window's place) that failed: the
// user is told once per start, with the file.
void ReportIniWriteFailure(const QString& iniFile = QString());
// A write the user asked for that failed: told once per user action (filelock::reportFailure).
void TellIniWriteFailure(const QString& iniFile = QString());
// A new start: the next failure is told again.
void ResetIniWriteReport();

// Root key handles as the registry knows them.
inline constexpr int32_t HKEY_CURRENT_USER_ = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t HKEY_LOCAL_MACHINE_ = static_cast<int32_t>(0x80000002u);

[[nodiscard]] int32_t RegWriteValue(int32_t rootKey, const QString& keyPath,
                                    const QString& valueName, const QVariant& value,
                                    const QVariant& asText = QVariant());
// An invalid QVariant when the value is missing.
QVariant RegReadValue(int32_t rootKey, const QString& keyPath, const QString& valueName);
