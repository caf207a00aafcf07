#pragma once
// The window side of statussink.h: a label, a progress bar, a window and a check box seen as
// the status panel, gauge, busy state and cancel switch of an operation. Each follows its
// widget's lifetime: once the widget is gone, the adapter shows nothing.

#include "text/statussink.h"

#include <QPointer>
#include <memory>
#include <vector>

class FormBusyGuard;
class QCheckBox;
class QLabel;
class QProgressBar;
class QWidget;

class LabelPanel final : public StatusSink {
public:
    explicit LabelPanel(QLabel* label = nullptr);
    void setLabel(QLabel* label);
    QLabel* label() const;
    void setText(const QString& text) override;

private:
    QPointer<QLabel> m_label;
};

class BarGauge final : public ProgressSink {
public:
    explicit BarGauge(QProgressBar* bar = nullptr);
    void setBar(QProgressBar* bar);
    QProgressBar* bar() const;
    int value() const override;
    int maximum() const override;
    void setValue(int value) override;
    void setMaximum(int maximum) override;
    void setVisible(bool visible) override;

private:
    QPointer<QProgressBar> m_bar;
};

// Each setBusy(true) holds the window disabled with the hourglass until its setBusy(false).
class WindowBusy final : public BusySink {
public:
    explicit WindowBusy(QWidget* window = nullptr);
    ~WindowBusy() override;
    // The window the next setBusy(true) holds.
    void setWindow(QWidget* window);
    void setBusy(bool busy) override;

private:
    QPointer<QWidget> m_window;
    std::vector<std::unique_ptr<FormBusyGuard>> m_guards;
};

class BoxCancel final : public CancelSink {
public:
    explicit BoxCancel(QCheckBox* box = nullptr);
    bool isChecked() const override;

private:
    QPointer<QCheckBox> m_box;
};

// A window's own sinks, each replaced where `instead` has one (tests record through them).
inline OperationSinks ReplacedSinks(OperationSinks own, const OperationSinks& instead) {
    if (instead.status)
        own.status = instead.status;
    if (instead.progress)
        own.progress = instead.progress;
    if (instead.busy)
        own.busy = instead.busy;
    if (instead.cancel)
        own.cancel = instead.cancel;
    return own;
}

// The adapter's address, or null when there is no widget behind it (callers pass null to
// mean "show nothing").
inline StatusSink* sinkOf(LabelPanel& panel) {
    return panel.label() ? &panel : nullptr;
}
inline ProgressSink* sinkOf(BarGauge& gauge) {
    return gauge.bar() ? &gauge : nullptr;
}
