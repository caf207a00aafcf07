// The simulated handset's OBEX server and IrMC store, fed packets byte for byte as the
// client sends them.

#include <QTest>
#include <QXmlStreamReader>

#include "obexserver.h"

#include <memory>

namespace {

// Lets the tests write packets as spaced hex, the way a trace shows them: "A0 00 03" gives three
// bytes.
QByteArray hx(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Big-endian, as OBEX wants its lengths: 0x0102 gives 01 02. Bits above the low sixteen are
// dropped, so callers must stay below 65536.
QByteArray len16(qsizetype v) {
    return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}

// The high half goes first, then the low half: 1000 is 0x3E8 and gives 00 00 03 E8.
QByteArray len32(qsizetype v) {
    return len16(v >> 16) + len16(v & 0xFFFF);
}

// Big-endian UTF-16 without a terminator. nameHdr() adds the terminator itself, while
// moveRequest() sends its paths without one, so it must not be added here.
QByteArray u16(const QString& s) {
    QByteArray b;
    for (QChar c : s)
        b += len16(c.unicode());
    // An empty string gives no bytes at all.
    return b;
}

// The length of a header counts its own three leading bytes, so a value of 4 bytes is announced as
// 7. It fits the header kinds with a two-byte length; four-byte values such as Length (C3) are put
// together by hand instead.
QByteArray hdr(quint8 id, const QByteArray& value) {
    return char(id) + len16(value.size() + 3) + value;
}

// The two zero bytes are the UTF-16 terminator, which counts toward the length: an empty name
// still gives 01 00 05 00 00.
QByteArray nameHdr(const QString& name) {
    return hdr(0x01, u16(name) + QByteArray(2, '\0'));
}

// The opcode is taken as given, final bit included, so the caller decides between 0x02 (more PUT
// packets follow) and 0x82 (last one). As in hdr(), the length includes the three leading bytes.
QByteArray packet(quint8 op, const QByteArray& rest) {
    return char(op) + len16(rest.size() + 3) + rest;
}

// 0x83 is GET with the final bit set, so the whole request is in this one packet and the answer
// can start at once.
QByteArray getName(const QString& name) {
    return packet(0x83, nameHdr(name));
}

// The first byte after the length holds the flags: 0x02 says "do not create", 0 lets the handset
// make a missing folder. The constants byte behind it is unused and stays zero.
QByteArray setPathInto(const QString& name, bool create = false) {
    return packet(0x85, QByteArray(1, create ? '\0' : '\x02') + '\0' + nameHdr(name));
}

// CONNECT with version 1.0, no flags, a client maximum of 0x4006 and a Target header of 16 bytes.
// The maximum sits in bytes 5 and 6, where getInContinueFrames() swaps in other values.
const QByteArray kConnectFs =
    hx("80 00 1A 10 00 40 06 46 00 13 6B 01 CB 31 41 06 11 D4 9A 77 00 50 DA 3F 47 1F");
const QByteArray kConnectIrmc = hx("80 00 13 10 00 40 06 46 00 0C") + "IRMC-SYNC";
// An empty Name, just the header of three bytes, means the root. It has no terminator;
// setPath_data() also tries the form that has one.
const QByteArray kRoot = hx("85 00 08 02 00 01 00 03");
// Flags 0x03 are "up one level" together with "do not create"; there is no Name header at all.
const QByteArray kUp = hx("85 00 05 03 00");
const QByteArray kContinue = hx("83 00 03");
const QByteArray kOk = hx("A0 00 03");
// A fixed clock, so that time stamps in listings can be compared as text; kStamp below is the same
// moment in the form used there.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));
const QByteArray kStamp = "20240305T140709";

// A handset with a folder "Bilder" (one file, one empty sub-folder), connected to `target`.
std::unique_ptr<ObexServer> handset(ObexSimConfig cfg = {},
                                    const QByteArray& connect = kConnectFs) {
    // Overrides whatever time the caller's configuration holds, so the expected stamps are right
    // in every test.
    cfg.now = kNow;
    auto s = std::make_unique<ObexServer>(cfg);
    SimNode* bilder = s->fs().mkdirs(QStringLiteral("Bilder"), kNow);
    s->fs().addFolder(bilder, QStringLiteral("Urlaub"), kNow);
    s->fs().addFile(bilder, QStringLiteral("a.jpg"), "JPEGDATA", kNow);
    // Tests of the CONNECT itself pass an empty `connect` and get a server that has seen no packet
    // yet.
    if (!connect.isEmpty())
        s->feed(connect);
    // Drops the record of the CONNECT, so that packets() starts with the test's own first packet.
    // It does not restart the count behind deadFromPacket: lineGoesDead() still counts the CONNECT
    // as packet 1.
    s->clearRecords();
    return s;
}

// What walk() found in one answer. An `announced` of -1 means there was no Length header, which
// must stay distinct from 0, the size announced for an empty object.
struct Frame {
    quint8 code = 0;
    qint64 announced = -1;
    QByteArray body;
    QByteArray appParams;
    bool endOfBody = false;
};

// Walks the headers of one answer frame the way a client would.
Frame walk(const QByteArray& f) {
    Frame out;
    out.code = quint8(f[0]);
    // Headers start right behind the code and the two length bytes. An answer to CONNECT has four
    // more fixed bytes there and must not be given to this function.
    qsizetype i = 3;
    while (i < f.size()) {
        const quint8 id = quint8(f[i]);
        // The top two bits of a header id give its form. 11 is a bare four-byte value with no
        // length field, five bytes in all, so reading a length from it would lose step with every
        // header behind it.
        if ((id >> 6) == 3) {
            if (id == 0xC3)
                out.announced = (qint64(quint8(f[i + 1])) << 24) | (quint8(f[i + 2]) << 16) |
                                (quint8(f[i + 3]) << 8) | quint8(f[i + 4]);
            i += 5;
            continue;
        }
        // The length includes the id and the length field itself: 49 00 08 announces five bytes of
        // value, and the next header starts 8 bytes on.
        const int len = (quint8(f[i + 1]) << 8) | quint8(f[i + 2]);
        const QByteArray value = f.mid(i + 3, len - 3);
        // Body (48) and End of Body (49) both carry data, and the last piece of an object comes in
        // the second, so both are added. Only 49 sets endOfBody.
        if (id == 0x48 || id == 0x49)
            out.body += value;
        if (id == 0x49)
            out.endOfBody = true;
        if (id == 0x4C)
            out.appParams = value;
        i += len;
    }
    return out;
}

// A whole GET: the request, then bare continuations while the handset says "continue".
QList<QByteArray> fetch(ObexServer& s, const QByteArray& request) {
    QList<QByteArray> frames{s.feed(request)};
    // Masking the top bit makes 0x90 and 0x10 both count as "continue", which
    // answersWithoutFinalBit() relies on. An empty answer, as from a dead line, ends the loop
    // instead of being indexed.
    while (!frames.last().isEmpty() && (quint8(frames.last()[0]) & 0x7F) == 0x10)
        frames << s.feed(kContinue);
    return frames;
}

// Joins the body pieces of all frames. A refusal has no body and adds nothing, so an empty result
// alone does not tell an empty object from an error.
QByteArray bodyOf(const QList<QByteArray>& frames) {
    QByteArray all;
    for (const QByteArray& f : frames)
        all += walk(f).body;
    return all;
}

// Asks for the current folder, since no Name is sent. The Type header has length 0x19: 3 bytes of
// header, 21 characters and a terminator.
QByteArray listingOf(ObexServer& s) {
    return bodyOf(fetch(s, hx("83 00 1C 42 00 19") + "x-obex/folder-listing" + '\0'));
}

// PUT packets of a file as the client cuts them: Name, Length, Time and Body in the first,
// one Body in each middle packet, End of Body in the last.
QList<QByteArray> putPackets(const QString& name, const QByteArray& data, int maxPacket) {
    // The lead stands only in the first packet, so that packet has less room for data than the
    // later ones.
    const QByteArray lead =
        nameHdr(name) + char(0xC3) + len32(data.size()) + hdr(0x44, "20240102T030405");
    // The 6 bytes are the packet's three leading bytes and the three of the Body header. For
    // "a.mid" the lead is 15 + 5 + 18 = 38 bytes, so of 1000 there remain 956. maxPacket must
    // exceed the lead by more than 6.
    const qsizetype c1 = maxPacket - (lead.size() + 6);
    const qsizetype c2 = maxPacket - 6;
    // Data that fits exactly still goes as a single final packet. Empty data takes this way too:
    // its empty End of Body is what makes the PUT create an empty file and not delete one.
    if (data.size() <= c1)
        return {packet(0x82, lead + hdr(0x49, data))};
    QList<QByteArray> out{packet(0x02, lead + hdr(0x48, data.left(c1)))};
    qsizetype pos = c1;
    // Strictly greater, so a remainder of exactly c2 bytes is left for the End of Body packet and
    // that packet is never empty. With 956 + 2 * 994 bytes there is one middle packet, three in
    // all.
    while (data.size() - pos > c2) {
        out << packet(0x02, hdr(0x48, data.mid(pos, c2)));
        pos += c2;
    }
    out << packet(0x82, hdr(0x49, data.mid(pos)));
    return out;
}

// Adding i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// 1792 + 1, cut to 1. A piece that is lost, doubled or swapped therefore shows up in a comparison.
QByteArray patterned(qsizetype n) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// A contact write in one final packet. The application parameter is tag 0x11, a length byte and
// the change counter as decimal text, so counter "0" gives 11 01 30. An empty luid leaves the name
// ".vcf", which asks for a new entry.
QByteArray irmcWrite(const QByteArray& luid, const QByteArray& counter, const QByteArray& vcard) {
    return packet(0x82, nameHdr(QString::fromLatin1(luid + ".vcf")) + char(0xC3) +
                            len32(vcard.size()) +
                            hdr(0x4C, QByteArray(1, '\x11') + char(counter.size()) + counter) +
                            hdr(0x49, vcard));
}

// The same request without Length and body. In OBEX a PUT that carries no body header deletes, so
// this absence is the whole difference from a write.
QByteArray irmcDelete(const QByteArray& luid, const QByteArray& counter) {
    return packet(0x82, nameHdr(QString::fromLatin1(luid + ".vcf")) +
                            hdr(0x4C, QByteArray(1, '\x11') + char(counter.size()) + counter));
}

// Tags 0x34, 0x35 and 0x36 carry the action, the source and the destination. Each has a one-byte
// length, so a path may take at most 255 bytes, which is 127 characters in UTF-16.
QByteArray moveRequest(const QString& from, const QString& to, const QByteArray& action = "move") {
    const QByteArray src = u16(from), dst = u16(to);
    return packet(0x82,
                  hdr(0x4C, char(0x34) + QByteArray(1, char(action.size())) + action + char(0x35) +
                                char(src.size()) + src + char(0x36) + char(dst.size()) + dst));
}

// The empty X-IRMC-LUID line and the blank line at the end matter: irmcWriteAndDelete() checks
// that the store fills in the first and drops the second.
const QByteArray kCard = "BEGIN:VCARD\r\nN:B=C3=A4r;Zo=C3=AB\r\nTEL;CELL:0170\r\n"
                         "X-IRMC-LUID:\r\nBDAY:\r\nEND:VCARD\r\n\r\n";

} // namespace

// Each test builds its own server with handset(), so no folder, entry or record passes from one to
// the next. A slot ending in _data fills a table, and Qt Test runs the slot of the same name once
// per row.
class TestObexServer : public QObject {
    Q_OBJECT
private slots:
    // An accepted CONNECT is answered with version, flags and the handset's own maximum packet
    // size: 0x800 gives 08 00. With a connection id, that id (CB) and a Who header (4A) repeating
    // the target follow, 7 + 5 + 19 = 31 bytes.
    void connectAnswer_data() {
        QTest::addColumn<int>("maxPacket");
        QTest::addColumn<uint>("connectionId");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("target");
        const int fs = int(ObexServer::Target::FileSystem);
        const int irmc = int(ObexServer::Target::IrmcSync);
        const int none = int(ObexServer::Target::None);
        QTest::newRow("file system")
            << 0x800 << 0u << kConnectFs << hx("A0 00 07 10 00 08 00") << fs;
        QTest::newRow("irmc") << 0x400 << 0u << kConnectIrmc << hx("A0 00 07 10 00 04 00") << irmc;
        QTest::newRow("with connection id")
            << 0x800 << 0x11223344u << kConnectFs
            << hx("A0 00 1F 10 00 08 00 CB 11 22 33 44 4A 00 13 6B 01 CB 31 41 06 11 D4 9A 77 "
                  "00 50 DA 3F 47 1F")
            << fs;
        QTest::newRow("max below the minimum is announced as is")
            << 200 << 0u << kConnectFs << hx("A0 00 07 10 00 00 C8") << fs;
        QTest::newRow("unknown target")
            << 0x800 << 0u << hx("80 00 0D 10 00 40 06 46 00 06 41 42 43") << hx("D3 00 03")
            << none;
        QTest::newRow("no fixed fields") << 0x800 << 0u << hx("80 00 03") << hx("C0 00 03") << none;
    }
    void connectAnswer() {
        QFETCH(int, maxPacket);
        QFETCH(uint, connectionId);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(int, target);
        ObexSimConfig cfg;
        cfg.maxPacket = quint16(maxPacket);
        cfg.connectionId = connectionId;
        // The empty `connect` keeps handset() from connecting first, so the row's request is the
        // first packet the server sees.
        auto s = handset(cfg, {});
        QCOMPARE(s->feed(request), answer);
        // After a refused CONNECT the target must still be None.
        QCOMPARE(int(s->target()), target);
        // Packets are recorded whether they are accepted or refused.
        QCOMPARE(s->packets(), QList<QByteArray>{request});
    }

    void sessionLifecycle() {
        // Starts without a CONNECT, which the first two requests need.
        auto s = handset({}, {});
        // Nothing but ABORT and DISCONNECT is taken before a CONNECT; the ABORT with an
        // embedded AT command is how some clients probe for a channel left open.
        QCOMPARE(s->feed(hx("FF 00 08 CB 41 54 5A 0D")), kOk);
        QCOMPARE(s->feed(kRoot), hx("C3 00 03"));
        QCOMPARE(s->feed(kConnectFs), hx("A0 00 07 10 00 08 00"));
        // Leaves the root on purpose, so that the empty path checked after the second CONNECT
        // proves a reset.
        QCOMPARE(s->feed(setPathInto(QStringLiteral("Bilder"))), kOk);
        // A second CONNECT switches the target and starts again at the root.
        QCOMPARE(s->feed(kConnectIrmc), hx("A0 00 07 10 00 08 00"));
        QCOMPARE(s->target(), ObexServer::Target::IrmcSync);
        QCOMPARE(s->currentPath(), QStringList());
        QCOMPARE(s->feed(hx("81 00 03")), kOk);
        QVERIFY(!s->connected());
        // The same answer as before the first CONNECT: a DISCONNECT takes the server back to that
        // state.
        QCOMPARE(s->feed(kRoot), hx("C3 00 03"));
    }

    // The id comes as a four-byte header (CB) ahead of an empty Name. The two requests differ only
    // in its last byte, 07 against 08, so nothing but the id can cause the second answer.
    void connectionIdMismatchIsRefused() {
        ObexSimConfig cfg;
        cfg.connectionId = 7;
        auto s = handset(cfg);
        QCOMPARE(s->feed(packet(0x85, hx("02 00 CB 00 00 00 07 01 00 03"))), kOk);
        QCOMPARE(s->feed(packet(0x85, hx("02 00 CB 00 00 00 08 01 00 03"))), hx("D3 00 03"));
    }

    // Paths in `from` and `after` are written with slashes, and an empty one is the root. A
    // missing folder or a file in its place is answered C4; with "create" allowed, a name already
    // taken by a file or a read-only parent gives C3.
    void setPath_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("after");
        QTest::newRow("root") << "Bilder/Urlaub" << kRoot << kOk << "";
        QTest::newRow("root, empty name with terminator")
            << "Bilder" << hx("85 00 0A 02 00 01 00 05 00 00") << kOk << "";
        QTest::newRow("up") << "Bilder/Urlaub" << kUp << kOk << "Bilder";
        QTest::newRow("up at the root") << "" << kUp << hx("C4 00 03") << "";
        QTest::newRow("into pb") << "telecom" << hx("85 00 0E 02 00 01 00 09 00 70 00 62 00 00")
                                 << kOk << "telecom/pb";
        QTest::newRow("missing, no create") << "" << setPathInto("Neu") << hx("C4 00 03") << "";
        QTest::newRow("missing, create")
            << "Bilder" << setPathInto("Neu", true) << kOk << "Bilder/Neu";
        QTest::newRow("into a file")
            << "Bilder" << setPathInto("a.jpg") << hx("C4 00 03") << "Bilder";
        QTest::newRow("create over a file")
            << "Bilder" << setPathInto("a.jpg", true) << hx("C3 00 03") << "Bilder";
        QTest::newRow("create in a read-only folder")
            << "telecom" << setPathInto("x", true) << hx("C3 00 03") << "telecom";
        QTest::newRow("create ..")
            << "Bilder" << setPathInto("..", true) << hx("C0 00 03") << "Bilder";
        QTest::newRow("no name without backup")
            << "Bilder" << hx("85 00 05 02 00") << hx("C0 00 03") << "Bilder";
        // Shows that names travel as UTF-16: the euro sign is outside Latin-1 and must come back
        // unharmed.
        QTest::newRow("non-latin name") << "" << setPathInto(QStringLiteral("Klingeltöne €"), true)
                                        << kOk << QStringLiteral("Klingeltöne €");
    }
    void setPath() {
        QFETCH(QString, from);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, after);
        auto s = handset();
        // Without SkipEmptyParts, an empty `from` would split into one empty part and send a
        // SETPATH of its own.
        for (const QString& part : from.split(u'/', Qt::SkipEmptyParts))
            QCOMPARE(s->feed(setPathInto(part)), kOk);
        QCOMPARE(s->feed(request), answer);
        // Checked after refusals as well: a failed SETPATH must leave the current folder as it
        // was.
        QCOMPARE(s->currentPath(), after.split(u'/', Qt::SkipEmptyParts));
    }

    // Compares a whole listing byte for byte. The file name holds all the characters that need
    // escaping here, plus two outside ASCII, which are written as UTF-8. Its missing group
    // permission must appear as an empty attribute, not be left out.
    void listingAsTheHandsetWritesIt() {
        auto s = handset();
        s->fs()
            .addFile(QStringLiteral("Bilder"), QStringLiteral("Grüße & \"<Tom>\".txt"), "x", kNow)
            ->groupPerm = QString();
        QCOMPARE(s->feed(setPathInto("Bilder")), kOk);
        // Removes the SETPATH from the record, so that packets() below holds just the listing
        // request.
        s->clearRecords();
        // The literal is broken after \x9F because a hex escape takes in every hex digit that
        // follows, and the "e" of the name would become part of it.
        const QByteArray xml =
            "<?xml version=\"1.0\"?>\r\n"
            "<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\r\n"
            "<folder-listing version=\"1.0\">\r\n"
            "<parent-folder/>\r\n"
            "<folder name=\"Urlaub\" modified=\"20240305T140709\" user-perm=\"RWD\" "
            "group-perm=\"RWD\"/>\r\n"
            "<file name=\"a.jpg\" size=\"8\" modified=\"20240305T140709\" user-perm=\"RWD\" "
            "group-perm=\"RWD\"/>\r\n"
            "<file name=\"Gr\xC3\xBC\xC3\x9F"
            "e &amp; &quot;&lt;Tom&gt;&quot;.txt\" size=\"1\" modified=\"20240305T140709\" "
            "user-perm=\"RWD\" group-perm=\"\"/>\r\n"
            "</folder-listing>\r\n";
        const QList<QByteArray> frames =
            fetch(*s, hx("83 00 1C 42 00 19") + "x-obex/folder-listing" + '\0');
        QCOMPARE(frames.size(), 1);
        // The 11 bytes beyond the XML are the packet's three leading bytes, five for Length and
        // three for the End of Body header.
        QCOMPARE(frames[0], hx("A0") + len16(xml.size() + 11) + char(0xC3) + len32(xml.size()) +
                                hdr(0x49, xml));
        QCOMPARE(s->packets(),
                 QList<QByteArray>{hx("83 00 1C 42 00 19") + "x-obex/folder-listing" + '\0'});
    }

    // Walks down through telecom, pb and luid and looks at the objects the handset makes up from
    // its phone book. With compactListing the elements follow each other without line breaks, as
    // the first check expects.
    void listingOfTheStoreFolders() {
        ObexSimConfig cfg;
        cfg.compactListing = true;
        auto s = handset(cfg);
        // Set by hand so that the time stamp of pb.vcf is known.
        s->phoneBook().modified = kNow;
        s->phoneBook().addEntry("BEGIN:VCARD\r\nN:A;B\r\nEND:VCARD\r\n");
        const QByteArray root = listingOf(*s);
        QVERIFY(root.contains("<folder-listing version=\"1.0\"><folder name=\"telecom\" "
                              "modified=\"20240305T140709\" user-perm=\"R\" group-perm=\"R\"/>"));
        // The root has no folder above it, so the element that offers the way up must be missing.
        QVERIFY(!root.contains("parent-folder"));
        QCOMPARE(s->feed(setPathInto("telecom")), kOk);
        // The owner's card comes first.
        const QByteArray pbVcf = s->phoneBook().vcard.ownerCardText +
                                 "BEGIN:VCARD\r\nN:A;B\r\nX-IRMC-LUID:1\r\nEND:VCARD\r\n";
        QVERIFY(listingOf(*s).contains("<file name=\"pb.vcf\" size=\"" +
                                       QByteArray::number(pbVcf.size()) + "\" modified=\"" +
                                       kStamp + "\" user-perm=\"R\" group-perm=\"R\"/>"));
        QCOMPARE(s->feed(setPathInto("pb")), kOk);
        QVERIFY(listingOf(*s).contains("<file name=\"info.log\""));
        QCOMPARE(s->feed(setPathInto("luid")), kOk);
        const QByteArray luid = listingOf(*s);
        // The counter is a single digit here, hence size 1.
        QVERIFY(luid.contains("<file name=\"cc.log\" size=\"1\""));
        QVERIFY(luid.contains("<file name=\"1.vcf\""));
    }

    // A Name next to the listing Type picks a sub-folder without a SETPATH into it. A name that is
    // not there is refused with C4, not answered with an empty listing.
    void listingOfANamedSubFolder() {
        auto s = handset();
        QVERIFY(bodyOf(fetch(*s, packet(0x83,
                                        hdr(0x42, "x-obex/folder-listing\0") + nameHdr("Bilder"))))
                    .contains("<file name=\"a.jpg\""));
        QCOMPARE(s->feed(packet(0x83, hdr(0x42, "x-obex/folder-listing\0") + nameHdr("nix"))),
                 hx("C4 00 03"));
    }

    // The smaller of the two maxima limits a frame, and a client value below 255 counts as 255.
    // All rows therefore cut at 255: 5000 bytes are 244 in the first frame and 4756 in 20 more, 21
    // in all.
    void getInContinueFrames_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("serverMax");
        QTest::addColumn<int>("clientMax");
        QTest::addColumn<int>("frames");
        // Frames of 255: 3 + Length 5 + Body 3 leave 244 in the first frame, 249 after.
        QTest::newRow("empty") << 0 << 255 << 0x4006 << 1;
        QTest::newRow("one byte") << 1 << 255 << 0x4006 << 1;
        QTest::newRow("fills the first frame") << 244 << 255 << 0x4006 << 1;
        QTest::newRow("one more") << 245 << 255 << 0x4006 << 2;
        QTest::newRow("fills two frames") << 244 + 249 << 255 << 0x4006 << 2;
        QTest::newRow("three frames") << 244 + 249 + 1 << 255 << 0x4006 << 3;
        QTest::newRow("larger") << 5000 << 255 << 0x4006 << 21;
        QTest::newRow("client takes less than the handset") << 5000 << 0x800 << 255 << 21;
        QTest::newRow("client below the minimum") << 5000 << 0x800 << 100 << 21;
    }
    void getInContinueFrames() {
        QFETCH(int, size);
        QFETCH(int, serverMax);
        QFETCH(int, clientMax);
        QFETCH(int, frames);
        ObexSimConfig cfg;
        cfg.maxPacket = quint16(serverMax);
        // Puts the row's client maximum in place of bytes 5 and 6 of the CONNECT and leaves the
        // rest as it is.
        auto s = handset(cfg, kConnectFs.left(5) + len16(clientMax) + kConnectFs.mid(7));
        const QByteArray data = patterned(size);
        s->fs().addFile(s->fs().root(), QStringLiteral("f.bin"), data, kNow);
        const QList<QByteArray> got = fetch(*s, getName("f.bin"));
        QCOMPARE(got.size(), frames);
        for (qsizetype i = 0; i < got.size(); ++i) {
            const Frame f = walk(got[i]);
            QVERIFY(got[i].size() <= 255);
            QCOMPARE(f.code, quint8(i + 1 == got.size() ? 0xA0 : 0x90));
            // Length comes in the first frame only; the later ones must not repeat it, which
            // walk() reports as -1.
            QCOMPARE(f.announced, i == 0 ? qint64(size) : -1);
            // End of Body and the final answer code must fall in the same, last frame.
            QCOMPARE(f.endOfBody, i + 1 == got.size());
        }
        QCOMPARE(bodyOf(got), data);
        // Every continuation is recorded as sent.
        QCOMPARE(s->packets().size(), frames);
    }

    // The first answer is spelled out in full: 3 bytes of packet head, 5 of Length and 8 of End of
    // Body with "hello" make 0x10. After that come the ways to name an object and the ways a GET
    // can be refused.
    void getByNameExactBytes() {
        auto s = handset();
        s->fs().addFile(s->fs().root(), QStringLiteral("hi.txt"), "hello", kNow);
        QCOMPARE(s->feed(getName("hi.txt")), hx("A0 00 10 C3 00 00 00 05 49 00 08 68 65 6C 6C 6F"));
        QCOMPARE(s->feed(getName("nix.txt")), hx("C4 00 03"));
        QCOMPARE(walk(s->feed(getName("Bilder/a.jpg"))).body, QByteArray("JPEGDATA"));
        QCOMPARE(walk(s->feed(getName("/Bilder/a.jpg"))).body, QByteArray("JPEGDATA"));
        // A user permission without R makes the file unreadable even though it exists, so the
        // answer is C3 and not C4.
        s->fs().find(QStringLiteral("hi.txt"))->userPerm = QStringLiteral("WD");
        QCOMPARE(s->feed(getName("hi.txt")), hx("C3 00 03"));
        // A GET whose headers came in a non-final packet is answered once the final one comes.
        s->fs().find(QStringLiteral("hi.txt"))->userPerm = QStringLiteral("R");
        // Opcode 0x03 lacks the final bit, so the handset may only acknowledge with a bare
        // "continue". It has to remember the name, because the packet that follows carries no
        // header.
        QCOMPARE(s->feed(packet(0x03, nameHdr("hi.txt"))), hx("90 00 03"));
        QCOMPARE(walk(s->feed(kContinue)).body, QByteArray("hello"));
        // A continuation with nothing being sent names no object.
        QCOMPARE(s->feed(kContinue), hx("C0 00 03"));
        // Three GETs were refused above but there is one entry here, so a refusal is not in itself
        // a violation.
        QCOMPARE(s->violations().size(), 1);
    }

    // The sizes sit on the edges of putPackets(). 3000 bytes go as 956, 994, 994 and 56, which
    // makes four packets.
    void putAsTheClientCutsIt_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("packets");
        // Max 1000, a five-character name: 956 bytes fit the first packet, 994 each other.
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("first packet full") << 956 << 1;
        QTest::newRow("one byte more") << 957 << 2;
        QTest::newRow("exact middle packets") << 956 + 2 * 994 << 3;
        QTest::newRow("3000") << 3000 << 4;
    }
    void putAsTheClientCutsIt() {
        QFETCH(int, size);
        QFETCH(int, packets);
        ObexSimConfig cfg;
        cfg.maxPacket = 1000;
        auto s = handset(cfg);
        const QByteArray data = patterned(size);
        // The size given here has to be the handset's maxPacket from above, since putPackets()
        // does not ask the server.
        const QList<QByteArray> sent = putPackets(QStringLiteral("a.mid"), data, 1000);
        QCOMPARE(sent.size(), packets);
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QVERIFY(sent[i].size() <= 1000);
            // Every packet but the last must be met with "continue"; the object is complete only
            // with the final one.
            QCOMPARE(s->feed(sent[i]), i + 1 == sent.size() ? kOk : hx("90 00 03"));
        }
        const SimNode* f = s->fs().find(QStringLiteral("a.mid"));
        QVERIFY(f);
        QCOMPARE(f->data, data);
        // The time comes from the Time header that putPackets() writes, not from the handset's
        // clock kNow.
        QCOMPARE(f->modified, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        QVERIFY(s->violations().isEmpty());
    }

    // Each request is one packet. A missing folder on the way gives C4 and is not created;
    // something that may not be overwritten gives C3; an absent or unusable name gives C0. An
    // empty `stored` means there is no file to check.
    void putRules_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("stored"); // path of the file that must hold "DATA"
        const QByteArray body = hdr(0x49, "DATA");
        QTest::newRow("replaces a file")
            << packet(0x82, nameHdr("/Bilder/a.jpg") + body) << kOk << "Bilder/a.jpg";
        QTest::newRow("absolute at the root")
            << packet(0x82, nameHdr("//a.jpg") + body) << kOk << "a.jpg";
        QTest::newRow("absolute into a folder")
            << packet(0x82, nameHdr("/Bilder/neu.jpg") + body) << kOk << "Bilder/neu.jpg";
        // A backslash separates folders just as a slash does.
        QTest::newRow("absolute with backslash below the first level")
            << packet(0x82, nameHdr("/Bilder\\Urlaub/neu.jpg") + body) << kOk
            << "Bilder/Urlaub/neu.jpg";
        QTest::newRow("absolute into a missing folder")
            << packet(0x82, nameHdr("/Nix/neu.jpg") + body) << hx("C4 00 03") << "";
        QTest::newRow("over a folder")
            << packet(0x82, nameHdr("Bilder") + body) << hx("C3 00 03") << "";
        QTest::newRow("into a read-only folder")
            << packet(0x82, nameHdr("/telecom/x.vcf") + body) << hx("C3 00 03") << "";
        QTest::newRow("over a store object")
            << packet(0x82, nameHdr("/telecom/pb.vcf") + body) << hx("C3 00 03") << "";
        QTest::newRow("no name") << packet(0x82, body) << hx("C0 00 03") << "";
        QTest::newRow("name a file system refuses")
            << packet(0x82, nameHdr("..") + body) << hx("C0 00 03") << "";
        // 0x7F000000 is more than two billion bytes. The refusal comes with the first packet,
        // before the final one, so a client need not send the rest in vain.
        QTest::newRow("announced size beyond the free memory")
            << packet(0x02, nameHdr("big.bin") + hx("C3 7F 00 00 00") + hdr(0x48, "DA"))
            << hx("E0 00 03") << "";
    }
    void putRules() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, stored);
        auto s = handset();
        QCOMPARE(s->feed(request), answer);
        if (!stored.isEmpty())
            QCOMPARE(s->fs().find(stored)->data, QByteArray("DATA"));
    }

    void putProtectedFileAndFullMemory() {
        ObexSimConfig cfg;
        cfg.flashTotal = 100;
        auto s = handset(cfg);
        // Without W the file cannot be replaced, and the attempt is refused even though its single
        // byte would fit.
        s->fs().find(QStringLiteral("Bilder/a.jpg"))->userPerm = QStringLiteral("R");
        QCOMPARE(s->feed(packet(0x82, nameHdr("/Bilder/a.jpg") + hdr(0x49, "X"))), hx("C3 00 03"));
        // 8 bytes are taken; 92 fit, 93 do not (no Length header: refused at the end).
        QCOMPARE(s->feed(packet(0x82, nameHdr("b") + hdr(0x49, QByteArray(93, 'x')))),
                 hx("E0 00 03"));
        // Succeeds only if the refused 93 bytes left nothing behind: 8 + 92 uses up the 100
        // exactly.
        QCOMPARE(s->feed(packet(0x82, nameHdr("b") + hdr(0x49, QByteArray(92, 'x')))), kOk);
    }

    // A wrong Length does not spoil the transfer: the object is taken with the bytes that came,
    // and the mismatch goes into violations() for the test to find.
    void lengthHeaderThatLiesIsRecorded() {
        auto s = handset();
        QCOMPARE(s->feed(packet(0x82, nameHdr("x") + hx("C3 00 00 00 05") + hdr(0x49, "abc"))),
                 kOk);
        QCOMPARE(s->violations().size(), 1);
        QVERIFY(s->violations()[0].contains("announced 5 bytes, 3 came"));
    }

    // A PUT with only a Name deletes. Folders go only when empty; one with content is answered CC,
    // and a missing D permission or an object of the phone book store gives C3.
    void deleteEntries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("gone");
        QTest::newRow("file") << "Bilder/a.jpg" << kOk << true;
        QTest::newRow("missing") << "Bilder/nix.jpg" << hx("C4 00 03") << false;
        QTest::newRow("folder with content") << "Bilder" << hx("CC 00 03") << false;
        QTest::newRow("empty folder") << "Bilder/Urlaub" << kOk << true;
        QTest::newRow("file without delete permission")
            << "Bilder/ro.jpg" << hx("C3 00 03") << false;
        QTest::newRow("store object") << "telecom/pb.vcf" << hx("C3 00 03") << false;
        QTest::newRow("store folder") << "telecom/pb/luid" << hx("C3 00 03") << false;
    }
    void deleteEntries() {
        QFETCH(QString, name);
        QFETCH(QByteArray, answer);
        QFETCH(bool, gone);
        auto s = handset();
        // RW without D: the file may be changed but not removed.
        s->fs().addFile(QStringLiteral("Bilder"), QStringLiteral("ro.jpg"), "x", kNow)->userPerm =
            QStringLiteral("RW");
        // The request names only the last part of the path, so the folders before it are entered
        // with SETPATH first.
        QStringList parts = name.split(u'/');
        const QString leaf = parts.takeLast();
        for (const QString& p : parts)
            QCOMPARE(s->feed(setPathInto(p)), kOk);
        // Remembered because the "missing" row never had an entry: "still there" is expected only
        // if it was there before and the row does not say it is gone.
        const bool existed = s->fs().find(name) != nullptr;
        QCOMPARE(s->feed(packet(0x82, nameHdr(leaf))), answer);
        QCOMPARE(s->fs().find(name) != nullptr, existed && !gone);
    }

    // Moves carry both full paths in the application parameters and no Name, so the current folder
    // plays no part. The checks look at both ends: `present` must exist afterwards and `absent`
    // must not.
    void move_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        // Written out in hex and not built with moveRequest(), so it also pins the layout. Each
        // path has 13 characters, 26 bytes or 0x1A, and the header comes to 3 + 6 + 28 + 28 = 65
        // bytes, 0x41.
        QTest::newRow("rename in place")
            << hx("82 00 44 4C 00 41 34 04 6D 6F 76 65 35 1A 00 2F 00 42 00 69 00 6C 00 64 00 65 "
                  "00 72 00 2F 00 61 00 2E 00 6A 00 70 00 67 36 1A 00 2F 00 42 00 69 00 6C 00 64 "
                  "00 65 00 72 00 2F 00 62 00 2E 00 6A 00 70 00 67")
            << kOk << "Bilder/b.jpg"
            << "Bilder/a.jpg";
        QTest::newRow("into another folder")
            << moveRequest("/Bilder/a.jpg", "/Bilder/Urlaub/a.jpg") << kOk << "Bilder/Urlaub/a.jpg"
            << "Bilder/a.jpg";
        QTest::newRow("a folder") << moveRequest("/Bilder/Urlaub", "/Ferien") << kOk << "Ferien"
                                  << "Bilder/Urlaub";
        QTest::newRow("onto an existing entry")
            << moveRequest("/Bilder/a.jpg", "/Bilder/Urlaub") << hx("C3 00 03") << "Bilder/a.jpg"
            << "";
        // A folder moved below itself would no longer hang from the root, so this must be refused
        // with the tree unchanged.
        QTest::newRow("a folder into itself")
            << moveRequest("/Bilder", "/Bilder/Urlaub/x") << hx("C3 00 03") << "Bilder"
            << "";
        QTest::newRow("missing source") << moveRequest("/Bilder/nix", "/x") << hx("C4 00 03") << ""
                                        << "x";
        QTest::newRow("missing destination folder")
            << moveRequest("/Bilder/a.jpg", "/Nix/a.jpg") << hx("C4 00 03") << "Bilder/a.jpg"
            << "";
        QTest::newRow("out of the store")
            << moveRequest("/telecom/pb", "/pb") << hx("C3 00 03") << "telecom/pb"
            << "";
        // An action the handset does not know gets D1 and leaves the file where it was.
        QTest::newRow("unknown action")
            << moveRequest("/Bilder/a.jpg", "/b.jpg", "copy") << hx("D1 00 03") << "Bilder/a.jpg"
            << "b.jpg";
    }
    void move() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        auto s = handset();
        QCOMPARE(s->feed(request), answer);
        if (!present.isEmpty())
            QVERIFY(s->fs().find(present));
        if (!absent.isEmpty())
            QVERIFY(!s->fs().find(absent));
    }

    // The element is tag 38, a length and two quoted strings, user then group. "RWD" and "R" with
    // their quotes take 5 + 3 = 8 bytes. Two empty strings take every right away; `perms` holds
    // the expected pair joined by a slash.
    void permissions_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("perms");
        QTest::newRow("read only")
            << hx("38 08 22 52 57 44 22 22 52 22") << "a.jpg" << kOk << "RWD/R";
        QTest::newRow("all") << hx("38 0A 22 52 57 44 22 22 52 57 44 22") << "a.jpg" << kOk
                             << "RWD/RWD";
        QTest::newRow("none") << hx("38 04 22 22 22 22") << "Urlaub" << kOk << "/";
        // Only capital letters are understood. A refused request must leave the permissions as
        // they were, so the row expects the original RWD/RWD.
        QTest::newRow("lower case letters")
            << hx("38 08 22 72 77 64 22 22 72 22") << "a.jpg" << hx("C0 00 03") << "RWD/RWD";
        QTest::newRow("length past the end")
            << hx("38 09 22 52 57 44 22 22 52 22") << "a.jpg" << hx("C0 00 03") << "RWD/RWD";
        QTest::newRow("missing entry")
            << hx("38 08 22 52 57 44 22 22 52 22") << "nix.jpg" << hx("C4 00 03") << "";
    }
    void permissions() {
        QFETCH(QByteArray, element);
        QFETCH(QString, name);
        QFETCH(QByteArray, answer);
        QFETCH(QString, perms);
        auto s = handset();
        QCOMPARE(s->feed(setPathInto("Bilder")), kOk);
        QCOMPARE(s->feed(packet(0x82, nameHdr(name) + hdr(0x4C, element))), answer);
        // In the "missing entry" row there is no node, and the answer above is all there is to
        // check.
        if (const SimNode* n = s->fs().find("Bilder/" + name))
            QCOMPARE(n->userPerm + u'/' + n->groupPerm, perms);
        QVERIFY(s->fs().find(QStringLiteral("Bilder/a.jpg"))); // never deleted by this
    }

    // Selector 01 asks for capacity and 02 for free space. The answer uses four bytes, or eight if
    // the value does not fit: 4 MiB less 8 bytes is 00 3F FF F8, while 0x123456789 needs the
    // longer form.
    void memory_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<qint64>("card");
        QTest::addColumn<bool>("noParams");
        QTest::addColumn<QByteArray>("answer");
        // The card is named by a length byte and its path in UTF-16: a backslash, MMCard and the
        // terminator make 16 bytes, 0x10. Requests for the flash carry no path.
        const QByteArray mmc = "10 00 5C 00 4D 00 4D 00 43 00 61 00 72 00 64 00 00";
        // 4 MiB flash holding 8 bytes; card of 1 MiB holding 16.
        QTest::newRow("flash capacity") << hx("83 00 09 4C 00 06 32 01 01") << qint64(0) << false
                                        << hx("A0 00 0C 4C 00 09 32 04 00 40 00 00");
        QTest::newRow("flash free") << hx("83 00 09 4C 00 06 32 01 02") << qint64(0) << false
                                    << hx("A0 00 0C 4C 00 09 32 04 00 3F FF F8");
        QTest::newRow("card capacity")
            << hx(QByteArray("83 00 1A 4C 00 17 32 13 01 " + mmc).constData()) << qint64(1 << 20)
            << false << hx("A0 00 0C 4C 00 09 32 04 00 10 00 00");
        QTest::newRow("card free")
            << hx(QByteArray("83 00 1A 4C 00 17 32 13 02 " + mmc).constData()) << qint64(1 << 20)
            << false << hx("A0 00 0C 4C 00 09 32 04 00 0F FF F0");
        QTest::newRow("no card") << hx(QByteArray("83 00 1A 4C 00 17 32 13 02 " + mmc).constData())
                                 << qint64(0) << false << hx("C4 00 03");
        QTest::newRow("card beyond 32 bits")
            << hx(QByteArray("83 00 1A 4C 00 17 32 13 01 " + mmc).constData())
            << qint64(0x123456789LL) << false
            << hx("A0 00 10 4C 00 0D 32 08 00 00 00 01 23 45 67 89");
        QTest::newRow("unknown selector")
            << hx("83 00 09 4C 00 06 32 01 07") << qint64(0) << false << hx("C0 00 03");
        QTest::newRow("answer without parameters")
            << hx("83 00 09 4C 00 06 32 01 01") << qint64(0) << true << kOk;
    }
    void memory() {
        QFETCH(QByteArray, request);
        QFETCH(qint64, card);
        QFETCH(bool, noParams);
        QFETCH(QByteArray, answer);
        ObexSimConfig cfg;
        cfg.cardTotal = card;
        cfg.noAppParams = noParams;
        auto s = handset(cfg);
        s->fs().addFile(QStringLiteral("MMCard"), QStringLiteral("x"), QByteArray(16, 'x'), kNow);
        // Without a card its folder must go as well, so that the request finds none. The flash
        // rows are then left with just the 8 bytes of a.jpg.
        if (card == 0)
            s->fs().remove(s->fs().find(QStringLiteral("MMCard")));
        QCOMPARE(s->feed(request), answer);
    }

    // Follows one entry through creation, replacement and deletion. Each accepted change raises
    // the counter by one, and the answer returns the LUID (tag 01) and the new counter (tag 02),
    // both as text.
    void irmcWriteAndDelete() {
        auto s = handset({}, kConnectFs);
        QCOMPARE(s->feed(kConnectIrmc), hx("A0 00 07 10 00 08 00"));
        // SETPATH takes one folder at a time, so reaching telecom/pb/luid needs three requests.
        for (const char* f : {"telecom", "pb", "luid"})
            QCOMPARE(s->feed(setPathInto(f)), kOk);
        QCOMPARE(bodyOf(fetch(*s, getName("cc.log"))), QByteArray("0"));

        // A new entry: the name carries no LUID; the answer holds LUID and counter.
        QCOMPARE(s->feed(irmcWrite("", "0", kCard)), hx("A0 00 0C 4C 00 09 01 01 31 02 01 31"));
        const IrmcChange& w = s->phoneBook().changes().last();
        // The change record keeps the object exactly as it was sent, while the stored entry has
        // its LUID filled in and the blank line at the end removed.
        QCOMPARE(w.object, kCard);
        QCOMPARE(w.sentCounter, QByteArray("0"));
        QCOMPARE(w.requestedLuid, QByteArray());
        const QByteArray stored = "BEGIN:VCARD\r\nN:B=C3=A4r;Zo=C3=AB\r\nTEL;CELL:0170\r\n"
                                  "X-IRMC-LUID:1\r\nBDAY:\r\nEND:VCARD\r\n";
        QCOMPARE(bodyOf(fetch(*s, getName("1.vcf"))), stored);
        QCOMPARE(bodyOf(fetch(*s, getName("cc.log"))), QByteArray("1"));

        // A write to an existing LUID replaces it.
        QCOMPARE(s->feed(irmcWrite("1", "1", "BEGIN:VCARD\r\nN:X\r\nEND:VCARD\r\n")),
                 hx("A0 00 0C 4C 00 09 01 01 31 02 01 32"));
        // Still one entry: LUID 1 was overwritten and no second entry added, though the counter
        // went on to 2.
        QCOMPARE(s->phoneBook().entries().size(), 1);

        QCOMPARE(s->feed(irmcDelete("1", "2")), hx("A0 00 0C 4C 00 09 01 01 31 02 01 33"));
        QVERIFY(s->phoneBook().changes().last().deleted);
        // Deleting the same entry again finds nothing, and text that is no vCard is turned away.
        // Neither may move the counter, which is why it is 3 at the end.
        QCOMPARE(s->feed(irmcDelete("1", "3")), hx("C4 00 03"));
        QCOMPARE(s->feed(irmcWrite("", "3", "garbage")), hx("C0 00 03"));
        QCOMPARE(s->phoneBook().changeCounter, 3u);

        // The read side sees the store through both targets.
        QCOMPARE(s->feed(kConnectFs), hx("A0 00 07 10 00 08 00"));
        QCOMPARE(s->feed(setPathInto("telecom")), kOk);
        // With its only entry deleted, the phone book file consists of the owner's card alone.
        QCOMPARE(bodyOf(fetch(*s, getName("pb.vcf"))), s->phoneBook().vcard.ownerCardText);
        QCOMPARE(s->feed(setPathInto("pb")), kOk);
        // Total-Records falls back to 0, but Last-Used-Index stays at 1 after entry 1 is gone.
        QCOMPARE(bodyOf(fetch(*s, getName("info.log"))),
                 QByteArray("IEL:0x04\r\nDID:0001\r\nTotal-Records:0\r\nLast-Used-Index:1\r\n"
                            "Maximum-Records:500\r\n"));
    }

    // `entries` counts the one entry put in beforehand, so 2 means the write was stored and 1 that
    // it was not. The row without parameters shows a bare OK for a write that did take place.
    void irmcRules_data() {
        QTest::addColumn<QByteArray>("connect");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("noParams");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("entries");
        QTest::newRow("written") << kConnectIrmc << 500 << false
                                 << hx("A0 00 0C 4C 00 09 01 01 32 02 01 31") << 2;
        QTest::newRow("store full") << kConnectIrmc << 1 << false << hx("E0 00 03") << 1;
        QTest::newRow("answer without parameters") << kConnectIrmc << 500 << true << kOk << 2;
        // The same path and request as in the other rows; only the target of the CONNECT differs,
        // so that alone decides.
        QTest::newRow("file-system target may not write")
            << kConnectFs << 500 << false << hx("C3 00 03") << 1;
    }
    void irmcRules() {
        QFETCH(QByteArray, connect);
        QFETCH(int, capacity);
        QFETCH(bool, noParams);
        QFETCH(QByteArray, answer);
        QFETCH(int, entries);
        ObexSimConfig cfg;
        cfg.noAppParams = noParams;
        auto s = handset(cfg, connect);
        s->phoneBook().capacity = capacity;
        // An entry added directly takes LUID 1 but leaves the change counter at 0. The write below
        // therefore gets LUID 2 and counter 1.
        s->phoneBook().addEntry("BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
        for (const char* f : {"telecom", "pb", "luid"})
            QCOMPARE(s->feed(setPathInto(f)), kOk);
        QCOMPARE(s->feed(irmcWrite("", "0", kCard)), answer);
        QCOMPARE(s->phoneBook().entries().size(), entries);
    }

    // The name and the counter come only in the first packet, and the handset has to hold on to
    // them until the final one. The lead takes 24 bytes, so 225 of the card's 428 go first and 203
    // follow.
    void multiPacketIrmcWrite() {
        ObexSimConfig cfg;
        cfg.maxPacket = 255;
        auto s = handset(cfg, kConnectIrmc);
        for (const char* f : {"telecom", "pb", "luid"})
            QCOMPARE(s->feed(setPathInto(f)), kOk);
        const QByteArray card = "BEGIN:VCARD\r\nN:" + QByteArray(400, 'x') + "\r\nEND:VCARD\r\n";
        const QByteArray lead =
            nameHdr(".vcf") + char(0xC3) + len32(card.size()) + hdr(0x4C, hx("11 01 30"));
        const qsizetype c1 = 255 - 3 - lead.size() - 3;
        QCOMPARE(s->feed(packet(0x02, lead + hdr(0x48, card.left(c1)))), hx("90 00 03"));
        QCOMPARE(s->feed(packet(0x82, hdr(0x49, card.mid(c1)))),
                 hx("A0 00 0C 4C 00 09 01 01 31 02 01 31"));
        QCOMPARE(s->phoneBook().changes().last().object, card);
    }

    // Aborts one transfer in each direction. 1000 bytes do not fit a frame of 255, so the GET is
    // still open when the ABORT comes, and the "continue" after it has nothing to go on with.
    void abortEndsTheOperation() {
        ObexSimConfig cfg;
        cfg.maxPacket = 255;
        auto s = handset(cfg);
        s->fs().addFile(s->fs().root(), QStringLiteral("big"), patterned(1000), kNow);
        QCOMPARE(quint8(s->feed(getName("big"))[0]), quint8(0x90));
        QCOMPARE(s->feed(hx("FF 00 03")), kOk);
        QCOMPARE(s->feed(kContinue), hx("C0 00 03"));

        const QList<QByteArray> put = putPackets(QStringLiteral("new"), patterned(600), 255);
        QCOMPARE(s->feed(put[0]), hx("90 00 03"));
        QCOMPARE(s->feed(hx("FF 00 03")), kOk);
        // The packet accepted before the ABORT must not leave a partial file.
        QVERIFY(!s->fs().find(QStringLiteral("new")));
    }

    // Exactly three requests for pb.vcf are put off with D0 and the fourth is served, so a client
    // that keeps trying gets its content.
    void serviceUnavailableThenContent() {
        ObexSimConfig cfg;
        cfg.refusals << ObexSimConfig::serviceUnavailable(3);
        auto s = handset(cfg);
        s->phoneBook().addEntry("BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
        QCOMPARE(s->feed(setPathInto("telecom")), kOk);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(s->feed(getName("pb.vcf")), hx("D0 00 03"));
        QVERIFY(bodyOf(fetch(*s, getName("pb.vcf"))).startsWith("BEGIN:VCARD"));
        // Other objects are not affected.
        QCOMPARE(s->feed(setPathInto("pb")), kOk);
        QVERIFY(bodyOf(fetch(*s, getName("info.log"))).contains("Total-Records:1\r\n"));
    }

    // `from` is the first matching request to be refused, counted from 1, and `times` is how many
    // are refused from there on; 0 means without end. The GET opcode in the last row never matches
    // a SETPATH.
    void refusals_data() {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("times");
        QTest::addColumn<QList<QByteArray>>("answers"); // to three SETPATHs into Bilder
        const QList<QByteArray> ok3{kOk, kOk, kOk};
        QTest::newRow("every setpath") << 0x85 << 1 << 0 << QList<QByteArray>(3, hx("C3 00 03"));
        QTest::newRow("second only")
            << 0x85 << 2 << 1 << QList<QByteArray>{kOk, hx("C3 00 03"), kOk};
        QTest::newRow("from the second on")
            << 0x85 << 2 << 0 << QList<QByteArray>{kOk, hx("C3 00 03"), hx("C3 00 03")};
        QTest::newRow("other opcode") << 0x83 << 1 << 0 << ok3;
    }
    void refusals() {
        QFETCH(int, opcode);
        QFETCH(int, from);
        QFETCH(int, times);
        QFETCH(QList<QByteArray>, answers);
        ObexSimConfig cfg;
        ObexRefusal r;
        r.opcode = opcode;
        r.name = QStringLiteral("Bilder");
        r.from = from;
        r.times = times;
        cfg.refusals << r;
        auto s = handset(cfg);
        for (const QByteArray& a : answers) {
            QCOMPARE(s->feed(setPathInto("Bilder")), a);
            // Goes back to the root for the next round. This SETPATH has an empty name, so it does
            // not match the rule for "Bilder" and does not advance its count.
            s->feed(kRoot);
        }
    }

    void continueToTheFinalPutKeepsTheObjectOpen() {
        // The handset answers "continue" to the final packet; a second final packet (the
        // client resending an empty End of Body) completes the object without that data.
        ObexSimConfig cfg;
        ObexRefusal r;
        // 0x82 matches only packets with the final bit. The first packet of the PUT is 0x02 and
        // gets its ordinary "continue", so the rule takes effect on the second.
        r.opcode = 0x82;
        r.times = 1;
        r.code = 0x90;
        cfg.refusals << r;
        cfg.maxPacket = 255;
        auto s = handset(cfg);
        const QList<QByteArray> put = putPackets(QStringLiteral("f"), patterned(300), 255);
        QCOMPARE(put.size(), 2);
        QCOMPARE(s->feed(put[0]), hx("90 00 03"));
        QCOMPARE(s->feed(put[1]), hx("90 00 03"));
        QCOMPARE(s->feed(hx("82 00 06 49 00 03")), kOk);
        // walk() can read a request too, since a PUT has the same three leading bytes as an
        // answer. Only the first packet's 219 bytes are stored; the 81 of the second are gone.
        QCOMPARE(s->fs().find(QStringLiteral("f"))->data, walk(put[0]).body);
    }

    // The handset says OK to the first packet although more are to come, and stores the file with
    // what it has. It still keeps the transfer going: the next packets are added to those bytes,
    // and the last one leaves the whole object.
    void earlyFinalReply() {
        ObexSimConfig cfg;
        cfg.maxPacket = 255;
        cfg.earlyFinalAtPacket = 1;
        auto s = handset(cfg);
        const QByteArray data = patterned(800);
        const QList<QByteArray> put = putPackets(QStringLiteral("f"), data, 255);
        QCOMPARE(put.size(), 4);
        QCOMPARE(s->feed(put[0]), kOk);
        const QByteArray firstChunk = walk(put[0]).body;
        QCOMPARE(s->fs().find(QStringLiteral("f"))->data, firstChunk);
        // A client that keeps sending is still served.
        QCOMPARE(s->feed(put[1]), hx("90 00 03"));
        QCOMPARE(s->feed(put[2]), hx("90 00 03"));
        QCOMPARE(s->feed(put[3]), kOk);
        QCOMPARE(s->fs().find(QStringLiteral("f"))->data, data);
    }

    // Every answer code comes without its top bit, 0x20 for 0xA0 and 0x10 for 0x90, while the
    // contents stay the same. The 300 bytes take two frames, 244 and 56, so both codes are seen.
    void answersWithoutFinalBit() {
        ObexSimConfig cfg;
        cfg.maxPacket = 255;
        cfg.noFinalBit = true;
        auto s = handset(cfg, {});
        QCOMPARE(s->feed(kConnectFs), hx("20 00 07 10 00 00 FF"));
        s->fs().addFile(s->fs().root(), QStringLiteral("f"), patterned(300), kNow);
        const QList<QByteArray> frames = fetch(*s, getName("f"));
        QCOMPARE(frames.size(), 2);
        QCOMPARE(quint8(frames[0][0]), quint8(0x10));
        QCOMPARE(quint8(frames[1][0]), quint8(0x20));
        QCOMPARE(bodyOf(frames), patterned(300));
    }

    void lineGoesDead() {
        ObexSimConfig cfg;
        cfg.deadFromPacket = 3;
        auto s = handset(cfg); // the CONNECT was packet 1
        QCOMPARE(s->feed(kRoot), kOk);
        // The line is not dead in advance: it dies when packet 3 arrives, and that packet already
        // gets no answer.
        QVERIFY(!s->lineDead());
        QCOMPARE(s->feed(kRoot), QByteArray());
        QCOMPARE(s->feed(hx("81 00 03")), QByteArray());
        // A reset does not bring the line back, so even a new CONNECT stays unanswered.
        s->reset();
        QCOMPARE(s->feed(kConnectFs), QByteArray());
        QVERIFY(s->lineDead());
        QCOMPARE(s->packets().size(), 4); // still recorded
    }

    // The extra bytes are put behind each answer as sent, but replies() keeps the answer without
    // them. feed() returns the answer whole; replyPieces() does the cutting, and an odd byte at
    // the end makes a short last piece.
    void surplusAndSplitReplies() {
        ObexSimConfig cfg;
        cfg.surplusBytes = hx("00 FF");
        cfg.splitReplyBytes = 2;
        auto s = handset(cfg);
        QCOMPARE(s->feed(kRoot), hx("A0 00 03 00 FF"));
        QCOMPARE(s->replies().last(), kOk);
        QCOMPARE(s->replyPieces(hx("A0 00 07 10 00")),
                 (QList<QByteArray>{hx("A0 00"), hx("07 10"), hx("00")}));
    }

    void packetsArriveInPieces() {
        auto s = handset();
        const QByteArray p = setPathInto("Bilder");
        // All bytes but the last: an unfinished packet must draw no answer at all, not even a
        // refusal.
        for (qsizetype i = 0; i + 1 < p.size(); ++i)
            QCOMPARE(s->feed(p.mid(i, 1)), QByteArray());
        QCOMPARE(s->feed(p.right(1)), kOk);
        // Two packets in one piece get two answers.
        QCOMPARE(s->feed(kUp + setPathInto("Bilder")), kOk + kOk);
        // One packet that came byte by byte and two that came together make three: the record
        // counts packets, not pieces.
        QCOMPARE(s->packets().size(), 3);
        // A half packet is forgotten when the channel is switched.
        QCOMPARE(s->feed(kRoot.left(4)), QByteArray());
        // If the four bytes were kept, the start of the CONNECT below would be taken for the rest
        // of that packet.
        s->reset();
        QVERIFY(!s->connected());
        QCOMPARE(s->feed(kConnectFs), hx("A0 00 07 10 00 08 00"));
    }

    // All rows fail on the length in bytes 2 and 3. It may not be below 3, nor above the handset's
    // maximum: 08 01 is 2049, one more than 0x800, and "+++" reads as 0x2B2B. The refusal comes at
    // once, without waiting for more bytes.
    void bytesThatAreNoPacket_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("escape sequence") << QByteArray("+++");
        QTest::newRow("AT command") << QByteArray("AT^SQWE=0\r\n");
        QTest::newRow("length below 3") << hx("83 00 02");
        QTest::newRow("longer than announced max") << hx("83 08 01");
    }
    void bytesThatAreNoPacket() {
        QFETCH(QByteArray, bytes);
        auto s = handset();
        QCOMPARE(s->feed(bytes), hx("C0 00 03"));
        QCOMPARE(s->violations().size(), 1);
        // The handset forgets them and goes on.
        QCOMPARE(s->feed(kRoot), kOk);
    }

    // These names go into the listing raw, without the escaping that listingAsTheHandsetWritesIt()
    // checks, so that clients can be tried against broken XML.
    void hostileListingNames() {
        ObexSimConfig cfg;
        cfg.hostileNames = ObexSimConfig::defaultHostileNames();
        auto s = handset(cfg);
        const QByteArray xml = listingOf(*s);
        for (const QByteArray& raw : cfg.hostileNames)
            QVERIFY2(xml.contains("<file name=\"" + raw + "\" size=\"1\""), raw.left(40));
        QVERIFY(xml.contains("<!ENTITY xxe SYSTEM \"file:///etc/passwd\">"));
        QVERIFY(xml.contains("<folder name=\"Bilder\""));
        QXmlStreamReader reader(xml);
        // atEnd() also turns true on an error, so the loop ends at the first one.
        while (!reader.atEnd())
            reader.readNext();
        // The listing has to be malformed; if it parsed, it would no longer test how a client
        // copes with a parse error.
        QVERIFY(reader.hasError());
    }
};

// Runs with a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestObexServer)
#include "test_obexserver.moc"
