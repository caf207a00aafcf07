#include "frmpb.h"

#include "settings/sy.h"

#include <QLabel>
#include <QStatusBar>

namespace {
frmPB* g_instance = nullptr;
}

frmPB::frmPB(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmPB"));
    setWindowTitle(QStringLiteral("%1 v%2 -  Siemens Gigaset & OpenScape Telefon Verwaltungstool")
                       .arg(QLatin1String(kAppName), QLatin1String(kPrgVersion)));
    sta = new QLabel(QStringLiteral("Bereit."), this);
    sta->setObjectName(QStringLiteral("sta"));
    statusBar()->addWidget(sta, 1);
    resize(791, 443); // the designed client area, 11865 x 6645 twips
}

frmPB& frmPB::instance() {
    if (!g_instance)
        g_instance = new frmPB;
    return *g_instance;
}

bool frmPB::isLoaded() {
    return g_instance != nullptr;
}

void frmPB::unload() {
    frmPB* form = g_instance;
    if (!form)
        return;
    g_instance = nullptr;
    form->close();
    form->deleteLater();
}
