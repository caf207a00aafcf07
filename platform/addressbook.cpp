#include "addressbook.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace AddressBook {

namespace {

constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;

struct Line {
    QString name;      // upper case, group dropped
    QStringList types; // lower case
    QString encoding;  // upper case
    QString charset;
    QByteArray rawValue;
};

// Splits at an unescaped character.
QStringList splitUnescaped(const QString& text, QChar sep) {
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        if (c == sep) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current;
    return parts;
}

QString unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text.at(++i);
            out += (n == u'n' || n == u'N') ? QChar(u' ') : n;
            continue;
        }
        // A line break inside a value never reaches a field.
        out += (c == u'\r' || c == u'\n') ? QChar(u' ') : c;
    }
    return out;
}

QByteArray qpDecode(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString decodeText(const QByteArray& bytes, const QString& charset) {
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Unfolded logical lines; quoted-printable soft breaks joined.
QList<QByteArray> logicalLines(const QByteArray& bytes) {
    QList<QByteArray> physical;
    QByteArray current;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            physical << current;
            current.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        physical << current;
    QList<QByteArray> lines;
    for (const QByteArray& p : physical) {
        if (!lines.isEmpty() && (p.startsWith(' ') || p.startsWith('\t'))) {
            lines.last() += p.mid(1);
            continue;
        }
        if (!lines.isEmpty() && lines.last().endsWith('=') &&
            lines.last().toUpper().contains("QUOTED-PRINTABLE")) {
            lines.last().chop(1);
            lines.last() += p;
            continue;
        }
        lines << p;
    }
    return lines;
}

bool parseLine(const QByteArray& raw, Line& line) {
    const qsizetype colon = raw.indexOf(':');
    if (colon <= 0)
        return false;
    const QList<QByteArray> head = raw.left(colon).split(';');
    QByteArray name = head.first().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    line.name = QString::fromLatin1(name);
    line.rawValue = raw.mid(colon + 1);
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString param = QString::fromLatin1(head.at(i)).trimmed();
        const qsizetype eq = param.indexOf(u'=');
        const QString key = eq < 0 ? QStringLiteral("TYPE") : param.left(eq).toUpper();
        QString value = eq < 0 ? param : param.mid(eq + 1);
        value.remove(u'"');
        if (key == QLatin1String("TYPE")) {
            for (const QString& t : value.split(u','))
                line.types << t.toLower();
        } else if (key == QLatin1String("ENCODING")) {
            line.encoding = value.toUpper();
        } else if (key == QLatin1String("CHARSET")) {
            line.charset = value;
        }
        if (eq < 0 && value.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0)
            line.encoding = QStringLiteral("QUOTED-PRINTABLE");
    }
    return true;
}

QString valueText(const Line& line) {
    QByteArray bytes = line.rawValue;
    if (line.encoding == QLatin1String("QUOTED-PRINTABLE"))
        bytes = qpDecode(bytes);
    return decodeText(bytes, line.charset);
}

QString cut(const QString& text) {
    return text.left(kMaxText);
}

bool birthdayOf(QString text, uint64_t& fileTime) {
    text = text.trimmed();
    if (text.startsWith(QLatin1String("--")))
        return false; // no year
    const QString digits = text.left(10).remove(u'-');
    if (digits.size() < 8)
        return false;
    bool ok[3];
    const int y = digits.left(4).toInt(&ok[0]);
    const int m = digits.mid(4, 2).toInt(&ok[1]);
    const int d = digits.mid(6, 2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || !QDate(y, m, d).isValid() || y < 1601)
        return false;
    fileTime = FileTimeOfDate(y, m, d);
    return true;
}

Entry cardToEntry(const QList<Line>& lines) {
    Entry entry;
    QList<uint32_t> set;
    auto add = [&](uint32_t tag, const QString& text) {
        if (set.contains(tag))
            return;
        set << tag;
        Property p;
        p.tag = tag;
        p.texts << cut(text);
        entry << p;
    };
    QStringList emails;
    for (const Line& line : lines) {
        const QString value = valueText(line);
        const QStringList types = line.types;
        if (line.name == QLatin1String("N")) {
            const QStringList parts = splitUnescaped(value, u';');
            if (!parts.value(0).isEmpty())
                add(Tag::Surname, unescape(parts.value(0)));
            if (!parts.value(1).isEmpty())
                add(Tag::GivenName, unescape(parts.value(1)));
            if (!parts.value(2).isEmpty())
                add(Tag::MiddleName, unescape(splitUnescaped(parts.value(2), u',').value(0)));
        } else if (line.name == QLatin1String("FN")) {
            add(Tag::DisplayName, unescape(value));
        } else if (line.name == QLatin1String("NICKNAME")) {
            add(Tag::NickName, unescape(splitUnescaped(value, u',').value(0)));
        } else if (line.name == QLatin1String("ORG")) {
            add(Tag::Company, unescape(splitUnescaped(value, u';').value(0)));
        } else if (line.name == QLatin1String("TEL")) {
            QString number = unescape(value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            const bool work = types.contains(QLatin1String("work"));
            uint32_t tag;
            if (types.contains(QLatin1String("fax")))
                tag = work ? Tag::BusinessFax : Tag::HomeFax;
            else if (types.contains(QLatin1String("cell")))
                tag = Tag::MobilePhone;
            else if (work)
                tag = Tag::BusinessPhone;
            else
                tag = Tag::HomePhone; // typed HOME, or untyped while the home number is free
            add(tag, number);
        } else if (line.name == QLatin1String("EMAIL")) {
            emails << cut(unescape(value).trimmed());
        } else if (line.name == QLatin1String("BDAY")) {
            uint64_t ft = 0;
            if (!set.contains(Tag::Birthday) && birthdayOf(value, ft)) {
                set << Tag::Birthday;
                Property p;
                p.tag = Tag::Birthday;
                p.fileTime = ft;
                entry << p;
            }
        } else if (line.name == QLatin1String("ADR")) {
            const QStringList parts = splitUnescaped(value, u';');
            const bool work = types.contains(QLatin1String("work"));
            auto put = [&](uint32_t tag, int i) {
                if (!parts.value(i).isEmpty())
                    add(tag, unescape(parts.value(i)));
            };
            put(work ? Tag::BusinessStreet : Tag::HomeStreet, 2);
            put(work ? Tag::BusinessCity : Tag::HomeCity, 3);
            put(work ? Tag::BusinessPostalCode : Tag::HomePostalCode, 5);
            put(work ? Tag::BusinessCountry : Tag::HomeCountry, 6);
        } else if (line.name == QLatin1String("URL")) {
            add(types.contains(QLatin1String("work")) ? Tag::BusinessHomePage : Tag::HomePage,
                unescape(value));
        }
    }
    if (!emails.isEmpty()) {
        Property first;
        first.tag = Tag::EmailAddress;
        first.texts << emails.first();
        entry << first;
        Property all;
        all.tag = Tag::ContactEmails;
        all.texts = emails;
        entry << all;
    }
    return entry;
}

} // namespace

uint64_t FileTimeOfDate(int year, int month, int day) {
    const QDate epoch(1601, 1, 1);
    const qint64 days = epoch.daysTo(QDate(year, month, day));
    return uint64_t(days) * 86400ULL * 10000000ULL;
}

QList<Entry> ParseVcards(const QByteArray& bytes) {
    QList<Entry> entries;
    QList<Line> card;
    bool inCard = false;
    for (const QByteArray& raw : logicalLines(bytes)) {
        Line line;
        if (!parseLine(raw, line))
            continue;
        const QString value = QString::fromLatin1(line.rawValue).trimmed().toUpper();
        if (line.name == QLatin1String("BEGIN") && value == QLatin1String("VCARD")) {
            inCard = true;
            card.clear();
            continue;
        }
        if (line.name == QLatin1String("END") && value == QLatin1String("VCARD")) {
            if (inCard && entries.size() < kMaxEntries)
                entries << cardToEntry(card);
            inCard = false;
            continue;
        }
        if (inCard)
            card << line;
    }
    return entries;
}

// ---- MemoryLibrary ----------------------------------------------------------------------

bool MemoryLibrary::open(int32_t& handle) {
    ++opens;
    if (!load())
        return false;
    handle = 1;
    return true;
}

void MemoryLibrary::close(int32_t) {
    ++closes;
}

int32_t MemoryLibrary::numEntries(int32_t) {
    return int32_t(std::min<qsizetype>(entries.size(), kMaxEntries));
}

int32_t MemoryLibrary::getEntries(int32_t, int32_t n) {
    m_filled = int32_t(std::min<qsizetype>({qsizetype(n), entries.size(), qsizetype(kMaxEntries)}));
    return m_filled;
}

void MemoryLibrary::freeEntries(int32_t) {
    ++frees;
    m_filled = 0;
}

int32_t MemoryLibrary::numProps(int32_t, int32_t entry) {
    if (entry < 1 || entry > m_filled)
        return 0;
    return int32_t(entries.at(entry - 1).size());
}

uint32_t MemoryLibrary::propTag(int32_t, int32_t entry, int32_t index) {
    if (entry < 1 || entry > m_filled || index < 0 || index >= entries.at(entry - 1).size())
        return 0;
    return entries.at(entry - 1).at(index).tag;
}

const Property* MemoryLibrary::find(int32_t entry, uint32_t tag) const {
    if (entry < 1 || entry > m_filled)
        return nullptr;
    for (const Property& p : entries.at(entry - 1)) {
        if (p.tag == tag)
            return &p;
    }
    return nullptr;
}

bool MemoryLibrary::getString(int32_t, int32_t entry, uint32_t tag, QString& value) {
    const Property* p = find(entry, tag);
    if (!p || p->failRead)
        return false;
    value = cut(p->texts.value(0));
    return true;
}

bool MemoryLibrary::mvCount(int32_t, int32_t entry, uint32_t tag, int32_t& count) {
    const Property* p = find(entry, tag);
    if (!p || p->failRead)
        return false;
    count = int32_t(p->texts.size());
    return true;
}

bool MemoryLibrary::mvData(int32_t, int32_t entry, uint32_t tag, int32_t index, QString& value) {
    const Property* p = find(entry, tag);
    if (!p || p->failRead || index == p->failValueIndex || index < 0 || index >= p->texts.size())
        return false;
    value = cut(p->texts.at(index));
    return true;
}

bool MemoryLibrary::sysTime(int32_t, int32_t entry, uint32_t tag, uint64_t& fileTime) {
    const Property* p = find(entry, tag);
    if (!p || p->failRead)
        return false;
    fileTime = p->fileTime;
    return true;
}

// ---- VcardLibrary -----------------------------------------------------------------------

bool VcardLibrary::load() {
    entries.clear();
    const QFileInfo info(m_path);
    if (m_path.isEmpty() || !info.exists())
        return false;
    QStringList files;
    if (info.isDir()) {
        const QDir dir(m_path);
        for (const QString& name : dir.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.VCF")},
                                                 QDir::Files, QDir::Name))
            files << dir.filePath(name);
    } else if (info.isFile()) {
        files << m_path;
    } else {
        return false;
    }
    for (const QString& path : files) {
        QFile file(path);
        if (QFileInfo(path).size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
            continue;
        entries << ParseVcards(file.readAll());
        if (entries.size() >= kMaxEntries) {
            entries.resize(kMaxEntries);
            break;
        }
    }
    return true;
}

namespace {
Library* g_library = nullptr;
}

VcardLibrary& Vcards() {
    static VcardLibrary real;
    return real;
}

Library& Library::instance() {
    return g_library ? *g_library : Vcards();
}

void Library::setInstance(Library* library) {
    g_library = library;
}

} // namespace AddressBook
