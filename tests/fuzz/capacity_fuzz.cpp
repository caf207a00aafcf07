// The capacity texts as the phone book's labels hold them and the two readers of them (the
// vCard page and the import's free-slot count), with the memory gauge's reserve rule and
// size text. The input is split into the capacity and the in-use text; both readers must
// agree on a label the program wrote and never overflow on one it did not.
#include "importrules.h"
#include "memreserve.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"
#include "vcfrows.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void checkCaption(const QString& caption) {
    const int page = VcfCaptionNumber(caption);
    const int import = CaptionNumber(caption);
    if (page < 0 || page > 999999999 || import < 0 || import > 1000000)
        std::abort();
    // What the program writes into a label: blanks, up to six digits, then anything else.
    qsizetype i = 0;
    while (i < caption.size() && caption.at(i) == u' ')
        ++i;
    qsizetype digits = 0;
    while (i + digits < caption.size() && caption.at(i + digits) >= u'0' &&
           caption.at(i + digits) <= u'9')
        ++digits;
    const bool labelLike = (digits >= 1 && digits <= 6) || i == caption.size();
    if (labelLike && page != import)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QString text = cp1252::toUnicode(
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    const qsizetype cutAt = std::min<qsizetype>(data[0], text.size());
    const QString kap = text.left(cutAt);
    const QString belegt = text.mid(cutAt);
    checkCaption(kap);
    checkCaption(belegt);
    if (VcfFreeSlots(kap, belegt) != VcfCaptionNumber(kap) - VcfCaptionNumber(belegt))
        std::abort();
    // The page's caption carries both texts as they stand.
    const QString caption = VcfCapacityCaption(kap, belegt);
    if (!caption.contains(kap) || !caption.contains(belegt))
        std::abort();

    if (size >= 17) {
        int64_t freeBytes = 0;
        int64_t totalBytes = 0;
        std::memcpy(&freeBytes, data + 1, 8);
        std::memcpy(&totalBytes, data + 9, 8);
        const bool low = FfsMemWouldBeLow(freeBytes, totalBytes);
        if (freeBytes < kFfsMemReserveBytes && !low)
            std::abort();
        if (!FormatSizeKB(freeBytes, data[0] & 1).endsWith(QLatin1String("kB")))
            std::abort();
    }
    return 0;
}
