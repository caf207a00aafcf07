/*
 * Builds the OBEX packets sent to the handset and takes received ones apart. Building goes from
 * the inside out: text becomes bytes, a header wraps them with id and length, and Packet wraps the
 * headers with the opcode. On the way in, FrameLength measures a frame, WalkHeaders splits its
 * data after code and length, and ParseAppParams splits an application-parameter value further.
 * The functions keep no state, and the parsers check lengths before they read and report bad input
 * by their return value.
 */
#include "obexpacket.h"

#include <limits>

namespace obex {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// High byte first, as OBEX sends its numbers; bits above the sixteenth are lost.
void appendU16(QByteArray& b, int v) {
    b += static_cast<char>((v >> 8) & 0xFF);
    b += static_cast<char>(v & 0xFF);
}

uint8_t byteAt(const QByteArray& b, qsizetype i) {
    return static_cast<uint8_t>(b[i]);
}

QByteArray fromHex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

} // namespace

// On false, `headers` still holds the ones read before the damage, so a caller must look at the
// result first.
bool WalkHeaders(const QByteArray& data, QList<Header>& headers) {
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        Header h;
        h.id = byteAt(data, i);
        // The top two bits of the id give the form: 0 and 1 have a two-byte length, 2 a single
        // byte, 3 a four-byte number. The bytes 49 00 05 41 42 are thus header 0x49 with the value
        // "AB".
        switch (h.id >> 6) {
        case 0:
        case 1: {
            if (i + 3 > n)
                return false;
            const int len = (byteAt(data, i + 1) << 8) | byteAt(data, i + 2);
            // The length counts its own three leading bytes. A smaller one must be refused,
            // because a length of 0 would keep `i` in place and the loop would not end.
            if (len < 3 || i + len > n)
                return false;
            h.value = data.mid(i + 3, len - 3);
            i += len;
            break;
        }
        case 2:
            if (i + 2 > n)
                return false;
            h.value = data.mid(i + 1, 1);
            h.number = byteAt(data, i + 1);
            i += 2;
            break;
        default:
            if (i + 5 > n)
                return false;
            h.value = data.mid(i + 1, 4);
            h.number = (uint32_t(byteAt(data, i + 1)) << 24) |
                       (uint32_t(byteAt(data, i + 2)) << 16) |
                       (uint32_t(byteAt(data, i + 3)) << 8) | uint32_t(byteAt(data, i + 4));
            i += 5;
            break;
        }
        headers.append(h);
    }
    return true;
}

// The pointer leads into the caller's list and holds only while that list lives unchanged. Of
// several headers with the same id the first wins.
const Header* FindHeader(const QList<Header>& headers, uint8_t id) {
    for (const Header& h : headers) {
        if (h.id == id)
            return &h;
    }
    return nullptr;
}

// 0 means too few bytes to tell yet, -1 a length that cannot be right. A positive result may
// exceed buf.size() while the frame is still arriving.
int FrameLength(const QByteArray& buf) {
    if (buf.size() < 3)
        return 0;
    const int len = (byteAt(buf, 1) << 8) | byteAt(buf, 2);
    return len < 3 ? -1 : len;
}

bool ParseAppParams(const QByteArray& value, QList<AppParam>& params) {
    qsizetype i = 0;
    while (i < value.size()) {
        if (i + 2 > value.size())
            return false;
        AppParam p;
        p.tag = byteAt(value, i);
        // Unlike a header's length, this one counts only the value: 32 01 02 is tag 0x32 with the
        // one byte 02. An empty value is allowed.
        const int len = byteAt(value, i + 1);
        if (i + 2 + len > value.size())
            return false;
        p.value = value.mid(i + 2, len);
        params.append(p);
        i += 2 + len;
    }
    return true;
}

// `addend` stands for bytes that are counted but not part of `text`, such as the three of the
// framing. Only 16 bits are kept, so the sum must not exceed 65535.
QByteArray Len2Bytes(const QByteArray& text, int addend) {
    QByteArray b;
    appendU16(b, static_cast<int>((text.size() + addend) & 0xFFFF));
    return b;
}

QByteArray Len4Bytes(const QByteArray& text, qint64 addend) {
    const auto v = static_cast<quint32>((text.size() + addend) & 0xFFFFFFFF);
    QByteArray b;
    b += static_cast<char>(v >> 24);
    b += static_cast<char>((v >> 16) & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
    b += static_cast<char>(v & 0xFF);
    return b;
}

QString StrToHex(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto u = static_cast<uint8_t>(c);
        s += QLatin1Char(kHexDigits[u >> 4]);
        s += QLatin1Char(kHexDigits[u & 0x0F]);
    }
    return s;
}

std::optional<qint64> HexToLong(const QString& hex) {
    // Sixteen digits fill 64 bits exactly, so the shifts below lose nothing. Values with the top
    // bit set are refused at the end because they do not fit qint64.
    if (hex.isEmpty() || hex.size() > 16)
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | static_cast<quint64>(d);
    }
    if (v > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return static_cast<qint64>(v);
}

std::optional<qint64> BigEndianNumber(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > 8)
        return std::nullopt;
    // The detour through hex text reuses its range check: the bytes 01 00 become "0100" and then
    // 256.
    return HexToLong(StrToHex(bytes));
}

std::optional<qint64> ParseDecimal(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    // Eighteen digits always fit qint64, so the sum needs no overflow check. Leading zeros count
    // as digits, and a sign is refused, so the result is never negative.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    qint64 v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Writes the clock fields of `t` as they are, without a zone mark; ParseObexTime reads such a text
// back as local time.
QString ObexTime(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString ObexTimeNow() {
    return ObexTime(QDateTime::currentDateTime());
}

QDateTime ParseObexTime(const QString& text) {
    if (text.size() != 15)
        return {};
    for (int i = 0; i < 15; ++i) {
        // Position 8 holds the separator and is not compared.
        if (i == 8)
            continue;
        // isDigit() also accepts digits of other scripts, hence the ASCII bound.
        if (!text[i].isDigit() || text[i].unicode() > 0x7F)
            return {};
    }
    const auto num = [&](int from, int len) { return QStringView(text).mid(from, len).toInt(); };
    const QDate d(num(0, 4), num(4, 2), num(6, 2));
    const QTime t(num(9, 2), num(11, 2), num(13, 2));
    // Digits alone do not make a date: month 13 or hour 25 ends here with an invalid QDateTime.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::LocalTime);
}

// Takes the line out of the caller's text. An empty result can be a blank line as well as the end,
// so a loop should test `text` itself: "\r\nA" first gives "" and leaves "A".
QString PopLine(QString& text) {
    const qsizetype p = text.indexOf(QLatin1String("\r\n"));
    if (p < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    QString line = text.left(p);
    text.remove(0, p + 2);
    return line;
}

QByteArray Utf16Be(const QString& text) {
    QByteArray b;
    b.reserve(text.size() * 2);
    for (QChar c : text)
        appendU16(b, c.unicode());
    return b;
}

namespace {

// Packets and two-byte-length headers share one framing: a lead byte, then a length that
// counts these three bytes too.
QByteArray framed(uint8_t lead, const QByteArray& body) {
    QByteArray f;
    f += static_cast<char>(lead);
    // The 3 adds the lead byte and the length field: a body of two bytes gets the length 00 05.
    f += Len2Bytes(body, 3);
    f += body;
    return f;
}

} // namespace

QByteArray Packet(uint8_t opcode, const QByteArray& rest) {
    return framed(opcode, rest);
}

QByteArray Header2(uint8_t id, const QByteArray& value) {
    return framed(id, value);
}

QByteArray NameHeader(const QString& name) {
    QByteArray v = Utf16Be(name);
    // The name ends with a 16-bit zero, so even an empty name makes a header of five bytes.
    v += '\0';
    v += '\0';
    return Header2(HiName, v);
}

// A header with a four-byte number carries no length field, so it cannot go through framed().
QByteArray LengthHeader(quint32 total) {
    QByteArray h;
    h += static_cast<char>(HiLength);
    h += static_cast<char>(total >> 24);
    h += static_cast<char>((total >> 16) & 0xFF);
    h += static_cast<char>((total >> 8) & 0xFF);
    h += static_cast<char>(total & 0xFF);
    return h;
}

QByteArray TimeHeader(const QString& obexTime) {
    return Header2(HiTime, obexTime.toLatin1());
}

QByteArray ConnectPacket(int target) {
    QByteArray body;
    if (target == 0)
        body = fromHex("10004006") + Header2(HiTarget, fromHex("6B01CB31410611D49A770050DA3F471F"));
    else if (target == 1)
        body = fromHex("10004006") + Header2(HiTarget, QByteArray("IRMC-SYNC"));
    return Packet(OpConnect, body);
}

// The numbers must keep the meaning they have in ConnectPacket.
QString TargetDisplayName(int target) {
    if (target == 0)
        return QStringLiteral("FlexMemory / MMC");
    if (target == 1)
        return QStringLiteral("IrMC");
    return QString();
}

QByteArray DisconnectPacket() {
    return fromHex("810003");
}
QByteArray AbortPacket() {
    return fromHex("FF0003");
}
QByteArray GetContinuePacket() {
    return fromHex("830003");
}
QByteArray SetPathRootPacket() {
    // The name header here has length 3 and no terminator, which asks for the root folder.
    // NameHeader with an empty string gives other bytes and cannot replace it.
    return fromHex("8500080200010003");
}
QByteArray SetPathUpPacket() {
    return fromHex("8500050300");
}

QByteArray SetPathPacket(const QString& folder, bool create) {
    QByteArray rest;
    // The flag 0x02 tells the handset not to create a missing folder; 0x00 permits it. The zero
    // byte after it is the constants field that SETPATH requires before the headers.
    rest += static_cast<char>(create ? 0x00 : 0x02);
    rest += '\0';
    rest += NameHeader(folder);
    return Packet(OpSetPath, rest);
}

QByteArray GetListingPacket() {
    QByteArray type("x-obex/folder-listing");
    // The type is single-byte text with one closing zero, unlike the UTF-16 names.
    type += '\0';
    return Packet(OpGetFinal, Header2(HiType, type));
}

QByteArray MemoryQueryPacket(bool card, bool freeSpace) {
    // The handset expects these bytes as they stand (in the card form the parameter's length
    // byte counts one more than follows).
    if (card)
        return fromHex(
            freeSpace
                ? "83 00 1A 4C 00 17 32 13 02 10 00 5C 00 4D 00 4D 00 43 00 61 00 72 00 64 00 00"
                : "83 00 1A 4C 00 17 32 13 01 10 00 5C 00 4D 00 4D 00 43 00 61 00 72 00 64 00 00");
    // QByteArray::fromHex skips the spaces. The lengths are part of the literals, so a change to
    // one means counting them again.
    return fromHex(freeSpace ? "83 00 09 4C 00 06 32 01 02" : "83 00 09 4C 00 06 32 01 01");
}

QByteArray GetByNamePacket(const QString& name) {
    return Packet(OpGetFinal, NameHeader(name));
}

QByteArray DeletePacket(const QString& name) {
    // In OBEX a PUT that has a name but no body is a request to delete.
    return Packet(OpPutFinal, NameHeader(name));
}

QByteArray PermissionPacket(const QString& name, const QString& user, const QString& group) {
    // Both parts stand in quotes, one behind the other: "RW" and "R" make seven bytes. The length
    // below has a single byte, so the letters must stay short.
    const QByteArray perm = '"' + user.toLatin1() + "\"\"" + group.toLatin1() + '"';
    QByteArray element;
    element += static_cast<char>(0x38);
    element += static_cast<char>(perm.size() & 0xFF);
    element += perm;
    return Packet(OpPutFinal, NameHeader(name) + Header2(HiAppParams, element));
}

std::optional<QByteArray> RenamePacket(const QString& from, const QString& to) {
    const auto path = [](QString p) {
        // The handset gets forward slashes and a leading one, so the paths passed in should not
        // start with a separator.
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return Utf16Be(QLatin1Char('/') + p);
    };
    const QByteArray src = path(from);
    const QByteArray dst = path(to);
    // Each length has to fit one byte. At two bytes per character, with the added slash, a path
    // may have 126 characters: 127 * 2 = 254.
    if (src.size() > 255 || dst.size() > 255)
        return std::nullopt;
    QByteArray value = fromHex("3404") + QByteArray("move");
    value += static_cast<char>(0x35);
    value += static_cast<char>(src.size());
    value += src;
    value += static_cast<char>(0x36);
    value += static_cast<char>(dst.size());
    value += dst;
    return Packet(OpPutFinal, Header2(HiAppParams, value));
}

QByteArray ChangeCounterHeader(qint64 counter) {
    // The counter travels as decimal text, not as a binary number: 1234 becomes 11 04 31 32 33 34.
    const QByteArray digits = QByteArray::number(counter);
    QByteArray element;
    element += static_cast<char>(0x11);
    element += static_cast<char>(digits.size());
    element += digits;
    return Header2(HiAppParams, element);
}

std::optional<PutLayout> PlanPut(qint64 total, int firstOverhead, int maxPacket) {
    PutLayout l;
    l.c1 = static_cast<qint64>(maxPacket) - firstOverhead;
    // Later packets lose six bytes: three for the packet's framing and three for that of the body
    // header.
    l.c2 = static_cast<qint64>(maxPacket) - 6;
    if (l.c1 <= 0 || l.c2 <= 0 || total < 0)
        return std::nullopt;
    // An empty object still takes one packet.
    if (total <= l.c1) {
        l.packets = 1;
    } else {
        const qint64 rest = total - l.c1;
        // Rounds up. With maxPacket 1000, firstOverhead 100 and total 3000, c1 is 900 and c2 994;
        // the remaining 2100 bytes need (2100 + 993) / 994 = 3 more packets, four in all.
        const qint64 more = (rest + l.c2 - 1) / l.c2;
        // Keeps 1 + more within int for the cast below.
        if (more > 0x7FFFFFF0)
            return std::nullopt;
        l.packets = static_cast<int>(1 + more);
    }
    return l;
}

} // namespace obex
