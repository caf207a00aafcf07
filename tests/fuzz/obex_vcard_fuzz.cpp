// Store texts and vCard values from the handset: the property decoder and the text coders.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "vcfcoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));

    // Decoded values never add lines to the store text.
    const QString decoded = VcfDecodeProps(raw);
    if (decoded.count(QLatin1Char('\n')) > raw.count('\n'))
        std::abort();

    // Whatever the handset sends decodes to a text that goes back the same way.
    const QString text = UFT8Dec(raw);
    if (UFT8Dec(QpDecode(Utf8QpEncode(text))) != text)
        std::abort();
    if (UFT8Dec(Latin1ToUtf8(text)) != text)
        std::abort();

    // An escaped value holds no line break and unescapes to the text without controls.
    const QString escaped = VcfEscape(text);
    if (escaped.contains(QLatin1Char('\r')) || escaped.contains(QLatin1Char('\n')))
        std::abort();
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String(" "));
    QString expect;
    for (QChar c : plain) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            expect += QLatin1Char(' ');
        else if (c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            expect += c;
    }
    if (VcfUnescape(escaped) != expect)
        std::abort();

    QString type, icon;
    GetFileTypeInfo(text, type, icon);
    return 0;
}
