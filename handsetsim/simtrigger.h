#pragma once
// A point in the host's traffic where a fault of the simulator sets in ("what:k"): the k-th
// AT command beginning with `what`, or the k-th OBEX request packet of an operation
// (connect, disconnect, put, get, setpath, abort). The program's --end-at and --stall-at and
// the in-process tests name their points so.

#include <QString>

class ObexServer;
class SimHandset;

struct SimTrigger {
    QString atPrefix;
    int opcode = -1;
    int count = 0;

    // False when the text names no such point.
    static bool parse(const QString& text, SimTrigger& out);
    // Whether what reached the handset so far includes the point.
    bool met(const SimHandset& handset, const ObexServer& obex) const;
};
