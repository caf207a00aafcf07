#pragma once
// The byte level of the OBEX client: request packets, header encodings, the small number
// and time conversions, and the walker that reads the headers of a response frame.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace obex {

inline constexpr uint8_t OpPut = 0x02;
inline constexpr uint8_t OpConnect = 0x80;
inline constexpr uint8_t OpDisconnect = 0x81;
inline constexpr uint8_t OpPutFinal = 0x82;
inline constexpr uint8_t OpGetFinal = 0x83;
inline constexpr uint8_t OpSetPath = 0x85;
inline constexpr uint8_t OpAbort = 0xFF;

inline constexpr uint8_t HiName = 0x01;
inline constexpr uint8_t HiType = 0x42;
inline constexpr uint8_t HiTime = 0x44;
inline constexpr uint8_t HiTarget = 0x46;
inline constexpr uint8_t HiBody = 0x48;
inline constexpr uint8_t HiEndOfBody = 0x49;
inline constexpr uint8_t HiAppParams = 0x4C;
inline constexpr uint8_t HiLength = 0xC3;
inline constexpr uint8_t HiConnectionId = 0xCB;

// What this client announces it can receive, and what it can send in one write.
inline constexpr int kOwnMaxPacket = 0x4006;
inline constexpr int kMaxSendPacket = 10000;
inline constexpr int kMinMaxPacket = 255;

// One header of a frame. Text and byte-sequence headers fill `value`; one- and four-byte
// headers fill `number` (and `value` with their bytes).
struct Header {
    uint8_t id = 0;
    QByteArray value;
    uint32_t number = 0;
};

// Reads every header of `data` by its kind and length. False (with the headers read so far)
// when a header is shorter than its own prefix or runs past the end of `data`.
bool WalkHeaders(const QByteArray& data, QList<Header>& headers);

// The first header with this id, or nullptr.
const Header* FindHeader(const QList<Header>& headers, uint8_t id);

// Length of the frame at the start of `buf`: 0 while fewer than 3 bytes are there, -1 when
// the length field is below 3 (no frame can be that short).
int FrameLength(const QByteArray& buf);

// Application-parameter tag-length-value triples; false when one runs past the value.
struct AppParam {
    uint8_t tag = 0;
    QByteArray value;
};
bool ParseAppParams(const QByteArray& value, QList<AppParam>& params);

// ---- numbers and texts -----------------------------------------------------------------

// The text's length plus `addend` as two (four) bytes, high byte first.
QByteArray Len2Bytes(const QByteArray& text, int addend);
QByteArray Len4Bytes(const QByteArray& text, qint64 addend);
// Every byte as two upper-case hex digits ("abc" -> "616263").
QString StrToHex(const QByteArray& bytes);
// A hex number of at most 16 digits that fits a signed 64-bit value; nothing for an empty
// text, any other character or an overflow.
std::optional<qint64> HexToLong(const QString& hex);
// 1 to 8 bytes big-endian, below 2^63.
std::optional<qint64> BigEndianNumber(const QByteArray& bytes);
// Decimal digits with optional blanks (and CR, LF, TAB) around them, below 10^18.
std::optional<qint64> ParseDecimal(const QByteArray& text);
// The local time as "YYYYMMDDTHHMMSS".
QString ObexTimeNow();
QString ObexTime(const QDateTime& t);
// "YYYYMMDDTHHMMSS" (exactly 15 characters, digits where digits belong) as local time;
// an invalid QDateTime otherwise.
QDateTime ParseObexTime(const QString& text);
// The part before the first CR LF; `text` loses that part and the CR LF.
QString PopLine(QString& text);
// UTF-16 big-endian, no terminator.
QByteArray Utf16Be(const QString& text);

// ---- headers and packets ---------------------------------------------------------------

QByteArray Packet(uint8_t opcode, const QByteArray& rest);
// A text or byte-sequence header: id, two-byte length (counting id and length), value.
QByteArray Header2(uint8_t id, const QByteArray& value);
// Name header: UTF-16 big-endian and 00 00.
QByteArray NameHeader(const QString& name);
QByteArray LengthHeader(quint32 total);
QByteArray TimeHeader(const QString& obexTime);

// Target 0 the file system, 1 "IRMC-SYNC"; any other target sends no body.
QByteArray ConnectPacket(int target);
QString TargetDisplayName(int target);
QByteArray DisconnectPacket();
QByteArray AbortPacket();
QByteArray GetContinuePacket();
QByteArray SetPathRootPacket();
QByteArray SetPathUpPacket();
QByteArray SetPathPacket(const QString& folder, bool create);
QByteArray GetListingPacket();
// card: the memory card ("\MMCard") instead of the flash; freeSpace: free instead of total.
QByteArray MemoryQueryPacket(bool card, bool freeSpace);
QByteArray GetByNamePacket(const QString& name);
QByteArray DeletePacket(const QString& name);
QByteArray PermissionPacket(const QString& name, const QString& user, const QString& group);
// Nothing when a path with its leading "/" is longer than 127 characters.
std::optional<QByteArray> RenamePacket(const QString& from, const QString& to);
// The change-counter application parameter (tag 0x11, decimal digits) as a whole header.
QByteArray ChangeCounterHeader(qint64 counter);

// How an object is cut into PUT packets: the first packet carries `firstOverhead` bytes of
// packet and headers besides its chunk, a further packet 6.
struct PutLayout {
    qint64 c1 = 0;   // bytes in the first packet
    qint64 c2 = 0;   // bytes in each further packet
    int packets = 0; // packets in all
};
// Nothing when the first packet leaves no room for data.
std::optional<PutLayout> PlanPut(qint64 total, int firstOverhead, int maxPacket);

} // namespace obex
