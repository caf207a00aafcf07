/*
 * Checks the conversion between Windows-1252 bytes and Unicode in both directions. The full round
 * trip shows that no byte is lost, the table pins single codes, and the last test covers
 * characters that have no byte.
 */
#include <QTest>

#include "text/cp1252.h"

class TestCp1252 : public QObject {
    Q_OBJECT
private slots:
    void allBytesRoundTrip() {
        // Includes the zero byte, which must not end the text early.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        const QString text = cp1252::toUnicode(all);
        QCOMPARE(text.size(), 256);
        bool ok = false;
        QCOMPARE(cp1252::fromUnicode(text, &ok), all);
        QVERIFY(ok);
        QVERIFY(cp1252::fits(text));
    }
    void knownCodes_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("unicode");
        QTest::newRow("euro") << 0x80 << 0x20AC;
        QTest::newRow("bullet") << 0x95 << 0x2022;
        // The five bytes without a character in the code page map to the code point of the same
        // number, which keeps the round trip lossless.
        QTest::newRow("undefined 81") << 0x81 << 0x81;
        QTest::newRow("undefined 8D") << 0x8D << 0x8D;
        QTest::newRow("undefined 8F") << 0x8F << 0x8F;
        QTest::newRow("undefined 90") << 0x90 << 0x90;
        QTest::newRow("undefined 9D") << 0x9D << 0x9D;
        QTest::newRow("a umlaut") << 0xE4 << 0xE4;
        QTest::newRow("y diaeresis") << 0x9F << 0x178;
    }
    void knownCodes() {
        QFETCH(int, byte);
        QFETCH(int, unicode);
        QCOMPARE(int(cp1252::toUnicode(static_cast<unsigned char>(byte)).unicode()), unicode);
        QCOMPARE(cp1252::byteOf(QChar(unicode)), byte);
    }
    void unmappableBecomesQuestionMark() {
        // Starts as true, so the false below must come from the call.
        bool ok = true;
        QCOMPARE(cp1252::fromUnicode(QStringLiteral("a\u4E2Db"), &ok), QByteArray("a?b"));
        QVERIFY(!ok);
        QVERIFY(!cp1252::fits(QStringLiteral("a\u4E2Db")));
        QCOMPARE(cp1252::narrowed(QStringLiteral("\u20ACa\u4E2Db")), QStringLiteral("\u20ACa?b"));
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "test_cp1252.moc"
