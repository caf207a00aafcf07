/*
 * Reads vCard files into address book entries, each a list of tagged properties, and serves them
 * through a handle-based library interface. Bytes pass in chunks through CardReader, which cuts
 * them into physical lines, joins these into logical ones, collects the lines of a card and has
 * cardToEntry map them to tags. VcardLibrary::load gathers the cards of one file or a folder tree;
 * MemoryLibrary answers queries from that list. Callers go through open, getEntries, the queries,
 * freeEntries and close, because queries find nothing before getEntries has set the number of
 * reachable entries.
 */
#include "addressbook.h"

#include "regularfile.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace AddressBook {

namespace {

// A logical line beyond this is dropped (no field needs more); whole files up to
// kMaxVcardFileBytes are read line by line.
constexpr qsizetype kMaxLineBytes = 1 << 20;
// 64 KiB at a time. A piece may end anywhere, so CardReader carries its state from one to the
// next.
constexpr qint64 kChunkBytes = 1 << 16;

// One logical line, its parameters sorted out. The value stays in bytes, since encoding and
// character set have to be known before it can become text.
struct Line {
    QString name;      // upper case, group dropped
    QStringList types; // lower case
    QString encoding;  // upper case
    QString charset;
    QString omitYear; // Apple's mark of a birthday without a year
    QByteArray rawValue;
};

// Splits at an unescaped character.
QStringList splitUnescaped(const QString& text, QChar sep) {
    // The backslashes stay in the parts, so each can go through unescape() afterwards: "A\;B;C"
    // gives "A\;B" and "C". Unescaping first would turn the escaped semicolon into a separator.
    // Empty text gives one empty part.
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
        // "\n" becomes a blank, any other escaped character stands for itself, and a single
        // backslash at the very end is kept.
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
            // "=C3=BC" becomes the two bytes C3 and BC. A "=" without two hex digits behind it is
            // copied as it is, so damaged text loses nothing.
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
        // An unknown character set name is ignored, and the text is judged by its bytes instead.
        if (decoder.isValid())
            return decoder(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Text in Windows-1252 with umlauts is hardly ever valid UTF-8: a lone byte FC is an error
    // there and reads as "ü" in the fallback. UTF-8 has to be tried first, because the fallback
    // would take its bytes as well, with wrong characters.
    if (!utf8.hasError())
        return text;
    QStringDecoder ansi("windows-1252");
    return ansi.isValid() ? ansi(bytes) : QString::fromLatin1(bytes);
}

bool parseLine(const QByteArray& raw, Line& line) {
    const qsizetype colon = raw.indexOf(':');
    // No colon, or nothing in front of it, means no property; the line is dropped.
    if (colon <= 0)
        return false;
    const QList<QByteArray> head = raw.left(colon).split(';');
    QByteArray name = head.first().trimmed().toUpper();
    // "item1.TEL;TYPE=CELL;HOME:123" has the group "item1", which goes; what remains is the name
    // TEL, the types "cell" and "home" and the value "123".
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    line.name = QString::fromLatin1(name);
    line.rawValue = raw.mid(colon + 1);
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString param = QString::fromLatin1(head.at(i)).trimmed();
        const qsizetype eq = param.indexOf(u'=');
        // vCard 2.1 writes types without "TYPE=", so a bare word is taken as one.
        const QString key = eq < 0 ? QStringLiteral("TYPE") : param.left(eq).toUpper();
        QString value = eq < 0 ? param : param.mid(eq + 1);
        // Quotes may enclose a whole list: TYPE="work,voice" gives two types.
        value.remove(u'"');
        if (key == QLatin1String("TYPE")) {
            for (const QString& t : value.split(u','))
                line.types << t.toLower();
        } else if (key == QLatin1String("ENCODING")) {
            line.encoding = value.toUpper();
        } else if (key == QLatin1String("CHARSET")) {
            line.charset = value;
        } else if (key == QLatin1String("X-APPLE-OMIT-YEAR")) {
            line.omitYear = value;
        }
        // The bare form of 2.1 applies to the encoding too; the word then also stands among the
        // types.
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

bool birthdayOf(QString text, const QString& omitYear, uint64_t& fileTime) {
    text = text.trimmed();
    if (text.startsWith(QLatin1String("--")))
        return false; // no year
    if (!omitYear.isEmpty() && text.startsWith(omitYear))
        return false;
    // Ten characters cover "1970-05-17"; without the hyphens that is "19700517". In the basic form
    // "19700517T0" remains, of which only the first eight are read. "1970-5-17" leaves seven
    // characters and is refused.
    const QString digits = text.left(10).remove(u'-');
    if (digits.size() < 8)
        return false;
    bool ok[3];
    const int y = digits.left(4).toInt(&ok[0]);
    const int m = digits.mid(4, 2).toInt(&ok[1]);
    const int d = digits.mid(6, 2).toInt(&ok[2]);
    // A FILETIME starts in 1601; an earlier year would give a negative number of days, which the
    // unsigned result cannot hold.
    if (!ok[0] || !ok[1] || !ok[2] || !QDate(y, m, d).isValid() || y < 1601)
        return false;
    fileTime = FileTimeOfDate(y, m, d);
    return true;
}

Entry cardToEntry(const QList<Line>& lines) {
    Entry entry;
    QList<uint32_t> set;
    // The first value of a tag wins, and later ones are ignored. The order of lines in the card
    // therefore decides which of two home numbers is kept.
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
            // Split before unescaping, so an escaped semicolon stays inside its name. value()
            // gives an empty text for parts the line does not have, and those add nothing. Of
            // several middle names, "Maria,Eva", only "Maria" is taken.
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
            // "voice" and "pref" say nothing about the place, so a number with only these counts
            // as untyped.
            QStringList kinds = types;
            kinds.removeAll(QLatin1String("voice"));
            kinds.removeAll(QLatin1String("pref"));
            uint32_t tag;
            // Fax is tested first because such a number is usually typed "work" or "home" too, and
            // would otherwise land among the phones. In the same way "cell" goes before "work".
            if (types.contains(QLatin1String("fax")))
                tag = work ? Tag::BusinessFax : Tag::HomeFax;
            else if (types.contains(QLatin1String("cell")))
                tag = Tag::MobilePhone;
            else if (work)
                tag = Tag::BusinessPhone;
            else if (kinds.isEmpty() || types.contains(QLatin1String("home")))
                tag = Tag::HomePhone; // typed HOME, or untyped while the home number is free
            else
                continue; // a pager, a car phone...: nowhere to go
            add(tag, number);
        } else if (line.name == QLatin1String("EMAIL")) {
            // Collected first and added after the loop, since all addresses of the card share one
            // property.
            emails << cut(unescape(value).trimmed());
        } else if (line.name == QLatin1String("BDAY")) {
            uint64_t ft = 0;
            // A birthday that cannot be used leaves the tag free, so a later BDAY line can still
            // fill it.
            if (!set.contains(Tag::Birthday) && birthdayOf(value, line.omitYear, ft)) {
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
            // The standard's order is box, extension, street, city, region, postal code, country;
            // box, extension and region are not taken over. Each part is added by itself, so a
            // second home address fills in only what the first left empty.
            put(work ? Tag::BusinessStreet : Tag::HomeStreet, 2);
            put(work ? Tag::BusinessCity : Tag::HomeCity, 3);
            put(work ? Tag::BusinessPostalCode : Tag::HomePostalCode, 5);
            put(work ? Tag::BusinessCountry : Tag::HomeCountry, 6);
        } else if (line.name == QLatin1String("URL")) {
            add(types.contains(QLatin1String("work")) ? Tag::BusinessHomePage : Tag::HomePage,
                unescape(value));
        }
    }
    // The addresses go in twice: the first as a single value, the full list as a multiple one, for
    // callers that ask for either tag.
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

// Cards from bytes handed in pieces: byte-order marks, unfolding, quoted-printable soft
// breaks; the values of pictures, sounds and keys are dropped as they come.
class CardReader {
public:
    // Keeps a reference: the list has to outlive the reader, and cards appear in it while feeding
    // is still going on.
    explicit CardReader(QList<Entry>& entries) : m_entries(entries) {}

    void feed(QByteArray bytes) {
        // A byte-order mark is looked for at the start of the first piece only, so that piece has
        // to hold it whole.
        if (m_first) {
            m_first = false;
            if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
                // The decoder is kept as a member because it remembers a character cut between two
                // pieces. From here on the reader works on UTF-8 whatever the file held.
                m_utf16.emplace(bytes.startsWith("\xFF") ? QStringDecoder::Utf16LE
                                                         : QStringDecoder::Utf16BE);
                bytes.remove(0, 2);
            } else if (bytes.startsWith("\xEF\xBB\xBF")) {
                bytes.remove(0, 3);
            }
        }
        if (m_utf16)
            bytes = QString((*m_utf16)(bytes)).toUtf8();
        const char* d = bytes.constData();
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        // A piece ending in CR has already closed its line; without this check the LF that follows
        // would count as an additional empty line.
        if (m_afterCr && n > 0 && d[0] == '\n')
            i = 1; // the LF of a CR LF cut between two pieces
        m_afterCr = false;
        qsizetype start = i;
        for (; i < n; ++i) {
            const char c = d[i];
            if (c != '\r' && c != '\n')
                continue;
            // CR, LF and CR LF each end a line.
            keep(d + start, i - start);
            physical();
            if (c == '\r') {
                if (i + 1 < n && d[i + 1] == '\n')
                    ++i;
                else if (i + 1 == n)
                    m_afterCr = true;
            }
            start = i + 1;
        }
        // What follows the last line end waits in m_physical for the next piece or for finish().
        keep(d + start, n - start);
    }

    // The end of the bytes: a last card without its end is kept.
    void finish() {
        // The order matters: the unfinished physical line may belong to the pending one, flush()
        // hands that over to the card, and only then is the card complete.
        if (!m_physical.isEmpty())
            physical();
        flush();
        if (m_inCard)
            take();
    }

    bool full() const { return m_entries.size() >= kMaxEntries; }

private:
    // Part of a physical line; beyond the cap only enough to know it is too long.
    void keep(const char* data, qsizetype size) {
        // One byte more than the cap is kept, so that physical() can see the line is too long
        // while memory stays bounded.
        const qsizetype room = kMaxLineBytes + 1 - m_physical.size();
        if (room > 0)
            m_physical.append(data, std::min(size, room));
    }

    static bool dropped(const QByteArray& line) {
        qsizetype end = 0;
        while (end < line.size() && line.at(end) != ':' && line.at(end) != ';')
            ++end;
        // The name is cut out as in parseLine, group included, so "item1.PHOTO" is recognised.
        // Without a dot, lastIndexOf gives -1 and mid(0) keeps the whole name.
        QByteArray name = line.left(end).trimmed().toUpper();
        name = name.mid(name.lastIndexOf('.') + 1);
        return name == "PHOTO" || name == "SOUND" || name == "KEY";
    }

    void physical() {
        QByteArray p = std::move(m_physical);
        m_physical.clear();
        // A line starting with a blank or TAB continues the one before it, without that first
        // character. While skipping, it is thrown away, and so a folded picture takes up no room.
        if (m_havePending && (p.startsWith(' ') || p.startsWith('\t'))) {
            if (!m_skipping)
                m_pending.append(p.constData() + 1, p.size() - 1);
        } else if (m_havePending && !m_skipping && m_pending.endsWith('=') &&
                   m_pending.left(m_pending.indexOf(':')).toUpper().contains("QUOTED-PRINTABLE")) {
            m_pending.chop(1);
            m_pending += p;
        } else {
            // Only a line that continues nothing shows that the pending one is complete, so lines
            // are handed on one step late and finish() has to deliver the last.
            flush();
            m_havePending = true;
            m_skipping = dropped(p);
            if (!m_skipping)
                m_pending = std::move(p);
        }
        if (m_pending.size() > kMaxLineBytes) {
            // The line is marked as skipped, not just emptied, so its further continuations are
            // dropped too.
            m_skipping = true;
            m_pending.clear();
        }
    }

    void flush() {
        if (m_havePending && !m_skipping)
            logical(m_pending);
        m_pending.clear();
        m_havePending = false;
        m_skipping = false;
    }

    void logical(const QByteArray& raw) {
        Line line;
        if (!parseLine(raw, line))
            return;
        const QString value = QString::fromLatin1(line.rawValue).trimmed().toUpper();
        if (line.name == QLatin1String("BEGIN") && value == QLatin1String("VCARD")) {
            m_inCard = true;
            // A BEGIN inside an open card starts afresh; the lines gathered until then are
            // dropped.
            m_card.clear();
            return;
        }
        if (line.name == QLatin1String("END") && value == QLatin1String("VCARD")) {
            if (m_inCard)
                take();
            return;
        }
        // Lines outside BEGIN and END belong to no card and are ignored.
        if (m_inCard)
            m_card << line;
    }

    void take() {
        // With the list full the card is dropped, but the state is reset all the same, so the
        // following lines are read correctly.
        if (!full())
            m_entries << cardToEntry(m_card);
        m_card.clear();
        m_inCard = false;
    }

    QList<Entry>& m_entries;
    bool m_first = true;
    std::optional<QStringDecoder> m_utf16;
    bool m_afterCr = false;
    QByteArray m_physical;
    // The logical line being put together; it can still grow until the next line shows that it is
    // finished.
    QByteArray m_pending;
    bool m_havePending = false;
    bool m_skipping = false; // the pending line's value is not kept
    QList<Line> m_card;
    bool m_inCard = false;
};

} // namespace

uint64_t FileTimeOfDate(int year, int month, int day) {
    const QDate epoch(1601, 1, 1);
    const qint64 days = epoch.daysTo(QDate(year, month, day));
    // A FILETIME counts steps of 100 ns, 10,000,000 to the second: 2 January 1601 is one day, or
    // 864,000,000,000. The date has to be valid and not before 1601.
    return uint64_t(days) * 86400ULL * 10000000ULL;
}

QList<Entry> ParseVcards(const QByteArray& bytes) {
    QList<Entry> entries;
    CardReader reader(entries);
    reader.feed(bytes);
    reader.finish();
    return entries;
}

// ---- MemoryLibrary ----------------------------------------------------------------------

bool MemoryLibrary::open(int32_t& handle) {
    // Counted even when load() fails, so this is the number of attempts, not of open handles.
    ++opens;
    if (!load())
        return false;
    // The handle is a fixed value, and the other methods do not look at theirs.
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
    // m_filled is the upper limit for the entry numbers in all later queries. Asking for 10 with 3
    // entries held makes 1 to 3 reachable.
    m_filled = int32_t(std::min<qsizetype>({qsizetype(n), entries.size(), qsizetype(kMaxEntries)}));
    return m_filled;
}

void MemoryLibrary::freeEntries(int32_t) {
    ++frees;
    // From here on queries fail again until the next getEntries; the entries themselves stay in
    // memory.
    m_filled = 0;
}

int32_t MemoryLibrary::numProps(int32_t, int32_t entry) {
    // Entries are numbered from 1, their properties from 0.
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
    // A property without texts gives an empty string and still counts as read.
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
    // failRead makes the whole property unreadable, failValueIndex just one of its values, so
    // mvCount can succeed where a single value then fails.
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

namespace {

// Reads one file into `reader`; false when it is not a readable regular file within the cap.
template <typename Stop> bool readVcardFile(const QString& path, CardReader& reader, Stop stop) {
    QFile file;
    if (RegularFile::Open(path, kMaxVcardFileBytes, file) != RegularFile::Result::Ok)
        return false;
    qint64 total = 0;
    // stop() is asked before each chunk, so a piece already read is parsed to its end and may
    // bring more cards than the caller wanted.
    while (!stop()) {
        const QByteArray chunk = file.read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        // The size was checked on opening; this holds the cap for the bytes really read. Cards
        // parsed until then stay in the reader's list, and the caller has to discard them.
        total += chunk.size();
        if (total > kMaxVcardFileBytes)
            return false; // it grew since it was opened
        reader.feed(chunk);
    }
    if (file.error() != QFileDevice::NoError)
        return false;
    reader.finish();
    return true;
}

} // namespace

QStringList VcardFiles(const QString& path) {
    const QFileInfo info(path);
    // A path that is no folder is returned whatever its ending; a missing one gives an empty list.
    if (!info.isDir())
        return info.exists() ? QStringList{path} : QStringList{};
    QStringList files;
    // Links to folders are not followed: a link back up would never end.
    QDirIterator it(path, {QStringLiteral("*.vcf")}, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The order of a folder listing is not fixed. Sorted, the same files give the same entries in
    // the same order, also when the cap cuts some off.
    std::sort(files.begin(), files.end());
    return files;
}

bool HoldsCard(const QString& path) {
    for (const QString& file : VcardFiles(path)) {
        QList<Entry> found;
        CardReader reader(found);
        // Reading ends after the chunk that completes the first card. The result is not needed: a
        // card that was found counts even if the file fails later on.
        readVcardFile(file, reader, [&] { return !found.isEmpty(); });
        if (!found.isEmpty())
            return true;
    }
    return false;
}

bool VcardLibrary::load() {
    entries.clear();
    m_skipped.clear();
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return false;
    const QStringList files = VcardFiles(m_path);
    for (const QString& path : files) {
        // Each file has a list of its own, so a file that fails halfway leaves none of its cards
        // behind.
        QList<Entry> read;
        CardReader reader(read);
        if (!readVcardFile(path, reader,
                           [&] { return entries.size() + read.size() >= kMaxEntries; })) {
            m_skipped << path;
            continue;
        }
        entries << read;
        if (entries.size() >= kMaxEntries) {
            // The last chunk may overshoot the cap; the surplus is cut off and the remaining files
            // are not opened.
            entries.resize(kMaxEntries);
            break;
        }
    }
    // One file named by the user that cannot be read is a failure, not an empty book.
    return !(files.size() == 1 && m_skipped.size() == 1 && files.first() == m_path);
}

namespace {
// Null means that instance() answers with Vcards(). The pointer is only stored and never deleted
// here, so the library set has to live as long as it is in use.
Library* g_library = nullptr;
}

VcardLibrary& Vcards() {
    // Created on the first call and the same object from then on, so its entries last until the
    // next load().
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
