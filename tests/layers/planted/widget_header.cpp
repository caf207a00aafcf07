// Planted for the self-test: a procedure handed a widget, reading it through inline functions
// alone, so that the object refers to no symbol of Qt Widgets.
#include <QtWidgets/QWidget>

int plantedWidgetWidth(const QWidget* widget) {
    return widget->isWindow() ? widget->width() : 0;
}
