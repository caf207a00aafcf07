#include "datamode.h"

#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "settings/debuglog.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "timebase.h"

namespace {
const QString kSection = QStringLiteral("Reminder");
const QString kDevice = QStringLiteral("LastUnclosedObexDevice");
const QString kDeviceCom = QStringLiteral("LastUnclosedObexDeviceCOM");
} // namespace

QString UnplugText() {
    return QStringLiteral("Wenn Sie das gleiche Telefon wieder angeschlossen haben, ziehen Sie es "
                          "bitte JETZT für fünf Sekunde vom Datenkabel ab, stecken es wieder an "
                          "und klicken erst dann auf OK.\r\n"
                          "Mit dieser Prozedur stellen Sie sicher, daß das Telefon wieder "
                          "gefunden wird. Sollte das Telefon trotzdem nicht gefunden werden, "
                          "schalten Sie es bitte einmal aus und wieder ein und starten dann ") +
           QString::fromLatin1(kAppName) + QStringLiteral(" erneut.");
}

bool DataChannelLeftOpen() {
    return ReadIniStr(kSection, kDevice) != kNoValue;
}

namespace {
// The marker is written in the middle of an operation, with no window to speak in.
bool markerWritten(bool stored) {
    if (!stored)
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("Crash marker not written: ") + DefaultIniFile());
    return stored;
}

bool writeMarker(const QString& firstKey, const QString& firstValue, const QString& secondKey,
                 const QString& secondValue) {
    return markerWritten(UpdateIni([&](IniText& ini) {
        const bool first = ini.setStr(kSection, firstKey, firstValue);
        return ini.setStr(kSection, secondKey, secondValue) && first;
    }));
}
} // namespace

void SetCrashMarker(const QString& device, const QString& comSettings) {
    writeMarker(kDevice, device, kDeviceCom, comSettings);
}

bool ClearCrashMarker(MarkerKeyFirst first) {
    const QString& one = first == MarkerKeyFirst::Device ? kDevice : kDeviceCom;
    const QString& other = first == MarkerKeyFirst::Device ? kDeviceCom : kDevice;
    return writeMarker(one, kNoValue, other, kNoValue);
}

bool EndLeftDataMode() {
    if (!DataChannelLeftOpen())
        return true;
    DebugTrace(QStringLiteral("eComm"), QStringLiteral("Data channel left open: closing it"));
    const FreshStep closing(FreshStep::Closing);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // "+++" counts as the escape only with a silence before and after it.
        LinkPause(1.0);
        if (!TxDir(QByteArrayLiteral("+++")))
            break;
        LinkPause(1.4);
        QByteArray answer;
        if (!TxDir(QByteArrayLiteral("AT^SQWE=0\r\n")))
            break;
        // Any AT answer will do: ERROR from a handset that had left data mode already. OBEX
        // answers mean it was late over the escape and took the command for a packet.
        const int16_t rc = RxDir(answer, 0);
        if (rc == 32) {
            ClearCrashMarker(MarkerKeyFirst::Device);
            return true;
        }
        if (rc != RxDirDataAnswer)
            break;
    }
    if (const auto text = FailureText(UnplugText()))
        MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                     QString::fromLatin1(kAppName));
    return false;
}
