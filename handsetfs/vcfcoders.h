#pragma once
// Text coders shared by the OBEX client and the vCard phone book: UTF-8 and
// quoted-printable for vCard values, the escaping of vCard values, and the type text and
// icon of a handset file name.

#include <QByteArray>
#include <QString>

// The text as UTF-8 bytes.
QByteArray Latin1ToUtf8(const QString& text);

// Quoted-printable UTF-8 of the text: every byte >= 0x80, every "=" and every control byte
// is written as "=XX". A text that needs none of that comes back unchanged.
QByteArray Utf8QpEncode(const QString& text);

// Decodes UTF-8 once, left to right. A byte that does not start a well-formed sequence
// stays one character of its own (Windows-1252), so no input is lost.
QString UFT8Dec(const QByteArray& bytes);

// A value ready for a vCard line: line breaks become one blank, other control characters
// are dropped, "\" becomes "\\" and ";" becomes "\;".
QString VcfEscape(const QString& text);
// Undoes VcfEscape's "\\" and "\;".
QString VcfUnescape(const QString& text);

// Quoted-printable decoding in one pass: "=XX" becomes that byte, soft line breaks
// ("=" before a line end) go; any other "=" stays as it is.
QByteArray QpDecode(const QByteArray& bytes);

// Decodes a store text property by property: each value by its own ENCODING and CHARSET
// parameters, which are then dropped from the line (so "N;ENCODING=QUOTED-PRINTABLE;
// CHARSET=UTF-8:B=C3=A4r" becomes "N:Bär"). Values without CHARSET are Windows-1252.
// Control characters inside decoded values become blanks, so a value cannot break the
// card's lines.
QString VcfDecodeProps(const QByteArray& text);

// The type text and the icon key of the file-system page for a file name.
void GetFileTypeInfo(const QString& fileName, QString& typeText, QString& iconKey);
