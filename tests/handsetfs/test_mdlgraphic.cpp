// The BMP writer and the JPG conversion: the header layout at every depth, read back by our
// own parse and by ImageMagick; the colour table; JPG files checked by exiftool.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "mdlgraphic.h"
#include "msgbox.h"

namespace {

// Writes bitmaps with SaveBitmapAsBmp and JPG files with ConvertToJpg, then checks the results
// byte by byte and, where they are installed, with outside programs. The test pictures come from
// picture(), red above and blue below, so that row order and colour order can be told from single
// bytes. readFile(), le16() and le32() take the written file apart, and run() returns what a
// checker printed. Failures are tested through return values, message texts and what is left on
// disk.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Does no range check, so the caller must know that four bytes exist at that offset. layout()
// compares the file's size before it reads any field, and a failed comparison ends the test there.
quint32 le32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // h / 2 rounds down: with three rows, row 0 is red and rows 1 and 2 are blue. A height of at
    // least 2 is needed to get both colours.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

// Output of a checker program; empty when it is missing or failed.
QString run(const QString& program, const QStringList& args) {
    // A missing program gives the same empty text as a failed one, so callers that must tell them
    // apart look for the program file themselves.
    if (!QFile::exists(program))
        return QString();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Files for all the tests go into one temporary directory, which is deleted together with the test
// object.
class TestMdlGraphic : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void swapRedBlue_data() {
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<quint32>("entry");
        QTest::newRow("red") << 0x0000FFu << 0xFF0000u;
        QTest::newRow("blue") << 0xFF0000u << 0x0000FFu;
        QTest::newRow("green stays") << 0x00FF00u << 0x00FF00u;
        // Red sits in the low byte of the input. 0xAA123456 has 56 as red, 34 as green and 12 as
        // blue; red and blue change places, green stays and AA is dropped, which gives 0x563412.
        QTest::newRow("top byte cleared") << 0xAA123456u << 0x563412u;
    }
    void swapRedBlue() {
        QFETCH(quint32, colour);
        QFETCH(quint32, entry);
        QCOMPARE(SwapRedBlue(colour), entry);
    }

    void layout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("identifyType");
        // The entries column counts colour table entries in the file. Depths above 8 bits have one
        // as well, although they need no table.
        QTest::newRow("24 bit 128x160") << 128 << 160 << 24 << 384 << 1 << "TrueColor";
        // Rows are padded to a multiple of four bytes: 129 pixels of 3 bytes make 387, so 388. In
        // the same way 10 pixels at 4 bits make 5 bytes, which become 8.
        QTest::newRow("24 bit, row rounded up to 388") << 129 << 2 << 24 << 388 << 1 << "";
        QTest::newRow("32 bit 240x320") << 240 << 320 << 32 << 960 << 1 << "";
        QTest::newRow("16 bit") << 10 << 3 << 16 << 20 << 1 << "";
        QTest::newRow("8 bit: 256 colours") << 10 << 3 << 8 << 12 << 256 << "";
        QTest::newRow("4 bit: 16 colours") << 10 << 3 << 4 << 8 << 16 << "";
        QTest::newRow("1 bit: 2 colours") << 40 << 3 << 1 << 8 << 2 << "";
    }
    void layout() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bits);
        QFETCH(int, rowBytes);
        QFETCH(int, entries);
        QFETCH(QString, identifyType);
        MsgBox::Scripted boxes;
        const QString path = m_dir.filePath(QStringLiteral("p%1.bmp").arg(bits));
        const int32_t n = SaveBitmapAsBmp(picture(width, height), bits, path);
        const QByteArray b = readFile(path);
        // 54 is the 14-byte file header plus the 40-byte info header, and each table entry takes 4
        // bytes. Pixels therefore start at 58 for 24 bits, at 62 for 1 bit and at 1078 for 8 bits.
        const int offset = 54 + 4 * entries;
        // On success the function returns the number of bytes in the file. For 128 by 160 at 24
        // bits that is 58 + 384 * 160 = 61498.
        QCOMPARE(n, int32_t(b.size()));
        QCOMPARE(b.size(), offset + rowBytes * height);
        QCOMPARE(b.left(2), QByteArray("BM"));
        QCOMPARE(le32(b, 2), quint32(b.size()));
        QCOMPARE(le32(b, 6), 0u);
        QCOMPARE(le32(b, 10), quint32(offset));
        QCOMPARE(le32(b, 14), 40u);
        QCOMPARE(le32(b, 18), quint32(width));
        // A positive height tells a BMP reader that the rows are stored from the bottom up, which
        // the pixel checks below confirm.
        QCOMPARE(le32(b, 22), quint32(height));
        QCOMPARE(le16(b, 26), quint16(1));
        QCOMPARE(le16(b, 28), quint16(bits));
        QCOMPARE(le32(b, 30), 0u);
        QCOMPARE(le32(b, 34), quint32(rowBytes * height));
        QCOMPARE(le32(b, 38), 0u);
        // The field for colours used is 0 above 8 bits even though one entry is present, so a
        // reader has to find the pixels through the offset at byte 10.
        QCOMPARE(le32(b, 46), quint32(bits <= 8 ? entries : 0));
        QCOMPARE(le32(b, 50), le32(b, 46));
        if (bits > 8)
            QCOMPARE(le32(b, 54), 0u);
        if (bits == 24 || bits == 32) {
            // Bottom row first: the last row is blue (B, G, R order).
            QCOMPARE(uchar(b[offset]), uchar(255));
            QCOMPARE(uchar(b[offset + 2]), uchar(0));
            // The picture's top row is stored last, so it starts height - 1 rows behind the first
            // pixel byte.
            const int top = offset + rowBytes * (height - 1);
            QCOMPARE(uchar(b[top]), uchar(0));
            QCOMPARE(uchar(b[top + 2]), uchar(255));
        }
        const QString id = run(QStringLiteral("/usr/bin/identify"),
                               {QStringLiteral("-format"), QStringLiteral("%w %h %[type]"), path});
        // Without the program the check is skipped. If it is installed but cannot read the file,
        // id is empty and the comparison fails as it should.
        if (QFile::exists(QStringLiteral("/usr/bin/identify"))) {
            QVERIFY2(id.startsWith(QStringLiteral("%1 %2").arg(width).arg(height)), qPrintable(id));
            // Palette and TrueColor are both accepted, because a picture of just two colours can
            // be reported as either.
            if (!identifyType.isEmpty())
                QVERIFY2(id.endsWith(identifyType) || id.contains(QStringLiteral("Palette")) ||
                             id.contains(QStringLiteral("TrueColor")),
                         qPrintable(id));
        }
        QVERIFY(boxes.shown().empty());
    }

    // A palette of exactly the colour count becomes the table, blue byte first.
    void paletteOneBit() {
        // Red is in the low byte, so these are red and then blue. In the file an entry is stored
        // as blue, green, red, zero, which turns 0x0000FF into 00 00 FF 00.
        const QList<uint32_t> palette{0x0000FFu, 0xFF0000u};
        const QString path = m_dir.filePath(QStringLiteral("pal.bmp"));
        QVERIFY(SaveBitmapAsBmp(picture(8, 2), 1, path, &palette) > 0);
        const QByteArray b = readFile(path);
        QCOMPARE(b.mid(54, 8), QByteArray("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
        // Top row red (index 0), bottom row blue (index 1); bottom row first.
        QCOMPARE(uchar(b[62]), uchar(0xFF));
        // Eight pixels at 1 bit fill one byte, padded to four, so the second stored row starts at
        // 62 + 4 = 66. It is the red top row, eight times index 0.
        QCOMPARE(uchar(b[66]), uchar(0x00));
    }

    void unsupportedDepth_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("2") << 2;
        QTest::newRow("12") << 12;
        QTest::newRow("0") << 0;
    }
    void unsupportedDepth() {
        QFETCH(int, bits);
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        const QString path = m_dir.filePath(QStringLiteral("no.bmp"));
        // An unsupported depth returns -1, and the check at the end shows that no file is left
        // behind.
        QCOMPARE(SaveBitmapAsBmp(picture(4, 4), bits, path), -1);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral(
                                    "Fehler!\r\nDieses Bildformat wird nicht unterstützt!")});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::None);
        QVERIFY(!QFile::exists(path));
    }

    void nullPicture() {
        // A picture without data has its own return value, -2, so a caller can tell it from an
        // unsupported depth.
        QCOMPARE(SaveBitmapAsBmp(QImage(), 24, m_dir.filePath(QStringLiteral("n.bmp"))), -2);
    }

    void jpg_data() {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("clamped");
        // The quality is held between 10 and 100, and the limit is applied silently: the test
        // expects no message box.
        QTest::newRow("80") << 80 << 80;
        QTest::newRow("5 becomes 10") << 5 << 10;
        QTest::newRow("150 becomes 100") << 150 << 100;
    }
    void jpg() {
        QFETCH(int, quality);
        QFETCH(int, clamped);
        MsgBox::Scripted boxes;
        const QString bmp = m_dir.filePath(QStringLiteral("src.bmp"));
        QVERIFY(SaveBitmapAsBmp(picture(240, 320), 32, bmp) > 0);
        const QString jpg = m_dir.filePath(QStringLiteral("out.jpg"));
        // ConvertToJpg writes the clamped quality back into its argument, so it needs a variable
        // of this type and not the plain number.
        int16_t q = int16_t(quality);
        QVERIFY(ConvertToJpg(bmp, jpg, q));
        QCOMPARE(int(q), clamped);
        const QImage back(jpg);
        QCOMPARE(back.size(), QSize(240, 320));
        const QString info = run(QStringLiteral("/usr/bin/exiftool"),
                                 {QStringLiteral("-s"), QStringLiteral("-EncodingProcess"),
                                  QStringLiteral("-EXIF:all"), jpg});
        if (!info.isEmpty() || QFile::exists(QStringLiteral("/usr/bin/exiftool"))) {
            // The result has to be a baseline JPG, not a progressive one, and the next check makes
            // sure that it carries no EXIF version tag.
            QVERIFY2(info.contains(QStringLiteral("Baseline DCT")), qPrintable(info));
            QVERIFY2(!info.contains(QStringLiteral("ExifVersion")), qPrintable(info));
        }
        QVERIFY(boxes.shown().empty());
    }

    void jpgMissingSource() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        const QString jpg = m_dir.filePath(QStringLiteral("old.jpg"));
        QFile f(jpg);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The target exists before the failed conversion, so the test can see whether it was
        // emptied or removed on the way.
        f.write("older");
        f.close();
        const QString src = m_dir.filePath(QStringLiteral("missing.bmp"));
        int16_t q = 80;
        QVERIFY(!ConvertToJpg(src, jpg, q));
        // A failed conversion leaves an older file as it was.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("older"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die Quelldatei ") + src +
                                            QStringLiteral(" existiert nicht. JPG Umwandlung "
                                                           "nicht möglich.")});
    }

    void jpgUnreadableSource() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        const QString src = m_dir.filePath(QStringLiteral("broken.bmp"));
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The "BM" signature is right but no valid header follows, so the source exists and fails
        // while being read. That is a different path from the missing file above.
        f.write("BMnonsense");
        f.close();
        int16_t q = 80;
        QVERIFY(!ConvertToJpg(src, m_dir.filePath(QStringLiteral("b.jpg")), q));
        // Only the start is compared, as the text in brackets gives details of the failure.
        // value(0) returns an empty string when no box was shown, so the test then fails instead
        // of reading beyond the list.
        QVERIFY(boxes.texts().value(0).startsWith(QStringLiteral("JPG Umwandlung gescheitert (.")));
    }
};

QTEST_MAIN(TestMdlGraphic)
#include "test_mdlgraphic.moc"
