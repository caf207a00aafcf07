#pragma once
// The "ANSI code page" of the handset world: Windows-1252, all 256 bytes one to one.
// The five bytes Windows leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the C1
// controls of the same value so that every byte survives a round trip.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace cp1252 {

QString toUnicode(const QByteArray& bytes);
QChar toUnicode(unsigned char byte);

// Characters outside the code page become '?' and clear *ok.
QByteArray fromUnicode(const QString& text, bool* ok = nullptr);
// The byte of one character, or -1 when the code page lacks it.
int byteOf(QChar c);
// The text as the code page keeps it: characters outside it become '?'.
QString narrowed(const QString& text);
// Whether every character of the text has its byte.
bool fits(const QString& text);
// Text of unknown 8-bit origin: UTF-8 after a byte-order mark or when the bytes are valid
// UTF-8 with a byte >= 0x80; else this code page.
QString fromUtf8OrCp1252(const QByteArray& bytes);

} // namespace cp1252
