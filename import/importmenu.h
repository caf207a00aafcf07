#pragma once
// The main window's import menus: "In das &Telefonbuch" (file, address book, cancel) and
// "In die &Providerliste" (file, cancel). A list never read from the handset is read first;
// the window then opens a moment later, and only when that read succeeded (else the next
// "Schreiben" would replace the handset's list by the imported rows).

#include "importrules.h"

enum class ImportMenu { PhoneBook, ProviderList };

class ImportMenuHost {
public:
    virtual ~ImportMenuHost() = default;
    // blnTBEverRead / blnNEEverRead.
    virtual bool everRead(ImportMenu list) const = 0;
    // Selects the tree node "TB" or "NE" and runs its page activation, which reads the list;
    // true when the read succeeded.
    virtual bool readList(ImportMenu list) = 0;
    // Starts tmrShowfrmImportPbModalDelayed; its tick opens the import window
    // (ShowImportWindow, frmimportpb.h) with these.
    virtual void startImportWindowTimer(int importType, ImportDestination destination) = 0;
};

// mnuImport_TB_Sel_Click (ImportMenu::PhoneBook) and mnuImport_NE_Sel_Click.
void ImportMenuChosen(ImportMenuHost& host, ImportMenu menu, int index);
// The items of each menu, by index.
QStringList ImportMenuItems(ImportMenu menu);
QString ImportMenuCaption(ImportMenu menu);
