#pragma once
// What a long operation tells the person waiting for it, without knowing the window: a
// status text, a progress gauge, whether the window takes input, and whether a stop was
// asked for. The window layer adapts its label, bar, window and check box
// (core/window/controls/widgetsinks.h); a null pointer shows nothing and never cancels.
// The method names follow the widgets they usually stand for.

#include <QString>
#include <algorithm>

class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void setText(const QString& text) = 0;
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual int value() const = 0;
    virtual int maximum() const = 0;
    virtual void setValue(int value) = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void setVisible(bool visible) = 0;
};

// The window takes no input between setBusy(true) and setBusy(false); pairs may nest.
class BusySink {
public:
    virtual ~BusySink() = default;
    virtual void setBusy(bool busy) = 0;
};

class CancelSink {
public:
    virtual ~CancelSink() = default;
    virtual bool isChecked() const = 0;
    // The request was taken: a new attempt starts unasked.
    virtual void reset() {}
};

// The sinks one operation reports to; any may be null.
struct OperationSinks {
    StatusSink* status = nullptr;
    ProgressSink* progress = nullptr;
    BusySink* busy = nullptr;
    CancelSink* cancel = nullptr;
};

inline void SetStatus(StatusSink* sink, const QString& text) {
    if (sink)
        sink->setText(text);
}

// The gauge at `value` of `maximum` (at least 1; a value beyond it stops at the end).
inline void SetGauge(ProgressSink* sink, int value, int maximum, bool visible) {
    if (!sink)
        return;
    sink->setMaximum(std::max(1, maximum));
    sink->setValue(std::min(value, sink->maximum()));
    sink->setVisible(visible);
}

// Moves a gauge that is shown; a value beyond its maximum stops at the end.
inline void MoveGauge(ProgressSink* sink, int value) {
    if (sink)
        sink->setValue(std::min(value, sink->maximum()));
}

inline void HideGauge(ProgressSink* sink) {
    if (sink)
        sink->setVisible(false);
}

// Busy from construction to end() or the end of the scope, on every way out.
class BusyScope {
public:
    explicit BusyScope(BusySink* sink) : m_sink(sink) {
        if (m_sink)
            m_sink->setBusy(true);
    }
    ~BusyScope() { end(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    void end() {
        if (m_sink)
            m_sink->setBusy(false);
        m_sink = nullptr;
    }

private:
    BusySink* m_sink;
};
