// Phone book cards from the handset into rows: any card text gives one well-formed row.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "vcfcoders.h"
#include "vcfread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = VcfDecodeProps(raw);
    int k = -1;
    const QStringList pieces = VcfSplitCards(text, &k);
    if (k != pieces.size() - 1)
        std::abort();
    VcfBook book;
    for (const QString& piece : pieces) {
        const VcfListRow row = VcfCardToRow(piece, 0);
        for (const QString& c : row.Col)
            if (c.contains(QLatin1Char('\n')) || c.contains(QLatin1Char('\r')))
                std::abort();
        const QString luid = row.Col[VcfLuid];
        if (luid.isEmpty() ||
            !(row.Key == QStringLiteral("i") + luid || (luid == u"000" && row.Key == u"i0")))
            std::abort();
        // A birthday is a date display ("dd.mm.yyyy  " with or without the time) or the
        // text as sent, then also kept in the tag.
        const QString b = row.Col[VcfJahrestag];
        if (row.BirthdayTag.isEmpty() && !b.isEmpty() && b.size() != 12 && b.size() != 17)
            std::abort();
        if (!row.BirthdayTag.isEmpty() && row.BirthdayTag != b)
            std::abort();
        const int before = int(book.rows().size());
        VcfParseCard(piece, 0, book);
        if (book.rows().size() > before + 1)
            std::abort();
    }
    return 0;
}
