/*
 * Connects the sink interfaces of an operation with the widgets that show its status, progress and
 * busy state or hold its cancel switch. The adapters keep their widgets by QPointer, which turns
 * null when the widget is deleted, so later calls do nothing or answer 0 or false.
 */
#include "widgetsinks.h"

#include "controls/mdlkonverter_windows.h"
#include "text/mdlkonverter.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

LabelPanel::LabelPanel(QLabel* label) : m_label(label) {}

void LabelPanel::setLabel(QLabel* label) {
    m_label = label;
}

QLabel* LabelPanel::label() const {
    return m_label.data();
}

void LabelPanel::setText(const QString& text) {
    if (!m_label)
        return;
    // Status texts carry handset and file names: never let a label read them as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
}

BarGauge::BarGauge(QProgressBar* bar) : m_bar(bar) {}

void BarGauge::setBar(QProgressBar* bar) {
    m_bar = bar;
}

QProgressBar* BarGauge::bar() const {
    return m_bar.data();
}

int BarGauge::value() const {
    return m_bar ? m_bar->value() : 0;
}

int BarGauge::maximum() const {
    return m_bar ? m_bar->maximum() : 0;
}

void BarGauge::setValue(int value) {
    if (m_bar)
        m_bar->setValue(value);
}

void BarGauge::setMaximum(int maximum) {
    if (m_bar)
        m_bar->setMaximum(maximum);
}

void BarGauge::setVisible(bool visible) {
    if (m_bar)
        m_bar->setVisible(visible);
}

WindowBusy::WindowBusy(QWidget* window) : m_window(window) {}

// Defaulted here and not in the header, where FormBusyGuard is only declared: destroying the
// guards needs the full type.
WindowBusy::~WindowBusy() = default;

void WindowBusy::setWindow(QWidget* window) {
    m_window = window;
}

void WindowBusy::setBusy(bool busy) {
    // Calls nest: true adds a guard for the current window, false drops the newest one, and a
    // false without a guard does nothing.
    if (busy)
        m_guards.push_back(std::make_unique<FormBusyGuard>(m_window.data()));
    else if (!m_guards.empty())
        m_guards.pop_back();
}

BoxCancel::BoxCancel(QCheckBox* box) : m_box(box) {}

bool BoxCancel::isChecked() const {
    return m_box && m_box->isChecked();
}
