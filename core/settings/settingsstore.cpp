#include "settingsstore.h"

#include "atomicfile.h"
#include "filelock.h"
#include "regularfile.h"
#include "settings/sy.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <optional>
#include <string>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace korvo_ini {

// QString::fromUtf8 drops a leading byte-order mark; a value or name keeps it.
QString fromUtf8(const char* text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text));
}

// Windows matches section and key names without regard to case, beyond ASCII too.
struct IniNoCase {
    static bool slowLess(const char* a, const char* b) {
        return QString::compare(fromUtf8(a), fromUtf8(b), Qt::CaseInsensitive) < 0;
    }
    // Every key look-up runs it over long shared prefixes: traced byte by byte, it alone
    // slowed the fuzz targets over INI texts to a crawl, and its branches teach them nothing.
#if defined(__clang__)
    __attribute__((no_sanitize("coverage")))
#endif
    bool
    operator()(const char* a, const char* b) const {
        // Plain ASCII compares byte by byte; the first non-ASCII byte hands the whole
        // comparison to Qt so that the order stays one consistent order.
        for (const char *p = a, *q = b;; ++p, ++q) {
            unsigned char x = static_cast<unsigned char>(*p);
            unsigned char y = static_cast<unsigned char>(*q);
            if (x >= 0x80 || y >= 0x80)
                return slowLess(a, b);
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y - 'A' + 'a');
            if (x != y)
                return x < y;
            if (x == 0)
                return false;
        }
    }
};

// UTF-8 file, duplicate keys kept so that the first one answers (as on Windows), no
// multi-line values.
using IniDoc = CSimpleIniTempl<char, IniNoCase, SI_ConvertA<char>>;

} // namespace korvo_ini

namespace {

using korvo_ini::IniDoc;

constexpr int kMaxValueChars = 255;

QString resolvedFile(const QString& iniFile) {
    return iniFile.isEmpty() ? DefaultIniFile() : iniFile;
}

void prepare(IniDoc& doc) {
    doc.SetUnicode(true);
    doc.SetMultiKey(true);
    doc.SetMultiLine(false);
    doc.SetSpaces(false);
}

// A NUL byte would end the parse early and the next write would drop the rest of the file.
bool loadInto(IniDoc& doc, QByteArray data) {
    data.replace('\0', QByteArray());
    return doc.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
}

// The raw value of the first matching key, or nothing when the section or key is missing.
std::optional<QString> lookup(const IniDoc& doc, const QString& section, const QString& key) {
    IniDoc::TNamesDepend values;
    if (!doc.GetAllValues(section.toUtf8().constData(), key.toUtf8().constData(), values) ||
        values.empty())
        return std::nullopt;
    const char* first = values.front().pItem;
    int order = values.front().nOrder;
    for (const auto& v : values) {
        if (v.nOrder < order) {
            order = v.nOrder;
            first = v.pItem;
        }
    }
    return korvo_ini::fromUtf8(first);
}

// The file's bytes; nothing when it is missing, no regular file or cannot be read whole.
std::optional<QByteArray> fileBytes(const QString& file) {
    constexpr qint64 kMaxIniBytes = 64 * 1024 * 1024;
    QByteArray data;
    if (RegularFile::Read(file, kMaxIniBytes, data) != RegularFile::Result::Ok)
        return std::nullopt;
    return data;
}

QString cutToBuffer(QString text) {
    if (text.size() > kMaxValueChars) {
        int n = kMaxValueChars;
        if (text.at(n - 1).isHighSurrogate())
            --n;
        text.truncate(n);
    }
    return text;
}

// Handset replies reach the INI; a line break or NUL in them must not start a new line.
QString withoutLineBreaks(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text.remove(QChar(0));
    return text;
}

QLocale userLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

std::optional<float> parseNumber(const QString& text) {
    bool ok = false;
    const float v = QLocale().toFloat(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

float numberOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return parseNumber(value.toString()).value_or(0.0f);
    return value.toFloat();
}

QString numberText(float value) {
    const QLocale locale = userLocale();
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f)
        return locale.toString(static_cast<qlonglong>(value));
    return locale.toString(static_cast<double>(value), 'g', 7);
}

// The value of a key in `doc`, the spelling of an existing key kept as on Windows.
bool setValue(IniDoc& doc, const QString& section, const QString& key, const QString& value) {
    const QByteArray sectionUtf8 = withoutLineBreaks(section).toUtf8();
    const QByteArray keyUtf8 = withoutLineBreaks(key).toUtf8();
    const QByteArray valueUtf8 = withoutLineBreaks(value).toUtf8();
    if (keyUtf8.trimmed().isEmpty())
        return false;
    std::string keyName = keyUtf8.toStdString();
    if (const IniDoc::TKeyVal* keys = doc.GetSection(sectionUtf8.constData())) {
        const auto found = keys->find(IniDoc::Entry(keyName.c_str()));
        if (found != keys->end())
            keyName = found->first.pItem;
    }
    return doc.SetValue(sectionUtf8.constData(), keyName.c_str(), valueUtf8.constData(), nullptr,
                        true) >= 0;
}

} // namespace

QString DefaultIniFile() {
    return Sy.Paths.Storage + QStringLiteral("/config/Korvo.ini");
}

float ReadIniNum(const QString& section, const QString& key, const QVariant& defaultValue,
                 const QString& iniFile) {
    return IniText::read(iniFile).num(section, key, defaultValue);
}

std::optional<int32_t> IniNumberToInt(double value, int32_t minimum, int32_t maximum) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::nearbyint(value);
    if (whole < minimum || whole > maximum)
        return std::nullopt;
    return static_cast<int32_t>(whole);
}

int32_t ReadIniInt(const QString& section, const QString& key, int32_t fallback, int32_t minimum,
                   int32_t maximum, const QString& iniFile) {
    return IniText::read(iniFile).integer(section, key, fallback, minimum, maximum);
}

QString ReadIniStr(const QString& section, const QString& key, const QString& iniFile,
                   const QString& defaultValue) {
    return IniText::read(iniFile).str(section, key, defaultValue);
}

bool WriteIniNum(const QString& section, const QString& key, float value, const QString& iniFile) {
    return UpdateIni([&](IniText& ini) { return ini.setNum(section, key, value); }, iniFile);
}

bool WriteIniStr(const QString& section, const QString& key, const QString& value,
                 const QString& iniFile) {
    return UpdateIni([&](IniText& ini) { return ini.setStr(section, key, value); }, iniFile);
}

struct IniText::Doc {
    Doc() { prepare(ini); }
    IniDoc ini;
};

IniText::IniText() : m_doc(std::make_unique<Doc>()) {}

IniText::IniText(const QByteArray& bytes) : IniText() {
    if (!loadInto(m_doc->ini, bytes))
        m_doc = std::make_unique<Doc>();
}

IniText::IniText(IniText&&) noexcept = default;
IniText& IniText::operator=(IniText&&) noexcept = default;
IniText::~IniText() = default;

IniText IniText::read(const QString& iniFile) {
    const std::optional<QByteArray> bytes = fileBytes(resolvedFile(iniFile));
    return bytes ? IniText(*bytes) : IniText();
}

QString IniText::str(const QString& section, const QString& key,
                     const QString& defaultValue) const {
    const std::optional<QString> text = lookup(m_doc->ini, section, key);
    if (text)
        return cutToBuffer(*text);
    return cutToBuffer(defaultValue.isEmpty() ? kNoValue : defaultValue);
}

float IniText::num(const QString& section, const QString& key, const QVariant& defaultValue) const {
    const float fallback = numberOf(defaultValue);
    const std::optional<QString> text = lookup(m_doc->ini, section, key);
    if (!text)
        return fallback;
    return parseNumber(cutToBuffer(*text)).value_or(fallback);
}

int32_t IniText::integer(const QString& section, const QString& key, int32_t fallback,
                         int32_t minimum, int32_t maximum) const {
    const std::optional<QString> text = lookup(m_doc->ini, section, key);
    if (!text)
        return fallback;
    const std::optional<float> number = parseNumber(cutToBuffer(*text));
    if (!number)
        return fallback;
    return IniNumberToInt(*number, minimum, maximum).value_or(fallback);
}

bool IniText::setStr(const QString& section, const QString& key, const QString& value) {
    return setValue(m_doc->ini, section, key, value);
}

bool IniText::setNum(const QString& section, const QString& key, float value) {
    return setValue(m_doc->ini, section, key, numberText(value));
}

QByteArray IniText::bytes() const {
    std::string out;
    if (m_doc->ini.Save(out) < 0)
        return QByteArray();
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

bool UpdateIni(const std::function<bool(IniText&)>& change, const QString& iniFile) {
    const QString file = resolvedFile(iniFile);
    // Two Korvos writing at once keep each other's keys only under the lock: without it,
    // nothing is written.
    FileUpdateLock lock(file);
    if (!lock.locked())
        return false;
    IniText ini;
    if (QFile::exists(file)) {
        // Never replace a file we could not read: its other keys would be lost.
        const std::optional<QByteArray> bytes = fileBytes(file);
        if (!bytes || !loadInto(ini.m_doc->ini, *bytes))
            return false;
    }
    if (!change(ini))
        return false;
    std::string out;
    if (ini.m_doc->ini.Save(out) < 0)
        return false;
    lock.written =
        WriteFileAtomic(file, QByteArray(out.data(), static_cast<qsizetype>(out.size()))).ok();
    return lock.written;
}
