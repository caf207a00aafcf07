// The neighbours that write the log, set the wait cursor or show boxes, for targets whose
// code reaches them but does not test them: they do nothing, and a box answers Cancel.
#include "msgbox.h"
#include "settings/debuglog.h"
#include "text/mdlkonverter.h"

void DebugTrace(const QString&, const QString&, bool) {}
ScopedWaitCursor::ScopedWaitCursor() : m_set(false) {}
ScopedWaitCursor::~ScopedWaitCursor() = default;
MsgBox::Result MsgBox::show(const QString&, Buttons, Icon, const QString&, int) {
    return Result::Cancel;
}
