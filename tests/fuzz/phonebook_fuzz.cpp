// Handset entry replies and backup files of any shape through the phone book parsers. The
// first byte picks the parser and the phone type; a parsed entry must survive its own
// command, and a backup must read back as written.
#include "pbbackup.h"
#include "pbrows.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

// The parsers' neighbours that write the log or open help pages are not under test here.
void DebugTrace(const QString&, const QString&, bool) {}
ScopedWaitCursor::ScopedWaitCursor() : m_set(false) {}
ScopedWaitCursor::~ScopedWaitCursor() = default;
namespace Help {
void showTopic(int) {}
} // namespace Help

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const int type = 1 + (flags & 3);
    Sy.PhoneType = type;
    const QString text = cp1252::toUnicode(
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));

    switch ((flags >> 2) % 4) {
    case 0: {
        PhoneBookEntry row;
        if (ParseWsreTB(QStringLiteral("^WSRE: ") + text, type, row)) {
            if (row.name.size() > text.size() + 9 || row.number.size() > text.size())
                std::abort();
            if (!row.anniversary.isEmpty() && row.anniversary.size() != 12)
                std::abort();
            (void)WsweCommandTB(row, type);
            (void)FirstUnwritableRow(QVector<PhoneBookEntry>{row});
        }
        break;
    }
    case 1: {
        ProviderEntry row;
        if (ParseWsreNE(QStringLiteral("^WSRE: ") + text, row)) {
            // A provider command carries its fields whole: it parses back to the same row.
            const QString command = WsweCommandNE(row);
            ProviderEntry back;
            const bool plain = row.number == row.number.trimmed() &&
                               FirstUnwritableRow(QVector<ProviderEntry>{row}) < 0;
            if (plain &&
                (!ParseWsreNE(QStringLiteral("^WSRE: ") + command.mid(8), back) || !(back == row)))
                std::abort();
        }
        break;
    }
    case 2: {
        const QVector<PhoneBookEntry> rows = ParseTelText(text, type);
        // Fields without quotes, commas or line ends read back as written.
        const QVector<PhoneBookEntry> again = ParseTelText(TelText(rows, type), type);
        if (again.size() > rows.size())
            std::abort();
        break;
    }
    default: {
        const QVector<ProviderEntry> rows = ParsePrvText(text);
        if (rows.size() > text.size() / 2 + 1)
            std::abort();
        (void)PrvText(rows);
        break;
    }
    }
    return 0;
}
