/*
 * Builds a tool button that uses one text as tooltip and accessible name and takes its icon from
 * its own style.
 */
#include "iconbutton.h"

#include "accessiblenames.h"

#include <QToolButton>

QToolButton* IconButton(QWidget* parent, const QString& name, const QString& tip,
                        QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    NameAfter(button, tip);
    button->setIcon(button->style()->standardIcon(icon));
    return button;
}
