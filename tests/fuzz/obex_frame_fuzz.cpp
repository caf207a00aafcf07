// Response frames as they come off the line: the frame length, the header walker, the
// application parameters and the numbers read from them.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "obexpacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray buf(reinterpret_cast<const char*>(data), qsizetype(size));
    const int len = obex::FrameLength(buf);
    if (len < -1 || len > 0xFFFF)
        std::abort();
    // A frame is cut at its length; with too few bytes the walker sees what arrived.
    const QByteArray frameData = buf.mid(3, len > 0 ? len - 3 : -1);
    for (int fixed : {0, 4}) {
        QList<obex::Header> headers;
        const bool ok = obex::WalkHeaders(frameData.mid(fixed), headers);
        qsizetype total = 0;
        for (const obex::Header& h : headers) {
            total += h.value.size() + 1;
            if (h.id == obex::HiAppParams) {
                QList<obex::AppParam> params;
                obex::ParseAppParams(h.value, params);
                qsizetype inner = 0;
                for (const obex::AppParam& p : params)
                    inner += p.value.size() + 2;
                if (inner > h.value.size())
                    std::abort();
                if (h.value.size() >= 2)
                    (void)obex::BigEndianNumber(h.value.mid(2));
                for (const obex::AppParam& p : params)
                    (void)obex::ParseDecimal(p.value);
            }
        }
        // Headers never hold more than the frame carried.
        if (total > frameData.size())
            std::abort();
        (void)ok;
    }
    (void)obex::HexToLong(obex::StrToHex(buf.left(9)));
    return 0;
}
