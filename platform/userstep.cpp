#include "userstep.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

namespace userstep {

namespace {

quint64 g_step = 1;
// The step that was running when the innermost timer's handler began (kNoStep: none runs).
quint64 g_timerFrom = kNoStep;

// Input the application dispatches; what the program sends itself (a close() of its own)
// is no input.
class InputWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Close:
            if (event->spontaneous())
                ++g_step;
            break;
        default:
            break;
        }
        return false;
    }
};

bool windowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void watchInput() {
    static QPointer<QCoreApplication> watched;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watched == app || !windowThread())
        return;
    app->installEventFilter(new InputWatch(app));
    watched = app;
}

} // namespace

quint64 current() {
    watchInput();
    return g_timerFrom != kNoStep && g_timerFrom == g_step ? kNoStep : g_step;
}

TimerDriven::TimerDriven() : m_outer(g_timerFrom), m_active(windowThread()) {
    if (!m_active)
        return;
    watchInput();
    g_timerFrom = g_step;
}

TimerDriven::~TimerDriven() {
    if (m_active)
        g_timerFrom = m_outer;
}

} // namespace userstep
