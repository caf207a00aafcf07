#pragma once
// What the import window needs of the main window, handed in by the opener: the lists it
// compares with and adds to, the vCard capacity labels, the vCard writer and the OBEX
// client whose events it follows during an upload.

#include "importrules.h"
#include "text/statussink.h"

class clsMmc;

class ImportHost : public ListTarget {
public:
    // Rows of lvwTB, lvwNE and lvwVCF as column texts, in list order.
    virtual QList<QStringList> phoneBookRows() const = 0;
    virtual QList<QStringList> providerRows() const = 0;
    virtual QList<QStringList> vcfRows() const = 0;
    // Captions of lblVCFkap and lblVCFbelegt.
    virtual QString vcfCapacityText() const = 0;
    virtual QString vcfUsedText() const = 0;
    // VcfWriteEntries in an operation with the import window's status panel, progress bar and
    // busy state; it adds the written rows to lvwVCF and updates the labels. True when every
    // record was written.
    virtual bool writeVcfRecords(const QList<VcfRecord>& records, const OperationSinks& sinks) = 0;
    // The main window's one OBEX client (may be nullptr).
    virtual clsMmc* mmc() const = 0;
};
