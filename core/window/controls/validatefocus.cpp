#include "validatefocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

class FocusValidator : public QObject {
public:
    FocusValidator(QLineEdit* box, const QList<QWidget*>& exempt,
                   std::function<bool(const QString&)> accepts, std::function<void()> refuse)
        : QObject(box), m_box(box), m_accepts(std::move(accepts)), m_refuse(std::move(refuse)) {
        for (QWidget* w : exempt)
            m_exempt.append(w);
        // An editable combo box holds the focus for its line edit, which only hears of it
        // second hand.
        m_holder = box;
        if (auto* combo = qobject_cast<QComboBox*>(box->parentWidget());
            combo && box->focusProxy() == combo)
            m_holder = combo;
        m_holder->installEventFilter(this);
    }

    bool checkNow() {
        if (m_pending)
            return false;
        if (!m_box->isEnabled() || !m_box->isVisible() || m_accepts(m_box->text()))
            return true;
        RefuseField(m_box, m_refuse);
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_holder && event->type() == QEvent::FocusOut) {
            focusLeft(static_cast<QFocusEvent*>(event)->reason());
            return false;
        }
        // Return and Enter press the window's default button from inside the box: the box is
        // checked first, as leaving it would be, and a refusal keeps the key.
        if (watched == m_holder && event->type() == QEvent::KeyPress &&
            isEnter(static_cast<QKeyEvent*>(event)) && windowHasDefaultButton())
            return !checkNow();
        // While a refusal waits to be shown, the input that took the focus away is dropped.
        if (m_pending && watched != m_box && watched != m_holder && isUserInput(event->type()))
            return true;
        return false;
    }

private:
    // Cancel in a dialog's button box, which a panel inside the dialog does not know by name.
    static bool isRejectButton(QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
        return box && box->buttonRole(button) == QDialogButtonBox::RejectRole;
    }

    // A dialog's default button, which Return and Enter press; elsewhere they do nothing.
    bool windowHasDefaultButton() const {
        auto* dialog = qobject_cast<QDialog*>(m_box->window());
        if (!dialog)
            return false;
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible() && button->isEnabled())
                return true;
        return false;
    }

    static bool isEnter(const QKeyEvent* key) {
        return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
               (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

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

    void focusLeft(Qt::FocusReason reason) {
        // A popup (a menu, a combo box's list) or another window only borrows the focus.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return;
        QWidget* next = QApplication::focusWidget();
        if (m_pending || !next || next == m_box || next == m_holder ||
            next->window() != m_box->window() || !m_box->isVisible() || !m_box->isEnabled())
            return;
        if (isRejectButton(next))
            return;
        for (const QPointer<QWidget>& w : m_exempt)
            if (w && (next == w || w->isAncestorOf(next)))
                return;
        if (m_accepts(m_box->text()))
            return;
        m_pending = true;
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            qApp->removeEventFilter(this);
            RefuseField(m_box, m_refuse);
            m_pending = false;
        });
    }

    QLineEdit* m_box;
    QWidget* m_holder = nullptr;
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

void RefuseField(QWidget* field, const std::function<void()>& tell) {
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->isEditable())
        edit = combo->lineEdit();
    const auto takeFocus = [field, edit] {
        field->setFocus(Qt::OtherFocusReason);
        if (edit)
            edit->selectAll();
    };
    takeFocus();
    if (tell)
        tell();
    takeFocus();
}

bool ValidateNow(QLineEdit* box) {
    for (QObject* child : box->children())
        if (auto* validator = dynamic_cast<FocusValidator*>(child))
            return validator->checkNow();
    return true;
}

void MakeTypedComboBox(QComboBox* box) {
    box->setEditable(true);
    box->setCompleter(nullptr);
}
