#include "accessiblenames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// A shortcut's "&" is not spoken.
QString spoken(QString text) {
    return text.remove(QLatin1Char('&')).simplified();
}

void nameEditField(QWidget* control, const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(control);
    if (combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

// Qt on Linux names a combo box after its value and reads its label only from a label
// beside it whose buddy it is: a hidden one goes wherever the combo box is put.
class HiddenLabel : public QObject {
public:
    HiddenLabel(QComboBox* combo, const QString& name) : QObject(combo), m_label(new QLabel(name)) {
        m_label->hide();
        m_label->setBuddy(combo);
        place(combo);
        combo->installEventFilter(this);
    }
    ~HiddenLabel() override { delete m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ParentChange)
            place(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void place(QWidget* combo) {
        if (m_label && combo->parentWidget()) {
            m_label->setParent(combo->parentWidget());
            m_label->hide();
        }
    }
    QPointer<QLabel> m_label;
};

const char* const kAnnounced = "korvoAnnouncedAsWindow";

// Asked for every class of an object from the most derived one up; the first answer counts.
QAccessibleInterface* windowInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || !widget->property(kAnnounced).toBool())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void AnnounceAsWindow(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(kAnnounced, true);
}

void LabelFor(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    nameEditField(control, spoken(label->text()));
}

void NameAfter(QWidget* control, const QString& text) {
    const QString name = spoken(text);
    control->setAccessibleName(name);
    nameEditField(control, name);
    if (auto* combo = qobject_cast<QComboBox*>(control))
        new HiddenLabel(combo, name);
}
