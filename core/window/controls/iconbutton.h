#pragma once
// A button that shows only an icon. Its tooltip is also its accessible name, so that a
// screen reader says what it does.

#include <QStyle>

class QString;
class QToolButton;
class QWidget;

QToolButton* IconButton(QWidget* parent, const QString& name, const QString& tip,
                        QStyle::StandardPixmap icon);
