#include "accessiblenames.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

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

} // namespace

void LabelFor(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    nameEditField(control, spoken(label->text()));
}

void NameAfter(QWidget* control, const QString& text) {
    const QString name = spoken(text);
    control->setAccessibleName(name);
    nameEditField(control, name);
    // Qt on Linux names a combo box after its value and reads its label from the buddy only.
    if (qobject_cast<QComboBox*>(control) && control->parentWidget()) {
        auto* label = new QLabel(name, control->parentWidget());
        label->hide();
        label->setBuddy(control);
    }
}
