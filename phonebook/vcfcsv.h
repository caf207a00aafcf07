#pragma once
// The vCard list as a quoted CSV file (the save command's backup).

#include "vcfrows.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Header line and one line per row, seven quoted fields (the LUID is left out), CR LF.
// Windows-1252, or UTF-8 with BOM when a field holds a character outside it.
QByteArray VcfCsvBytes(const QList<VcfListRow>& rows);
// Replaces the file whole through WriteBytesToFile (warns on failure). An empty list writes
// nothing. True when the file was written.
bool SavePB_VcfCsv(const QList<VcfListRow>& rows, const QString& path);
