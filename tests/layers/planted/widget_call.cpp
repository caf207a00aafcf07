// Planted for the self-tests: an object that calls a widget, its header spelled with the
// module's folder.
#include <QtWidgets/QLabel>

void plantedWidgetCall(QLabel& label) {
    label.setText(QStringLiteral("planted"));
}
