/*
 * Turns a topic number into a page in the help folder and has the launcher open it. Pages and web
 * addresses both go through Launcher, and when it answers false a message box shows the path or
 * address, so the user can still open it by hand.
 */
#include "help.h"

#include "launcher.h"
#include "msgbox.h"
#include "paths.h"

#include <QDir>

namespace Help {
namespace {

QString fileOf(int topicId) {
    switch (topicId) {
    case 0:
        return QStringLiteral("index.html");
    case 1000:
        return QStringLiteral("import.html");
    case 1001:
        return QStringLiteral("bluetooth.html");
    default:
        return QString();
    }
}

} // namespace

QString pageFor(int topicId) {
    const QString file = fileOf(topicId);
    // The empty name has to be caught before the join, which would otherwise yield the folder's
    // own path; showTopic() recognises an unknown topic by the empty result.
    return file.isEmpty() ? QString() : QDir(helpFolder()).filePath(file);
}

void showTopic(int topicId) {
    QString page = pageFor(topicId);
    if (page.isEmpty())
        page = pageFor(0);
    if (!Launcher::instance().openFile(page))
        MsgBox::show(QStringLiteral("Die Hilfeseite konnte nicht geöffnet werden: Auf diesem "
                                    "Rechner ist kein Programm zum Anzeigen eingerichtet, oder "
                                    "es meldete einen Fehler.\r\n\r\nSie können die Seite "
                                    "selbst in einem Browser öffnen:\r\n") +
                         QDir::toNativeSeparators(page),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
}

void openLink(const QUrl& url) {
    if (!Launcher::instance().openUrl(url))
        MsgBox::show(QStringLiteral("Die Internetseite konnte nicht geöffnet werden: Auf diesem "
                                    "Rechner ist kein Browser eingerichtet, oder er meldete "
                                    "einen Fehler.\r\n\r\nDie Adresse lautet:\r\n") +
                         url.toString(),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
}

QString helpFolder() {
    return QDir(Paths::dataFolder()).filePath(QStringLiteral("help"));
}

} // namespace Help
