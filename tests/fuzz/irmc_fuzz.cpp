// The IrMC store's small answers from a handset of any kind: the same bytes as an info.log,
// a cc.log and the frame of a write's answer. What is read must be what a well-formed answer
// of the read values says.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "irmcreplies.h"
#include "obexpacket.h"
#include "text/cp1252.h"

namespace {

void checkInfoLog(const QByteArray& text) {
    for (const bool phoneBook : {false, true}) {
        irmc::StoreInfo info;
        const irmc::InfoLogRead read = irmc::ReadInfoLog(text, phoneBook, info);
        if (read != irmc::InfoLogRead::Ok)
            continue;
        if (info.used < 0 || info.used > 0x7FFF || info.capacity < 0 ||
            (!phoneBook && info.capacity > 0x7FFF))
            std::abort();
        const QByteArray plain = "Maximum-Records:" + QByteArray::number(info.capacity) +
                                 "\r\nTotal-Records:" + QByteArray::number(info.used) + "\r\n";
        irmc::StoreInfo again;
        if (irmc::ReadInfoLog(plain, phoneBook, again) != irmc::InfoLogRead::Ok ||
            again.capacity != info.capacity || again.used != info.used)
            std::abort();
    }
}

void checkChangeCounter(const QByteArray& text) {
    const std::optional<qint64> cc = obex::ParseDecimal(text);
    if (!cc)
        return;
    QByteArray digits = text.trimmed();
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove(0, 1);
    if (*cc < 0 || QByteArray::number(*cc) != digits)
        std::abort();
}

QByteArray appParam(uint8_t tag, const QByteArray& value) {
    return QByteArray(1, char(tag)) + char(uint8_t(value.size())) + value;
}

void checkWriteReply(const QByteArray& frameData) {
    const std::optional<irmc::WriteReply> reply = irmc::ReadWriteReply(frameData);
    if (reply) {
        if (reply->luid.isEmpty() || reply->changeCounter < 0)
            std::abort();
        for (const QChar c : reply->luid) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                std::abort();
        }
    }
    // A LUID of the input's bytes (controls made blanks) and a counter come back as sent.
    QByteArray luid = frameData.left(200);
    for (char& c : luid) {
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
            c = ' ';
    }
    if (luid.isEmpty())
        return;
    const qint64 counter = qint64(frameData.size()) * 7919;
    const QByteArray params = appParam(1, luid) + appParam(0x11, QByteArray::number(counter));
    const std::optional<irmc::WriteReply> built =
        irmc::ReadWriteReply(obex::Header2(obex::HiAppParams, params));
    if (!built || built->luid != cp1252::toUnicode(luid) || built->changeCounter != counter)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkInfoLog(bytes);
    checkChangeCounter(bytes);
    checkWriteReply(bytes);
    return 0;
}
