#pragma once
// Reading the handset's vCard phone book into the book's rows.

#include "vcfrows.h"

#include <QString>
#include <QStringList>

class clsMmc;

// The pieces of a phone book text split at "END:VCARD" CR LF; *separators gets their number.
QStringList VcfSplitCards(const QString& text, int* separators = nullptr);

// One card (decoded as the OBEX client returns it) as a row. Properties are found by name
// and parameters, any case; N is split into its components; TEL goes by HOME, WORK or CELL.
// An empty LUID gives the key "i" & intIndex and the last three characters of "00" & intIndex.
VcfListRow VcfCardToRow(const QString& strCard, int intIndex);
// Appends the card's row unless its key is taken (then the card leaves no trace).
void VcfParseCard(const QString& strCard, int intIndex, VcfBook& book);

// Opens a session, reads the counts and every card into `book` (emptied first), closes the
// session, reporting to the main window. True also for an empty phone book.
bool VcfReadAll(VcfBook& book, clsMmc& Mmc, const OperationSinks& ui);
