/*
 * Converts vCard text between the handset's bytes and QString, and picks the display type and icon
 * for a file name. For reading, each line is split into name, parameters and value; the value is
 * freed from quoted-printable, then decoded by its charset, and the line is put together again
 * without the parameters that no longer apply. The order matters, because quoted-printable yields
 * bytes and only the charset step turns them into characters. Decoding does not fail: malformed
 * input is carried through as it stands or read as cp1252.
 */
#include "vcfcoders.h"

#include "text/cp1252.h"

#include <QList>

namespace {

// Leaves out 0x80 to 0x9F on purpose of its byte callers: such bytes are ordinary parts of UTF-8
// sequences. VcfEscape, which works on characters, tests that range itself.
bool isControl(uint c) {
    return c < 0x20 || c == 0x7F;
}

const char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence at `i` (0 when there is none) and its code
// point.
int utf8Sequence(const QByteArray& b, qsizetype i, char32_t& cp) {
    // Plain char may be signed, and a byte such as 0xC3 would then compare as negative, so each
    // byte is read as unsigned.
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c0 = at(i);
    int len = 0;
    char32_t min = 0;
    // The lead byte sets the length, its own payload bits and the smallest code point that needs
    // this length. C0 and C1 could only start overlong forms, and F5 upwards would exceed
    // U+10FFFF, so they count as no lead byte.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
        cp = c0 & 0x1F;
        min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        cp = c0 & 0x0F;
        min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        cp = c0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > b.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits. For C3 A9: 0x03 shifted by six is 0xC0, and with 0x29
        // this gives 0xE9, "é".
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past the
    // Unicode range. `cp` has been written by then, so it counts only when the result is not 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

struct Property {
    QByteArray group; // everything before the parameters ("N", "TEL")
    QList<QByteArray> params;
    QByteArray value;
    bool valid = false;
};

// "NAME;P1;P2:value". A line whose part before the first ":" holds blanks or nothing is
// no property line.
Property splitProperty(const QByteArray& line) {
    Property p;
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and a colon in first place (0). The result then keeps valid
    // = false, which tells the caller to pass the line through.
    if (colon <= 0)
        return p;
    const QByteArray head = line.left(colon);
    for (char c : head) {
        if (c == ' ' || c == '\t' || isControl(static_cast<unsigned char>(c)))
            return p;
    }
    const QList<QByteArray> parts = head.split(';');
    p.group = parts.first();
    p.params = parts.mid(1);
    p.value = line.mid(colon + 1);
    // A line such as ";X:1" has a colon and a clean head but no name, and is refused here.
    p.valid = !p.group.isEmpty();
    return p;
}

QString decodeWithCharset(const QByteArray& value, const QByteArray& charset) {
    const QByteArray cs = charset.toUpper();
    if (cs == "UTF-8" || cs == "UTF8")
        return UFT8Dec(value);
    // An absent or unrecognized charset ends up here as well.
    return cp1252::toUnicode(value);
}

QString blankControls(QString s) {
    for (QChar& c : s) {
        if (isControl(c.unicode()))
            c = QLatin1Char(' ');
    }
    return s;
}

} // namespace

QByteArray Latin1ToUtf8(const QString& text) {
    return text.toUtf8();
}

// Text that needs no escaping comes back as is; otherwise each byte outside plain ASCII, each "="
// and each control byte becomes "=XX", so "Müller" gives "M=C3=BCller". No soft line breaks are
// inserted, however long the result.
QByteArray Utf8QpEncode(const QString& text) {
    const QByteArray u = text.toUtf8();
    bool plain = true;
    for (char c : u) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b == '=' || isControl(b)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return u;
    QByteArray out;
    // Three output bytes per input byte is the worst case.
    out.reserve(u.size() * 3);
    for (char ch : u) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || c == '=' || isControl(c)) {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

QString UFT8Dec(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += QChar(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int len = utf8Sequence(bytes, i, cp);
        if (len == 0) {
            // Falls back one byte at a time, so mixed input survives: a lone F6 becomes "ö", and
            // decoding resumes at the next byte.
            out += cp1252::toUnicode(c);
            ++i;
            continue;
        }
        // QString holds UTF-16, so a code point above U+FFFF takes two units: U+1F600 becomes D83D
        // DE00.
        if (cp > 0xFFFF) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

QString VcfEscape(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Line breaks must be tested before the control characters, which are dropped: a break has
        // to leave a blank or the words around it would run together. CR LF counts as one break
        // and gives one blank.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
        } else if (isControl(c.unicode()) || (c.unicode() >= 0x80 && c.unicode() <= 0x9F)) {
            // C1 controls too: the undefined bytes of the code page decode to them.
            continue;
        } else if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (c == QLatin1Char(';')) {
            out += QLatin1String("\\;");
        } else {
            out += c;
        }
    }
    return out;
}

QString VcfUnescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Pairs are consumed from left to right, so an escaped backslash cannot also escape what
        // follows. Other sequences, such as a backslash before "n", and a backslash at the very
        // end stay unchanged.
        if (c == QLatin1Char('\\') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char(';') || text[i + 1] == QLatin1Char('\\'))) {
            out += text[i + 1];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray QpDecode(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // Soft line breaks, "=" before CR LF or a bare LF, vanish without output. They are tested
        // before the hex digits.
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            i += 2;
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < bytes.size()) {
            const int hi = hexValue(bytes[i + 1]);
            const int lo = hexValue(bytes[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>((hi << 4) | lo);
                i += 2;
                continue;
            }
        }
        // An "=" without two hex digits after it is kept literally, and the characters behind it
        // are read normally: "=4" at the end stays "=4".
        out += c;
    }
    return out;
}

// Rewrites a whole vCard as readable text: "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller"
// becomes "N:Müller". Lines may end in LF or CR LF; the output joins them with CR LF.
QString VcfDecodeProps(const QByteArray& text) {
    const bool endsWithBreak = text.endsWith("\r\n");
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    // A closing CR LF leaves an empty last element after the split. It is removed here and the
    // break added again at the end; keeping both would double it.
    if (endsWithBreak && !lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Property p = splitProperty(lines[i]);
        if (!p.valid) {
            out << cp1252::toUnicode(lines[i]);
            continue;
        }
        bool qp = false;
        QByteArray charset;
        QList<QByteArray> kept;
        for (const QByteArray& param : p.params) {
            // Only the comparison uses upper case; parameters that are kept retain their spelling.
            const QByteArray up = param.toUpper();
            if (up == "ENCODING=QUOTED-PRINTABLE" || up == "QUOTED-PRINTABLE") {
                qp = true;
            } else if (up.startsWith("CHARSET=")) {
                charset = param.mid(8);
            } else {
                kept << param;
            }
        }
        QByteArray value = p.value;
        if (qp) {
            // A soft line break at the end of a physical line continues the value.
            while (value.endsWith('=') && i + 1 < lines.size()) {
                // The split has already removed the line break, so the "=" must go here, before
                // QpDecode could take it and the next line's first characters for a hex pair.
                // Advancing `i` keeps the outer loop from treating the joined line as a property.
                // Values not in quoted-printable skip this, so a trailing "=" there survives.
                value.chop(1);
                value += lines[++i];
            }
            value = QpDecode(value);
        }
        QByteArray head = p.group;
        for (const QByteArray& param : kept)
            head += ';' + param;
        // Control characters are blanked after decoding, because an encoded "=0D=0A" would
        // otherwise become a real break and split the property in two; it turns into two blanks.
        out << cp1252::toUnicode(head) + QLatin1Char(':') +
                   blankControls(decodeWithCharset(value, charset));
    }
    QString result = out.join(QLatin1String("\r\n"));
    if (endsWithBreak)
        result += QLatin1String("\r\n");
    return result;
}

// Sets the general text and the "unknown" icon first, so both outputs are filled even when no row
// matches. "photo.jpg" ends up as "Bild JPG" with the icon "bmp".
void GetFileTypeInfo(const QString& fileName, QString& typeText, QString& iconKey) {
    const QString ext = fileName.size() >= 3 ? fileName.right(3).toUpper() : QString();
    typeText = ext.isEmpty() ? QStringLiteral("Datei") : QStringLiteral("Datei ") + ext;
    iconKey = QStringLiteral("unknown");
    if (fileName.size() < 4)
        return;
    const QString last4 = fileName.right(4).toUpper();
    struct Row {
        const char* ending;
        const char* text; // "%1" stands for the extension
        const char* icon;
    };
    // Endings must be upper case and exactly four characters, dot included, because they are
    // compared with the upper-cased last four characters of the name.
    static const Row rows[] = {
        {".SMI", "SMS", "sms"},
        {".TXT", "Text TXT", "txt"},
        {".MMF", "Klingelton MMF", "mmf"},
        {".MID", "Klingelton %1", "mid"},
        {".SRT", "Klingelton %1", "mid"},
        {".L22", "Klingelton %1", "mid"},
        {".722", "Klingelton %1", "mid"},
        {".WAV", "Audio %1", "vmo"},
        {".AMR", "Audio %1", "vmo"},
        {".JPG", "Bild %1", "bmp"},
        {".GIF", "Bild %1", "bmp"},
        {".BMP", "Bild %1", "bmp"},
        {".PNG", "Bild %1", "bmp"},
        {".VMO", "Aufnahme VMO", "vmo"},
        {".TMO", "SMS Textmodul TMO", "tmo"},
        {".3GP", "Video 3GP", "3gp"},
        {".MP3", "Audio MP3", "mp3"},
        {".AAC", "Audio AAC", "aac"},
        {".M3U", "Playlist M3U", "m3u"},
    };
    for (const Row& r : rows) {
        if (last4 == QLatin1String(r.ending)) {
            typeText = QString::fromLatin1(r.text);
            // QString::arg expects a place marker and warns without one, so rows with a fixed text
            // skip it.
            if (typeText.contains(QLatin1String("%1")))
                typeText = typeText.arg(ext);
            iconKey = QString::fromLatin1(r.icon);
            return;
        }
    }
}
