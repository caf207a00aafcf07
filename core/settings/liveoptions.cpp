/*
 * Answers from an in-memory override while one is set, otherwise reads the INI, where only "1"
 * means on.
 */
#include "settings/liveoptions.h"

#include "settings/settingsstore.h"

namespace {
std::optional<bool> g_utf8Contacts;
}

bool LiveUtf8Contacts() {
    if (g_utf8Contacts)
        return *g_utf8Contacts;
    return ReadIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("chkUseUTF8contacts")) ==
           QLatin1String("1");
}

void SetLiveUtf8Contacts(std::optional<bool> checked) {
    g_utf8Contacts = checked;
}
