// Request packets byte for byte, the PUT chunk plan, the frame and header walker, and the
// number and time conversions of the OBEX packet layer.

#include <QTest>

#include "obexanswer.h"
#include "obexpacket.h"
#include "obexrecodes.h"

using namespace obex;

namespace {
// The spaces between byte pairs are there for the reader and are dropped before decoding, so "80
// 00 03" becomes three bytes.
QByteArray hx(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
// Adds no terminating zero. The rows with name headers append "00 00" themselves, while the rename
// row leaves it out because its parameters carry the bare text.
QByteArray u16(const char* ascii) {
    return Utf16Be(QString::fromLatin1(ascii));
}
} // namespace

// Qt Test finds the private slots through the meta object and runs a test once per row of the slot
// with the same name plus _data. Columns are matched by string at run time, so a renamed column
// must change both in the _data slot and in the QFETCH or QTEST that reads it.
// renameRefusesLongPaths and texts have no table and run once.
class TestObexPacket : public QObject {
    Q_OBJECT
private slots:
    void packets_data();
    void packets();
    void putPlan_data();
    void putPlan();
    void renameRefusesLongPaths();
    void walker_data();
    void walker();
    void frameLength_data();
    void frameLength();
    void appParams_data();
    void appParams();
    void numbers_data();
    void numbers();
    void decimal_data();
    void decimal();
    void texts();
    void obexTime_data();
    void obexTime();
    void answerChain_data();
    void answerChain();
};

// The builders run while the table is being filled; packets() then compares two finished arrays.
// Packet lengths are big-endian and include the code and the length field, so a byte added inside
// a header changes the header length and the packet length together.
void TestObexPacket::packets_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("expected");
    // Seven bytes of code, length, version, flags and packet size come first. The target header
    // adds 3 + 16 = 19 (00 13), which gives 26 (00 1A) for the packet.
    QTest::newRow("connect file system")
        << ConnectPacket(0)
        << hx("80 00 1A 10 00 40 06 46 00 13 6B 01 CB 31 41 06 11 D4 9A 77 00 50 DA 3F 47 1F");
    // The same seven bytes with a nine-letter target: the header is 3 + 9 = 12 (00 0C) and the
    // packet 7 + 12 = 19 (00 13).
    QTest::newRow("connect IrMC") << ConnectPacket(1)
                                  << hx("80 00 13 10 00 40 06 46 00 0C") + "IRMC-SYNC";
    // An index without a target gives a bare code and length, without the version, flags and size
    // fields.
    QTest::newRow("connect unknown target") << ConnectPacket(7) << hx("80 00 03");
    QTest::newRow("disconnect") << DisconnectPacket() << hx("81 00 03");
    QTest::newRow("abort") << AbortPacket() << hx("FF 00 03");
    QTest::newRow("get continue") << GetContinuePacket() << hx("83 00 03");
    // Going to the root needs a name header that is present but empty, hence its length of 3.
    // Going up has no name header at all and differs in the flags byte, 03 instead of 02.
    QTest::newRow("setpath root") << SetPathRootPacket() << hx("85 00 08 02 00 01 00 03");
    QTest::newRow("setpath up") << SetPathUpPacket() << hx("85 00 05 03 00");
    // The second argument clears the flag 02, which tells the handset not to create a missing
    // folder. The name takes 3 + 4 + 2 = 9 bytes with its terminator, the packet 5 + 9 = 14 (00
    // 0E).
    QTest::newRow("setpath pb") << SetPathPacket(QStringLiteral("pb"), false)
                                << hx("85 00 0E 02 00 01 00 09 00 70 00 62 00 00");
    QTest::newRow("setpath pb create") << SetPathPacket(QStringLiteral("pb"), true)
                                       << hx("85 00 0E 00 00 01 00 09 00 70 00 62 00 00");
    // Both characters must keep their high byte in front: 65 E5 would be lost in an 8-bit
    // conversion, and 00 E4 would come out reversed in little-endian order.
    QTest::newRow("setpath beyond latin-1") << SetPathPacket(QStringLiteral("\u65E5\u00E4"), false)
                                            << hx("85 00 0E 02 00 01 00 09 65 E5 00 E4 00 00");
    // The type is 8-bit text whose terminating zero is counted: 3 + 21 + 1 = 25 (00 19). The zero
    // is appended as an array of its own because a C string literal ends before it.
    QTest::newRow("listing") << GetListingPacket()
                             << hx("83 00 1C 42 00 19") + "x-obex/folder-listing" +
                                    QByteArray(1, 0);
    // Total and free differ in the last byte alone, 01 against 02.
    QTest::newRow("flash total") << MemoryQueryPacket(false, false)
                                 << hx("83 00 09 4C 00 06 32 01 01");
    QTest::newRow("flash free") << MemoryQueryPacket(false, true)
                                << hx("83 00 09 4C 00 06 32 01 02");
    // For the card the store's path follows in UTF-16. Its seven characters and the terminator
    // make the 16 bytes announced by the 10 in front of them.
    QTest::newRow("card total")
        << MemoryQueryPacket(true, false)
        << hx("83 00 1A 4C 00 17 32 13 01 10 00 5C 00 4D 00 4D 00 43 00 61 00 72 00 64 00 00");
    QTest::newRow("card free")
        << MemoryQueryPacket(true, true)
        << hx("83 00 1A 4C 00 17 32 13 02 10 00 5C 00 4D 00 4D 00 43 00 61 00 72 00 64 00 00");
    QTest::newRow("get by name") << GetByNamePacket(QStringLiteral("a.jpg"))
                                 << hx("83 00 12 01 00 0F") + u16("a.jpg") + hx("00 00");
    // A delete is a final PUT with a name and no body header, so apart from the code 82 the bytes
    // equal those of the GET above. An added body, even an empty one, would turn it into an
    // upload.
    QTest::newRow("delete, type 9") << DeletePacket(QStringLiteral("a.jpg"))
                                    << hx("82 00 12 01 00 0F") + u16("a.jpg") + hx("00 00");
    // The leading slashes are sent as given and not folded into one: seven characters make 14
    // bytes, plus terminator and header start 19 (00 13).
    QTest::newRow("delete, type 13 at the root")
        << DeletePacket(QStringLiteral("//a.jpg"))
        << hx("82 00 16 01 00 13") + u16("//a.jpg") + hx("00 00");
    // Both permission strings are quoted and joined without a separator. "RWD" takes five bytes
    // and "R" three, which gives the parameter length 08; with "RWD" twice it is 0A.
    QTest::newRow("read only")
        << PermissionPacket(QStringLiteral("a"), QStringLiteral("RWD"), QStringLiteral("R"))
        << hx("82 00 17 01 00 07 00 61 00 00 4C 00 0D 38 08 22 52 57 44 22 22 52 22");
    QTest::newRow("read write delete")
        << PermissionPacket(QStringLiteral("a"), QStringLiteral("RWD"), QStringLiteral("RWD"))
        << hx("82 00 19 01 00 07 00 61 00 00 4C 00 0F 38 0A 22 52 57 44 22 22 52 57 44 22");
    // Backslashes become slashes and a leading slash is added, so each path has 13 characters, or
    // 26 bytes (1A). The header is 3 + 6 + 28 + 28 = 65 (00 41). The result is an optional and may
    // be dereferenced here because both paths are short enough.
    QTest::newRow("rename") << *RenamePacket(QStringLiteral("Bilder\\a.jpg"),
                                             QStringLiteral("Bilder\\b.jpg"))
                            << hx("82 00 44 4C 00 41 34 04") + "move" + hx("35 1A") +
                                   u16("/Bilder/a.jpg") + hx("36 1A") + u16("/Bilder/b.jpg");
    // The counter travels as decimal digits in ASCII, 31 32 for 12, not as a binary number.
    QTest::newRow("change counter 12") << ChangeCounterHeader(12) << hx("4C 00 07 11 02 31 32");
    // A four-byte header has no length field; the value follows the id directly, high byte first.
    QTest::newRow("length header") << LengthHeader(0x01020304) << hx("C3 01 02 03 04");
    QTest::newRow("time header") << TimeHeader(QStringLiteral("20240305T140709"))
                                 << hx("44 00 12") + "20240305T140709";
}

void TestObexPacket::packets() {
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, expected);
    // Comparing hex dumps instead of raw arrays makes a failure show the differing bytes in
    // readable form.
    QCOMPARE(packet.toHex(' '), expected.toHex(' '));
}

// The first packet holds maxPacket - overhead = 956 bytes of data, the later ones 1000 - 6 = 994,
// as the packet start and the body header take three bytes each. c1 and c2 are capacities, so they
// stay the same when the file is smaller, and an empty file still needs one packet.
void TestObexPacket::putPlan_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("overhead");
    QTest::addColumn<int>("maxPacket");
    QTest::addColumn<bool>("possible");
    QTest::addColumn<qint64>("c1");
    QTest::addColumn<qint64>("c2");
    QTest::addColumn<int>("packets");
    // A 5-character name with the upload's overhead of 2 x 5 + 34.
    QTest::newRow("empty") << qint64(0) << 44 << 1000 << true << qint64(956) << qint64(994) << 1;
    QTest::newRow("exactly c1") << qint64(956) << 44 << 1000 << true << qint64(956) << qint64(994)
                                << 1;
    QTest::newRow("c1 + 1") << qint64(957) << 44 << 1000 << true << qint64(956) << qint64(994) << 2;
    QTest::newRow("c1 + 2 x c2") << qint64(956 + 2 * 994) << 44 << 1000 << true << qint64(956)
                                 << qint64(994) << 3;
    // After the first 956 bytes 2044 are left. Two packets of 994 carry 1988 of them, so a third
    // is needed for the last 56, four in all.
    QTest::newRow("3000") << qint64(3000) << 44 << 1000 << true << qint64(956) << qint64(994) << 4;
    // With overhead equal to the packet size no data byte fits beside the name. The plan is
    // refused instead of returned with a first chunk of 0; the next row would even make it
    // negative.
    QTest::newRow("name fills the packet")
        << qint64(10) << 1000 << 1000 << false << qint64(0) << qint64(0) << 0;
    QTest::newRow("name longer than the packet")
        << qint64(10) << 4000 << 1000 << false << qint64(0) << qint64(0) << 0;
}

void TestObexPacket::putPlan() {
    QFETCH(qint64, total);
    QFETCH(int, overhead);
    QFETCH(int, maxPacket);
    QFETCH(bool, possible);
    const std::optional<PutLayout> plan = PlanPut(total, overhead, maxPacket);
    QCOMPARE(plan.has_value(), possible);
    // A refused plan has no values to read, so the zeros in those rows are placeholders.
    if (!plan)
        return;
    QTEST(plan->c1, "c1");
    QTEST(plan->c2, "c2");
    QTEST(plan->packets, "packets");
}

// Parameter lengths are one byte. 126 characters plus the added slash make 127, or 254 bytes,
// which still fits; 127 characters become 128, or 256 bytes, and do not. Source and target are
// checked separately.
void TestObexPacket::renameRefusesLongPaths() {
    QVERIFY(RenamePacket(QString(126, QLatin1Char('a')), QStringLiteral("b")).has_value());
    QVERIFY(!RenamePacket(QString(127, QLatin1Char('a')), QStringLiteral("b")).has_value());
    QVERIFY(!RenamePacket(QStringLiteral("b"), QString(127, QLatin1Char('a'))).has_value());
}

// The two top bits of an id fix the header's form: C3 and CB have four value bytes, 97 has one,
// and the rest here carry a two-byte length that includes the three bytes of id and length.
void TestObexPacket::walker_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("ids");
    QTest::addColumn<QByteArray>("lastValue");
    QTest::newRow("nothing") << QByteArray() << true << QByteArray() << QByteArray();
    QTest::newRow("length then body") << hx("C3 00 00 00 05 48 00 08 68 65 6C 6C 6F") << true
                                      << hx("C3 48") << QByteArray("hello");
    QTest::newRow("end of body") << hx("49 00 05 41 42") << true << hx("49") << QByteArray("AB");
    // A length of exactly 3 is valid and yields a header with an empty value.
    QTest::newRow("empty end of body") << hx("49 00 03") << true << hx("49") << QByteArray();
    QTest::newRow("connection id and who")
        << hx("CB 00 00 00 01 4A 00 05 01 02") << true << hx("CB 4A") << hx("01 02");
    QTest::newRow("one-byte header")
        << hx("97 01 49 00 04 7A") << true << hx("97 49") << QByteArray("z");
    // The walker hands the parameters on as raw bytes; splitting them into tags is left to
    // ParseAppParams.
    QTest::newRow("application parameters")
        << hx("4C 00 09 32 04 00 10 00 00") << true << hx("4C") << hx("32 04 00 10 00 00");
    // An id without a known meaning is still stepped over by its length and reported, so the body
    // after it is found.
    QTest::newRow("unknown text header")
        << hx("05 00 05 00 41 48 00 04 42") << true << hx("05 48") << QByteArray("B");
    QTest::newRow("header past the frame")
        << hx("48 00 09 41 42") << false << QByteArray() << QByteArray();
    // A length of 2 cannot even cover the id and the length field, so it must fail rather than
    // give a negative value size.
    QTest::newRow("length field below 3")
        << hx("48 00 02 41") << false << QByteArray() << QByteArray();
    QTest::newRow("length prefix cut") << hx("48 00") << false << QByteArray() << QByteArray();
    QTest::newRow("four-byte header cut")
        << hx("C3 00 00") << false << QByteArray() << QByteArray();
    QTest::newRow("one-byte header cut") << hx("97") << false << QByteArray() << QByteArray();
    // Headers read before the break stay in the list. A caller must therefore look at the return
    // value and not judge by the list alone.
    QTest::newRow("good header, then a broken one")
        << hx("48 00 04 41 49 00 07 42") << false << hx("48") << QByteArray("A");
}

void TestObexPacket::walker() {
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    QFETCH(QByteArray, ids);
    QFETCH(QByteArray, lastValue);
    QList<Header> headers;
    QCOMPARE(WalkHeaders(data, headers), ok);
    QByteArray got;
    for (const Header& h : headers)
        got += char(h.id);
    QCOMPARE(got.toHex(' '), ids.toHex(' '));
    // last() needs a non-empty list. For the rows without headers the lastValue column is not
    // compared.
    if (!headers.isEmpty())
        QCOMPARE(headers.last().value, lastValue);
}

// Three kinds of result: 0 asks for more bytes, -1 marks a length that cannot be right, and a
// positive number is the announced length, whether or not that many bytes have arrived.
void TestObexPacket::frameLength_data() {
    QTest::addColumn<QByteArray>("buf");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("code only") << hx("A0") << 0;
    QTest::newRow("code and half a length") << hx("A0 00") << 0;
    QTest::newRow("bare answer") << hx("A0 00 03") << 3;
    // The four bytes held announce 01 00 = 256, so the caller has to compare the result with the
    // size of its buffer before cutting out a frame.
    QTest::newRow("announced longer than held") << hx("90 01 00 48") << 256;
    QTest::newRow("largest frame") << hx("A0 FF FF") << 0xFFFF;
    QTest::newRow("length below 3") << hx("A0 00 02") << -1;
    QTest::newRow("length zero") << hx("A0 00 00 00") << -1;
}

void TestObexPacket::frameLength() {
    QFETCH(QByteArray, buf);
    QTEST(FrameLength(buf), "length");
}

// A parameter is a tag, a one-byte length and the value. The count covers the parameters completed
// before an error, so the last row fails but still leaves one in the list.
void TestObexPacket::appParams_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::newRow("LUID and counter") << hx("01 02 31 35 02 01 37") << true << 2;
    QTest::newRow("empty value") << hx("01 00") << true << 1;
    QTest::newRow("length past the end") << hx("01 05 31") << false << 0;
    QTest::newRow("tag without length") << hx("01 01 31 02") << false << 1;
}

void TestObexPacket::appParams() {
    QFETCH(QByteArray, value);
    QList<AppParam> params;
    // This check also makes the call that fills params, so it has to come before the count.
    QTEST(ParseAppParams(value, params), "ok");
    QTEST(int(params.size()), "count");
}

void TestObexPacket::numbers_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("FF") << "FF" << true << qint64(255);
    QTest::newRow("0100") << "0100" << true << qint64(256);
    QTest::newRow("lower case") << "ff" << true << qint64(255);
    // This would turn negative in a signed 32-bit number; sizes from 2 GiB up depend on the wider
    // type.
    QTest::newRow("2 GiB fits") << "80000000" << true << qint64(0x80000000LL);
    QTest::newRow("largest") << "7FFFFFFFFFFFFFFF" << true << qint64(0x7FFFFFFFFFFFFFFFLL);
    // Sixteen digits are not enough of a test for the range: this value needs the sign bit of
    // qint64 and must be refused, not returned as a negative size.
    QTest::newRow("beyond 63 bits") << "8000000000000000" << false << qint64(0);
    QTest::newRow("17 digits") << "10000000000000000" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("not hex") << "1G" << false << qint64(0);
    QTest::newRow("blank inside") << "1 2" << false << qint64(0);
}

void TestObexPacket::numbers() {
    QFETCH(QString, hex);
    QFETCH(bool, ok);
    const std::optional<qint64> v = HexToLong(hex);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QTEST(*v, "value");
}

void TestObexPacket::decimal_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("digits") << QByteArray("17") << true << qint64(17);
    // Blanks and line ends around the digits are ignored, but the other rows show that signs,
    // points and trailing letters are not.
    QTest::newRow("blanks and line end") << QByteArray(" 500\r\n") << true << qint64(500);
    QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << true << qint64(4294967296LL);
    QTest::newRow("empty") << QByteArray("") << false << qint64(0);
    QTest::newRow("blank only") << QByteArray("  ") << false << qint64(0);
    QTest::newRow("trailing text") << QByteArray("12a") << false << qint64(0);
    QTest::newRow("sign") << QByteArray("-1") << false << qint64(0);
    QTest::newRow("decimal point") << QByteArray("1.5") << false << qint64(0);
    // This number would still fit in a qint64, whose largest value is 9223372036854775807. The row
    // pins a limit on the digits that is stricter than the type's range.
    QTest::newRow("19 digits") << QByteArray("1234567890123456789") << false << qint64(0);
}

void TestObexPacket::decimal() {
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    const std::optional<qint64> v = ParseDecimal(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QTEST(*v, "value");
}

void TestObexPacket::texts() {
    QCOMPARE(StrToHex("abc"), QStringLiteral("616263"));
    // The second argument is added to the size, here for the id and the length field: 22 + 3 = 25
    // = 00 19.
    QCOMPARE(Len2Bytes(QByteArray(22, 'x'), 3), hx("00 19"));
    QCOMPARE(Len2Bytes(QByteArray(0x10000, 'x'), 3), hx("00 03")); // low 16 bits only
    QCOMPARE(Len4Bytes(QByteArray(5, 'x'), 0), hx("00 00 00 05"));
    QCOMPARE(*BigEndianNumber(hx("00 3D 09 00")), qint64(4000000));
    QCOMPARE(*BigEndianNumber(hx("01 00 00 00 00")), qint64(0x100000000LL));
    QVERIFY(!BigEndianNumber(QByteArray()).has_value());
    // Eight bytes fill a qint64, so nine are refused, as is an empty array, which is not read as
    // 0.
    QVERIFY(!BigEndianNumber(QByteArray(9, '\x01')).has_value());

    // PopLine returns the text before the line end and removes both from its argument. Without a
    // line end it takes the whole rest, and on empty text it returns empty text, so a loop should
    // test the remaining string and not the returned line.
    QString two = QStringLiteral("one\r\ntwo");
    QCOMPARE(PopLine(two), QStringLiteral("one"));
    QCOMPARE(two, QStringLiteral("two"));
    QCOMPARE(PopLine(two), QStringLiteral("two"));
    QCOMPARE(two, QString());
    QCOMPARE(PopLine(two), QString());
}

// The text must have exactly 15 characters, with digits everywhere but in the ninth place.
// Whatever is refused comes back as an invalid QDateTime.
void TestObexPacket::obexTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    QTest::newRow("plain") << "20240305T140709" << t;
    QTest::newRow("ninth character not looked at") << "20240305x140709" << t;
    QTest::newRow("zone letter") << "20240305T140709Z" << QDateTime();
    QTest::newRow("short") << "20240305T1407" << QDateTime();
    QTest::newRow("month 13") << "20241305T140709" << QDateTime();
    QTest::newRow("hour 24") << "20240305T240709" << QDateTime();
    QTest::newRow("letter in the year") << "2O240305T140709" << QDateTime();
    // QChar counts full-width digits as digits too, so the check has to be for the ASCII range.
    QTest::newRow("wide digits") << QString::fromUtf8("２０２４0305T140709") << QDateTime();
}

void TestObexPacket::obexTime() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(ParseObexTime(text), expected);
    // Writing the time back gives the T in the ninth place, also for the row that was read with an
    // x there.
    if (expected.isValid())
        QCOMPARE(ObexTime(expected), QStringLiteral("20240305T140709"));
}

// A frame list as text: "c" an empty continue, "b" a continue with one body byte, "p" a
// continue with only application parameters, "L" a continue announcing 3 bytes, "E" the
// final answer with one byte, "X" a refusal (0xC4), "h" a continue whose header runs past it.
void TestObexPacket::answerChain_data() {
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("lengthMatches");
    const QString c100 = QString(100, QLatin1Char('c'));
    QTest::newRow("one final frame") << "E" << 0xA0 << false << QByteArray("e") << true;
    // The limit is on continues in a row that bring no body: 100 pass, the 101st ends the chain
    // with -6.
    QTest::newRow("100 empty continues are let pass")
        << c100 + QStringLiteral("E") << 0xA0 << false << QByteArray("e") << true;
    QTest::newRow("the 101st ends the chain")
        << c100 + QStringLiteral("c") << -6 << true << QByteArray() << true;
    // 200 empty continues go through here because the single body byte between them resets the
    // count.
    QTest::newRow("a body byte starts the count anew")
        << c100 + QStringLiteral("b") + c100 + QStringLiteral("E") << 0xA0 << false
        << QByteArray("be") << true;
    QTest::newRow("parameters alone bring no body")
        << QString(101, QLatin1Char('p')) << -6 << true << QByteArray() << true;
    // The three announced bytes are two from the continues and one from the final answer.
    QTest::newRow("announced and delivered")
        << "LbbE" << 0xA0 << false << QByteArray("bbe") << true;
    // A wrong announced length does not fail the chain: the code stays 0xA0 and the body is kept.
    // The caller learns of it through lengthMatches() alone.
    QTest::newRow("announced, fewer delivered")
        << "LbE" << 0xA0 << false << QByteArray("be") << false;
    QTest::newRow("announced, more delivered")
        << "LbbbE" << 0xA0 << false << QByteArray("bbbe") << false;
    // The refusal is itself the end of the exchange, so nothing is left to abort. The broken and
    // oversized answers below stop while the handset would go on sending, and these need the
    // abort.
    QTest::newRow("refusal mid-answer needs no abort")
        << "bX" << 0xC4 << false << QByteArray() << true;
    QTest::newRow("broken header mid-answer") << "bh" << -6 << true << QByteArray() << true;
    QTest::newRow("body beyond the limit")
        << QString(301, QLatin1Char('b')) << -7 << true << QByteArray() << true;
}

void TestObexPacket::answerChain() {
    QFETCH(QString, frames);
    QFETCH(int, code);
    QFETCH(bool, aborted);
    QFETCH(QByteArray, body);
    QFETCH(bool, lengthMatches);
    // The first argument limits the body to 300 bytes, which the row of 301 one-byte frames passes
    // by one.
    AnswerChain chain(300, 1000);
    AnswerChain::Step step = AnswerChain::Step::More;
    qsizetype used = 0;
    for (QChar f : frames) {
        QVERIFY2(step == AnswerChain::Step::More, "the chain ended before its last frame");
        ++used;
        switch (f.unicode()) {
        case 'c':
            step = chain.add(0x90, QByteArray());
            break;
        case 'b':
            step = chain.add(0x90, Header2(HiBody, "b"));
            break;
        case 'p':
            step = chain.add(0x90, hx("4C 00 05 01 01"));
            break;
        case 'L':
            step = chain.add(0x90, LengthHeader(3));
            break;
        case 'E':
            step = chain.add(0xA0, Header2(HiEndOfBody, "e"));
            break;
        case 'X':
            step = chain.add(0xC4, QByteArray());
            break;
        case 'h':
            // The header announces 9 bytes and the frame holds 4.
            step = chain.add(0x90, hx("48 00 09 41"));
            break;
        }
        if (step != AnswerChain::Step::More)
            break;
    }
    // Shows that the chain did not stop early: with 101 empty continues it must take all 101 and
    // not end at the 100th.
    QCOMPARE(used, frames.size());
    QCOMPARE(int(chain.code()), code);
    // Done is kept for success. A refusal or a failure ends the chain with another step, and the
    // code tells which it was.
    QCOMPARE(step == AnswerChain::Step::Done, code == 0xA0);
    QCOMPARE(chain.abortNeeded(), aborted);
    // Body and length are read after success alone; in the other rows these columns are
    // placeholders.
    if (step == AnswerChain::Step::Done) {
        QCOMPARE(chain.body(), body);
        QCOMPARE(chain.lengthMatches(), lengthMatches);
    }
}

// A core application object is enough because nothing here opens a window. The moc file is
// included below since the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestObexPacket)
#include "test_obexpacket.moc"
