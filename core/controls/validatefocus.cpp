/*
 * Attaches an event filter to a line edit that tests the text on focus-out and takes the focus
 * back on a refusal. The filter is a child of the box and lives as long as it does. focusLeft()
 * decides and sets m_pending; until its zero timer fires, eventFilter() also watches the whole
 * application and drops input meant for other objects.
 */
#include "validatefocus.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

class FocusValidator : public QObject {
public:
    FocusValidator(QLineEdit* box, const QList<QWidget*>& exempt,
                   std::function<bool(const QString&)> accepts, std::function<void()> refuse)
        : QObject(box), m_box(box), m_accepts(std::move(accepts)), m_refuse(std::move(refuse)) {
        for (QWidget* w : exempt)
            m_exempt.append(w);
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_box && event->type() == QEvent::FocusOut) {
            focusLeft();
            return false;
        }
        // While a refusal waits to be shown, the input that took the focus away is dropped.
        if (m_pending && watched != m_box && isUserInput(event->type()))
            return true;
        return false;
    }

private:
    static bool isUserInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }

    void focusLeft() {
        QWidget* next = QApplication::focusWidget();
        // m_pending also keeps focus changes caused by the refusal's own message from starting a
        // second test.
        if (m_pending || !next || next->window() != m_box->window() || !m_box->isVisible())
            return;
        // A destroyed exempt widget reads as null and is skipped.
        for (const QPointer<QWidget>& w : m_exempt)
            if (w && (next == w || w->isAncestorOf(next)))
                return;
        if (m_accepts(m_box->text()))
            return;
        m_pending = true;
        qApp->installEventFilter(this);
        // Runs after the current focus change has finished. The application filter goes first, or
        // the message could not be clicked away.
        QTimer::singleShot(0, this, [this] {
            qApp->removeEventFilter(this);
            m_box->setFocus(Qt::OtherFocusReason);
            m_box->selectAll();
            m_refuse();
            // The message may have taken the focus again; m_pending is cleared only after it is
            // back.
            m_box->setFocus(Qt::OtherFocusReason);
            m_pending = false;
        });
    }

    QLineEdit* m_box;
    QList<QPointer<QWidget>> m_exempt;
    std::function<bool(const QString&)> m_accepts;
    std::function<void()> m_refuse;
    bool m_pending = false;
};

} // namespace

void ValidateOnFocusOut(QLineEdit* box, const QList<QWidget*>& exempt,
                        std::function<bool(const QString&)> accepts, std::function<void()> refuse) {
    new FocusValidator(box, exempt, std::move(accepts), std::move(refuse));
}
