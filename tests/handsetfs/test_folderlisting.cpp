// Folder listings as handsets send them, well-formed and hostile, and the rows they make in
// the file-system page's list view.

#include <QTest>
#include <QTreeWidget>

#include "controls/listview.h"
#include "folderlisting.h"
#include "folderlistingview.h"

namespace {

// Feeds hand-written listings to ParseFolderListing and compares the entries that come back, then
// passes parsed entries on to DirInLvw and inspects the tree rows they make. Most inputs are a few
// elements wrapped by listing() in a fixed head and tail; the rest are whole documents, where the
// frame itself matters. A parsed list starts with a blank element, so the comparing code counts
// from index 1. The cases cover well-formed XML as well as text an XML parser must reject, because
// both have to give usable entries.
const QByteArray kHead = "<?xml version=\"1.0\"?>\r\n"
                         "<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\r\n"
                         "<folder-listing version=\"1.0\">\r\n";
const QByteArray kTail = "</folder-listing>\r\n";

QByteArray listing(const QByteArray& body) {
    return kHead + body + kTail;
}

// "F:name" for a folder, "f:name:size" for a file.
QStringList summary(const QList<MmcDirEntry>& entries) {
    QStringList s;
    // Index 0 holds the blank element, so real entries start at 1. A list with nothing but the
    // blank gives an empty summary, which is what the "empty folder" row expects.
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const MmcDirEntry& e = entries[i];
        // A size that could not be read shows up as -1 in the text, for example "f:b:-1".
        s << (e.EntryType == 1 ? QStringLiteral("F:") + e.Name
                               : QStringLiteral("f:%1:%2").arg(e.Name).arg(e.Size));
    }
    return s;
}

} // namespace

// Qt Test pairs the slots by name: entries_data() fills the table and entries() then runs once for
// each of its rows. Renaming one of a pair without the other breaks the link.
class TestFolderListing : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void attributes();
    void filter_data();
    void filter();
    void hostile_data();
    void hostile();
    void rows();
};

void TestFolderListing::entries_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QStringList>("expected");

    // Shared by the next two rows, which differ just in the directory. That shows it is the
    // directory, not the listing, that decides whether TELECOM appears.
    const QByteArray usual = listing(
        "<folder name=\"Bilder\" user-perm=\"RWD\" group-perm=\"R\"/>\r\n"
        "<folder name=\"TELECOM\" user-perm=\"R\"/>\r\n"
        "<file name=\"a.jpg\" size=\"1234\" modified=\"20240305T140709\" user-perm=\"RWD\"/>\r\n");
    QTest::newRow("root hides telecom")
        << usual << "Mobile:\\" << true << QStringList{"F:Bilder", "f:a.jpg:1234"};
    QTest::newRow("below the root telecom is listed")
        << usual << "Mobile:\\Bilder" << true
        << QStringList{"F:Bilder", "F:TELECOM", "f:a.jpg:1234"};
    // No line breaks and no DOCTYPE, so nothing may depend on one element per line. The folder is
    // hidden at the root in lower case too.
    QTest::newRow("compact, lower-case telecom")
        << QByteArray("<?xml version=\"1.0\"?><folder-listing><folder name=\"telecom\"/>"
                      "<file name=\"b.mid\" size=\"7\" user-perm=\"R\"/></folder-listing>")
        << "Mobile:\\" << true << QStringList{"f:b.mid:7"};
    // XML allows blanks on either side of the equals sign, so these lines still count as
    // well-formed.
    QTest::newRow("blanks around the size's equals sign")
        << listing("<file name=\"a\" size = \"5\"/>\r\n<file name=\"b\" size =\"6\"/>\r\n")
        << "Mobile:\\" << true << QStringList{"f:a:5", "f:b:6"};
    // &#228; is the decimal reference for ä, while C3 BC and C3 9F are ü and ß in UTF-8. The
    // literal is split after \x9F because the following "e" is a hex digit and would be read as
    // part of the escape.
    QTest::newRow("entities and utf-8 in names")
        << listing("<file name=\"a&amp;b &#228;\" size=\"1\"/>\r\n"
                   "<file name=\"Gr\xC3\xBC\xC3\x9F"
                   "e.jpg\" size=\"2\"/>\r\n")
        << "Mobile:\\" << true << QStringList{"f:a&b ä:1", "f:Grüße.jpg:2"};
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number holds; cut to 32
    // bits it would come out as 0.
    QTest::newRow("size beyond 32 bits") << listing("<file name=\"big\" size=\"4294967296\"/>")
                                         << "Mobile:\\" << true << QStringList{"f:big:4294967296"};
    // Trailing letters, a missing attribute and a negative number give the same -1. The entry
    // itself stays in the list, so a bad size does not hide a file.
    QTest::newRow("no usable size")
        << listing(
               "<file name=\"a\" size=\"12a\"/><file name=\"b\"/><file name=\"c\" size=\"-3\"/>")
        << "Mobile:\\" << true << QStringList{"f:a:-1", "f:b:-1", "f:c:-1"};
    QTest::newRow("empty folder") << listing("<parent-folder/>\r\n") << "Mobile:\\a" << true
                                  << QStringList{};
    // One name is empty and the other is absent; both leave the blank element alone in the list.
    QTest::newRow("nameless entries are skipped")
        << listing("<file name=\"\" size=\"1\"/><folder/>") << "Mobile:\\" << true << QStringList{};
    // The flag comes back false, yet the entries are still delivered, including the file after the
    // faulty line. The ampersand stays in the name as it was sent.
    QTest::newRow("not well-formed: bare ampersand")
        << listing("<folder name=\"Tom & Jerry\"/>\r\n<file name=\"x.txt\" size=\"3\"/>\r\n")
        << "Mobile:\\" << false << QStringList{"F:Tom & Jerry", "f:x.txt:3"};
    // The missing quote must not swallow the next element: the value ends with the line, giving 9,
    // and b.txt is read as an entry of its own.
    QTest::newRow("not well-formed: unclosed quote at the end of a line")
        << listing("<file name=\"a.txt\" size=\"9\r\n<file name=\"b.txt\" size=\"8\"/>\r\n")
        << "Mobile:\\" << false << QStringList{"f:a.txt:9", "f:b.txt:8"};
    // XML permits single quotes but not the unquoted size, and the root element is left open as
    // well. Telecom is hidden at the root here too, so the rule also holds for text that is not
    // well-formed.
    QTest::newRow("not well-formed: single quotes and unquoted size")
        << QByteArray("<folder-listing><file name='q.txt' size=42/><folder name=telecom/>")
        << "Mobile:\\" << false << QStringList{"f:q.txt:42"};
    // E9 is é in Windows-1252. In UTF-8 it would have to be followed by continuation bytes, and
    // the "." after it is none, so the text cannot be UTF-8.
    QTest::newRow("not utf-8: Windows-1252 byte")
        << listing("<file name=\"caf\xE9.txt\" size=\"1\"/>") << "Mobile:\\" << false
        << QStringList{"f:café.txt:1"};
}

void TestFolderListing::entries() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, dir);
    QFETCH(bool, wellFormed);
    // Starts as the opposite of the expected value, so the comparison passes only if
    // ParseFolderListing really writes the flag.
    bool xml = !wellFormed;
    const QList<MmcDirEntry> e = ParseFolderListing(raw, dir, nullptr, &xml);
    QCOMPARE(xml, wellFormed);
    // first() needs a list that is not empty, so this also relies on the blank element being there
    // for an empty folder.
    QCOMPARE(e.first().EntryType, 0); // the blank first element
    QTEST(summary(e), "expected");
}

void TestFolderListing::attributes() {
    const QByteArray raw = listing(
        "<file name=\"a.jpg\" size=\"1\" modified=\"20240305T140709\" user-perm=\"RWD\" "
        "group-perm=\"R\"/>\r\n"
        "<file name=\"b.jpg\" size=\"1\" modified=\"20240305T140709Z\" user-perm=\"rwd\"/>\r\n"
        "<folder name=\"x\" modified=\"20241305T140709\" user-perm=\"WD\"/>\r\n");
    // The second text turns each "/>" into ">", which leaves the elements unclosed and the XML
    // broken. Both texts must give the same attributes. The inner QByteArray is a copy because
    // replace() changes its object in place.
    for (const QByteArray& text : {raw, QByteArray(raw).replace("/>", ">")}) {
        const QList<MmcDirEntry> e =
            ParseFolderListing(text, QStringLiteral("Mobile:\\a"), nullptr);
        QCOMPARE(e.size(), 4);
        // The directory has no closing backslash here, so one is put between it and the name. The
        // root "Mobile:\" at the end of this test already has one and must not get a second.
        QCOMPARE(e[1].Path, QStringLiteral("Mobile:\\a\\a.jpg"));
        QCOMPARE(e[1].Modified, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // The letters add up as bits: RWD is 7, R alone is 1, and WD further down is 6.
        QCOMPARE(e[1].UserPerm, int16_t(7));
        QCOMPARE(e[1].GroupPerm, int16_t(1));
        QVERIFY(!e[2].Modified.isValid());   // 16 characters
        QCOMPARE(e[2].UserPerm, int16_t(0)); // lower-case letters do not count
        QVERIFY(!e[3].Modified.isValid());   // month 13
        QCOMPARE(e[3].UserPerm, int16_t(6));
        // A folder without a size has 0, unlike a file without one, which has -1.
        QCOMPARE(e[3].Size, qint64(0));
    }
    const QList<MmcDirEntry> root =
        ParseFolderListing(listing("<file name=\"r\"/>"), QStringLiteral("Mobile:\\"), nullptr);
    QCOMPARE(root[1].Path, QStringLiteral("Mobile:\\r"));
}

void TestFolderListing::filter_data() {
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QStringList>("expected");
    // An empty filter keeps nothing. That differs from the null pointer the other tests pass,
    // which filters nothing out.
    QTest::newRow("empty collection") << QStringList{} << QStringList{};
    QTest::newRow("extension, any case") << QStringList{".MID"} << QStringList{"f:a.mid:1"};
    // "$ADD_FOLDER" lets folders through; the other strings are compared with the end of the file
    // name, ignoring case. b.jpg matches neither ending and drops out.
    QTest::newRow("folders kept") << QStringList{"$ADD_FOLDER", ".mid", ".WAV"}
                                  << QStringList{"F:Sounds", "f:a.mid:1", "f:c.wav:3"};
    // The ending has nine characters and "a.mid" has five, so the comparison must cope with an
    // ending that reaches back beyond the start of the name.
    QTest::newRow("ending longer than a name") << QStringList{"xlong.mid"} << QStringList{};
}

void TestFolderListing::filter() {
    QFETCH(QStringList, filter);
    const QByteArray raw =
        listing("<folder name=\"Sounds\"/><file name=\"a.mid\" size=\"1\"/>"
                "<file name=\"b.jpg\" size=\"2\"/><file name=\"c.wav\" size=\"3\"/>");
    QTEST(summary(ParseFolderListing(raw, QStringLiteral("Mobile:\\"), &filter)), "expected");
}

void TestFolderListing::hostile_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("names");
    // Path-like names pass through the parser unchanged. Code that builds a local path from Name
    // therefore has to deal with separators and ".." itself.
    QTest::newRow("names a local path must never take")
        << listing("<file name=\"../../etc/passwd\" size=\"1\"/><file name=\"a/b\" size=\"1\"/>"
                   "<folder name=\"..\"/><file name=\"a\\b\" size=\"1\"/>")
        << QStringList{"../../etc/passwd", "a/b", "..", "a\\b"};
    // XML 1.0 forbids a reference to character 1, but the name is still delivered with that
    // character in it. The expected literal is split because "b" would otherwise be taken as
    // another hex digit of \x01.
    QTest::newRow("control character by reference") << listing("<file name=\"a&#1;b\" size=\"1\"/>")
                                                    << QStringList{QStringLiteral("a\x01"
                                                                                  "b")};
    // The reference stays in the name as the literal text "&e;", which shows that the entity was
    // not replaced by a file's content.
    QTest::newRow("external entity is not fetched")
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
               "<folder-listing><file name=\"&e;\" size=\"1\"/></folder-listing>")
        << QStringList{QStringLiteral("&e;")};
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY l0 \"lol\">";
    // Each level refers ten times to the level below, so l9 would grow to 10^9 copies of "lol",
    // about three billion characters. The expected name is the unexpanded reference.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"%2\">")
                      .arg(i)
                      .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                      .toLatin1();
    laughs += "]><folder-listing><file name=\"&l9;\" size=\"1\"/></folder-listing>";
    QTest::newRow("entity expansion bomb") << laughs << QStringList{QStringLiteral("&l9;")};
}

void TestFolderListing::hostile() {
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, names);
    const QList<MmcDirEntry> e = ParseFolderListing(raw, QStringLiteral("Mobile:\\x"), nullptr);
    QStringList got;
    for (qsizetype i = 1; i < e.size(); ++i)
        got << e[i].Name;
    QCOMPARE(got, names);
}

void TestFolderListing::rows() {
    const QByteArray raw =
        listing("<folder name=\"Sounds\" user-perm=\"RW\" group-perm=\"R\"/>"
                "<folder name=\"Hidden\" user-perm=\"W\"/>"
                "<file name=\"z.mid\" size=\"2048\" user-perm=\"RWD\" group-perm=\"R\"/>"
                "<file name=\"nobody.txt\" size=\"1\"/>"
                "<file name=\"z.mid\" size=\"9\" user-perm=\"R\"/>");
    const QList<MmcDirEntry> e = ParseFolderListing(raw, QStringLiteral("Mobile:\\"), nullptr);
    QTreeWidget lvw;
    lvw.setColumnCount(4);
    // The tree takes ownership of the item. It is there to show that DirInLvw clears earlier rows
    // before it adds new ones.
    lvw.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("old row")}));
    DirInLvw(e, &lvw);

    // QMap sorts by key, so the comparison with byKey.keys() does not depend on the order of the
    // rows. The order of the two command rows is checked separately by index.
    QMap<QString, QTreeWidgetItem*> byKey;
    for (int i = 0; i < lvw.topLevelItemCount(); ++i)
        byKey.insert(lvw.topLevelItem(i)->data(0, ListView::KeyRole).toString(),
                     lvw.topLevelItem(i));
    // The old row went; the file without permissions and the second "z.mid" make no row.
    QCOMPARE(byKey.keys(), (QStringList{"CDU_", "FIL_z.mid", "FOL_Hidden", "FOL_Sounds", "ROT_"}));
    QCOMPARE(lvw.topLevelItem(0)->text(0), QStringLiteral("Basisverzeichnis"));
    QCOMPARE(lvw.topLevelItem(1)->text(0), QStringLiteral("Verzeichnis aufwärts"));
    QCOMPARE(lvw.topLevelItem(1)->text(1), QStringLiteral("Befehl"));
    QCOMPARE(lvw.topLevelItem(0)->data(0, kIconKeyRole).toString(), QStringLiteral("cmd_root"));

    const QTreeWidgetItem* mid = byKey.value(QStringLiteral("FIL_z.mid"));
    QCOMPARE(mid->text(1), QStringLiteral("Klingelton MID"));
    QCOMPARE(mid->data(0, ListView::TagRole).toString(), QStringLiteral("D__z.mid"));
    // The size is padded with zeros to 16 digits, a width at which text order and number order
    // agree. The value 2048 also shows that the first of the two "z.mid" entries was kept, not the
    // one with 9 bytes.
    QCOMPARE(mid->data(2, ListView::TagRole).toString(), QStringLiteral("0000000000002048"));
    QCOMPARE(mid->text(3), QStringLiteral("rwd/r"));
    QCOMPARE(mid->data(0, kIconKeyRole).toString(), QStringLiteral("mid"));

    const QTreeWidgetItem* sounds = byKey.value(QStringLiteral("FOL_Sounds"));
    QCOMPARE(sounds->text(1), QStringLiteral("Ordner"));
    QCOMPARE(sounds->text(3), QStringLiteral("rw/r"));
    QCOMPARE(sounds->data(0, kIconKeyRole).toString(), QStringLiteral("folder"));
    // Hidden carries W without R and gets a different icon from Sounds, which has RW. Unlike the
    // file without permissions, it still makes a row.
    QCOMPARE(byKey.value(QStringLiteral("FOL_Hidden"))->data(0, kIconKeyRole).toString(),
             QStringLiteral("folderhidden"));

    // An empty folder shows the two command rows only.
    DirInLvw(QList<MmcDirEntry>{MmcDirEntry{}}, &lvw);
    // The same widget is used again, so the count also shows that the rows of the first listing
    // are gone.
    QCOMPARE(lvw.topLevelItemCount(), 2);
}

QTEST_MAIN(TestFolderListing)
#include "test_folderlisting.moc"
