// The user's registry file (an INI file on Linux, hand-edited or broken) as the port table
// and the registry procedures read it. Every "COM n" the table lists opens the device it
// lists, in ascending order; a port or a value stored into such a file reads back as
// stored; the enumerations end.
#include "clsregistry.h"
#include "link/comporttable.h"
#include "registrystore.h"
#include "settings/settingsstore.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString kKorvoKey = QStringLiteral("Software\\Tannhoff Computer\\Korvo");

// The scratch file lives in memory where there is room and goes when the fuzzer ends.
struct ScratchFile {
    QString path = (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath()) +
                   QStringLiteral("/korvo_port_fuzz_%1.ini").arg(getpid());
    ~ScratchFile() { QFile::remove(path); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const ScratchFile scratch;
    static qint64 run = 0;
    const QString& file = scratch.path;
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
        // QSettings reads a file again only when its size or time changed.
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++run),
                      QFileDevice::FileModificationTime);
    }
    RegistryStore::setFileForTests(file);

    const QList<ComPortTable::Entry> entries = ComPortTable::entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ComPortTable::Entry& e = entries[i];
        if (e.number <= 0 || e.path.isEmpty() || (i > 0 && entries[i - 1].number > e.number))
            std::abort();
        // The port the list shows as "COM n" is the one that opens as "COM n".
        if (ComPortTable::pathOf(e.number) != e.path)
            std::abort();
    }

    (void)RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, QStringLiteral("StoragePath"));
    clsRegistry registry;
    for (const QString& key : registry.EnumKeys(HKEY_CURRENT_USER_, kKorvoKey, true)) {
        const QString path = kKorvoKey + QLatin1Char('\\') + key;
        for (const QString& name : registry.EnumValues(HKEY_CURRENT_USER_, path, true)) {
            (void)registry.GetNumericValue(HKEY_CURRENT_USER_, path, name);
            (void)registry.GetStringValue(HKEY_CURRENT_USER_, path, name);
        }
    }

    // What the program stores into the file it reads back.
    const QString text = QString::fromUtf8(bytes.right(60));
    const int number = 1 + data[0] % 64;
    if (!text.isEmpty() && ComPortTable::enter(number, text) &&
        ComPortTable::pathOf(number) != text)
        std::abort();
    if (RegWriteValue(HKEY_CURRENT_USER_, kKorvoKey, QStringLiteral("StoragePath"), text) == 0 &&
        RegReadValue(HKEY_CURRENT_USER_, kKorvoKey, QStringLiteral("StoragePath")).toString() !=
            text)
        std::abort();

    RegistryStore::setFileForTests(QString());
    return 0;
}
