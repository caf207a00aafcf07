/*
 * Turns a picture into a BMP file laid out byte by byte, and a picture file into a JPG through
 * Qt's writer. The BMP path reduces the image to the wanted depth, collects the colour table,
 * computes all sizes, and then fills one zeroed buffer with header, table and rows. Both paths
 * finish the whole file in memory before WriteFileAtomic gets it, so a failed conversion never
 * reaches the target file. Errors the user should see go through MsgBox.
 */
#include "mdlgraphic.h"

#include "msgbox.h"
#include "text/mdlkonverter.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <cstring>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void putLe16(QByteArray& b, int pos, uint16_t v) {
    qToLittleEndian<uint16_t>(v, b.data() + pos);
}
void putLe32(QByteArray& b, int pos, uint32_t v) {
    qToLittleEndian<uint32_t>(v, b.data() + pos);
}

// A QRgb as the colour-table entry's 32-bit value (blue lowest, top byte 0).
uint32_t entryOf(QRgb rgb) {
    // Packs red lowest and lets SwapRedBlue turn it round: red 255, green 128, blue 0 is first
    // 0x0080FF, then 0xFF8000. The alpha of the QRgb is dropped.
    return SwapRedBlue(uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 |
                       uint32_t(qBlue(rgb)) << 16);
}

} // namespace

// The top byte is discarded. For values without one the swap is its own inverse, so it serves both
// directions.
uint32_t SwapRedBlue(uint32_t color) {
    const uint32_t red = color & 0xFF;
    const uint32_t green = (color >> 8) & 0xFF;
    const uint32_t blue = (color >> 16) & 0xFF;
    return blue | green << 8 | red << 16;
}

int32_t SaveBitmapAsBmp(const QImage& image, int32_t bitsPerPixel, const QString& fileName,
                        const QList<uint32_t>* palette) {
    const int bpp = bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        MsgBox::show(QStringLiteral("Fehler!") + kCrLf +
                         QStringLiteral("Dieses Bildformat wird nicht unterstützt!"),
                     MsgBox::Buttons::Ok, MsgBox::Icon::None, QStringLiteral("Korvo"));
        return -1;
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return -2;
    const int w = image.width();
    const int h = image.height();

    // Zero means the pixels hold their colours directly; the same number goes into the header's
    // colour-count fields.
    int colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
    QList<uint32_t> table;
    QImage converted;
    if (colours > 0) {
        QList<QRgb> wanted;
        // A palette of another size leaves `wanted` empty, which selects the defaults below.
        if (palette && palette->size() == colours) {
            for (uint32_t c : *palette)
                wanted << qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        }
        if (wanted.isEmpty() && bpp == 4) {
            // Sixteen colours at most: the standard 16-colour palette.
            for (QRgb c : {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u,
                           0x008080u, 0xC0C0C0u, 0x808080u, 0xFF0000u, 0x00FF00u, 0xFFFF00u,
                           0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu})
                wanted << (c | 0xFF000000u);
        }
        // Qt has no 4-bit format, so that depth is held as one index per byte and packed when the
        // rows are written. With `wanted` still empty, at 1 or 8 bits, Qt chooses the colour table
        // itself.
        const QImage::Format format = bpp == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
        converted = wanted.isEmpty() ? image.convertToFormat(format, Qt::ThresholdDither)
                                     : image.convertToFormat(format, wanted, Qt::ThresholdDither);
        if (converted.isNull())
            return -2;
        const QList<QRgb> ct = converted.colorTable();
        // Qt may deliver fewer colours than the depth allows. Padding with zero keeps the table at
        // its full length, on which the pixel offset and the colour count in the header rely.
        for (int i = 0; i < colours; ++i)
            table << (i < ct.size() ? entryOf(ct[i]) : 0u);
    } else {
        // BGR888 already has the byte order of a 24-bit BMP, so those rows can be copied as they
        // are; the 16 and 32 bit rows are rewritten pixel by pixel.
        const QImage::Format format = bpp == 16   ? QImage::Format_RGB555
                                      : bpp == 24 ? QImage::Format_BGR888
                                                  : QImage::Format_RGB32;
        converted = image.convertToFormat(format);
        if (converted.isNull())
            return -2;
        table << 0u;
    }

    // BMP rows are padded to a multiple of four bytes. A width of 5 at 24 bits is 120 bits: (120 +
    // 31) / 32 = 4 words, so 16 bytes, one of them padding.
    const int rowBytes = ((w * bpp + 31) / 32) * 4;
    const qint64 imageSize = qint64(rowBytes) * h;
    const qint64 pixelOffset = 54 + 4 * qint64(table.size());
    const qint64 fileSize = pixelOffset + imageSize;
    // The length is returned as int32_t and the offsets below are int, so a file past 2^31 - 1
    // bytes is refused before the buffer is allocated.
    if (fileSize > 0x7FFFFFFF)
        return -2;

    // The zero fill matters: header fields not set below, such as the compression (0 is
    // uncompressed), and the row padding stay zero, and the 4-bit case ORs into these bytes.
    QByteArray out(int(fileSize), '\0');
    out[0] = 'B';
    out[1] = 'M';
    putLe32(out, 2, uint32_t(fileSize));
    putLe32(out, 10, uint32_t(pixelOffset));
    putLe32(out, 14, 40);
    putLe32(out, 18, uint32_t(w));
    // A positive height declares the rows as bottom-up, which the row order in the loop below must
    // match.
    putLe32(out, 22, uint32_t(h));
    putLe16(out, 26, 1);
    putLe16(out, 28, uint16_t(bpp));
    putLe32(out, 34, uint32_t(imageSize));
    putLe32(out, 46, uint32_t(colours));
    putLe32(out, 50, uint32_t(colours));
    for (int i = 0; i < table.size(); ++i)
        putLe32(out, 54 + 4 * i, table[i]);

    for (int y = 0; y < h; ++y) {
        // With a height of 3, image row 0 goes to file row 2 and image row 2 to file row 0.
        char* row = out.data() + pixelOffset + qint64(h - 1 - y) * rowBytes;
        const uchar* src = converted.constScanLine(y);
        switch (bpp) {
        case 1:
            // Format_Mono keeps the leftmost pixel in the highest bit, as BMP does, so whole bytes
            // can be copied; 10 pixels take 2 bytes.
            memcpy(row, src, size_t((w + 7) / 8));
            break;
        case 4:
            for (int x = 0; x < w; ++x) {
                const uchar v = src[x] & 0x0F;
                // The even pixel takes the high half of the byte, the odd one the low half:
                // indices 3 and 10 become 0x3A.
                row[x / 2] = char(uchar(row[x / 2]) | (x % 2 ? v : uchar(v << 4)));
            }
            break;
        case 8:
            memcpy(row, src, size_t(w));
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const uint16_t v = reinterpret_cast<const uint16_t*>(src)[x] & 0x7FFF;
                putLe16(out, int(row - out.data()) + 2 * x, v);
            }
            break;
        case 24:
            memcpy(row, src, size_t(3 * w));
            break;
        case 32:
            for (int x = 0; x < w; ++x) {
                const QRgb p = reinterpret_cast<const QRgb*>(src)[x];
                row[4 * x] = char(qBlue(p));
                row[4 * x + 1] = char(qGreen(p));
                row[4 * x + 2] = char(qRed(p));
                // The fourth byte is unused in an uncompressed 32-bit BMP, so the alpha of the
                // QRgb is not passed on.
                row[4 * x + 3] = 0;
            }
            break;
        }
    }

    const FileWriteResult written = WriteFileAtomic(fileName, out);
    if (!written.ok()) {
        MsgBox::show(written.danglingLink() ? DanglingLinkText(fileName)
                                            : QStringLiteral("Fehler!") + kCrLf +
                                                  QString::fromLocal8Bit(strerror(written.error)),
                     MsgBox::Buttons::Ok, MsgBox::Icon::None, QStringLiteral("Korvo"));
        // Zero cannot be mistaken for a length, since any written file has at least its 54 header
        // bytes.
        return 0;
    }
    return int32_t(out.size());
}

// JPG support comes from a Qt image plugin, so it has to be asked for at run time.
bool JpgWriterAvailable() {
    return QImageWriter::supportedImageFormats().contains("jpeg");
}

bool ConvertToJpg(const QString& source, const QString& destination, int16_t& quality) {
    if (quality > 100)
        quality = 100;
    if (quality < 10)
        quality = 10;
    if (!FileExists(source)) {
        MsgBox::show(QStringLiteral("Die Quelldatei ") + source +
                         QStringLiteral(" existiert nicht. JPG Umwandlung nicht möglich."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
        return false;
    }
    QString error;
    // The lambda lets each step stop early while one message box below serves them all. An empty
    // `error` counts as success, so a step that fails has to leave a text in it.
    [&] {
        if (!JpgWriterAvailable()) {
            error = QStringLiteral("kein JPG-Schreiber vorhanden");
            return;
        }
        QImageReader reader(source);
        const QImage image = reader.read();
        if (image.isNull()) {
            error = reader.errorString();
            return;
        }
        // Encoding into memory first keeps an existing destination untouched when the writer
        // fails.
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        QImageWriter writer(&encoded, "jpeg");
        writer.setQuality(quality);
        writer.setOptimizedWrite(false);
        writer.setProgressiveScanWrite(false);
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
            error = writer.errorString();
            return;
        }
        const FileWriteResult written = WriteFileAtomic(destination, encoded.data());
        if (written.danglingLink())
            error = DanglingLinkText(destination);
        else if (!written.ok())
            error = QString::fromLocal8Bit(strerror(written.error));
    }();
    if (error.isEmpty())
        return true;
    MsgBox::show(QStringLiteral("JPG Umwandlung gescheitert (.") + error + QStringLiteral(")."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
    return false;
}
