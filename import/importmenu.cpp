/*
 * Supplies the texts of the two import menus and acts on a chosen item. ImportMenuChosen has the
 * host read a list that was never read, then asks it to start the timer for the import window.
 */
#include "importmenu.h"

#include "msgbox.h"

QStringList ImportMenuItems(ImportMenu menu) {
    if (menu == ImportMenu::PhoneBook)
        return {QStringLiteral("Aus *.&CSV und *.TEL Datei"),
                QStringLiteral("Aus WAB &Outlook Express"), QStringLiteral("&abbrechen")};
    return {QStringLiteral("Aus *.&CSV Datei"), QStringLiteral("&abbrechen")};
}

QString ImportMenuCaption(ImportMenu menu) {
    return menu == ImportMenu::PhoneBook ? QStringLiteral("In das &Telefonbuch")
                                         : QStringLiteral("In die &Providerliste");
}

void ImportMenuChosen(ImportMenuHost& host, ImportMenu menu, int index) {
    // Stays true for a list that was read earlier, so the window opens without a new read.
    bool readOk = true;
    if (!host.everRead(menu)) {
        MsgBox::show(menu == ImportMenu::PhoneBook
                         ? QStringLiteral("Das Telefonbuch wurde bisher noch nicht eingelesen.\r\n"
                                          "Korvo holt das jetzt nach, damit das bisherige "
                                          "Telefonbuch beim Import erhalten bleibt.")
                         : QStringLiteral("Die Providerliste wurde bisher noch nicht eingelesen."
                                          "\r\nKorvo holt das jetzt nach, damit die bisherige "
                                          "Liste beim Import erhalten bleibt."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        readOk = host.readList(menu);
    }
    if (!readOk)
        return;
    // The indexes follow the order of ImportMenuItems. The cancel item, 2 or 1, matches neither
    // branch, and the phone book's index is passed on as the import type.
    if (menu == ImportMenu::PhoneBook && (index == 0 || index == 1))
        host.startImportWindowTimer(index, ImportDestination::PhoneBook);
    else if (menu == ImportMenu::ProviderList && index == 0)
        host.startImportWindowTimer(0, ImportDestination::ProviderList);
}
