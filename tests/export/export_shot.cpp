// Shows the export window for a small vCard phone book until it is closed or killed, so
// that scripts/screenshots can take its picture. Settings go to a private folder.

#include "frmexport.h"
#include "settings/sy.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir storage;
    Sy.Paths.Storage = storage.path();
    Sy.Paths.DefUserExpRoot = QDir::homePath();
    QDir().mkpath(storage.filePath(QStringLiteral("config")));

    QTreeWidget lvwVCF;
    lvwVCF.setObjectName(QStringLiteral("lvwVCF"));
    lvwVCF.setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwVCF.setHeaderLabels({QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                            QStringLiteral("Telefon"), QStringLiteral("Tel. (Mobil)"),
                            QStringLiteral("Tel. (Büro)"), QStringLiteral("Email"),
                            QStringLiteral("Jahrestag"), QStringLiteral("LUID")});
    const QList<QStringList> rows{
        {QStringLiteral("Müller"), QStringLiteral("Jürgen"), QStringLiteral("0891234")},
        {QStringLiteral("Öztürk"), QStringLiteral("Ayşe"), QString(), QStringLiteral("+49171234")},
        {QStringLiteral("Weiß"), QStringLiteral("Günter"), QString(), QString(),
         QStringLiteral("+4930123")}};
    for (const QStringList& r : rows)
        new QTreeWidgetItem(&lvwVCF, r);
    lvwVCF.topLevelItem(1)->setSelected(true);

    frmExport w;
    w.formPresent(&lvwVCF, QStringLiteral("Telefonbuch"), {8}, {}, 0);
    w.show();
    return app.exec();
}
