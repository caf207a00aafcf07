// Handset replies of any shape through the reply judging and cutting of the AT link and
// through the identification and status parsers.

#include "link/atreply.h"
#include "link/phonereplies.h"
#include "text/cp1252.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Feeds one decoded text to each reply reader in turn and aborts when a result breaks its rule,
// which the fuzzer records as a crash. The first byte only steers the cutting; the remaining bytes
// are the reply. The battery reader's result is not looked at, so there it only matters that the
// call returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QString input = cp1252::toUnicode(
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));

    const AtReply::State state = AtReply::judge(input);
    // The low six bits give -4 to 59, the top two the switches: 0x43 cuts with length -1, the
    // first switch on and the second off.
    const int commandLength = (flags & 0x3F) - 4; // now and then shorter than nothing
    const QString reply = AtReply::cut(input, commandLength, flags & 0x40, flags & 0x80);
    if (reply.size() > input.size())
        std::abort();
    if (state == AtReply::State::Complete && !input.endsWith(QLatin1String("\r\n")) &&
        !input.endsWith(QLatin1String("> ")))
        std::abort();

    QString name;
    if (ParseWPPN(input, name) &&
        (!input.contains(QLatin1String("^WPPN:")) || name.size() > input.size()))
        std::abort();
    const int type = PhoneTypeOfProductName(input);
    if (type != 0 && (type < 5 || type > 13))
        std::abort();
    const int modelType = PhoneTypeOfModel(input);
    if (modelType < kAskProductName || modelType > 4)
        std::abort();
    if (AliasKey(input).size() > input.size())
        std::abort();

    const SignalReading signal = ParseSignalReply(input);
    if (signal.Level != 0 && !signal.Text.endsWith(QLatin1String(" dBm")))
        std::abort();
    ParseBatteryReply(input);
    QDateTime date;
    if (ParseClockReply(input, date) == ClockParse::Ok && !date.isValid())
        std::abort();

    double alias = 0;
    if (size >= 9) {
        // Copied because data + 1 need not be aligned for a double. Any bit pattern can arrive,
        // NaN and infinities included.
        std::memcpy(&alias, data + 1, sizeof alias);
        const int aliasType = AliasPhoneType(alias);
        if (aliasType < 0 || aliasType > 13)
            std::abort();
    }
    return 0;
}
