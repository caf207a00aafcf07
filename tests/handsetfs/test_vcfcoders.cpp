// The vCard text coders, the store text decoder, the file-type table and the vCard the
// client writes for a phone book entry.

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "clsmmc.h"
#include "registrystore.h"
#include "settings/frmeinstellungen.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "vcfcoders.h"

namespace {
// The spaces in the argument are only there for reading: "C3 A4" becomes the two bytes 0xC3 0xA4.
// QByteArray::fromHex reports no error and skips characters that are no hex digits, so a typo in a
// row changes the expected bytes silently.
QByteArray hx(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

// Qt Test runs the private slots in declaration order and calls each test once per row of the slot
// with the same name plus _data. Most tests check pure functions, but the two vCard tests write
// the global Sy, so each sets the fields it relies on before it builds a card. A new test that
// needs the settings dialog to be absent has to be declared above the last pair.
class TestVcfCoders : public QObject {
    Q_OBJECT
private slots:
    void utf8Encode_data();
    void utf8Encode();
    void qpEncode_data();
    void qpEncode();
    void utf8Decode_data();
    void utf8Decode();
    void escape_data();
    void escape();
    void qpDecode_data();
    void qpDecode();
    void decodeProps_data();
    void decodeProps();
    void fileType_data();
    void fileType();
    void vcard_data();
    void vcard();
    // Last: it loads the settings dialog, which stays for the rest of the run.
    void nameFormFollowsTheOpenDialog_data();
    void nameFormFollowsTheOpenDialog();
};

void TestVcfCoders::utf8Encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    // Five characters give seven bytes, because ü (C3 BC) and ß (C3 9F) take two each.
    QTest::newRow("Grüße") << QStringLiteral("Grüße") << hx("47 72 C3 BC C3 9F 65");
    QTest::newRow("ascii") << QStringLiteral("Meier") << QByteArray("Meier");
    QTest::newRow("copyright sign") << QStringLiteral("©") << hx("C2 A9");
    // The euro sign is U+20AC, beyond Latin-1, so an encoder that handled only characters up to
    // 0xFF would fail here.
    QTest::newRow("euro sign") << QStringLiteral("€") << hx("E2 82 AC");
}

void TestVcfCoders::utf8Encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QCOMPARE(Latin1ToUtf8(text), utf8);
    QCOMPARE(UFT8Dec(utf8), text);
}

void TestVcfCoders::qpEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("qp");
    QTest::newRow("Grüße") << QStringLiteral("Grüße") << QByteArray("Gr=C3=BC=C3=9Fe");
    QTest::newRow("plain ascii unchanged")
        << QStringLiteral("Hans Meier") << QByteArray("Hans Meier");
    // The equals sign starts an escape, so it has to be escaped itself. Left bare, a text such as
    // "a=41" would decode to "aA".
    QTest::newRow("equals sign") << QStringLiteral("a=b") << QByteArray("a=3Db");
    QTest::newRow("equals sign beside umlaut") << QStringLiteral("ä=1") << QByteArray("=C3=A4=3D1");
    QTest::newRow("euro") << QStringLiteral("1€") << QByteArray("1=E2=82=AC");
    // The line feed turns into =0A, so the encoded value holds no raw line end that would cut a
    // property line in two.
    QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("a=0Ab");
    // The encoder leaves semicolons alone because they separate the parts of a name. Masking one
    // that belongs to the text is the work of VcfEscape.
    QTest::newRow("semicolon stays") << QStringLiteral("ä;b") << QByteArray("=C3=A4;b");
}

void TestVcfCoders::qpEncode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, qp);
    QCOMPARE(Utf8QpEncode(text), qp);
    // What was encoded decodes to the same text.
    QCOMPARE(UFT8Dec(QpDecode(qp)), text);
}

void TestVcfCoders::utf8Decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ä") << hx("C3 A4") << QStringLiteral("ä");
    // The first C3 is not followed by a continuation byte, so it is read as the Windows-1252
    // character Ã. Decoding then resumes at the very next byte, where C3 A4 is a valid pair and
    // gives ä.
    QTest::newRow("stray lead byte before ä") << hx("C3 C3 A4") << QStringLiteral("Ãä");
    QTest::newRow("euro as three bytes") << hx("E2 82 AC") << QStringLiteral("€");
    QTest::newRow("four-byte sequence") << hx("F0 9F 98 80") << QString::fromUcs4(U"\U0001F600");
    // E4 could open a three-byte sequence, but 72 is no continuation byte, so E4 falls back to
    // Windows-1252 ä.
    QTest::newRow("Windows-1252 text kept") << hx("42 E4 72") << QStringLiteral("Bär");
    QTest::newRow("lead byte at the end") << hx("61 C3") << QStringLiteral("aÃ");
    QTest::newRow("lead byte before ascii") << hx("C3 69") << QStringLiteral("Ãi");
    // C0 80 would be a two-byte spelling of U+0000. UTF-8 forbids such long forms, so both bytes
    // are read singly: C0 as À and 80 as €.
    QTest::newRow("overlong form") << hx("C0 80") << QStringLiteral("À€");
    // By its bit pattern ED A0 80 would be U+D800, which is no character of its own. The three
    // bytes become í, a no-break space and €.
    QTest::newRow("surrogate half") << hx("ED A0 80") << QStringLiteral("í\u00A0€");
    // The sequence needs a third byte from 80 to BF but meets 41. The two bytes already seen are
    // kept as â and ‚ and not dropped, and the A survives.
    QTest::newRow("cut sequence") << hx("E2 82 41") << QStringLiteral("â‚A");
    // UFT8Dec leaves quoted-printable alone; QpDecode has to run before it, as the round trip in
    // qpEncode does.
    QTest::newRow("decoded once") << QByteArray("=C3=A4") << QStringLiteral("=C3=A4");
}

void TestVcfCoders::utf8Decode() {
    QFETCH(QByteArray, bytes);
    QTEST(UFT8Dec(bytes), "text");
}

void TestVcfCoders::escape_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // False where VcfEscape drops or replaces characters, since VcfUnescape cannot bring those
    // back.
    QTest::addColumn<bool>("roundTrip");
    QTest::newRow("semicolons") << QStringLiteral("a;b;c") << QStringLiteral("a\\;b\\;c") << true;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b") << true;
    // The backslash is doubled and the semicolon gets one of its own, which makes three. Masking
    // the semicolon first and doubling afterwards would give four.
    QTest::newRow("escaped semicolon in the name")
        << QStringLiteral("a\\;b") << QStringLiteral("a\\\\\\;b") << true;
    // The pair CR LF counts as one break and gives one space, not two.
    QTest::newRow("CR LF") << QStringLiteral("Anna\r\nMaria") << QStringLiteral("Anna Maria")
                           << false;
    QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a b") << false;
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a b") << false;
    // The literal is split because a \x escape takes in every hex digit that follows: "\x01c"
    // would be the single character 0x1C. Unlike line breaks, these controls vanish without
    // leaving a space.
    QTest::newRow("other controls") << QStringLiteral("a\tb\x01"
                                                      "c\x7F")
                                    << QStringLiteral("abc") << false;
    // U+0081 and U+009D are removed, while the euro sign stays: the check goes by the Unicode
    // value 20AC, not by its Windows-1252 byte 80, which lies in the same range.
    QTest::newRow("C1 controls") << QString::fromUtf16(u"a\u0081b\u009Dc\u20AC")
                                 << QString::fromUtf16(u"abc\u20AC") << false;
    QTest::newRow("nothing to do") << QStringLiteral("Bär") << QStringLiteral("Bär") << true;
}

void TestVcfCoders::escape() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(bool, roundTrip);
    QCOMPARE(VcfEscape(text), escaped);
    if (roundTrip)
        QCOMPARE(VcfUnescape(escaped), text);
}

void TestVcfCoders::qpDecode_data() {
    QTest::addColumn<QByteArray>("qp");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("utf-8 pairs") << QByteArray("Gr=C3=BC=C3=9Fe") << hx("47 72 C3 BC C3 9F 65");
    // The input is read in a single pass. =3D gives an equals sign, and the "=41" that then stands
    // in the result must not be decoded again to "A".
    QTest::newRow("decoded once") << QByteArray("a=3D41") << QByteArray("a=41");
    QTest::newRow("lower-case hex") << QByteArray("=3d") << QByteArray("=");
    QTest::newRow("soft line break") << QByteArray("a=\r\nb") << QByteArray("ab");
    QTest::newRow("soft break with LF only") << QByteArray("a=\nb") << QByteArray("ab");
    // An equals sign without two hex digits or a line end after it is copied as it stands, here
    // and in the next two rows, so malformed input loses no bytes.
    QTest::newRow("equals at the end") << QByteArray("a=") << QByteArray("a=");
    QTest::newRow("equals and one digit") << QByteArray("a=4") << QByteArray("a=4");
    QTest::newRow("not hex") << QByteArray("a=G1") << QByteArray("a=G1");
}

void TestVcfCoders::qpDecode() {
    QFETCH(QByteArray, qp);
    QTEST(QpDecode(qp), "bytes");
}

void TestVcfCoders::decodeProps_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("decoded");
    // Once they have been applied, ENCODING and CHARSET are removed from the property name, so the
    // result does not claim an encoding it no longer has.
    QTest::newRow("utf-8 quoted-printable name")
        << QByteArray("N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:B=C3=A4r;Zo=C3=AB\r\n")
        << QStringLiteral("N:Bär;Zoë\r\n");
    // Parameters hold for their own property only. EMAIL has none, so its =3D is plain text.
    QTest::newRow("only the encoded property is decoded")
        << QByteArray("N;ENCODING=QUOTED-PRINTABLE:a=3Db\r\nEMAIL:x=3Dy\r\n")
        << QStringLiteral("N:a=b\r\nEMAIL:x=3Dy\r\n");
    // The value goes on in the next physical line, so the lines are joined before the property is
    // finished. The line end after =9Fe is a real one, and TEL stays a property of its own.
    QTest::newRow("soft line break joins the value")
        << QByteArray(
               "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BC=\r\n=C3=9Fe\r\nTEL;CELL:1\r\n")
        << QStringLiteral("N:Grüße\r\nTEL;CELL:1\r\n");
    QTest::newRow("charset without encoding")
        << QByteArray("N;CHARSET=UTF-8:B\xC3\xA4r\r\n") << QStringLiteral("N:Bär\r\n");
    // Without a CHARSET the bytes are read as Windows-1252, where E4 is ä and 80 is the euro sign.
    QTest::newRow("no charset: Windows-1252")
        << QByteArray("N:B\xE4r;\x80\r\n") << QStringLiteral("N:Bär;€\r\n");
    QTest::newRow("other parameters stay")
        << QByteArray("TEL;CELL;ENCODING=QUOTED-PRINTABLE:=30171\r\n")
        << QStringLiteral("TEL;CELL:0171\r\n");
    QTest::newRow("parameter names in lower case")
        << QByteArray("N;encoding=quoted-printable;charset=utf-8:=C3=A4\r\n")
        << QStringLiteral("N:ä\r\n");
    // =0D=0A decodes to CR LF. Kept as a line end, it would put END:VCARD on a line of its own,
    // ahead of X-IRMC-LUID. Each of the two characters becomes a space, hence two spaces here,
    // while VcfEscape makes one of the pair.
    QTest::newRow("encoded line break cannot end the card")
        << QByteArray("N;ENCODING=QUOTED-PRINTABLE:a=0D=0AEND:VCARD\r\nX-IRMC-LUID:1\r\n")
        << QStringLiteral("N:a  END:VCARD\r\nX-IRMC-LUID:1\r\n");
    // The equals sign at the line end joins lines only in quoted-printable properties. Here it
    // belongs to the base64 data, and joining would swallow the END:VCARD line.
    QTest::newRow("base64 padding is no soft break")
        << QByteArray("PHOTO;ENCODING=BASE64:QUJD=\r\nEND:VCARD\r\n")
        << QStringLiteral("PHOTO;ENCODING=BASE64:QUJD=\r\nEND:VCARD\r\n");
    QTest::newRow("no line end at the end")
        << QByteArray("BEGIN:VCARD\r\nEND:VCARD") << QStringLiteral("BEGIN:VCARD\r\nEND:VCARD");
    // A colon alone does not make a property: the line with a leading space passes through
    // unchanged, as does the empty one.
    QTest::newRow("lines that are no property")
        << QByteArray("\r\n just text: here\r\n") << QStringLiteral("\r\n just text: here\r\n");
}

void TestVcfCoders::decodeProps() {
    QFETCH(QByteArray, text);
    QTEST(VcfDecodeProps(text), "decoded");
}

void TestVcfCoders::fileType_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");
    QTest::newRow("sms") << "a.smi"
                         << "SMS"
                         << "sms";
    // The extension is matched without regard to case and shown in capitals, as "x.Mid" below
    // confirms.
    QTest::newRow("text") << "a.TXT"
                          << "Text TXT"
                          << "txt";
    QTest::newRow("mmf") << "x.mmf"
                         << "Klingelton MMF"
                         << "mmf";
    QTest::newRow("midi") << "x.Mid"
                          << "Klingelton MID"
                          << "mid";
    QTest::newRow("l22") << "x.l22"
                         << "Klingelton L22"
                         << "mid";
    QTest::newRow("g722") << "x.722"
                          << "Klingelton 722"
                          << "mid";
    QTest::newRow("wav") << "x.wav"
                         << "Audio WAV"
                         << "vmo";
    QTest::newRow("amr") << "x.amr"
                         << "Audio AMR"
                         << "vmo";
    QTest::newRow("jpg") << "x.jpg"
                         << "Bild JPG"
                         << "bmp";
    QTest::newRow("png") << "x.png"
                         << "Bild PNG"
                         << "bmp";
    QTest::newRow("recording") << "x.vmo"
                               << "Aufnahme VMO"
                               << "vmo";
    QTest::newRow("text module") << "x.tmo"
                                 << "SMS Textmodul TMO"
                                 << "tmo";
    QTest::newRow("video") << "x.3gp"
                           << "Video 3GP"
                           << "3gp";
    QTest::newRow("mp3") << "x.mp3"
                         << "Audio MP3"
                         << "mp3";
    QTest::newRow("aac") << "x.aac"
                         << "Audio AAC"
                         << "aac";
    QTest::newRow("playlist") << "x.m3u"
                              << "Playlist M3U"
                              << "m3u";
    // The type comes from the last three characters, not from what follows the dot. "a.jpeg"
    // therefore yields PEG and is not recognised as a picture.
    QTest::newRow("four-letter extension") << "a.jpeg"
                                           << "Datei PEG"
                                           << "unknown";
    // A name shorter than three characters has no extension to show, so the type has no suffix.
    QTest::newRow("two characters") << "ab"
                                    << "Datei"
                                    << "unknown";
    QTest::newRow("three characters") << "abc"
                                      << "Datei ABC"
                                      << "unknown";
    QTest::newRow("just the extension") << ".txt"
                                        << "Text TXT"
                                        << "txt";
}

void TestVcfCoders::fileType() {
    QFETCH(QString, name);
    QString type, icon;
    GetFileTypeInfo(name, type, icon);
    QTEST(type, "type");
    QTEST(icon, "icon");
}

void TestVcfCoders::vcard_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("utf8Option");
    QTest::addColumn<int>("phoneType");
    QTest::addColumn<QByteArray>("nameLine");
    const QByteArray qp = "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:";
    QTest::newRow("umlauts, option on") << "Bär"
                                        << "Zoë" << true << 8 << qp + "B=C3=A4r;Zo=C3=AB";
    // With the option off the name goes out as raw Windows-1252 bytes, ä as E4 and ë as EB,
    // without any parameters.
    QTest::newRow("umlauts, option off") << "Bär"
                                         << "Zoë" << false << 8 << QByteArray("N:B\xE4r;Zo\xEB");
    // Phone type 12 gets the encoded form even though the option is off.
    QTest::newRow("umlauts, type 12 always") << "Bär"
                                             << "Zoë" << false << 12 << qp + "B=C3=A4r;Zo=C3=AB";
    // The option alone does not force the long form: a name in plain ASCII without an equals sign
    // keeps the short line.
    QTest::newRow("ascii, option on") << "Meier"
                                      << "Hans" << true << 8 << QByteArray("N:Meier;Hans");
    QTest::newRow("sharp s and euro") << "Straße"
                                      << "5€" << true << 8 << qp + "Stra=C3=9Fe;5=E2=82=AC";
    QTest::newRow("euro, option off") << "5€"
                                      << "" << false << 8 << QByteArray("N:5\x80;");
    QTest::newRow("equals sign, option on") << "A=B"
                                            << "Hans" << true << 8 << qp + "A=3DB;Hans";
    QTest::newRow("equals sign, option off") << "A=B"
                                             << "Hans" << false << 8 << QByteArray("N:A=B;Hans");
    // The semicolon inside the last name is masked, so the only bare one left separates last name
    // and first name.
    QTest::newRow("semicolon") << "Becker;Hahn"
                               << "Anna" << false << 8 << QByteArray("N:Becker\\;Hahn;Anna");
    QTest::newRow("semicolon and umlaut") << "Bä;r"
                                          << "" << true << 8 << qp + "B=C3=A4\\;r;";
    QTest::newRow("line break") << "Anna\r\nMaria"
                                << "X" << false << 8 << QByteArray("N:Anna Maria;X");
    // Line breaks are replaced before the encoding, so the value holds a space and not =0A. The
    // empty first name still leaves its separator at the end.
    QTest::newRow("line break with umlaut") << "Jö\nrg"
                                            << "" << true << 8 << qp + "J=C3=B6 rg;";
}

void TestVcfCoders::vcard() {
    QFETCH(QString, last);
    QFETCH(QString, first);
    QFETCH(bool, utf8Option);
    QFETCH(int, phoneType);
    QFETCH(QByteArray, nameLine);
    Sy.PhoneType = phoneType;
    clsMmc mmc;
    // The source supplies the option directly, so the rows do not depend on a saved setting or on
    // the dialog.
    mmc.setUtf8ContactsSource([utf8Option] { return utf8Option; });
    VcfRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.MobilePhone = QStringLiteral("0171");
    // The whole card is compared, so order and line ends count too. The lines for LUID and
    // birthday are written even when empty, and a blank line follows END:VCARD.
    const QByteArray expected = "BEGIN:VCARD\r\n" + nameLine +
                                "\r\nTEL;CELL:0171\r\nX-IRMC-LUID:\r\nBDAY:\r\nEND:VCARD\r\n\r\n";
    QCOMPARE(mmc.BuildVcard(r), expected);
}

void TestVcfCoders::nameFormFollowsTheOpenDialog_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("no dialog, saved on") << "1" << false << false << true;
    QTest::newRow("no dialog, saved off") << "0" << false << false << false;
    // The rows with a dialog have to come after those without, since the dialog stays loaded once
    // it has been created. In both of them the saved value contradicts the check box, which shows
    // that the open dialog wins.
    QTest::newRow("dialog ticked, saved off") << "0" << true << true << true;
    QTest::newRow("dialog unticked, saved on") << "1" << true << false << false;
}

void TestVcfCoders::nameFormFollowsTheOpenDialog() {
    QFETCH(QString, saved);
    QFETCH(bool, dialog);
    QFETCH(bool, ticked);
    QFETCH(bool, utf8);
    QTemporaryDir dir;
    // Resets the fields that earlier tests have set, so that only the values assigned below count.
    Sy = SystemRecord{};
    Sy.Paths.Storage = dir.path();
    Sy.PhoneType = 8;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    QVERIFY(WriteIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("chkUseUTF8contacts"),
                        saved));
    // Only the dialog rows may call instance(), because the others expect isLoaded() to be false.
    // The check box member and the saved key are spelt differently, so neither name can be derived
    // from the other.
    if (dialog)
        frmEinstellungen::instance().chkUTF8contcats->setChecked(ticked);
    QCOMPARE(frmEinstellungen::isLoaded(), dialog);
    // No source is set on this object, unlike in vcard(), so BuildVcard has to find the option
    // through the dialog or the saved value.
    clsMmc mmc;
    VcfRecord r;
    r.LastName = QStringLiteral("Bär");
    const QByteArray card = mmc.BuildVcard(r);
    // This comes before the two comparisons below because a failing QCOMPARE leaves the function
    // at once, and the temporary directory is deleted on the way out.
    RegistryStore::setFileForTests(QString());
    // Both forms are checked, so a card with neither name line, or with both, fails as well.
    QCOMPARE(card.contains("N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:B=C3=A4r;"), utf8);
    QCOMPARE(card.contains("N:B\xE4r;"), !utf8);
}

// The dialog consists of widgets, so the generated main has to create a QApplication, which
// QTEST_MAIN does when Qt Widgets is in use. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestVcfCoders)
#include "test_vcfcoders.moc"
