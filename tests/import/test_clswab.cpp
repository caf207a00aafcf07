// The address book: the class on the fake library, the vCard files behind the real one
// (checked against python3-vobject's reading), and the preview rows built from contacts.

#include "addressbook.h"
#include "clswab.h"
#include "importfile.h"
#include "wabrows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace AddressBook;

namespace {

Property text(uint32_t tag, const QString& value) {
    Property p;
    p.tag = tag;
    p.texts << value;
    return p;
}

Property multi(uint32_t tag, const QStringList& values) {
    Property p;
    p.tag = tag;
    p.texts = values;
    return p;
}

Property birthday(uint64_t fileTime) {
    Property p;
    p.tag = Tag::Birthday;
    p.fileTime = fileTime;
    return p;
}

struct FakeBook {
    MemoryLibrary lib;
    FakeBook() { Library::setInstance(&lib); }
    ~FakeBook() { Library::setInstance(nullptr); }
};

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

QString fixture(const QString& name) {
    return QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/import/") + name;
}

} // namespace

class TestClsWab : public QObject {
    Q_OBJECT
private slots:
    void busyEvents() {
        FakeBook book;
        book.lib.entries = {
            {text(Tag::Surname, "A")}, {text(Tag::Surname, "B")}, {text(Tag::Surname, "C")}};
        clsWab wab;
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
            QCOMPARE(busy.at(i).at(0).toInt(), 4);
            QCOMPARE(busy.at(i).at(1).toInt(), i + 1);
        }
        wab.CloseWap();
        QCOMPARE(book.lib.frees, 1);
        QCOMPARE(book.lib.closes, 1);
        WabContact c;
        QVERIFY(wab.GetContact(2, c)); // still readable after closing
        QCOMPARE(c.Surname, QStringLiteral("B"));
        QVERIFY(!wab.GetContact(4, c));
        QCOMPARE(c.Surname, QString());
    }

    void emptyAndClosedBook() {
        FakeBook book;
        clsWab wab;
        QSignalSpy start(&wab, &clsWab::BusyStart), busy(&wab, &clsWab::Busy),
            end(&wab, &clsWab::BusyEnd);
        int32_t n = -1;
        QVERIFY(!wab.LoadContacts(n)); // not open: no events
        QCOMPARE(start.count(), 0);
        QVERIFY(wab.OpenWab());
        QVERIFY(!wab.OpenWab());
        QVERIFY(!wab.LoadContacts(n));
        QCOMPARE(n, -1);
        QCOMPARE(start.count(), 1);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(end.count(), 1);
        wab.CloseWap();
        QVERIFY(wab.OpenWab());
        book.lib.openSucceeds = false;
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
        QTest::newRow("three contact addresses")
            << Entry{text(Tag::EmailAddress, "a@x"),
                     multi(Tag::ContactEmails, {"a@x", "b@x", "c@x"})}
            << "a@x"
            << "b@x"
            << "" << false;
        QTest::newRow("wrong type not stored") << Entry{text(0x3A06001F, "Wide")} << ""
                                               << ""
                                               << "" << false;
        Property failed = text(Tag::GivenName, "Lost");
        failed.failRead = true;
        QTest::newRow("failed text read leaves the field empty") << Entry{failed} << ""
                                                                 << ""
                                                                 << "" << false;
        Property failedValue = multi(Tag::ContactEmails, {"a@x", "b@x"});
        failedValue.failValueIndex = 1;
        QTest::newRow("failed second value: nothing") << Entry{failedValue} << ""
                                                      << ""
                                                      << "" << false;
        QTest::newRow("birthday") << Entry{birthday(FileTimeOfDate(1970, 3, 14))} << ""
                                  << ""
                                  << "" << true;
        Property badBirthday = birthday(0);
        badBirthday.failRead = true;
        QTest::newRow("failed birthday") << Entry{badBirthday} << ""
                                         << ""
                                         << "" << false;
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
        if (hasBirthday)
            QCOMPARE(contacts[0].Birthday, QDate(1970, 3, 14));
    }

    void propertyTexts_data() {
        QTest::addColumn<Property>("property");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("textValue");
        QTest::newRow("a||c") << multi(Tag::ContactEmails, {"a", "", "c"})
                              << int(PropValue::Kind::Text) << "a||c";
        QTest::newRow("no values")
            << multi(Tag::ContactEmails, {}) << int(PropValue::Kind::Text) << "";
        QTest::newRow("empty text")
            << text(Tag::Surname, QString()) << int(PropValue::Kind::Text) << "";
        QTest::newRow("trailing NULs") << text(Tag::Surname, QString("ab") + QChar(0) + QChar(0))
                                       << int(PropValue::Kind::Text) << "ab";
        QTest::newRow("23:30 UTC keeps the day")
            << birthday(FileTimeOfDate(1970, 3, 14) + 23ULL * 36000000000ULL + 30ULL * 600000000ULL)
            << int(PropValue::Kind::Date) << "1970-03-14";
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
        c.Index = 1;
        const PropValue v = wab.PropValueToString(c, property.tag);
        QCOMPARE(int(v.kind), kind);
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
        QTest::newRow("2.1 quoted-printable latin-1")
            << "contacts21.vcf" << 0 << QStringList{"Müller",        "Jörg", "+49 (0)30 123-45",
                                                    "0171 2345",     "",     "joerg@example.org",
                                                    "jm@example.net"}
            << "1970-03-14";
        QTest::newRow("2.1 utf-8, untyped tel is home")
            << "contacts21.vcf" << 1
            << QStringList{"Straße", "Anna", "089 77", "", "089 88", "", ""} << "";
        QTest::newRow("3.0 folded line")
            << "contacts30.vcf" << 0
            << QStringList{"Berg", "Lena", "0891234", "0171 999", "0895555", "lena@example.org", ""}
            << "1985-12-24";
        QTest::newRow("3.0 escaped semicolon")
            << "contacts30.vcf" << 1 << QStringList{"Evil;Name", "Mal", "123", "", "", "", ""}
            << "";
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
        const QStringList files{"contacts21.vcf", "contacts30.vcf", "contacts40.vcf"};
        QStringList args{"-c", script};
        for (const QString& f : files)
            args << fixture(f) << (f == "contacts21.vcf" ? "latin-1" : "utf-8");
        QProcess py;
        py.start("/usr/bin/python3", args);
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
            QCOMPARE((QStringList{c.Email1, c.Email2}.mid(0, mails.size())), mails);
            const QString b = e["bday"].toString().remove('-');
            QCOMPARE(c.HasBirthday ? c.Birthday.toString("yyyyMMdd") : QString(), b);
        }
    }

    void folderOfCards() {
        VcardLibrary lib;
        lib.setPath(QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/import"));
        int32_t h = 0;
        QVERIFY(lib.open(h));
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
        none.Surname = "Leer";
        none.HasBirthday = true;
        none.Birthday = QDate(1970, 1, 1);
        WabOptions o;
        o.rules[0].end = " P";
        o.rules[1].end = " H";
        o.rules[3] = WabNameRule{true, Tag::Surname, kNoField, "3", "1", "", " G"};
        o.birthdayTime = "12:30";
        const QList<PreviewRow> rows = FillPreviewFromWab({none, a}, o);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].cells[0], QStringLiteral("Schmidt, K P"));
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
        table.rows << QStringList{name, "089 1", mail};
        FileMapping oneNumber;
        oneNumber.column = {0, 1, -1, -1, -1, -1, -1};
        FileMapping vcf;
        vcf.column = {0, -1, 1, -1, -1, 2, -1};

        WabOptions o;
        o.rules[0] = WabNameRule{true, Tag::Surname, kNoField, "15", "1", "", ""};
        const PreviewRow fromBook = FillPreviewFromWab(contacts, o).value(0);
        const PreviewRow fromFile =
            RowsFromTable(table, PreviewKind::OneNumber, oneNumber).value(0);
        QCOMPARE(fromBook.cells[0], cell);
        QCOMPARE(fromBook.cells[0], fromFile.cells[0]);
        const PreviewRow vcfFromBook = FillVcfListFromWab(contacts, o).value(0);
        const PreviewRow vcfFromFile = RowsFromTable(table, PreviewKind::Vcf, vcf).value(0);
        QCOMPARE(vcfFromBook.cells[0], cell);
        QCOMPARE(vcfFromBook.cells[5], vcfFromFile.cells[5]);
    }

    // Both builders say what they do before the first row.
    void buildersReportTheirWork() {
        WabContact a;
        a.Surname = "Berg";
        a.HomePhone = "089";
        for (const bool vcf : {false, true}) {
            QStringList said;
            const WabStatus status = [&said](const QString& t) { said << t; };
            const QList<PreviewRow> rows = vcf ? FillVcfListFromWab({a}, WabOptions(), status)
                                               : FillPreviewFromWab({a}, WabOptions(), status);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(said, QStringList{QStringLiteral("Einträge werden erzeugt...")});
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
        o.vcfFields[5] = Tag::EmailAddress; // "eMail 2"
        o.vcfBirthdayTime = "10:00";
        const QList<PreviewRow> rows = FillVcfListFromWab({a}, o);
        QCOMPARE(rows[0].cells[3], QStringLiteral("01712"));
        QCOMPARE(rows[0].cells[5], QString());
        QCOMPARE(rows[0].cells[6], QStringLiteral("24.12.1985  10:00"));
        o.vcfBirthdays = false;
        o.vcfFields[5] = Tag::ContactEmails;
        QCOMPARE(FillVcfListFromWab({a}, o)[0].cells[5], QStringLiteral("a@x.de"));
        QCOMPARE(FillVcfListFromWab({a}, o)[0].cells[6], QString());
    }
};

QTEST_GUILESS_MAIN(TestClsWab)
#include "test_clswab.moc"
