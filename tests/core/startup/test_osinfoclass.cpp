/*
 * Checks how cOsInfo turns a version record into a version number, name, revision, service pack
 * and edition, and how it maps a QLocale to a language id and a display name. The tables build
 * their input with record() or from fixed locales, so these cases do not depend on the machine; Qt
 * Test feeds each row of a _data slot to the slot of the same name. The last case takes the other
 * way in: a default-constructed cOsInfo must agree with what OsInfo::query() reports for the
 * running system.
 */
#include <QTest>

#include "osinfo.h"
#include "startup/cosinfo.h"

namespace {

// The last three arguments are narrowed to 16, 8 and 16 bits, so a row must keep its values within
// these ranges; left out, they are 0 and the row describes a system without extended data.
cOsInfo::Record record(int platform, int major, int minor, int build, const QString& csd,
                       int spMajor = 0, int productType = 0, int suiteMask = 0) {
    cOsInfo::Record r;
    r.PlatformId = platform;
    r.Major = major;
    r.Minor = minor;
    r.Build = build;
    r.CSDVersion = csd;
    r.ServicePackMajor = static_cast<uint16_t>(spMajor);
    r.ProductType = static_cast<uint8_t>(productType);
    r.SuiteMask = static_cast<uint16_t>(suiteMask);
    return r;
}

} // namespace

// QTest::addColumn and QFETCH carry the record in a QVariant, which needs this declaration at
// global scope, before the first use of the type.
Q_DECLARE_METATYPE(cOsInfo::Record)

class TestOsInfoClass : public QObject {
    Q_OBJECT
private slots:
    // After the record, each row streams its values in column order: version, name, revision,
    // service pack, edition. In the "98" row the build 0x040A08AE holds 4.10 in its high word, so
    // the revision is the low word 0x08AE; its service pack 1 and product type 1 are ignored and
    // both results stay 0.
    void versions_data() {
        QTest::addColumn<cOsInfo::Record>("rec");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("spMajor");
        QTest::addColumn<int>("edition");

        QTest::newRow("95") << record(1, 4, 0, 950, "") << 1 << "Windows 95" << 950 << 0 << 0;
        // The 9x family keeps version numbers in the high word of the build number.
        QTest::newRow("98 build low word") << record(1, 4, 10, 0x040A08AE, " A ", 1, 1, 0) << 2
                                           << "Windows 98" << 0x08AE << 0 << 0;
        QTest::newRow("Me") << record(1, 4, 90, 3000, "") << 3 << "Windows Me" << 3000 << 0 << 0;
        QTest::newRow("NT 3.51") << record(2, 3, 51, 1057, "") << 4 << "Windows NT 3.51" << 1057
                                 << 0 << 0;
        QTest::newRow("NT 4 SP5 has no extended record")
            << record(2, 4, 0, 1381, "Service Pack 5", 5, 1, 0) << 5 << "Windows NT 4.0" << 1381
            << 0 << 0;
        // Differs from the row before in the service pack, yet now the extended fields count:
        // service pack 6, and product type 1 gives edition 2.
        QTest::newRow("NT 4 SP6 has one") << record(2, 4, 0, 1381, "Service Pack 6", 6, 1, 0) << 5
                                          << "Windows NT 4.0" << 1381 << 6 << 2;
        QTest::newRow("2000 server") << record(2, 5, 0, 2195, "Service Pack 4", 4, 3, 0) << 6
                                     << "Windows 2000" << 2195 << 4 << 3;
        QTest::newRow("XP SP2") << record(2, 5, 1, 2600, "Service Pack 2", 2, 1, 0x100) << 7
                                << "Windows XP" << 2600 << 2 << 2;
        // Suite mask 0x300 is the 0x100 of the row before plus bit 0x200, and that bit turns
        // edition 2 into 1.
        QTest::newRow("XP Home") << record(2, 5, 1, 2600, "Service Pack 3", 3, 1, 0x300) << 7
                                 << "Windows XP" << 2600 << 3 << 1;
        QTest::newRow("2003 enterprise") << record(2, 5, 2, 3790, "", 0, 3, 0x82) << 8
                                         << "Windows Server 2003" << 3790 << 0 << 4;
        // Shares bit 0x80 with the enterprise row; product type 2 instead of 3 makes it edition 5
        // instead of 4.
        QTest::newRow("2003 datacenter") << record(2, 5, 2, 3790, "", 0, 2, 0x80) << 8
                                         << "Windows Server 2003" << 3790 << 0 << 5;
        QTest::newRow("2003 web") << record(2, 5, 2, 3790, "", 0, 3, 0x400) << 8
                                  << "Windows Server 2003" << 3790 << 0 << 6;
        QTest::newRow("6.x") << record(2, 6, 2, 9200, "") << 9 << "Windows Code Name \"Longhorn\""
                             << 9200 << 0 << 0;
        // An unknown version gives number 0 and an empty name, but the revision is still passed
        // through.
        QTest::newRow("5.3 unknown") << record(2, 5, 3, 1, "") << 0 << "" << 1 << 0 << 0;
        QTest::newRow("major 10 unknown")
            << record(2, 10, 0, 19045, "", 0, 1, 0) << 0 << "" << 19045 << 0 << 2;
    }
    void versions() {
        QFETCH(cOsInfo::Record, rec);
        QFETCH(int, version);
        QFETCH(QString, name);
        QFETCH(int, revision);
        QFETCH(int, spMajor);
        QFETCH(int, edition);
        const cOsInfo os(rec);
        QCOMPARE(os.Version(), version);
        QCOMPARE(os.Name(), name);
        QCOMPARE(os.Revision(), revision);
        QCOMPARE(int(os.ServicePackMajor()), spMajor);
        QCOMPARE(os.Edition(), edition);
    }

    void servicePackTextEndsAtNul() {
        // The explicit length 19 (14 characters, the NUL, 4 more) keeps the NUL inside the string;
        // without it the text would end there before cOsInfo saw it.
        const cOsInfo os(record(2, 5, 1, 2600, QString::fromLatin1("Service Pack 2\0junk", 19)));
        QCOMPARE(os.ServicePack(), QStringLiteral("Service Pack 2"));
    }

    void languages_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("langId");
        QTest::addColumn<QString>("name");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << 0x0407
                               << "Deutsch (Deutschland)";
        QTest::newRow("de_AT") << QLocale(QLocale::German, QLocale::Austria) << 0x0C07
                               << QString::fromUtf8("Österreichisches Deutsch (Österreich)");
        // Just the id falls back; the name still shows the locale's own country.
        QTest::newRow("de_BE falls back to German")
            << QLocale(QLocale::German, QLocale::Belgium) << 0x0407 << "Deutsch (Belgien)";
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << 0x0809
                               << "British English (United Kingdom)";
        QTest::newRow("C") << QLocale::c() << 0 << "";
    }
    void languages() {
        QFETCH(QLocale, locale);
        QFETCH(int, langId);
        QFETCH(QString, name);
        QCOMPARE(int(cOsInfo::LangIdOf(locale)), langId);
        QCOMPARE(cOsInfo::LanguageNameOf(locale), name);
    }

    // The running system is read through the platform's version query.
    void readsThePlatform() {
        // Expected values come from the same query at run time, so the case holds on any system.
        const OsInfo::Version v = OsInfo::query();
        const cOsInfo os;
        QCOMPARE(os.Platform(), v.platformId);
        QCOMPARE(os.Major(), v.major);
        QCOMPARE(os.Minor(), v.minor);
        QCOMPARE(os.ServicePack(), v.csd);
        QCOMPARE(int(os.LangID()), int(cOsInfo::LangIdOf(QLocale::system())));
    }
};

QTEST_GUILESS_MAIN(TestOsInfoClass)
#include "test_osinfoclass.moc"
