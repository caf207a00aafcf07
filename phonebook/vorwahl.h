#pragma once
// The handset's dialling prefixes (A exit code, B country code, C trunk prefix, D area code)
// over "AT^SACO".

#include "text/statussink.h"

#include <QString>
#include <QStringList>

// Longest value of each field.
inline constexpr int kVorwahlMaxLen[4] = {4, 5, 4, 6};

// Queries the prefixes; the running operation's status sink gets the panel texts. True when
// the reply
// looks set (neither "0,0,0,0" nor "00,49,0,"); strReply the reply, empty when the query
// failed.
bool CheckVorwahlSettings(QString& strReply);

// The reply's four fields; none when it does not have exactly four.
bool VorwahlSplitReply(const QString& reply, QStringList& fields);
bool VorwahlSwitchedOff(const QString& reply);

// Checks the fields as they will be sent (trimmed). Empty when they may be sent, else the
// message to show, and in `refused` the index of the field it is about.
QString VorwahlCheckFields(const QStringList& fields, bool useVw, int* refused = nullptr);
// "AT^SACO=A,B,C,D" (trimmed values; all empty when off), without the line end.
QString VorwahlCommand(const QStringList& fields, bool useVw);
// Sends the command; false when the handset did not accept it.
bool VorwahlSend(const QString& command);
