#pragma once
// The phone book ("TB") and provider list ("NE") of phone types 1-4 over the AT link: select,
// close and erase a list on the handset, read it entry by entry, erase it and write it back.
// The caller passes rows and the sinks of its status panel ("sta"), bar and window; nothing
// here touches a widget.

#include "pbrows.h"
#include "text/statussink.h"

#include <QString>
#include <QVector>

bool OpenPB(int list, StatusSink* status);
bool ClosePB(StatusSink* status);
bool DeletePB(int list, StatusSink* status);

// Reads the whole list, the window busy meanwhile. `rows` is replaced only when every entry
// came in (*complete, may be null); the result is then the closing command's. A failed read
// leaves `rows` as they were.
bool ReadPB_TB(QVector<PhoneBookEntry>& rows, const OperationSinks& ui, bool* complete = nullptr);
bool ReadPB_NE(QVector<ProviderEntry>& rows, const OperationSinks& ui, bool* complete = nullptr);

// Erases the handset's list and writes the rows in order, the window busy meanwhile. The
// gauge counts rows: its value is the row being written (from 1). A list holding a row that
// cannot be written (FirstUnwritableRow) is refused before anything is sent.
bool WritePB_TB(const QVector<PhoneBookEntry>& rows, const OperationSinks& ui);
bool WritePB_NE(const QVector<ProviderEntry>& rows, const OperationSinks& ui);
