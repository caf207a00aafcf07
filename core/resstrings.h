#pragma once
// The program's string table.

#include <QString>

// The text of a string-table entry; empty for an unknown id.
QString GetResString(int id);
