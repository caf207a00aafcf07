#pragma once
// The filter text of a file dialog, apart from the dialogs: a procedure that says which files
// it takes names them without seeing a dialog.

#include <QString>
#include <QStringList>

// "Bilder (*.bmp *.gif)" whose patterns match the extensions in any letter case.
QString AnyCaseFilter(const QString& description, const QStringList& extensions);
