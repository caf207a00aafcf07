// Any bytes as an INI file: reading must not fail, and a value written into it must read
// back as stored while the other keys keep their values.
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString expectedValue(QString value) {
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    value.remove(QChar(0));
    // Blanks and tabs around a value are not part of it.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!value.isEmpty() && blank(value.front()))
        value.remove(0, 1);
    while (!value.isEmpty() && blank(value.back()))
        value.chop(1);
    if (value.size() > 255)
        value.truncate(value.at(254).isHighSurrogate() ? 254 : 255);
    return value;
}

} // namespace

// The scratch file lives in memory where there is room (every write is synced to disk),
// and goes when the fuzzer ends.
struct ScratchFile {
    QString path = (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath()) +
                   QStringLiteral("/korvo_ini_fuzz_%1.ini").arg(getpid());
    ~ScratchFile() { QFile::remove(path); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const QString& file = scratch.path;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }

    const QString version = ReadIniStr("frmEinstellungen", "Version", file);
    const QString alias = ReadIniStr("Alias", "SL55", file);
    (void)ReadIniNum("frmEinstellungen", "PrefDetectBaud", 19200, file);

    const QString value = QString::fromUtf8(bytes.right(300));
    if (!WriteIniStr("Reminder", "LastUnclosedObexDevice", value, file))
        abort();
    if (ReadIniStr("Reminder", "LastUnclosedObexDevice", file) != expectedValue(value))
        abort();
    if (ReadIniStr("frmEinstellungen", "Version", file) != version ||
        ReadIniStr("Alias", "SL55", file) != alias)
        abort();
    return 0;
}
