/*
 * Makes mouse controls usable from the keyboard by hanging an event filter on them. Both
 * ReachByKeyboard overloads create a filter object that is a child of its control and is deleted
 * with it. The filter asks ActsAsClick about each key press and release and runs the stored action
 * on the press. For labels it also draws the focus frame.
 */
#include "keyboardreach.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

class KeyboardReach : public QObject {
public:
    KeyboardReach(QWidget* control, std::function<void()> act, bool drawFocus)
        : QObject(control), m_control(control), m_act(std::move(act)), m_drawFocus(drawFocus) {
        control->setFocusPolicy(Qt::TabFocus);
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_control)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!ActsAsClick(key))
                return false;
            // A held key acts once; its repeats, and presses on a disabled control, are still
            // consumed.
            if (!key->isAutoRepeat() && m_control->isEnabled())
                m_act();
            return true;
        }
        case QEvent::KeyRelease:
            // Consumed too, so the control gets no release for a press it never saw.
            return ActsAsClick(static_cast<QKeyEvent*>(event));
        case QEvent::Paint:
            if (!m_drawFocus || !m_control->hasFocus())
                return false;
            // The control paints itself first; the frame goes over it, inside its own rect.
            static_cast<QObject*>(m_control)->event(event);
            // The direct event() call bypasses event filters, so this one is not entered again;
            // the cast is needed because QWidget makes event() protected.
            paintFocusFrame();
            return true;
        default:
            return false;
        }
    }

private:
    void paintFocusFrame() {
        QStylePainter painter(m_control);
        QStyleOptionFocusRect frame;
        frame.initFrom(m_control);
        frame.backgroundColor = m_control->palette().color(m_control->backgroundRole());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }

    QWidget* m_control;
    std::function<void()> m_act;
    bool m_drawFocus;
};

} // namespace

bool ActsAsClick(const QKeyEvent* key) {
    // Enter on the number pad carries the keypad modifier.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                      key->key() == Qt::Key_Enter);
}

void ReachByKeyboard(QAbstractButton* button) {
    new KeyboardReach(
        button, [button] { button->click(); }, false);
}

void ReachByKeyboard(QLabel* link, std::function<void()> act) {
    new KeyboardReach(link, std::move(act), true);
}
