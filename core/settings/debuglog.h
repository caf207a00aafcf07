#pragma once
// The debug log on the desktop: a header block with the system record, then one trace
// line per event. Does nothing unless DebugMode is on.

#include <QString>

extern QString DebugLogFile;

// Writes (or appends) the header block with the current values of Sy.
void WriteDebugHeader();
// One line of the start-up record (Sy.StrStCom), then the header written again to show it.
void AppendStartLog(const QString& entry);
// One trace line; line breaks become markers unless `raw`.
void DebugTrace(const QString& tag, const QString& text, bool raw = false);
