/*
 * Tests a line edit's text with the caller's function once the focus has settled elsewhere, and
 * takes the focus back when the function returns false. An event filter sees the focus leave and
 * queues a zero timer, whose handler decides by where the focus has landed. The filter object is a
 * child of the box and lives as long as it does, so the caller keeps no pointer to it.
 */
#include "importvalidate.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

class FocusOutCheck : public QObject {
public:
    FocusOutCheck(QLineEdit* box, QList<QWidget*> exempt, std::function<bool(const QString&)> check)
        : QObject(box), m_box(box), m_exempt(std::move(exempt)), m_check(std::move(check)) {
        box->installEventFilter(this);
        // An editable combo box takes the focus for its line edit.
        m_focusHolder = box;
        if (auto* combo = qobject_cast<QComboBox*>(box->parentWidget());
            combo && box->focusProxy() == combo) {
            combo->installEventFilter(this);
            m_focusHolder = combo;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_focusHolder || event->type() != QEvent::FocusOut || m_busy)
            return false;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        // The focus lands after this event: decide once it has.
        QPointer<QLineEdit> box = m_box;
        QTimer::singleShot(0, this, [this, box] {
            if (!box)
                return;
            QWidget* now = QApplication::focusWidget();
            if (now &&
                (now->window() != box->window() || m_exempt.contains(now) || now == m_focusHolder))
                return;
            // The test can show a message box, which moves the focus again. While m_busy is set,
            // eventFilter ignores those losses, so one refused text does not queue a second test.
            m_busy = true;
            const bool ok = m_check(box->text());
            if (!ok && box) {
                box->setFocus(Qt::OtherFocusReason);
                box->selectAll();
            }
            m_busy = false;
        });
        return false;
    }

private:
    QPointer<QLineEdit> m_box;
    QWidget* m_focusHolder = nullptr;
    QList<QWidget*> m_exempt;
    std::function<bool(const QString&)> m_check;
    bool m_busy = false;
};

} // namespace

void ImportValidateOnFocusOut(QLineEdit* box, const QList<QWidget*>& exempt,
                              std::function<bool(const QString&)> check) {
    new FocusOutCheck(box, exempt, std::move(check));
}
