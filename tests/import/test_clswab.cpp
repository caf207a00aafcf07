// The address book: the class on the fake library, the vCard files behind the real one
// (checked against python3-vobject's reading), and the preview rows built from contacts.

#include "addressbook.h"
#include "clswab.h"
#include "fixtures/hostilefiles.h"
#include "fixtures/recordingsinks.h"
#include "importfile.h"
#include "wabrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace AddressBook;

namespace {

// The value is appended even when it is empty, so text(tag, QString()) holds one empty text while
// multi(tag, {}) holds none; propertyTexts_data has a row for each. The tag is taken as given,
// which lets contactFields_data build a property of a wrong type.
Property text(uint32_t tag, const QString& value) {
    Property p;
    p.tag = tag;
    p.texts << value;
    return p;
}

// Keeps the values in the order given, which matters for addresses: the first ends up in Email1,
// the second in Email2.
Property multi(uint32_t tag, const QStringList& values) {
    Property p;
    p.tag = tag;
    p.texts = values;
    return p;
}

// Takes a raw file time, in steps of 100 nanoseconds, and leaves texts empty. Callers get midnight
// of a day from FileTimeOfDate and may add hours and minutes to it.
Property birthday(uint64_t fileTime) {
    Property p;
    p.tag = Tag::Birthday;
    p.fileTime = fileTime;
    return p;
}

// Makes its library the process-wide one for as long as it lives. Declare it before the clsWab
// that uses it, so that the clsWab is destroyed first. The destructor installs null and not the
// previous library, so two of these cannot be nested.
struct FakeBook {
    MemoryLibrary lib;
    FakeBook() { Library::setInstance(&lib); }
    ~FakeBook() { Library::setInstance(nullptr); }
};

// Contacts are copied out after CloseWap, which works because a loaded clsWab still answers
// GetContact once the book is closed (busyEvents checks that). GetContact counts from 1, the
// returned list from 0. An empty result means either that the book did not open or that it held no
// contact.
QList<WabContact> load(clsWab& wab) {
    int32_t n = 0;
    if (!wab.OpenWab() || !wab.LoadContacts(n))
        return {};
    wab.CloseWap();
    QList<WabContact> out;
    for (int i = 1; i <= n; ++i) {
        WabContact c;
        wab.GetContact(i, c);
        out << c;
    }
    return out;
}

// KORVO_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time. The
// result does not depend on the working directory of the test run.
QString fixture(const QString& name) {
    return QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/import/") + name;
}

// The contacts of a file or folder through the vCard library.
QList<WabContact> loadPath(const QString& path, QStringList* skipped = nullptr,
                           bool* opened = nullptr) {
    // The path is set before the library is installed and opened. A load that finds nothing still
    // goes on to the closing below, so an empty book is closed like a full one.
    VcardLibrary lib;
    lib.setPath(path);
    Library::setInstance(&lib);
    clsWab wab;
    int32_t n = 0;
    const bool open = wab.OpenWab();
    QList<WabContact> out;
    if (open && wab.LoadContacts(n)) {
        for (int i = 1; i <= n; ++i) {
            WabContact c;
            wab.GetContact(i, c);
            out << c;
        }
    }
    // A refused open leaves nothing to close.
    if (open)
        wab.CloseWap();
    // The library is a local object, so the global pointer has to go before this function returns.
    // The list of skipped files is read from the object itself and does not need the pointer.
    Library::setInstance(nullptr);
    if (skipped)
        *skipped = lib.skipped();
    if (opened)
        *opened = open;
    return out;
}

// Creates the parent folders too, so a test can name a nested path such as /work/deep/b.VCF at
// once. False means the open failed or fewer bytes were taken than given; the file is closed, and
// so flushed, on return.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The body has to end with its own line break, because END:VCARD is put directly behind it.
QByteArray card(const QByteArray& body, const QByteArray& version = "3.0") {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// A folded base64 picture line of about `bytes` bytes, as Apple writes a PHOTO.
QByteArray photo(qsizetype bytes) {
    QByteArray out = "PHOTO;ENCODING=b;TYPE=JPEG:";
    // Each piece is a blank, 74 letters and a line break, 77 bytes; the leading blank marks it as
    // a continuation of the PHOTO line. For 17 MB, 17825792 / 77 gives 231503 pieces, 61 bytes
    // short of the size asked for before the first line is counted.
    const QByteArray piece = QByteArray(" ") + QByteArray(74, 'A') + "\r\n";
    out += "/9j/4AAQ\r\n";
    out += piece.repeated(bytes / piece.size());
    return out;
}

} // namespace

// A slot ending in _data fills the rows for the slot of the same name, which Qt Test then runs
// once per row. The address book library is global state, so tests that install one put null back
// before they end.
class TestClsWab : public QObject {
    Q_OBJECT
private slots:
    void busyEvents() {
        FakeBook book;
        book.lib.entries = {
            {text(Tag::Surname, "A")}, {text(Tag::Surname, "B")}, {text(Tag::Surname, "C")}};
        clsWab wab;
        // The spies are connected before the book is opened, since a signal sent earlier would not
        // be counted.
        QSignalSpy start(&wab, &clsWab::BusyStart), busy(&wab, &clsWab::Busy),
            end(&wab, &clsWab::BusyEnd);
        int32_t n = 0;
        QVERIFY(wab.OpenWab());
        QVERIFY(wab.LoadContacts(n));
        QCOMPARE(n, 3);
        QCOMPARE(wab.ContactCount(), 3);
        QCOMPARE(start.count(), 1);
        QCOMPARE(end.count(), 1);
        QCOMPARE(busy.count(), 3);
        for (int i = 0; i < 3; ++i) {
            // The first argument is one more than the number of entries, 4 for three, and stays
            // the same in each event. The second counts the entries from 1.
            QCOMPARE(busy.at(i).at(0).toInt(), 4);
            QCOMPARE(busy.at(i).at(1).toInt(), i + 1);
        }
        wab.CloseWap();
        // Exactly one of each: 0 would mean the book was left held, 2 that it was released twice.
        QCOMPARE(book.lib.frees, 1);
        QCOMPARE(book.lib.closes, 1);
        WabContact c;
        QVERIFY(wab.GetContact(2, c)); // still readable after closing
        QCOMPARE(c.Surname, QStringLiteral("B"));
        // Number 4 is past the three entries. The call returns false and also clears the contact
        // handed in, so the "B" read just before does not linger in it.
        QVERIFY(!wab.GetContact(4, c));
        QCOMPARE(c.Surname, QString());
    }

    void emptyAndClosedBook() {
        FakeBook book;
        clsWab wab;
        QSignalSpy start(&wab, &clsWab::BusyStart), busy(&wab, &clsWab::Busy),
            end(&wab, &clsWab::BusyEnd);
        // Starting at -1 shows that a failed load leaves the count untouched; with 0 that could
        // not be told from a count of none.
        int32_t n = -1;
        QVERIFY(!wab.LoadContacts(n)); // not open: no events
        QCOMPARE(start.count(), 0);
        QVERIFY(wab.OpenWab());
        // A second open without a close between is refused, and the book stays open from the first
        // one.
        QVERIFY(!wab.OpenWab());
        QVERIFY(!wab.LoadContacts(n));
        QCOMPARE(n, -1);
        // Loading an empty book fails but still sends the start and end events as a pair, so a
        // listener that shows itself busy at the start is released again. No entry means no Busy
        // event.
        QCOMPARE(start.count(), 1);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(end.count(), 1);
        wab.CloseWap();
        QVERIFY(wab.OpenWab());
        book.lib.openSucceeds = false;
        // A fresh object is used here because `wab` is open again, and its refusal would come from
        // that and not from the library.
        clsWab other;
        QVERIFY(!other.OpenWab());
    }

    void contactFields_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("email1");
        QTest::addColumn<QString>("email2");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("hasBirthday");
        QTest::newRow("e-mail address alone") << Entry{text(Tag::EmailAddress, "a@x")} << "a@x"
                                              << ""
                                              << "" << false;
        // a@x stands in both properties yet fills Email1 alone. b@x comes second, and c@x finds no
        // place in either field.
        QTest::newRow("three contact addresses")
            << Entry{text(Tag::EmailAddress, "a@x"),
                     multi(Tag::ContactEmails, {"a@x", "b@x", "c@x"})}
            << "a@x"
            << "b@x"
            << "" << false;
        QTest::newRow("wrong type not stored") << Entry{text(0x3A06001F, "Wide")} << ""
                                               << ""
                                               << "" << false;
        // The contact itself still counts when one of its properties cannot be read: the test
        // expects one contact with an empty given name.
        Property failed = text(Tag::GivenName, "Lost");
        failed.failRead = true;
        QTest::newRow("failed text read leaves the field empty") << Entry{failed} << ""
                                                                 << ""
                                                                 << "" << false;
        // The index counts from 0, so b@x is the value that fails. The a@x read before it is given
        // up as well: a list of values is taken whole or not at all.
        Property failedValue = multi(Tag::ContactEmails, {"a@x", "b@x"});
        failedValue.failValueIndex = 1;
        QTest::newRow("failed second value: nothing") << Entry{failedValue} << ""
                                                      << ""
                                                      << "" << false;
        QTest::newRow("birthday") << Entry{birthday(FileTimeOfDate(1970, 3, 14))} << ""
                                  << ""
                                  << "" << true;
        // File time 0 is a valid date in 1601, so the failed read has to be noticed as such; the
        // value alone would pass for a birthday.
        Property badBirthday = birthday(0);
        badBirthday.failRead = true;
        QTest::newRow("failed birthday") << Entry{badBirthday} << ""
                                         << ""
                                         << "" << false;
        // Ŝ is not in Windows-1252. The contact keeps it, and letters the handset lacks are
        // dropped later, when the preview rows are built (see textsLikeFileCells).
        QTest::newRow("character outside the code page kept")
            << Entry{text(Tag::GivenName, QStringLiteral("Ŝam"))} << ""
            << ""
            << "Ŝam" << false;
    }
    void contactFields() {
        QFETCH(Entry, entry);
        QFETCH(QString, email1);
        QFETCH(QString, email2);
        QFETCH(QString, given);
        QFETCH(bool, hasBirthday);
        FakeBook book;
        book.lib.entries = {entry};
        clsWab wab;
        const QList<WabContact> contacts = load(wab);
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts[0].Email1, email1);
        QCOMPARE(contacts[0].Email2, email2);
        QCOMPARE(contacts[0].GivenName, given);
        QCOMPARE(contacts[0].HasBirthday, hasBirthday);
        // The rows with a birthday share one date, which is why it is fixed here and has no
        // column. A row with another date would need one.
        if (hasBirthday)
            QCOMPARE(contacts[0].Birthday, QDate(1970, 3, 14));
    }

    void propertyTexts_data() {
        QTest::addColumn<Property>("property");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("textValue");
        // The empty value in the middle keeps its place between two bars; dropping it would give
        // "a|c" and move the third value to the second position.
        QTest::newRow("a||c") << multi(Tag::ContactEmails, {"a", "", "c"})
                              << int(PropValue::Kind::Text) << "a||c";
        QTest::newRow("no values")
            << multi(Tag::ContactEmails, {}) << int(PropValue::Kind::Text) << "";
        QTest::newRow("empty text")
            << text(Tag::Surname, QString()) << int(PropValue::Kind::Text) << "";
        // The NULs are added as QChar because a conversion from a plain C string would stop at the
        // first one and leave just "ab".
        QTest::newRow("trailing NULs") << text(Tag::Surname, QString("ab") + QChar(0) + QChar(0))
                                       << int(PropValue::Kind::Text) << "ab";
        // An hour is 36000000000 steps of 100 nanoseconds and a minute 600000000, so this is 23:30
        // on 14 March in UTC. A conversion to a local time east of Greenwich would turn it into 15
        // March.
        QTest::newRow("23:30 UTC keeps the day")
            << birthday(FileTimeOfDate(1970, 3, 14) + 23ULL * 36000000000ULL + 30ULL * 600000000ULL)
            << int(PropValue::Kind::Date) << "1970-03-14";
        // The largest positive 64-bit value lies beyond the year 30000. Such a time is reported as
        // failed and does not become a date with a five-digit year.
        QTest::newRow("beyond 9999") << birthday(~0ULL >> 1) << int(PropValue::Kind::Failed) << "";
    }
    void propertyTexts() {
        QFETCH(Property, property);
        QFETCH(int, kind);
        QFETCH(QString, textValue);
        FakeBook book;
        book.lib.entries = {{property}};
        clsWab wab;
        int32_t n = 0;
        QVERIFY(wab.OpenWab());
        QVERIFY(wab.LoadContacts(n));
        WabContact c;
        // PropValueToString finds the entry through the index, so a contact with nothing but its
        // number is enough. The book is still open here, unlike in load(), since the property is
        // read from it now.
        c.Index = 1;
        const PropValue v = wab.PropValueToString(c, property.tag);
        QCOMPARE(int(v.kind), kind);
        // For a failed value neither branch runs, and the kind compared above is the whole check.
        if (v.kind == PropValue::Kind::Text)
            QCOMPARE(v.text, textValue);
        if (v.kind == PropValue::Kind::Date)
            QCOMPARE(v.date.toString(Qt::ISODate), textValue);
        wab.CloseWap();
    }

    void vcardFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("card");
        QTest::addColumn<QStringList>(
            "fields"); // surname, given, home, mobile, business, email1, email2
        QTest::addColumn<QString>("birthday");
        // `card` is a position in the list that load() returns and counts from 0. This row also
        // has two e-mail addresses, which arrive in the order of the file.
        QTest::newRow("2.1 quoted-printable latin-1")
            << "contacts21.vcf" << 0 << QStringList{"Müller",        "Jörg", "+49 (0)30 123-45",
                                                    "0171 2345",     "",     "joerg@example.org",
                                                    "jm@example.net"}
            << "1970-03-14";
        // A number without a type is taken as the home number. 089 88 has its own type and goes to
        // business, and mobile stays empty.
        QTest::newRow("2.1 utf-8, untyped tel is home")
            << "contacts21.vcf" << 1
            << QStringList{"Straße", "Anna", "089 77", "", "089 88", "", ""} << "";
        QTest::newRow("3.0 folded line")
            << "contacts30.vcf" << 0
            << QStringList{"Berg", "Lena", "0891234", "0171 999", "0895555", "lena@example.org", ""}
            << "1985-12-24";
        // The escaped semicolon belongs to the surname. Taken as a separator it would cut the name
        // to "Evil" and push "Name" into the given name.
        QTest::newRow("3.0 escaped semicolon")
            << "contacts30.vcf" << 1 << QStringList{"Evil;Name", "Mal", "123", "", "", "", ""}
            << "";
        // The "tel:" in front of the numbers is removed. A birthday without all of its parts gives
        // no birthday at all.
        QTest::newRow("4.0 tel uris, partial birthday")
            << "contacts40.vcf" << 0
            << QStringList{"Zimmer", "Ute", "+49-30-777", "+49-171-555", "", "ute@example.org", ""}
            << "";
        QTest::newRow("4.0 basic birthday form")
            << "contacts40.vcf" << 1 << QStringList{"Ohne", "Jahr", "", "", "", "", ""}
            << "1980-02-29";
    }
    void vcardFiles() {
        QFETCH(QString, file);
        QFETCH(int, card);
        QFETCH(QStringList, fields);
        QFETCH(QString, birthday);
        VcardLibrary lib;
        lib.setPath(fixture(file));
        Library::setInstance(&lib);
        clsWab wab;
        const QList<WabContact> contacts = load(wab);
        // The library is taken out before the first check, because a failed check returns from the
        // slot and would leave the global pointer on a destroyed object.
        Library::setInstance(nullptr);
        QVERIFY(card < contacts.size());
        const WabContact& c = contacts[card];
        QCOMPARE((QStringList{c.Surname, c.GivenName, c.HomePhone, c.MobilePhone, c.BusinessPhone,
                              c.Email1, c.Email2}),
                 fields);
        QCOMPARE(c.HasBirthday, !birthday.isEmpty());
        if (c.HasBirthday)
            QCOMPARE(c.Birthday.toString(Qt::ISODate), birthday);
    }

    // Names, numbers, e-mails and full birthdays as python3-vobject reads the same files.
    void vcardFilesAgreeWithVobject() {
        // The arguments come in pairs of path and encoding. Numbers are sorted, as vobject returns
        // them without regard to our fields. A birthday counts when eight digits remain without
        // the dashes: 1985-12-24 becomes 19851224 and is kept, while a form such as --0314 gives
        // an empty text.
        const QString script = QStringLiteral(R"(
import json, sys, vobject
out = []
for path, enc in zip(sys.argv[1::2], sys.argv[2::2]):
    for c in vobject.readComponents(open(path, 'rb').read().decode(enc)):
        tels = sorted(t.value.replace('tel:', '') for t in c.contents.get('tel', []))
        b = str(c.bday.value) if hasattr(c, 'bday') else ''
        out.append({'family': c.n.value.family, 'given': c.n.value.given, 'tels': tels,
                    'emails': [e.value for e in c.contents.get('email', [])][:2],
                    'bday': b if len(b.replace('-', '')) == 8 and not b.startswith('--') else ''})
print(json.dumps(out))
)");
        // Both sides read the files in this order, since the contacts are compared by position.
        const QStringList files{"contacts21.vcf", "contacts30.vcf", "contacts40.vcf"};
        QStringList args{"-c", script};
        for (const QString& f : files)
            args << fixture(f) << (f == "contacts21.vcf" ? "latin-1" : "utf-8");
        QProcess py;
        py.start("/usr/bin/python3", args);
        // This also fails when the interpreter cannot be started. A Python without vobject ends
        // with an exit code other than 0 and fails the next check.
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray expected = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        QList<WabContact> ours;
        for (const QString& f : files) {
            VcardLibrary lib;
            lib.setPath(fixture(f));
            Library::setInstance(&lib);
            clsWab wab;
            ours << load(wab);
            Library::setInstance(nullptr);
        }
        QCOMPARE(ours.size(), expected.size());
        for (int i = 0; i < ours.size(); ++i) {
            const QJsonObject e = expected.at(i).toObject();
            const WabContact& c = ours[i];
            QCOMPARE(c.Surname, e["family"].toString());
            QCOMPARE(c.GivenName, e["given"].toString());
            QStringList tels;
            // Empty fields are left out and the rest sorted to match the script. Which number went
            // into which field is therefore not seen here; vcardFiles checks that.
            for (const QString& t :
                 {c.HomePhone, c.MobilePhone, c.BusinessPhone, c.HomeFax, c.BusinessFax})
                if (!t.isEmpty())
                    tels << t;
            tels.sort();
            QStringList theirs;
            for (const QJsonValue& v : e["tels"].toArray())
                theirs << v.toString();
            QCOMPARE(tels, theirs);
            QStringList mails;
            for (const QJsonValue& v : e["emails"].toArray())
                mails << v.toString();
            // As many addresses are compared as vobject found, at most two: with one address
            // Email2 is not looked at.
            QCOMPARE((QStringList{c.Email1, c.Email2}.mid(0, mails.size())), mails);
            const QString b = e["bday"].toString().remove('-');
            QCOMPARE(c.HasBirthday ? c.Birthday.toString("yyyyMMdd") : QString(), b);
        }
    }

    // Files shaped as the usual programs write them: surname, given name, home, mobile and
    // business number, first e-mail, birthday.
    void programShapes_data() {
        QTest::addColumn<QByteArray>("bytes");
        // A list of contacts per row, compared whole, so a card too many or too few fails as well
        // as a wrong field.
        QTest::addColumn<QList<QStringList>>("contacts");
        const QByteArray google = card("FN:Lena Berg\r\nN:Berg;Lena;;;\r\nEMAIL;TYPE=INTERNET:"
                                       "lena@example.org\r\nTEL;TYPE=CELL:0171 1\r\nTEL;TYPE="
                                       "HOME:089 1\r\nBDAY:1985-12-24\r\n");
        // Left in place, the mark would stand before BEGIN:VCARD and the first card would not be
        // recognised. The second card shows that an untyped number becomes the home number.
        QTest::newRow("Google: UTF-8 byte-order mark, first card kept")
            << QByteArray("\xEF\xBB\xBF") + google + card("N:Zwei;Zora;;;\r\nTEL:089 2\r\n")
            << QList<QStringList>{
                   {"Berg", "Lena", "089 1", "0171 1", "", "lena@example.org", "1985-12-24"},
                   {"Zwei", "Zora", "089 2", "", "", "", ""}};
        // The pager number comes first in the file but must not take the home field, and it
        // appears in no other one either. The line also carries a group name, "item1.", before
        // TEL.
        QTest::newRow("Apple: pager before the home number")
            << card("N:Apfel;Anna;;;\r\nFN:Anna Apfel\r\nitem1.TEL;type=PAGER:0161 5\r\n"
                    "TEL;type=HOME;type=VOICE;type=pref:089 2\r\n")
            << QList<QStringList>{{"Apfel", "Anna", "089 2", "", "", "", ""}};
        // 089 7 is passed over because of MAIN. 089 8 has VOICE alone and counts as home, and CELL
        // makes 0170 7 the mobile number even with IPHONE beside it.
        QTest::newRow("Apple: main and iPhone numbers are not the home number")
            << card("N:Apfel;Bea;;;\r\nTEL;type=MAIN:089 7\r\nTEL;type=IPHONE;type=CELL;"
                    "type=VOICE:0170 7\r\nTEL;type=VOICE:089 8\r\n")
            << QList<QStringList>{{"Apfel", "Bea", "089 8", "0170 7", "", "", ""}};
        // When the year equals the one named in the parameter it is a placeholder, and the contact
        // has no birthday. Dora's 1970 differs from 1604, so her date is real and kept.
        QTest::newRow("Apple: birthday with the year left out")
            << card("N:Apfel;Carl;;;\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-03-14\r\n") +
                   card("N:Apfel;Dora;;;\r\nBDAY;X-APPLE-OMIT-YEAR=1604;VALUE=date:1970-03-14\r\n")
            << QList<QStringList>{{"Apfel", "Carl", "", "", "", "", ""},
                                  {"Apfel", "Dora", "", "", "", "", "1970-03-14"}};
        // The picture stands before the name and the number, so a reader that stopped at a size
        // limit would lose both.
        QTest::newRow("Apple: export over 16 MB with a photo")
            << card(photo(17 * 1024 * 1024) + "N:Foto;Fritz;;;\r\nTEL;type=HOME:089 9\r\n")
            << QList<QStringList>{{"Foto", "Fritz", "089 9", "", "", "", ""}};
        // In Windows-1252 the byte 9A is š and 8A is Š; in Latin-1 they are control characters. A
        // hex escape takes in each hex digit that follows, so a name going on with a letter from a
        // to f would need the literal split.
        QTest::newRow("Outlook: 2.1 in Windows-1252 without CHARSET")
            << card("N:Kova\x9A;\x8Aimon\r\nTEL;HOME;VOICE:089 3\r\nTEL;PAGER:0161 3\r\n", "2.1")
            << QList<QStringList>{{"Kovaš", "Šimon", "089 3", "", "", "", ""}};
        // The same lack of CHARSET as above, yet these bytes form valid UTF-8 and are read as
        // such: the content decides, not the version.
        QTest::newRow("Outlook: 2.1 in UTF-8 without CHARSET")
            << card("N:M\xC3\xBCller;J\xC3\xB6rg\r\nTEL;WORK:089 4\r\n", "2.1")
            << QList<QStringList>{{"Müller", "Jörg", "", "", "089 4", "", ""}};
        // The bytes are copied in the order of the machine, and FF FE announces the low byte
        // first, so the row expects a little-endian machine. Each character takes two bytes, hence
        // size() * 2.
        const QString kde = QString::fromUtf8(card("N:Kühn;Karl;;;\r\nTEL;TYPE=home:089 5\r\n"));
        QTest::newRow("KDE: UTF-16 with byte-order mark")
            << QByteArray("\xFF\xFE") +
                   QByteArray(reinterpret_cast<const char*>(kde.utf16()), kde.size() * 2)
            << QList<QStringList>{{"Kühn", "Karl", "089 5", "", "", "", ""}};
        // The second card is written out by hand, since card() would close it. Its fields must not
        // be lost just because the file ends early.
        QTest::newRow("Android: last card without END:VCARD")
            << card("N:Eins;Egon;;;\r\nTEL;TYPE=CELL:0171 6\r\n") +
                   "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Letzte;Lisa;;;\r\nTEL;HOME:089 6\r\n"
            << QList<QStringList>{{"Eins", "Egon", "", "0171 6", "", "", ""},
                                  {"Letzte", "Lisa", "089 6", "", "", "", ""}};
        QTest::newRow("Nextcloud: 4.0 pager uri before home")
            << card("N:Wolke;Nina;;;\r\nTEL;VALUE=uri;TYPE=\"pager\":tel:0161 8\r\nTEL;VALUE="
                    "uri;TYPE=\"home,voice\":tel:089 10\r\n",
                    "4.0")
            << QList<QStringList>{{"Wolke", "Nina", "089 10", "", "", "", ""}};
        // The note is one unfolded line of 2097152 bytes. Just this field is given up, and the
        // number behind it still arrives.
        QTest::newRow("a note over 1 MB dropped, fields after it kept")
            << card("N:Lang;Lore;;;\r\nNOTE:" + QByteArray(2 * 1024 * 1024, 'n') +
                    "\r\nTEL;TYPE=home:089 12\r\n")
            << QList<QStringList>{{"Lang", "Lore", "089 12", "", "", "", ""}};
        // The continuation lines have to go together with the key and the sound they belong to, so
        // that reading resumes at the TEL line.
        QTest::newRow("Thunderbird: sound and key dropped, fields after them kept")
            << card("N:Vogel;Udo;;;\r\nKEY;ENCODING=b:AAAA\r\n AAAA\r\nSOUND;ENCODING=b:BBB"
                    "\r\n BBB\r\nTEL;TYPE=home:089 11\r\n")
            << QList<QStringList>{{"Vogel", "Udo", "089 11", "", "", "", ""}};
    }
    void programShapes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, contacts);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.vcf");
        QVERIFY(writeFile(path, bytes));
        QList<QStringList> got;
        for (const WabContact& c : loadPath(path))
            got << QStringList{c.Surname,
                               c.GivenName,
                               c.HomePhone,
                               c.MobilePhone,
                               c.BusinessPhone,
                               c.Email1,
                               c.HasBirthday ? c.Birthday.toString(Qt::ISODate) : QString()};
        QCOMPARE(got, contacts);
    }

    // The folder the sync tools keep: one sub-folder per address book, next to files a
    // careless reader would hang on or drown in.
    void folderWithSubFolders() {
        QTemporaryDir dir;
        const QString root = dir.filePath("contacts");
        QVERIFY(writeFile(root + "/personal/a.vcf",
                          "\xEF\xBB\xBF" + card("N:Berg;Lena;;;\r\nTEL;TYPE=PAGER:0161 1\r\n"
                                                "TEL;TYPE=HOME:089 1\r\n")));
        // The extension counts in capitals too, at any depth; notes.txt holds a complete card and
        // is still not read.
        QVERIFY(writeFile(root + "/work/deep/b.VCF", card("N:Kern;Kai;;;\r\nTEL:089 2\r\n")));
        QVERIFY(writeFile(root + "/notes.txt", card("N:Nicht;Gelesen;;;\r\n")));
        // A link back up is not followed (it would never end, or read every card twice).
        QVERIFY(QFile::link(root, root + "/personal/loop"));
        QStringList hostile;
        for (const QString& kind : HostileFiles::Kinds()) {
            // The hex form of the kind gives a file name free of blanks and slashes, whatever the
            // kind is called.
            const QString name = QString::fromLatin1(kind.toUtf8().toHex()) + ".vcf";
            QVERIFY(!HostileFiles::Make(root, kind, name).isEmpty());
            // Pipes and links are expected in the skipped list. The other kinds are opened and
            // read but add no contact.
            if (kind.startsWith("fifo") || kind.startsWith("link"))
                hostile << root + "/" + name;
        }
        QFile huge(root + "/huge.vcf");
        // One byte over the limit. resize() sets the length without writing the content.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxVcardFileBytes + 1));
        huge.close();
        hostile << huge.fileName();
        QStringList skipped;
        bool opened = false;
        const QList<WabContact> contacts = loadPath(root, &skipped, &opened);
        QVERIFY(opened);
        QCOMPARE(contacts.size(), 2);
        QCOMPARE((QStringList{contacts[0].Surname, contacts[0].HomePhone}),
                 (QStringList{"Berg", "089 1"}));
        QCOMPARE((QStringList{contacts[1].Surname, contacts[1].HomePhone}),
                 (QStringList{"Kern", "089 2"}));
        // The reader's order and the order in which the files were made need not agree, so both
        // lists are sorted first.
        skipped.sort();
        hostile.sort();
        QCOMPARE(skipped, hostile);
        // A folder that does not exist counts as holding no card. Once both sub-folders are gone,
        // what remains in the root holds none either.
        QVERIFY(HoldsCard(root));
        QVERIFY(!HoldsCard(root + "/work/deep/none"));
        QDir(root + "/personal").removeRecursively();
        QDir(root + "/work").removeRecursively();
        QVERIFY(!HoldsCard(root));
    }

    // One file that is no regular file is refused as the book, and the open returns.
    void hostileFileAsTheBook_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        // Kinds that are not refused open normally, but no contact comes out of them; the test
        // expects an empty list either way.
        for (const QString& kind : HostileFiles::Kinds())
            QTest::newRow(qPrintable(kind))
                << kind << !(kind.startsWith("fifo") || kind.startsWith("link"));
    }
    void hostileFileAsTheBook() {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = HostileFiles::Make(dir.path(), kind, "book.vcf");
        QVERIFY(!path.isEmpty());
        bool opened = false;
        QVERIFY(loadPath(path, nullptr, &opened).isEmpty());
        QCOMPARE(opened, opens);
    }

    void folderOfCards() {
        VcardLibrary lib;
        lib.setPath(QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/import"));
        int32_t h = 0;
        QVERIFY(lib.open(h));
        // Two cards in each of the three vCard fixtures. A card added to that folder changes this
        // number.
        QCOMPARE(lib.numEntries(h), 6);
        lib.setPath(fixture("missing-folder"));
        QVERIFY(!lib.open(h));
    }

    void previewRows() {
        WabContact a;
        a.Surname = "Schmidt";
        a.GivenName = "Karl\r\nX";
        a.HomePhone = "+49 (0)30 123-45";
        a.MobilePhone = "0171";
        a.BusinessPhone = "0301";
        a.HasBirthday = true;
        a.Birthday = QDate(1970, 5, 5);
        WabContact none;
        // This contact has a birthday but no number, and it is passed first: it must produce no
        // row, so the three rows expected all belong to the other contact.
        none.Surname = "Leer";
        none.HasBirthday = true;
        none.Birthday = QDate(1970, 1, 1);
        WabOptions o;
        o.rules[0].end = " P";
        o.rules[1].end = " H";
        // Three characters of the surname, no second field, nothing between and " G" at the end:
        // "Sch" + "" + " G" gives "Sch G". The two rules above keep their defaults, where the
        // second field adds one letter: "Schmidt" + ", " + "K" + " P".
        o.rules[3] = WabNameRule{true, Tag::Surname, kNoField, "3", "1", "", " G"};
        o.birthdayTime = "12:30";
        const QList<PreviewRow> rows = FillPreviewFromWab({none, a}, o);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].cells[0], QStringLiteral("Schmidt, K P"));
        // Blanks, brackets and the hyphen go, the plus sign stays, and so does the zero that stood
        // in brackets.
        QCOMPARE(rows[0].cells[1], QStringLiteral("+4903012345"));
        QCOMPARE(rows[1].cells[0], QStringLiteral("Schmidt, K H"));
        QCOMPARE(rows[2].cells[0], QStringLiteral("Sch G"));
        QCOMPARE(rows[0].cells[2], QString());
        QCOMPARE(rows[2].cells[2], QStringLiteral("05.05  12:30")); // last row of the contact
        // A count that is no number counts as its default.
        o.rules[3].count1 = "x";
        QCOMPARE(FillPreviewFromWab({a}, o)[2].cells[0], QStringLiteral("Schmidt G"));
    }

    // A text from the address book gives the cell the same text gives from a file.
    void textsLikeFileCells_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("cell"); // the name cell of both kinds of preview
        QTest::newRow("letter outside the code page") << "Łukasz"
                                                      << "łukasz@x.pl"
                                                      << "ukasz";
        QTest::newRow("letters of the handset") << "Müller"
                                                << "mü@x.de"
                                                << "Müller";
        // Windows-1252 has Š, but that does not help: Š and ć are both dropped without a
        // substitute, which leaves "ari".
        QTest::newRow("Windows-1252 letter the handset lacks") << "Šarić"
                                                               << "s@x.hr"
                                                               << "ari";
        QTest::newRow("CJK") << "王芳"
                             << "w@x.cn"
                             << "";
    }
    void textsLikeFileCells() {
        QFETCH(QString, name);
        QFETCH(QString, mail);
        QFETCH(QString, cell);
        FakeBook book;
        book.lib.entries = {{text(Tag::Surname, name), text(Tag::HomePhone, "089 1"),
                             multi(Tag::ContactEmails, {mail})}};
        clsWab wab;
        const QList<WabContact> contacts = load(wab);
        QCOMPARE(contacts.size(), 1);

        ImportFile::Table table;
        table.columns = 3;
        table.appendRow({name, "089 1", mail});
        FileMapping oneNumber;
        // The position in the list is the target field and the value a column of the table, with
        // -1 for none. Here the name comes from column 0 and the number from column 1; below, the
        // vCard form takes its mail from column 2 into field 5.
        oneNumber.column = {0, 1, -1, -1, -1, -1, -1};
        FileMapping vcf;
        vcf.column = {0, -1, 1, -1, -1, 2, -1};

        WabOptions o;
        // Surname alone, up to 15 characters, with no text between or after, so the cell shows
        // what became of the name itself.
        o.rules[0] = WabNameRule{true, Tag::Surname, kNoField, "15", "1", "", ""};
        const PreviewRow fromBook = FillPreviewFromWab(contacts, o).value(0);
        const PreviewRow fromFile =
            RowsFromTable(table, PreviewKind::OneNumber, oneNumber).value(0);
        QCOMPARE(fromBook.cells[0], cell);
        QCOMPARE(fromBook.cells[0], fromFile.cells[0]);
        const PreviewRow vcfFromBook = FillVcfListFromWab(contacts, o).value(0);
        const PreviewRow vcfFromFile = RowsFromTable(table, PreviewKind::Vcf, vcf).value(0);
        QCOMPARE(vcfFromBook.cells[0], cell);
        // The two mail cells are compared with each other alone, as the rule is that both sources
        // give the same result.
        QCOMPARE(vcfFromBook.cells[5], vcfFromFile.cells[5]);
    }

    // Both builders say what they do before the first row.
    void buildersReportTheirWork() {
        WabContact a;
        a.Surname = "Berg";
        a.HomePhone = "089";
        for (const bool vcf : {false, true}) {
            TextSink status;
            const QList<PreviewRow> rows = vcf ? FillVcfListFromWab({a}, WabOptions(), &status)
                                               : FillPreviewFromWab({a}, WabOptions(), &status);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(status.texts, QStringList{QStringLiteral("Einträge werden erzeugt...")});
        }
    }

    void vcfRows() {
        WabContact a;
        a.Surname = "Berg";
        a.GivenName = "Lena";
        a.MobilePhone = "0171-2";
        a.Email1 = "a@x.de";
        a.HasBirthday = true;
        a.Birthday = QDate(1985, 12, 24);
        WabOptions o;
        // The contact has a first address and no second, so the cell stays empty. Set to
        // ContactEmails further down, the same cell shows the first address.
        o.vcfFields[5] = Tag::EmailAddress; // "eMail 2"
        o.vcfBirthdayTime = "10:00";
        const QList<PreviewRow> rows = FillVcfListFromWab({a}, o);
        QCOMPARE(rows[0].cells[3], QStringLiteral("01712"));
        QCOMPARE(rows[0].cells[5], QString());
        QCOMPARE(rows[0].cells[6], QStringLiteral("24.12.1985  10:00"));
        // The contact still has its birthday; the option alone empties cell 6.
        o.vcfBirthdays = false;
        o.vcfFields[5] = Tag::ContactEmails;
        QCOMPARE(FillVcfListFromWab({a}, o)[0].cells[5], QStringLiteral("a@x.de"));
        QCOMPARE(FillVcfListFromWab({a}, o)[0].cells[6], QString());
    }
};

// Runs without a graphical application, so no display is needed. The moc file is included below
// because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestClsWab)
#include "test_clswab.moc"
