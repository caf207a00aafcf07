#include <QApplication>
#include <QTranslator>
#include <QTreeWidget>
#include <cstdio>

#include "frmpb.h"
#include "link/mdlsearch.h"
#include "settings/frmeinstellungen.h"
#include "settings/sy.h"
#include "startup/frmstart.h"
#include "startup/startup.h"
#include "widgetbackends.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallWidgetBackends();
    QApplication::setApplicationName(kAppName);
    QApplication::setOrganizationName("Tannhoff Computer");
    // Qt's own dialogs (the file dialogs above all) speak German like the rest of Korvo.
    QTranslator qtTexts;
    if (LoadQtGermanTexts(qtTexts))
        QApplication::installTranslator(&qtTexts);

    searchHooks().showMainWindow = [] {
        frmPB& window = frmPB::instance();
        if (!window.Loaded())
            QObject::connect(&window, &frmPB::loadFinished, &window, [&window] {
                if (qEnvironmentVariableIsSet("KORVO_ANNOUNCE_MAIN_WINDOW")) {
                    std::printf("main window: loaded\n");
                    std::fflush(stdout);
                }
                // For pictures of a page: a node key to select once the start has run.
                const QString page = qEnvironmentVariable("KORVO_START_PAGE");
                if (QTreeWidgetItem* node = page.isEmpty() ? nullptr : window.Node(page)) {
                    window.tvwNavi->setCurrentItem(node);
                    window.tvwNavi_NodeClick(node);
                }
            });
        window.show();
        // Lets a script or an end-to-end test see that the search reached the main window.
        if (qEnvironmentVariableIsSet("KORVO_ANNOUNCE_MAIN_WINDOW")) {
            std::printf("main window: phone type %d\n", static_cast<int>(Sy.PhoneType));
            std::fflush(stdout);
        }
    };
    searchHooks().showSettingsDialog = [] { frmEinstellungen::instance().ShowWithoutCancel(); };
    settingsDialogHooks().showMainWindow = [] { frmPB::instance().show(); };
    settingsDialogHooks().hideMainWindow = [] {
        if (frmPB::isLoaded())
            frmPB::instance().hide();
    };
    settingsDialogHooks().unloadMainWindow = [] { frmPB::unload(); };

    InstallStartWindowHooks();
    startupEnvironment() = CurrentStartupEnvironment(QCoreApplication::arguments());
    switch (LoadStartWindow()) {
    case StartResult::Ended:
        return 0;
    case StartResult::Failed:
        return 1;
    case StartResult::SettingsShown:
    case StartResult::SearchStarted:
        break;
    }
    return app.exec();
}
