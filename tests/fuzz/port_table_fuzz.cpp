// The values of the port table's key as a hand-edited or broken registry file gives them
// ("name=value" lines, read back by the store's rules). Every "COM n" the table lists opens
// the device it lists, in ascending order, and a value stored reads back as stored. The
// values stay in memory: no file per input.
#include "link/comporttable.h"
#include "registrystore.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<RegistryStore::Value> stored;
    for (const QByteArray& line : bytes.mid(1).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        // The file's reader gives a line with commas as a list when it is not quoted.
        const QVariant raw = data[0] & 1 && value.contains(QLatin1Char(','))
                                 ? QVariant(value.split(QLatin1Char(',')))
                                 : QVariant(value);
        stored.append({QString::fromUtf8(line.left(eq)), RegistryStore::decodeValue(raw)});
    }

    const QList<ComPortTable::Entry> entries = ComPortTable::entriesIn(stored);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ComPortTable::Entry& e = entries[i];
        if (e.number <= 0 || e.path.isEmpty() || (i > 0 && entries[i - 1].number > e.number))
            std::abort();
        // The port the list shows as "COM n" is the one that opens as "COM n".
        if (ComPortTable::pathIn(stored, e.number) != e.path)
            std::abort();
    }

    // What the program stores reads back as stored, a text and a number alike.
    const QString text = QString::fromUtf8(bytes.right(60));
    QString kept;
    if (RegistryStore::encodeValue(text, &kept) &&
        RegistryStore::decodeValue(kept) != QVariant(text))
        std::abort();
    const qint32 number = qint32(uint32_t(data[0]) * 0x01010101u);
    if (!RegistryStore::encodeValue(number, &kept) ||
        RegistryStore::decodeValue(kept) != QVariant(number))
        std::abort();
    return 0;
}
