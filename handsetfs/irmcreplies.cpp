/*
 * Reads small handset answers, already held in memory as bytes, into numbers and text. The readers
 * check the form first and convert through the obex helpers, so a damaged answer comes back as an
 * empty optional or a status, not as a half-filled result. Nothing is kept between calls.
 */
#include "irmcreplies.h"

#include "obexpacket.h"
#include "text/cp1252.h"

#include <cstdint>

namespace irmc {
namespace {

// The value behind `key`, up to CR LF or the end of the text.
std::optional<qint64> infoValue(const QByteArray& text, const QByteArray& key) {
    const qsizetype p = text.indexOf(key);
    if (p < 0)
        return std::nullopt;
    const qsizetype from = p + key.size();
    const qsizetype end = text.indexOf("\r\n", from);
    // Without a CR LF the -1 makes mid() take the rest. ParseDecimal trims, so "Total-Records: 12"
    // gives 12.
    return obex::ParseDecimal(text.mid(from, end < 0 ? -1 : end - from));
}

bool hasControl(const QByteArray& b) {
    for (char c : b) {
        const auto u = static_cast<uint8_t>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

} // namespace

InfoLogRead ReadInfoLog(const QByteArray& text, bool phoneBook, StoreInfo& info) {
    if (!text.contains("Maximum-Records:") || !text.contains("Total-Records:"))
        return InfoLogRead::NoRecords;
    const std::optional<qint64> kap = infoValue(text, "Maximum-Records:");
    const std::optional<qint64> used = infoValue(text, "Total-Records:");
    // ParseDecimal yields no negative numbers, so upper bounds are enough. `info` is written only
    // after this check and keeps its old values on failure.
    if (!kap || !used || *used > 0x7FFF || (!phoneBook && *kap > 0x7FFF))
        return InfoLogRead::NotUnderstood;
    info.capacity = *kap;
    info.used = *used;
    return InfoLogRead::Ok;
}

std::optional<WriteReply> ReadWriteReply(const QByteArray& frameData) {
    QList<obex::Header> headers;
    if (!obex::WalkHeaders(frameData, headers))
        return std::nullopt;
    const obex::Header* h = obex::FindHeader(headers, obex::HiAppParams);
    QList<obex::AppParam> params;
    if (!h || !obex::ParseAppParams(h->value, params) || params.size() < 2)
        return std::nullopt;
    const std::optional<qint64> counter = obex::ParseDecimal(params[1].value);
    if (params[0].value.isEmpty() || hasControl(params[0].value) || !counter)
        return std::nullopt;
    return WriteReply{cp1252::toUnicode(params[0].value), *counter};
}

std::optional<qint64> MemoryAnswerValue(const QByteArray& appParams) {
    // An answer of two bytes or fewer leaves nothing after the cut and gives nullopt.
    return obex::BigEndianNumber(appParams.mid(2));
}

} // namespace irmc
