#pragma once
// A user step begins with the user's input: a key press, a mouse press or a window close that
// the application receives, in whatever event loop (a dialog's, a message box's). It lasts
// until the next one. What a timer runs belongs to no step, unless input came meanwhile.

#include <QtGlobal>

namespace userstep {

// The running step's number (it grows with each input); kNoStep inside a timer's handler.
inline constexpr quint64 kNoStep = 0;
quint64 current();

// Held while a timer's handler runs.
class TimerDriven {
public:
    TimerDriven();
    ~TimerDriven();
    TimerDriven(const TimerDriven&) = delete;
    TimerDriven& operator=(const TimerDriven&) = delete;

private:
    quint64 m_outer;
    bool m_active; // the window thread's timers only: the steps are the window's
};

} // namespace userstep
