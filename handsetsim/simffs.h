#pragma once
// The simulated handset's file-system side for the file-system page: the demo folders the
// uploads go to, with a file of every kind the preview shows, a broken picture and a file
// named like one of Korvo's helpers; and the switches the page's tests need.

#include <QDateTime>
#include <QtGlobal>

class SimFs;

struct FfsSimOptions {
    // >= 0: the free-memory answer is this, whatever is stored.
    qint64 fixedFree = -1;
};

// "Pictures", "Clip Pictures" and "Sounds" with their demo files.
void AddFileSystemDemo(SimFs& fs, const QDateTime& modified);
