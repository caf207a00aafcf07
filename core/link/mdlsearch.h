#pragma once
// The handset search: opens the chosen port, tries the line speeds, probes with ATZ,
// identifies the handset and ends in the main window, the settings dialog or the end of
// the program.

#include "text/statussink.h"

#include <QString>
#include <QUrl>
#include <functional>

// What the search reports to on the start window: its bar (progress), status line (status),
// the user's cancel, which the search takes back at each new attempt, and its busy state,
// which holds the window's own start timer stopped. The window lives above the link, so it
// hands them in through searchHooks(); the search's operations carry them.
struct SearchScreen {
    OperationSinks sinks;
};

// The program's web site (a reserved name until the project has one).
inline const QString kWebSite = QStringLiteral("https://korvo.example.org");

// What the search opens when it ends. The windows live above core, so the application
// fills these in; an empty hook does nothing.
struct SearchHooks {
    std::function<void()> showMainWindow;     // frmPB, not modal
    std::function<void()> showSettingsDialog; // frmEinstellungen, not modal, Cancel hidden
    std::function<void()> endProgram;         // default: close the port, leave the event loop
    std::function<SearchScreen()> screen;     // the start window, loaded on demand
    std::function<void()> closeScreen;        // unloads the start window
    std::function<void()> openSettingsDialog; // as the start-up opens it, Cancel shown
    std::function<void()> loadSettings;       // the settings dialog loads the stored settings
};
SearchHooks& searchHooks();

void SearchPhone();
bool ProbeATZ();

// The model information page for a handset Korvo does not know; the handset's texts go in
// percent-encoded, without control characters.
QUrl ModelInfoUrl(const QString& productName, const QString& reply);
