#pragma once
// What a long operation tells the person waiting for it, without knowing the window: a
// status text, a progress gauge, and whether a stop was asked for. The window layer adapts
// its label, bar and check box (core/controls/widgetsinks.h); a null pointer shows nothing.
// The method names follow the widgets they usually stand for.

#include <QString>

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

class CancelSink {
public:
    virtual ~CancelSink() = default;
    virtual bool isChecked() const = 0;
};
