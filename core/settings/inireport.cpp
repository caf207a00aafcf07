// Kept apart from the INI store itself, which stays free of windows (the fuzz target builds
// it alone).

#include "settings/settingsstore.h"
#include "settings/sy.h"

#include "filelock.h"
#include "msgbox.h"

namespace {
// Shared by all INI files: after one report, a failure on another file stays quiet too.
bool g_iniWriteReported = false;

void showIniWriteFailure(const QString& iniFile) {
    const QString app = QString::fromLatin1(kAppName);
    MsgBox::show(QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben werden:") +
                     QStringLiteral("\r\n") + (iniFile.isEmpty() ? DefaultIniFile() : iniFile) +
                     QStringLiteral("\r\n\r\n") + QStringLiteral("Bitte prüfen Sie, ob ") + app +
                     QStringLiteral(" in diesem Ordner schreiben darf."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app);
}

} // namespace

// Leaves the decision to filelock and neither reads nor sets the once-only flag.
void TellIniWriteFailure(const QString& iniFile) {
    if (filelock::reportFailure())
        showIniWriteFailure(iniFile);
}

void ReportIniWriteFailure(const QString& iniFile) {
    if (g_iniWriteReported)
        return;
    // Set before the box appears, so a failure reported while it is open brings up no second one.
    g_iniWriteReported = true;
    showIniWriteFailure(iniFile);
}

// Lets the next ReportIniWriteFailure show its box again.
void ResetIniWriteReport() {
    g_iniWriteReported = false;
}
