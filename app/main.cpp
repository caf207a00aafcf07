#include <QApplication>
#include <QLabel>

#include "sy.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kAppName);
    QApplication::setOrganizationName("Tannhoff Computer");
    QLabel label(QStringLiteral("Korvo Version %1").arg(QString::fromLatin1(kPrgVersion)));
    label.show();
    return app.exec();
}
