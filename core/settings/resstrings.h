#pragma once
// The program's string table.

#include <QString>

// The text of a string-table entry; "unknow ID" for an id the table lacks.
QString GetResString(int id);
