/*
 * Turns the XML folder listing of an OBEX handset into directory entries. A strict XML pass comes
 * first; if it fails, its result is dropped and the text is scanned again by a tolerant reader
 * that copes with broken tags. Both readers fill a RawEntry per tag and hand it to a Collector,
 * which alone filters and converts, so the two ways follow the same rules. The permission
 * functions translate between the listing's letters, the stored bits and display text.
 */
#include "folderlisting.h"

#include "obexpacket.h"
#include "settings/debuglog.h"
#include "vcfcoders.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// Attribute texts as found, not yet converted. hasSize tells a missing size from an empty one.
struct RawEntry {
    bool folder = false;
    QString name;
    QString size;
    bool hasSize = false;
    QString modified;
    QString userPerm;
    QString groupPerm;
};

bool endsWithIgnoringCase(const QString& name, const QString& ending) {
    return ending.size() <= name.size() && name.endsWith(ending, Qt::CaseInsensitive);
}

class Collector {
public:
    Collector(const QString& dirAct, const QStringList* filter)
        : m_dirAct(dirAct), m_filter(filter) {
        // Index 0 holds a default entry, so real entries start at 1 and an empty folder gives a
        // list of one.
        m_entries.append(MmcDirEntry{});
    }

    void add(const RawEntry& r) {
        if (r.name.isEmpty())
            return; // nothing could address it
        if (r.folder) {
            // A null filter lets everything through. With a filter, folders pass only if its first
            // item is "$ADD_FOLDER"; an empty filter drops folders and files alike.
            if (m_filter &&
                (m_filter->isEmpty() || m_filter->first() != QLatin1String("$ADD_FOLDER")))
                return;
            // The "telecom" folder is hidden at the root only; the same name deeper down is
            // listed.
            if (m_dirAct == QLatin1String("Mobile:\\") &&
                r.name.compare(QLatin1String("telecom"), Qt::CaseInsensitive) == 0)
                return;
        } else if (m_filter) {
            bool wanted = false;
            for (const QString& ending : *m_filter) {
                if (endsWithIgnoringCase(r.name, ending)) {
                    wanted = true;
                    break;
                }
            }
            if (!wanted)
                return;
        }
        MmcDirEntry e;
        e.EntryType = r.folder ? 1 : 2;
        e.Name = r.name;
        // At the root m_dirAct already ends in a backslash, so "Mobile:\" and "Data" first give
        // "Mobile:\\Data"; the replacement makes it "Mobile:\Data".
        e.Path = m_dirAct + QLatin1Char('\\') + r.name;
        e.Path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        if (!r.folder) {
            // A file whose size is missing or not a decimal number gets -1, which keeps it apart
            // from an empty file with 0.
            const auto size = r.hasSize ? obex::ParseDecimal(r.size.toLatin1()) : std::nullopt;
            e.Size = size.value_or(-1);
        }
        e.Modified = obex::ParseObexTime(r.modified);
        e.UserPerm = PermissionBits(r.userPerm);
        e.GroupPerm = PermissionBits(r.groupPerm);
        m_entries.append(e);
    }

    // Moves the list out, so it is called once, as the last use of the collector.
    QList<MmcDirEntry> take() { return std::move(m_entries); }

private:
    QString m_dirAct;
    const QStringList* m_filter;
    QList<MmcDirEntry> m_entries;
};

// Takes folder and file elements at any depth. atEnd also becomes true on an error, which ends the
// loop; entries found before it are already in out, so on false the caller has to discard them.
bool parseXml(const QByteArray& raw, Collector& out) {
    QXmlStreamReader xml(raw);
    // Bounds how far entities declared in the listing may expand.
    xml.setEntityExpansionLimit(1024);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView tag = xml.name();
        if (tag != QLatin1String("folder") && tag != QLatin1String("file"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        RawEntry r;
        r.folder = tag == QLatin1String("folder");
        r.name = a.value(QLatin1String("name")).toString();
        r.hasSize = a.hasAttribute(QLatin1String("size"));
        r.size = a.value(QLatin1String("size")).toString();
        r.modified = a.value(QLatin1String("modified")).toString();
        r.userPerm = a.value(QLatin1String("user-perm")).toString();
        r.groupPerm = a.value(QLatin1String("group-perm")).toString();
        out.add(r);
    }
    return !xml.hasError();
}

// Does for the tolerant reader what QXmlStreamReader does itself. Anything not recognised stays in
// the text as written.
QString decodeEntities(const QString& v) {
    if (!v.contains(QLatin1Char('&')))
        return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != QLatin1Char('&')) {
            out += v[i];
            continue;
        }
        const qsizetype semi = v.indexOf(QLatin1Char(';'), i + 1);
        // A semicolon more than 12 places on is taken as unrelated, so a bare "&" in a name is
        // kept.
        if (semi < 0 || semi - i > 12) {
            out += v[i];
            continue;
        }
        const QString ent = v.mid(i + 1, semi - i - 1);
        QString rep;
        if (ent == QLatin1String("amp"))
            rep = QStringLiteral("&");
        else if (ent == QLatin1String("lt"))
            rep = QStringLiteral("<");
        else if (ent == QLatin1String("gt"))
            rep = QStringLiteral(">");
        else if (ent == QLatin1String("quot"))
            rep = QStringLiteral("\"");
        else if (ent == QLatin1String("apos"))
            rep = QStringLiteral("'");
        else if (ent.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint cp = ent.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                ? ent.mid(2).toUInt(&ok, 16)
                                : ent.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values beyond Unicode's range are rejected and leave rep null.
            // "&#xE4;" gives 228 and so "ä".
            if (ok && cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                const char32_t c = cp;
                rep = QString::fromUcs4(&c, 1);
            }
        }
        if (rep.isNull()) {
            out += v[i];
            continue;
        }
        out += rep;
        // The loop's own step then passes the semicolon. Decoded text is not scanned again:
        // "&amp;lt;" becomes "&lt;", not "<".
        i = semi;
    }
    return out;
}

// Reads "name = 'value'" pairs of one tag; tolerant of blanks around "=", missing closing
// quotes and unquoted values.
QHash<QString, QString> tagAttributes(const QString& t, qsizetype from) {
    QHash<QString, QString> attrs;
    qsizetype i = from;
    const qsizetype n = t.size();
    const auto skipBlanks = [&] {
        while (i < n && t[i].isSpace())
            ++i;
    };
    while (i < n) {
        skipBlanks();
        const qsizetype nameStart = i;
        while (i < n && !t[i].isSpace() && t[i] != QLatin1Char('=') && t[i] != QLatin1Char('/'))
            ++i;
        const QString name = t.mid(nameStart, i - nameStart);
        skipBlanks();
        // A word without "=" is dropped. If no name was read, i must move on by hand, or the loop
        // would stand still on a "/".
        if (i >= n || t[i] != QLatin1Char('=')) {
            if (i == nameStart)
                ++i; // a stray "/" or the like
            continue;
        }
        ++i;
        skipBlanks();
        QString value;
        if (i < n && (t[i] == QLatin1Char('"') || t[i] == QLatin1Char('\''))) {
            const QChar q = t[i++];
            const qsizetype end = t.indexOf(q, i);
            const qsizetype stop = end < 0 ? n : end;
            value = t.mid(i, stop - i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !t[i].isSpace())
                ++i;
            value = t.mid(start, i - start);
            // In "size=12/" the slash closes the tag and is not part of the value.
            if (value.endsWith(QLatin1Char('/')))
                value.chop(1);
        }
        // The first of several equal names wins. Decoding waits until the value is cut out, so an
        // "&quot;" inside cannot end it early.
        if (!name.isEmpty() && !attrs.contains(name))
            attrs.insert(name, decodeEntities(value));
    }
    return attrs;
}

void parseTolerant(const QString& text, Collector& out) {
    qsizetype pos = 0;
    while (true) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        qsizetype gt = text.indexOf(QLatin1Char('>'), lt + 1);
        const qsizetype next = text.indexOf(QLatin1Char('<'), lt + 1);
        if (gt < 0 || (next >= 0 && next < gt))
            gt = next < 0 ? text.size() : next; // an unclosed tag ends where the next begins
        const QString tag = text.mid(lt + 1, gt - lt - 1);
        pos = gt;
        bool folder = false;
        qsizetype nameLen = 0;
        // The blank after the word is required; otherwise "folder-listing" would count as a
        // folder.
        if (tag.startsWith(QLatin1String("folder")) && tag.size() > 6 && tag[6].isSpace()) {
            folder = true;
            nameLen = 6;
        } else if (tag.startsWith(QLatin1String("file")) && tag.size() > 4 && tag[4].isSpace()) {
            nameLen = 4;
        } else {
            continue;
        }
        const QHash<QString, QString> a = tagAttributes(tag, nameLen);
        RawEntry r;
        r.folder = folder;
        r.name = a.value(QStringLiteral("name"));
        r.hasSize = a.contains(QStringLiteral("size"));
        r.size = a.value(QStringLiteral("size"));
        r.modified = a.value(QStringLiteral("modified"));
        r.userPerm = a.value(QStringLiteral("user-perm"));
        r.groupPerm = a.value(QStringLiteral("group-perm"));
        out.add(r);
    }
}

} // namespace

// wellFormed may be null; it reports the strict pass only, even when the tolerant one finds
// entries.
QList<MmcDirEntry> ParseFolderListing(const QByteArray& raw, const QString& dirAct,
                                      const QStringList* filter, bool* wellFormed) {
    Collector xmlOut(dirAct, filter);
    const bool ok = parseXml(raw, xmlOut);
    if (wellFormed)
        *wellFormed = ok;
    if (ok)
        return xmlOut.take();
    DebugTrace(QStringLiteral("Warning:"),
               QStringLiteral("Folder listing not well-formed, read tolerantly"));
    // A fresh collector, so that entries gathered before the XML error do not appear twice.
    Collector lenient(dirAct, filter);
    parseTolerant(UFT8Dec(raw), lenient);
    return lenient.take();
}

// Only capital letters count: "RW" gives 1 + 4 = 5, "rw" gives 0.
int16_t PermissionBits(const QString& letters) {
    int16_t bits = 0;
    if (letters.contains(QLatin1Char('R')))
        bits |= 1;
    if (letters.contains(QLatin1Char('D')))
        bits |= 2;
    if (letters.contains(QLatin1Char('W')))
        bits |= 4;
    return bits;
}

// Written in the order r, w, d, not in bit order: user 7 and group 1 give "rwd/r". The slash stays
// even if a side has no rights.
QString PermissionText(int16_t user, int16_t group) {
    const auto letters = [](int16_t p) {
        QString s;
        if (p & 1)
            s += QLatin1Char('r');
        if (p & 4)
            s += QLatin1Char('w');
        if (p & 2)
            s += QLatin1Char('d');
        return s;
    };
    return letters(user) + QLatin1Char('/') + letters(group);
}
