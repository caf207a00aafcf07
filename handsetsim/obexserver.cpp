/*
 * Plays the handset's side of an OBEX session in memory. feed() collects transport bytes and cuts
 * them into packets, handle() records each one and tries the configured refusals, and dispatch()
 * passes what is left to the handler for its opcode. A GET or PUT can span several packets, so its
 * progress lives in m_get and m_put, while m_target and m_cwd carry the session from CONNECT
 * onwards. Files come from the node tree m_fs. Phone book objects come from m_pb and are made on
 * request under fixed paths. Settings in m_cfg bend the answers: short bodies, split replies,
 * early final codes or silence.
 */
#include "obexserver.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

const QByteArray kFolderBrowsingUuid = QByteArray::fromHex("6B01CB31410611D49A770050DA3F471F");
const QByteArray kIrmcTarget = "IRMC-SYNC";
const QByteArray kListingType = "x-obex/folder-listing";

// Does no bounds check, so the caller must know that two bytes exist at `at`. Bytes 01 2C give
// 300.
quint16 be16(const QByteArray& b, qsizetype at) {
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

quint32 be32(const QByteArray& b, qsizetype at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// Keeps the low 16 bits only; 300 becomes 01 2C.
QByteArray bytes16(qsizetype v) {
    QByteArray b(2, '\0');
    b[0] = char((v >> 8) & 0xFF);
    b[1] = char(v & 0xFF);
    return b;
}

// Fills from the last byte backwards, shifting v down each round, so a value too large for n bytes
// loses its high bytes. bytesBE(300, 4) gives 00 00 01 2C.
QByteArray bytesBE(quint64 v, int n) {
    QByteArray b(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        b[i] = char(v & 0xFF);
    return b;
}

// The length field counts the id and itself, hence the 3: a four-byte value is announced as 7, an
// empty one as 3. It suits only ids below 0x80, because parseHeaders() reads the higher ones
// without a length field.
QByteArray header(quint8 id, const QByteArray& value) {
    return char(id) + bytes16(value.size() + 3) + value;
}

QString fromUtf16Be(const QByteArray& value) {
    // Names arrive with a terminating zero unit, which would make every comparison with a stored
    // name fail; 00 61 00 00 must come out as "a".
    QString s = QStringDecoder(QStringDecoder::Utf16BE)(value);
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// Application parameters: tag, one length byte, value. A triple running past the end
// makes the whole header unusable, unless `lenient` cuts it to what is there.
bool parseTriples(const QByteArray& v, QList<QPair<quint8, QByteArray>>* out,
                  bool lenient = false) {
    qsizetype i = 0;
    while (i < v.size()) {
        // A triple needs at least its tag and length byte. Even when the result is false, the
        // triples read before the broken one stay in `out`.
        if (i + 2 > v.size())
            return false;
        int len = quint8(v[i + 1]);
        if (i + 2 + len > v.size()) {
            if (!lenient)
                return false;
            // For 32 03 01 02 the length says 3 but two bytes remain, so len becomes 4 - 0 - 2 = 2
            // and the loop then ends exactly at the end of the data.
            len = int(v.size() - i - 2);
        }
        out->append({quint8(v[i]), v.mid(i + 2, len)});
        i += 2 + len;
    }
    return true;
}

// The first triple with the tag wins. `found` is needed because an empty value is legal and looks
// the same as a missing one.
QByteArray tripleValue(const QList<QPair<quint8, QByteArray>>& triples, quint8 tag, bool* found) {
    for (const auto& t : triples)
        if (t.first == tag) {
            *found = true;
            return t.second;
        }
    *found = false;
    return {};
}

QByteArray xmlEscaped(const QString& name) {
    QByteArray out;
    // Going byte by byte is sound in UTF-8: the four escaped characters are ASCII and cannot occur
    // inside a multibyte sequence. Control characters pass through unchanged.
    for (char c : name.toUtf8()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
}

// What a real file system would never hold.
bool acceptableNewName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(u'\\'))
        return false;
    // Applies to names about to be created, by SETPATH, PUT or move; names that already exist are
    // not tested again.
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
}

} // namespace

// Builds a rule that answers a final GET (0x83) with 0xD0. An empty name matches any GET, and
// `times` of zero or less refuses without end, as refused() reads it.
ObexRefusal ObexSimConfig::serviceUnavailable(int times, const QString& name) {
    ObexRefusal r;
    r.opcode = 0x83;
    r.name = name;
    r.times = times;
    r.code = 0xD0;
    return r;
}

// listing() writes these bytes without escaping, so markup, entity references and invalid UTF-8
// reach the host as they stand. The entities xxe and lol3 are declared in the listing's DTD, while
// "&undefined;" has no declaration.
QList<QByteArray> ObexSimConfig::defaultHostileNames() {
    return {"../x",
            "a/b",
            "..",
            ".",
            "",
            "a\\b",
            "ctl\x01\x1b[2J",
            "cr\r\nlf",
            "x&amp;lt;y",
            "&xxe;",
            "&lol3;",
            "&undefined;",
            "nul&#0;",
            "q\"uote",
            "<tag>",
            "\xff\xfe.bin",
            QByteArray(5000, 'n')};
}

// One packet taken apart, or the joined headers of a GET request spread over several packets. The
// has flags tell an absent header from one with an empty value, a difference that SETPATH and PUT
// depend on. After a parse error, `malformed` is set and the fields read up to then remain filled.
struct ObexServer::Request {
    quint8 opcode = 0;
    QByteArray packet;
    QByteArray fixed;
    QByteArray headerBytes;
    bool malformed = false;
    bool hasName = false;
    QString name;
    bool hasType = false;
    QByteArray type;
    bool hasBody = false;
    QByteArray body;
    bool hasAppParams = false;
    QByteArray appParams;
    bool hasLength = false;
    quint32 length = 0;
    bool hasTime = false;
    QByteArray time;
    bool hasConnId = false;
    quint32 connId = 0;
    bool hasTarget = false;
    QByteArray target;

    void parseHeaders(const QByteArray& h) {
        headerBytes = h;
        qsizetype i = 0;
        while (i < h.size()) {
            const quint8 id = quint8(h[i]);
            QByteArray value;
            // The top two bits of the id fix the form of the value: 0 and 1 carry a 16-bit length,
            // 2 is a single byte, 3 is four bytes. So 0x49 has a length and 0xCB (0xCB >> 6 = 3)
            // has none. Unknown ids can therefore be skipped correctly.
            switch (id >> 6) {
            case 0:
            case 1: {
                if (i + 3 > h.size()) {
                    malformed = true;
                    return;
                }
                const quint16 len = be16(h, i + 1);
                // The length includes its own three bytes. A smaller one would give a negative
                // value size, and zero would leave i where it is and loop forever.
                if (len < 3 || i + len > h.size()) {
                    malformed = true;
                    return;
                }
                value = h.mid(i + 3, len - 3);
                i += len;
                break;
            }
            case 2:
                if (i + 2 > h.size()) {
                    malformed = true;
                    return;
                }
                value = h.mid(i + 1, 1);
                i += 2;
                break;
            default:
                if (i + 5 > h.size()) {
                    malformed = true;
                    return;
                }
                value = h.mid(i + 1, 4);
                i += 5;
                break;
            }
            switch (id) {
            case 0x01:
                hasName = true;
                name = fromUtf16Be(value);
                break;
            case 0x42:
                hasType = true;
                type = value;
                // The type is text with a terminating zero; without the cut it would not equal
                // kListingType.
                while (type.endsWith('\0'))
                    type.chop(1);
                break;
            case 0x44:
                hasTime = true;
                time = value;
                break;
            case 0x46:
                hasTarget = true;
                target = value;
                break;
            // Both body ids feed the same buffer, so a body split over several headers of one
            // packet is joined in order. Application parameters are joined the same way, whereas a
            // repeated name replaces the earlier one.
            case 0x48:
            case 0x49:
                hasBody = true;
                body += value;
                break;
            case 0x4C:
                hasAppParams = true;
                appParams += value;
                break;
            case 0xC3:
                // Reading four bytes is in bounds here: ids from 0xC0 up took the branch above
                // that cuts exactly four.
                hasLength = true;
                length = be32(value, 0);
                break;
            case 0xCB:
                hasConnId = true;
                connId = be32(value, 0);
                break;
            default:
                break;
            }
        }
    }
};

ObexServer::ObexServer(const ObexSimConfig& cfg) : m_cfg(cfg) {
    m_cwd = m_fs.root();
    m_fs.root()->userPerm = m_fs.root()->groupPerm = QStringLiteral("RW");
    // The store's folders belong to the handset: the host reads them but cannot change
    // them through the file system.
    for (const QString& path : {QStringLiteral("telecom"), QStringLiteral("telecom/pb"),
                                QStringLiteral("telecom/pb/luid")}) {
        SimNode* f = m_fs.mkdirs(path, now());
        f->userPerm = f->groupPerm = QStringLiteral("R");
    }
}

ObexServer::~ObexServer() = default;

void ObexServer::addDemoContent() {
    const QDateTime t(QDate(2012, 5, 14), QTime(9, 30, 0));
    m_fs.mkdirs(QStringLiteral("Bilder"), t);
    m_fs.mkdirs(QStringLiteral("Klingeltöne"), t);
    m_fs.addFile(QStringLiteral("Bilder"), QStringLiteral("Urlaub.jpg"),
                 QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2044, '\x11'), t);
    // The length is spelled out because the data contains zero bytes, at which a plain string
    // literal would end.
    m_fs.addFile(QStringLiteral("Klingeltöne"), QStringLiteral("Melodie.mid"),
                 QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14), t);
    AddFileSystemDemo(m_fs, t);
    m_pb.addEntry("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Muster;Max\r\nTEL;HOME:0301234567\r\n"
                  "END:VCARD\r\n");
    m_pb.addEntry("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Becker;Anna\r\nTEL;CELL:01701234567\r\n"
                  "END:VCARD\r\n");
}

QStringList ObexServer::currentPath() const {
    return SimFs::pathOf(m_cwd);
}

// Empties the logs only. m_packetCount and the busy, late and refusal counters run on, so rules
// tied to a packet number are not restarted.
void ObexServer::clearRecords() {
    m_packets.clear();
    m_replies.clear();
    m_violations.clear();
}

// Cuts a reply for the transport. Trickling takes precedence over splitReplyBytes and gives one
// byte per piece. With splitReplyBytes at 4, a reply of 10 bytes becomes pieces of 4, 4 and 2.
QList<QByteArray> ObexServer::replyPieces(const QByteArray& reply) const {
    if (m_cfg.trickleMs > 0) {
        QList<QByteArray> bytes;
        for (char c : reply)
            bytes << QByteArray(1, c);
        return bytes;
    }
    if (m_cfg.splitReplyBytes <= 0 || reply.size() <= m_cfg.splitReplyBytes)
        return {reply};
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < reply.size(); i += m_cfg.splitReplyBytes)
        pieces << reply.mid(i, m_cfg.splitReplyBytes);
    return pieces;
}

// Puts the session back to unconnected, at the root and with no half-read packet. Stored files,
// logs, counters and m_dead survive.
void ObexServer::reset() {
    m_in.clear();
    m_target = Target::None;
    m_cwd = m_fs.root();
    dropOperations();
}

void ObexServer::dropOperations() {
    m_get = {};
    m_put = {};
}

QDateTime ObexServer::now() const {
    if (m_cfg.now.isValid())
        return m_cfg.now;
    QDateTime t = QDateTime::currentDateTime();
    // Drops the milliseconds, since listing stamps carry whole seconds.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// The length covers the three leading bytes too, so frame(0xC0) without data is C0 00 03.
QByteArray ObexServer::frame(quint8 code, const QByteArray& data) const {
    return char(code) + bytes16(data.size() + 3) + data;
}

// Takes bytes in any portions: an incomplete packet waits in m_in for the next call, and several
// complete ones are answered in one go, with their replies joined in order.
QByteArray ObexServer::feed(const QByteArray& bytes) {
    m_in += bytes;
    QByteArray out;
    // A configured maximum below 255 is raised to 255, here and in nextGetFrame().
    const int limit = std::max<int>(255, m_cfg.maxPacket);
    while (m_in.size() >= 3) {
        const quint16 len = be16(m_in, 1);
        if (len < 3 || len > limit) {
            // Not a packet this handset takes: answer once and forget what came.
            const QByteArray junk = m_in;
            m_in.clear();
            m_violations << QStringLiteral("unusable packet (length %1, limit %2): %3")
                                .arg(QString::number(len), QString::number(limit),
                                     QString::fromLatin1(junk.left(16).toHex(' ')));
            out += handle(junk);
            break;
        }
        if (m_in.size() < len)
            break;
        const QByteArray packet = m_in.left(len);
        m_in.remove(0, len);
        out += handle(packet);
    }
    return out;
}

QByteArray ObexServer::handle(const QByteArray& packet) {
    m_packets << packet;
    ++m_packetCount;
    // Counts packets of one opcode, ignoring the top (final) bit, so 0x02 and 0x82 count together.
    // It is true just once, when the count reaches when.at. The order of the && terms matters:
    // packets that do not match must not raise the count.
    const auto spell = [&packet](const ObexSimConfig::Busy& when, int& count) {
        return when.ms > 0 && (quint8(packet[0]) & 0x7F) == (when.opcode & 0x7F) &&
               ++count == when.at;
    };
    if (spell(m_cfg.busyAfter, m_busyCount))
        m_busyMs = m_cfg.busyAfter.ms;
    if (spell(m_cfg.lateAnswer, m_lateCount))
        m_lateMs = m_cfg.lateAnswer.ms;
    // From this packet on the handset is silent. The packet is still logged in m_packets, but no
    // entry goes into m_replies.
    if (m_cfg.deadFromPacket > 0 && m_packetCount >= m_cfg.deadFromPacket)
        m_dead = true;
    if (m_dead)
        return {};

    Request req;
    req.packet = packet;
    req.opcode = quint8(packet[0]);
    // CONNECT has four bytes between length and headers (version, flags, maximum packet size) and
    // SETPATH has two. Reading them as headers would shift everything after them.
    qsizetype fixed = 0;
    if (req.opcode == 0x80)
        fixed = 4;
    else if (req.opcode == 0x85)
        fixed = 2;
    // The size test must come first, as be16() reads bytes 1 and 2 unchecked.
    if (packet.size() < 3 || be16(packet, 1) != packet.size() || packet.size() < 3 + fixed) {
        req.malformed = true;
    } else {
        req.fixed = packet.mid(3, fixed);
        req.parseHeaders(packet.mid(3 + fixed));
    }

    QByteArray reply;
    quint8 code = 0;
    // Refusals come before all protocol checks, so a rule can answer even a malformed packet or
    // one sent without a connection.
    if (refused(req, &code)) {
        // 0x90 and 0x10 are the two spellings of Continue; the host goes on with the same object
        // after them, so its state must be kept. Any other code ends the operation.
        if (code != 0x90 && code != 0x10)
            dropOperations();
        reply = frame(code);
    } else {
        reply = dispatch(req);
    }
    m_replies << reply;
    // The surplus bytes go out behind the reply but are not part of the logged one.
    return reply + m_cfg.surplusBytes;
}

bool ObexServer::refused(const Request& req, quint8* code) {
    m_refusalHits.resize(m_cfg.refusals.size());
    for (qsizetype i = 0; i < m_cfg.refusals.size(); ++i) {
        const ObexRefusal& r = m_cfg.refusals[i];
        if (r.opcode >= 0 && r.opcode != req.opcode)
            continue;
        // Matches the whole name or its last path component: a rule for "a.jpg" also catches
        // "/Bilder/a.jpg". Only this packet's own name counts, so later packets of the same
        // object, which carry none, do not match a named rule.
        if (!r.name.isEmpty() &&
            !(req.hasName && (req.name == r.name || req.name.endsWith(u'/' + r.name))))
            continue;
        // Hits are counted even outside the refusing window. With from 2 and times 3, hits 2, 3
        // and 4 are refused and hit 5 passes. The first rule that refuses ends the search, so
        // rules behind it do not count this packet.
        const int hit = ++m_refusalHits[i];
        if (hit >= r.from && (r.times <= 0 || hit < r.from + r.times)) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

QByteArray ObexServer::dispatch(const Request& req) {
    const bool getFamily = req.opcode == 0x03 || req.opcode == 0x83;
    const bool putFamily = req.opcode == 0x02 || req.opcode == 0x82;
    // Any other opcode abandons a half-finished GET or PUT; without this, a later packet could
    // continue an object the host has already left.
    if (!getFamily)
        m_get = {};
    if (!putFamily)
        m_put = {};
    if (req.malformed) {
        dropOperations();
        return frame(0xC0);
    }
    switch (req.opcode) {
    case 0x80:
        return onConnect(req);
    case 0x81:
        dropOperations();
        m_target = Target::None;
        m_cwd = m_fs.root();
        return frame(ok());
    // Abort ends the running operation but keeps the connection and the current folder, unlike
    // Disconnect above.
    case 0xFF:
        dropOperations();
        return frame(ok());
    default:
        break;
    }
    if (!connected()) {
        dropOperations();
        return frame(0xC3);
    }
    // The id is compared only if the host sent one and one is configured; a host that leaves it
    // out is served.
    if (req.hasConnId && m_cfg.connectionId != 0 && req.connId != m_cfg.connectionId) {
        dropOperations();
        return frame(0xD3);
    }
    if (req.opcode == 0x85)
        return onSetPath(req);
    if (getFamily)
        return onGet(req);
    if (putFamily)
        return onPut(req);
    return frame(0xD1);
}

QByteArray ObexServer::onConnect(const Request& req) {
    Target t = Target::Default;
    // An unknown target is refused before anything is assigned, so the earlier target and folder
    // stay in force. No Target header at all is accepted as the default service.
    if (req.hasTarget) {
        if (req.target == kFolderBrowsingUuid)
            t = Target::FileSystem;
        else if (req.target == kIrmcTarget)
            t = Target::IrmcSync;
        else
            return frame(0xD3);
    }
    dropOperations();
    // Bytes 2 and 3 of the fixed part hold the host's maximum packet size, which limits the GET
    // frames later. handle() has marked packets with a shorter fixed part as malformed, and
    // dispatch() turned them away.
    m_clientMax = be16(req.fixed, 2);
    m_target = t;
    m_cwd = m_fs.root();
    QByteArray data = QByteArray("\x10\x00", 2) + bytes16(m_cfg.maxPacket);
    // A connection id is handed out only to a host that named a target, together with an echo of
    // that target.
    if (m_cfg.connectionId != 0 && req.hasTarget) {
        data += char(0xCB) + bytesBE(m_cfg.connectionId, 4);
        data += header(0x4A, req.target);
    }
    return frame(ok(), data);
}

QByteArray ObexServer::onSetPath(const Request& req) {
    const quint8 flags = quint8(req.fixed[0]);
    const bool backup = flags & 0x01;
    const bool noCreate = flags & 0x02;
    // The move is worked out on `dest` and m_cwd is set only on success, so a failed "up, then
    // into X" leaves the host where it was.
    SimNode* dest = m_cwd;
    if (backup) {
        if (!dest->parent)
            return frame(0xC4);
        dest = dest->parent;
    }
    if (!req.hasName) {
        if (!backup)
            return frame(0xC0);
        m_cwd = dest;
        return frame(ok());
    }
    // An empty name means the root, or just the parent when the up flag is set as well. A missing
    // name is valid only with that flag.
    if (req.name.isEmpty()) {
        m_cwd = backup ? dest : m_fs.root();
        return frame(ok());
    }
    SimNode* c = dest->child(req.name);
    if (c && c->folder) {
        m_cwd = c;
        return frame(ok());
    }
    // A file of that name gives 0xC3 if the host allowed creation and 0xC4 if it did not; a
    // missing name with creation forbidden gives 0xC4.
    if (c || noCreate)
        return frame(c && !noCreate ? 0xC3 : 0xC4);
    if (!acceptableNewName(req.name))
        return frame(0xC0);
    if (!dest->userMay(u'W'))
        return frame(0xC3);
    // Creating a folder also enters it.
    m_cwd = m_fs.addFolder(dest, req.name, now());
    return frame(ok());
}

bool ObexServer::inIrmcFolder(const SimNode* folder) const {
    return SimFs::pathOf(folder) ==
           QStringList{QStringLiteral("telecom"), QStringLiteral("pb"), QStringLiteral("luid")};
}

// Looks up the phone book objects that have no node in m_fs. `found` matters more than the
// returned bytes, which may be empty; finishPut() calls this just to learn whether a name is
// taken.
QByteArray ObexServer::virtualObject(const SimNode* folder, const QString& name,
                                     bool* found) const {
    *found = true;
    const QStringList path = SimFs::pathOf(folder);
    if (path == QStringList{QStringLiteral("telecom")} && name == u"pb.vcf")
        return m_pb.wholeObject();
    if (path == QStringList{QStringLiteral("telecom"), QStringLiteral("pb")} && name == u"info.log")
        return m_pb.infoLog();
    if (inIrmcFolder(folder)) {
        if (name == u"cc.log")
            return m_pb.ccLog();
        if (name.endsWith(u".vcf")) {
            // "0001.vcf" is looked up as entry "0001".
            if (const IrmcEntry* e = m_pb.entry(name.chopped(4).toUtf8()))
                return e->object;
        }
    }
    *found = false;
    return {};
}

// Returns null if any part is missing or is a file. Empty parts are skipped, so "" means the
// current folder and "/" the root. ".." gets no special treatment and is looked up like any other
// name.
const SimNode* ObexServer::resolveFolder(const QString& name) const {
    const SimNode* start = name.startsWith(u'/') ? m_fs.root() : m_cwd;
    const SimNode* node = start;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        node = node->child(part);
        if (!node || !node->folder)
            return nullptr;
    }
    return node;
}

// A GET has two phases. While gathering, non-final packets add their raw headers and get Continue;
// the final packet starts the answer. While answering, each packet that names nothing new fetches
// the next frame, and one that does name something starts over.
QByteArray ObexServer::onGet(const Request& req) {
    const bool asks = req.hasName || req.hasType || req.hasAppParams;
    if (req.opcode == 0x03) {
        // Request headers that did not fit one packet; the final packet completes them.
        if (m_get.answering && !asks)
            return nextGetFrame();
        if (!m_get.gathering)
            m_get = {};
        m_get.gathering = true;
        m_get.headers += req.headerBytes;
        return frame(cont());
    }
    if (m_get.answering && !asks)
        return nextGetFrame();
    Request full = req;
    if (m_get.gathering) {
        full = Request();
        full.opcode = req.opcode;
        // Parsing the joined bytes anew lets application parameters spread over several packets
        // come together, and finds a name sent in an earlier packet.
        full.parseHeaders(m_get.headers + req.headerBytes);
        if (full.malformed) {
            m_get = {};
            return frame(0xC0);
        }
    }
    // Cleared before starting, so that a failed request leaves no gathered headers behind.
    m_get = {};
    return startGet(full);
}

QByteArray ObexServer::startGet(const Request& req) {
    QByteArray data;
    if (req.hasType && req.type == kListingType) {
        const SimNode* folder = req.hasName ? resolveFolder(req.name) : m_cwd;
        if (!folder)
            return frame(0xC4);
        // The listing is built once and then sent in frames from that copy, so a change between
        // two frames does not disturb it.
        data = listing(folder);
    } else if (req.hasAppParams && !req.hasName) {
        return memoryAnswer(req.appParams);
    } else if (req.hasName && !req.name.isEmpty()) {
        // A path ("telecom/pb.vcf", "/Bilder/a.jpg") is taken from here or from the root.
        const SimNode* folder = m_cwd;
        QString leaf = req.name;
        if (leaf.contains(u'/')) {
            const qsizetype cut = leaf.lastIndexOf(u'/');
            // The slash stays on the folder part: "/a.jpg" gives "/", the root, whereas "" would
            // mean the current folder. "telecom/pb.vcf" splits into "telecom/" and "pb.vcf".
            folder = resolveFolder(leaf.left(cut + 1));
            leaf = leaf.mid(cut + 1);
            if (!folder)
                return frame(0xC4);
        }
        bool isVirtual = false;
        // Phone book objects come before nodes of the same name and need no permission check.
        data = virtualObject(folder, leaf, &isVirtual);
        if (!isVirtual) {
            const SimNode* node = folder->child(leaf);
            if (!node || node->folder)
                return frame(0xC4);
            if (!node->userMay(u'R'))
                return frame(0xC3);
            data = node->data;
        }
    } else {
        // An unknown type without a name counts as not found; with neither type nor name the
        // request itself is bad and is noted as a violation.
        if (!req.hasType)
            m_violations << QStringLiteral("GET that names no object");
        return frame(req.hasType ? 0xC4 : 0xC0);
    }
    m_get.answering = true;
    m_get.data = data;
    m_get.pos = 0;
    m_get.first = true;
    // Makes the body disagree with the Length header. For 100 bytes, shortBody 10 announces 100
    // and sends 90, while -10 sends 110.
    if (m_cfg.shortBody != 0) {
        m_get.announced = data.size();
        if (m_cfg.shortBody > 0)
            m_get.data.chop(std::min<qsizetype>(m_cfg.shortBody, data.size()));
        else
            m_get.data += QByteArray(-m_cfg.shortBody, 'X');
    }
    return nextGetFrame();
}

QByteArray ObexServer::nextGetFrame() {
    const qsizetype budget =
        std::min(std::max<int>(255, m_cfg.maxPacket), std::max<int>(255, m_clientMax));
    // The position is not advanced, so the host gets empty Continue frames for as long as it asks.
    if (m_cfg.endlessContinue) {
        m_get.first = false;
        return frame(cont());
    }
    QByteArray headers;
    // Three bytes go to the frame and three to the body header; the Length header of the first
    // frame takes five more. With a limit of 255, an object of 300 bytes goes out as 244 bytes
    // with Continue, then the remaining 56, which fit into 249, with the final code.
    qsizetype room = budget - 3 - 3;
    const qint64 announced = m_get.announced >= 0 ? m_get.announced : m_get.data.size();
    if (m_get.first && m_cfg.sendLength && announced <= qint64(0xFFFFFFFFu)) {
        headers += char(0xC3) + bytesBE(quint64(announced), 4);
        room -= 5;
    }
    m_get.first = false;
    const qsizetype remaining = m_get.data.size() - m_get.pos;
    // An empty object also ends here, as one frame with an empty end-of-body header. The state is
    // cleared after the bytes are copied, so the next GET must name an object again.
    if (remaining <= room) {
        headers += header(0x49, m_get.data.mid(m_get.pos));
        m_get = {};
        return frame(ok(), headers);
    }
    headers += header(0x48, m_get.data.mid(m_get.pos, room));
    m_get.pos += room;
    return frame(cont(), headers);
}

QByteArray ObexServer::memoryAnswer(const QByteArray& query) {
    QList<QPair<quint8, QByteArray>> triples;
    bool found = false;
    QByteArray v;
    // Hosts send the card query with a parameter length one more than the bytes that
    // follow, and handsets answer it all the same.
    if (parseTriples(query, &triples, true))
        v = tripleValue(triples, 0x32, &found);
    if (!found || v.isEmpty())
        return frame(0xC0);
    // The value is a selector byte, optionally followed by a length byte and a UTF-16 path. A
    // selector alone asks about the built-in memory.
    const quint8 selector = quint8(v[0]);
    bool card = false;
    if (v.size() > 1) {
        const QString path = fromUtf16Be(v.mid(2, quint8(v[1])));
        if (path.compare(u"\\MMCard", Qt::CaseInsensitive) != 0)
            return frame(0xC4);
        card = true;
    }
    if (card && m_cfg.cardTotal <= 0)
        return frame(0xC4);
    const SimNode* cardFolder = m_fs.root()->child(QStringLiteral("MMCard"));
    const qint64 total = card ? m_cfg.cardTotal : m_cfg.flashTotal;
    const qint64 used =
        card ? SimFs::usedBytes(cardFolder) : SimFs::usedBytes(m_fs.root(), cardFolder);
    qint64 value = 0;
    // Selector 1 asks for the total, 2 for the free space. fixedFree replaces the computed figure
    // for built-in memory only, and use beyond the total is reported as 0 rather than a negative
    // number.
    if (selector == 0x01)
        value = total;
    else if (selector == 0x02)
        value = !card && m_cfg.ffs.fixedFree >= 0 ? m_cfg.ffs.fixedFree
                                                  : std::max<qint64>(0, total - used);
    else
        return frame(0xC0);
    if (m_cfg.noAppParams)
        return frame(ok());
    // Values up to 0xFFFFFFFF take four bytes, larger ones eight; the length byte tells the host
    // which.
    const int n = value > 0xFFFFFFFFLL ? 8 : 4;
    return frame(ok(), header(0x4C, QByteArray(1, char(0x32)) + char(n) + bytesBE(value, n)));
}

QByteArray ObexServer::listing(const SimNode* folder) const {
    const QByteArray nl = m_cfg.compactListing ? QByteArray() : QByteArray("\r\n");
    QByteArray out = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE folder-listing SYSTEM "
                     "\"obex-folder-listing.dtd\"";
    // lol2 holds ten references to lol and lol3 ten to lol2, so a parser that expands "&lol3;"
    // gets 100 copies of "lol".
    if (!m_cfg.hostileNames.isEmpty()) {
        const QByteArray lol2 = QByteArray("&lol;").repeated(10);
        const QByteArray lol3 = QByteArray("&lol2;").repeated(10);
        out += " [<!ENTITY xxe SYSTEM \"file:///etc/passwd\"><!ENTITY lol \"lol\">"
               "<!ENTITY lol2 \"" +
               lol2 + "\"><!ENTITY lol3 \"" + lol3 + "\">]";
    }
    out += ">\r\n<folder-listing version=\"1.0\">" + nl;
    if (folder->parent)
        out += "<parent-folder/>" + nl;
    // Also closes the element, so nothing may be added to an entry after it. A node without a
    // valid date gets no modified attribute.
    auto attrs = [](const SimNode* n) {
        QByteArray a;
        if (n->modified.isValid())
            a += " modified=\"" + stamp(n->modified) + "\"";
        return a + " user-perm=\"" + n->userPerm.toLatin1() + "\" group-perm=\"" +
               n->groupPerm.toLatin1() + "\"/>";
    };
    for (const auto& c : folder->children)
        if (c->folder)
            out += "<folder name=\"" + xmlEscaped(c->name) + "\"" + attrs(c.get()) + nl;
    for (const auto& c : folder->children)
        if (!c->folder)
            out += "<file name=\"" + xmlEscaped(c->name) + "\" size=\"" +
                   QByteArray::number(c->data.size()) + "\"" + attrs(c.get()) + nl;

    // Puts the name in as it is, so a caller must escape anything that is not a fixed name, as is
    // done for the luids below.
    auto virtualFile = [&](const QByteArray& name, qsizetype size) {
        out += "<file name=\"" + name + "\" size=\"" + QByteArray::number(size) + "\" modified=\"" +
               stamp(m_pb.modified) + "\" user-perm=\"R\" group-perm=\"R\"/>" + nl;
    };
    // These paths and names must match virtualObject(), or the listing would show files that a GET
    // cannot fetch.
    const QStringList path = SimFs::pathOf(folder);
    if (path == QStringList{QStringLiteral("telecom")})
        virtualFile("pb.vcf", m_pb.wholeObject().size());
    if (path == QStringList{QStringLiteral("telecom"), QStringLiteral("pb")})
        virtualFile("info.log", m_pb.infoLog().size());
    if (inIrmcFolder(folder)) {
        virtualFile("cc.log", m_pb.ccLog().size());
        for (const IrmcEntry& e : m_pb.entries())
            virtualFile(xmlEscaped(QString::fromUtf8(e.luid)) + ".vcf", e.object.size());
    }
    for (const QByteArray& raw : m_cfg.hostileNames)
        out += "<file name=\"" + raw + "\" size=\"1\" modified=\"" + stamp(now()) +
               "\" user-perm=\"RWD\" group-perm=\"RWD\"/>" + nl;
    out += "</folder-listing>\r\n";
    return out;
}

QByteArray ObexServer::onPut(const Request& req) {
    const bool final = req.opcode == 0x82;
    if (m_put.active && req.hasName)
        m_put = {}; // the host gave up the last object and starts another
    if (!m_put.active) {
        if (!req.hasName) {
            // Without a name the packet can only be an action, recognised by tag 0x34, and it must
            // be final and carry no body.
            QList<QPair<quint8, QByteArray>> triples;
            bool isAction = false;
            if (req.hasAppParams && parseTriples(req.appParams, &triples))
                tripleValue(triples, 0x34, &isAction);
            if (isAction && final && !req.hasBody)
                return putAction(req);
            return frame(0xC0);
        }
        SimNode* folder = m_cwd;
        QString leaf = req.name;
        // Only a name with a leading slash is taken apart. "/Bilder/a.jpg" gives leaf "a.jpg" and
        // the folder path "Bilder"; a relative name is kept whole.
        if (leaf.startsWith(u'/')) {
            // An absolute path ("//a.jpg", "/Bilder/a.jpg"); some models take "\" as well.
            QStringList parts =
                leaf.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
            leaf = parts.isEmpty() ? QString() : parts.takeLast();
            folder = m_fs.find(parts);
            if (!folder || !folder->folder)
                return frame(0xC4);
        }
        if (leaf.isEmpty())
            return frame(0xC0);
        m_put.active = true;
        m_put.folder = folder;
        m_put.name = leaf;
        // Phone book writes need both the sync target and the luid folder. Under any other target
        // a PUT into that folder follows the file rules.
        m_put.irmc = m_target == Target::IrmcSync && inIrmcFolder(folder);
        if (req.hasTime) {
            // The stamp is 15 characters, as in 20120514T093000, and a 16th, Z, marks UTC.
            // setTimeSpec() relabels the same clock reading as UTC, and only toLocalTime() shifts
            // it. An unreadable time stays invalid, and finishPut() then uses now().
            QDateTime t = QDateTime::fromString(QString::fromLatin1(req.time.left(15)),
                                                QStringLiteral("yyyyMMdd'T'HHmmss"));
            if (t.isValid() && req.time.size() == 16 && req.time.endsWith('Z')) {
                t.setTimeSpec(Qt::UTC);
                t = t.toLocalTime();
            }
            m_put.time = t;
        }
        if (req.hasLength) {
            m_put.announced = req.length;
            const SimNode* cardFolder = m_fs.root()->child(QStringLiteral("MMCard"));
            const bool onCard = cardFolder && cardFolder->contains(folder);
            const qint64 free = onCard
                                    ? m_cfg.cardTotal - SimFs::usedBytes(cardFolder)
                                    : m_cfg.flashTotal - SimFs::usedBytes(m_fs.root(), cardFolder);
            // Turns the object down on its announced size, before the body is transferred. The
            // Length header is optional, so finishPut() checks again with the real size.
            if (!m_put.irmc && m_put.announced > free) {
                m_put = {};
                return frame(0xE0);
            }
        }
    }
    ++m_put.packets;
    if (req.hasBody) {
        // Tells an empty file from a delete: an empty body header still counts as a body, while a
        // PUT without one removes the object.
        m_put.sawBody = true;
        m_put.data += req.body;
    }
    // The first packet that brings application parameters decides; later ones are ignored.
    if (req.hasAppParams && m_put.appParams.isNull())
        m_put.appParams = req.appParams;
    if (!final) {
        if (m_cfg.earlyFinalAtPacket == m_put.packets) {
            // The handset claims the object is complete; what came so far is stored, and
            // whatever follows is still taken.
            if (!m_put.irmc) {
                SimNode* node = m_put.folder->child(m_put.name);
                if (!node)
                    node = m_fs.addFile(m_put.folder, m_put.name, {}, now());
                if (!node->folder) {
                    node->data = m_put.data;
                    // finishPut() must recognise this node, so that the rest of the object can
                    // still be written to it.
                    m_put.partial = node;
                }
            }
            return frame(ok());
        }
        return frame(cont());
    }
    const QByteArray reply = finishPut();
    // Cleared after finishPut(), which works on m_put throughout.
    m_put = {};
    return reply;
}

QByteArray ObexServer::finishPut() {
    if (m_put.irmc)
        return irmcPut(!m_put.sawBody);
    SimNode* folder = m_put.folder;
    // A reference into m_put, so m_put must not be reset before this method returns.
    const QString& name = m_put.name;
    bool isVirtual = false;
    virtualObject(folder, name, &isVirtual);
    SimNode* node = folder->child(name);

    // Without a body the PUT either sets permissions, if tag 0x38 is present, or deletes.
    if (!m_put.sawBody) {
        QList<QPair<quint8, QByteArray>> triples;
        if (!m_put.appParams.isNull()) {
            if (!parseTriples(m_put.appParams, &triples))
                return frame(0xC0);
            bool isPerm = false;
            const QByteArray perm = tripleValue(triples, 0x38, &isPerm);
            if (isPerm) {
                // Two quoted strings back to back, user then group: "RW""R" sets userPerm to RW
                // and groupPerm to R. An empty pair of quotes takes all rights away.
                static const QRegularExpression form(QStringLiteral("^\"([RWD]*)\"\"([RWD]*)\"$"));
                const auto m = form.match(QString::fromLatin1(perm));
                if (!m.hasMatch())
                    return frame(0xC0);
                if (isVirtual)
                    return frame(0xC3);
                if (!node)
                    return frame(0xC4);
                node->userPerm = m.captured(1);
                node->groupPerm = m.captured(2);
                return frame(ok());
            }
        }
        // No object: a delete.
        if (isVirtual)
            return frame(0xC3);
        if (!node)
            return frame(0xC4);
        if (node->folder && !node->children.empty())
            return frame(0xCC);
        if (!node->userMay(u'D'))
            return frame(0xC3);
        // The host may delete the folder it stands in. m_cwd must step up before the node goes, or
        // it would point to a removed node.
        if (node->contains(m_cwd))
            m_cwd = node->parent;
        m_fs.remove(node);
        return frame(ok());
    }

    // A wrong length is only noted; the object is stored all the same.
    if (m_put.announced >= 0 && m_put.announced != m_put.data.size())
        m_violations << QStringLiteral("PUT %1: Length header announced %2 bytes, %3 came")
                            .arg(name, QString::number(m_put.announced),
                                 QString::number(m_put.data.size()));
    if (isVirtual || (node && node->folder))
        return frame(0xC3);
    // An existing file needs its own write permission, a new one that of its folder. The node
    // filled by the early final answer is exempt, as this PUT has already written it.
    if (node && node != m_put.partial && !node->userMay(u'W'))
        return frame(0xC3);
    if (!node && !folder->userMay(u'W'))
        return frame(0xC3);
    if (!node && !acceptableNewName(name))
        return frame(0xC0);
    const SimNode* cardFolder = m_fs.root()->child(QStringLiteral("MMCard"));
    const bool onCard = cardFolder && cardFolder->contains(folder);
    const qint64 total = onCard ? m_cfg.cardTotal : m_cfg.flashTotal;
    const qint64 used =
        onCard ? SimFs::usedBytes(cardFolder) : SimFs::usedBytes(m_fs.root(), cardFolder);
    // The replaced file's bytes are given back first: with total 100, used 90, an old size of 30
    // and a new one of 35, the result is 95 and fits.
    if (used - (node ? node->data.size() : 0) + m_put.data.size() > total)
        return frame(0xE0);
    if (!node)
        node = m_fs.addFile(folder, name, {}, now());
    node->data = m_put.data;
    node->modified = m_put.time.isValid() ? m_put.time : now();
    return frame(ok());
}

// Writes or deletes one phone book entry. The name without ".vcf" is the luid; write() is given
// &luid and can so report which one it used, and the reply passes that on to the host.
QByteArray ObexServer::irmcPut(bool isDelete) {
    if (!m_put.name.endsWith(u".vcf"))
        return frame(0xC0);
    const QByteArray requested = m_put.name.chopped(4).toUtf8();
    QByteArray counter;
    if (!m_put.appParams.isNull()) {
        QList<QPair<quint8, QByteArray>> triples;
        bool found = false;
        if (parseTriples(m_put.appParams, &triples))
            counter = tripleValue(triples, 0x11, &found);
        // A missing or unreadable counter does not fail the PUT; the store is simply given an
        // empty one.
        if (!found)
            counter = QByteArray();
    }
    QByteArray luid = requested;
    const IrmcStore::Result r = isDelete ? m_pb.remove(requested, counter)
                                         : m_pb.write(requested, m_put.data, counter, &luid);
    switch (r) {
    case IrmcStore::Result::NotFound:
        return frame(0xC4);
    case IrmcStore::Result::Full:
        return frame(0xE0);
    case IrmcStore::Result::BadObject:
        return frame(0xC0);
    case IrmcStore::Result::Ok:
        break;
    }
    if (m_cfg.noAppParams)
        return frame(ok());
    const QByteArray cc = QByteArray::number(m_pb.changeCounter);
    // Luid under tag 1, new change counter as decimal text under tag 2. Luid "0005" and counter 12
    // give 01 04 30 30 30 35 02 02 31 32.
    const QByteArray params = char(0x01) + QByteArray(1, char(luid.size())) + luid + char(0x02) +
                              QByteArray(1, char(cc.size())) + cc;
    return frame(ok(), header(0x4C, params));
}

QByteArray ObexServer::putAction(const Request& req) {
    QList<QPair<quint8, QByteArray>> triples;
    if (!parseTriples(req.appParams, &triples))
        return frame(0xC0);
    bool found = false;
    // "move" is the one action known here; others get 0xD1.
    if (tripleValue(triples, 0x34, &found) != "move")
        return frame(0xD1);
    bool hasSrc = false, hasDst = false;
    const QString src = fromUtf16Be(tripleValue(triples, 0x35, &hasSrc));
    const QString dst = fromUtf16Be(tripleValue(triples, 0x36, &hasDst));
    // Both paths count from the root, with or without a leading slash; the current folder plays no
    // part. An empty source, which would be the root itself, is refused below, so the node has a
    // parent when its permission is tested.
    QStringList srcParts = src.split(u'/', Qt::SkipEmptyParts);
    QStringList dstParts = dst.split(u'/', Qt::SkipEmptyParts);
    if (!hasSrc || !hasDst || srcParts.isEmpty() || dstParts.isEmpty())
        return frame(0xC0);
    SimNode* node = m_fs.find(srcParts);
    const QString newName = dstParts.takeLast();
    SimNode* newParent = m_fs.find(dstParts);
    if (!node || !newParent || !newParent->folder)
        return frame(0xC4);
    if (!acceptableNewName(newName))
        return frame(0xC0);
    // A move onto itself succeeds without a permission check; the next test would otherwise refuse
    // it because the name is taken.
    if (node == newParent->child(newName))
        return frame(ok());
    // An existing target is not overwritten. A folder must not go into its own subtree, which
    // would cut it off from the root. Both the old and the new parent must be writable, because
    // both change.
    if (newParent->child(newName) || node->contains(newParent) || !node->parent->userMay(u'W') ||
        !newParent->userMay(u'W'))
        return frame(0xC3);
    m_fs.move(node, newParent, newName);
    return frame(ok());
}
