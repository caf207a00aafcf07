// Melody-list and ringtone-assignment replies of any shape.

#include "ringtonereplies.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const auto event = static_cast<RingtoneEvent>(data[0] % kRingtoneEvents);
    const QString reply = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));

    QVector<SoundTableEntry> entries{SoundTableEntry{}};
    const bool listed = ParseSoundList(reply, entries);
    // A refused list adds nothing; an accepted one at most one entry per "^WFFO:".
    if (!listed && entries.size() != 1)
        std::abort();
    if (listed && entries.size() - 1 > reply.count(QLatin1String("^WFFO:")))
        std::abort();

    RingtoneSetting setting{-7, -7};
    if (ParseRingtoneSetting(reply, event, setting)) {
        if (setting.Vol < 0 || setting.Vol > 6)
            std::abort();
    } else if (setting.ID != -7 || setting.Vol != -7) {
        std::abort();
    }
    return 0;
}
