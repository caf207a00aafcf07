#pragma once
// The phone book ("TB") and provider list ("NE") of phone types 1-4 over the AT link: select,
// close and erase a list on the handset, read it entry by entry, erase it and write it back.
// The caller passes rows and a reporter; nothing here touches a widget.

#include "phonebook/pbrows.h"

#include <QString>
#include <QVector>

// What a transfer tells the window that started it.
class PbReporter {
public:
    virtual ~PbReporter() = default;
    // Text for the status-bar panel "sta".
    virtual void status(const QString& text) = 0;
    // The window takes no input (true) or is ready again (false); calls come in pairs.
    virtual void busy(bool on) = 0;
    // Progress of a write: shown with 0..maximum, moved, hidden.
    virtual void progressShow(int maximum) { (void)maximum; }
    virtual void progressValue(int value) { (void)value; }
    virtual void progressHide() {}
    // Row `index` (0-based, list order) is the one being written, or the one that cannot be.
    virtual void rowSelected(int index) { (void)index; }
    // A read reached the end of the handset's list: every entry came in.
    virtual void listComplete() {}
};

bool OpenPB(int list, PbReporter& reporter);
bool ClosePB(PbReporter& reporter);
bool DeletePB(int list, PbReporter& reporter);

// Reads the whole list. `rows` is replaced only when every entry came in; the result is then
// the closing command's. A failed read leaves `rows` as they were.
bool ReadPB_TB(QVector<PhoneBookEntry>& rows, PbReporter& reporter);
bool ReadPB_NE(QVector<ProviderEntry>& rows, PbReporter& reporter);

// Erases the handset's list and writes the rows in order. A row that cannot be written
// (FirstUnwritableRow) is reported selected and nothing is sent.
bool WritePB_TB(const QVector<PhoneBookEntry>& rows, PbReporter& reporter);
bool WritePB_NE(const QVector<ProviderEntry>& rows, PbReporter& reporter);
