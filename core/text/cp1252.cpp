/*
 * Converts between Windows-1252 bytes and QString through one table for 0x80 to 0x9F; the other
 * bytes equal their Unicode value. byteOf is the reverse lookup on which fromUnicode, fits and
 * narrowed rest, while fromUtf8OrCp1252 first tries UTF-8 and falls back to toUnicode.
 */
#include "cp1252.h"

#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <cstring>

namespace cp1252 {
namespace {
// 0x80..0x9F; the undefined bytes keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Eight bytes at a time: import files of megabytes are often plain ASCII to their end.
bool hasHighByte(const QByteArray& bytes) {
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        // The mask tests the top bit of eight bytes in one step, so byte order does not matter;
        // memcpy avoids an unaligned read.
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return true;
    }
    return false;
}
} // namespace

QChar toUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHigh[byte - 0x80]);
    return QChar(byte);
}

QString toUnicode(const QByteArray& bytes) {
    QString out;
    if (bytes.isEmpty()) {
        out.resize(0);
        return out;
    }
    // Latin-1 is this code page but for 0x80-0x9F; its conversion is the fast one.
    out = QString::fromLatin1(bytes);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (d[i] >= 0x80 && d[i] <= 0x9F)
            d[i] = kHigh[d[i] - 0x80];
    }
    return out;
}

int byteOf(QChar c) {
    const char16_t u = c.unicode();
    // U+0085 lies in neither range nor the table and gives -1, while the euro sign U+20AC is found
    // at index 0 and gives 0x80.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

QString narrowed(const QString& text) {
    return toUnicode(fromUnicode(text));
}

QString fromUtf8OrCp1252(const QByteArray& bytes) {
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (hasHighByte(bytes)) {
        // Stateless makes a sequence cut off at the end count as an error. The conversion runs
        // when the result is assigned to text, so hasError() is read after that.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    return toUnicode(bytes);
}

bool fits(const QString& text) {
    for (const QChar c : text)
        if (byteOf(c) < 0)
            return false;
    return true;
}

QByteArray fromUnicode(const QString& text, bool* ok) {
    QByteArray out;
    out.resize(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        int b = byteOf(text[i]);
        if (b < 0) {
            all = false;
            b = '?';
        }
        out[i] = static_cast<char>(b);
    }
    if (ok)
        *ok = all;
    return out;
}

} // namespace cp1252
