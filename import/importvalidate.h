#pragma once
// A typed value tested when the focus leaves its box: a refused text gets the focus back
// (text selected) after its message. Moving to an exempt control (Cancel) or out of the
// window runs no test.

#include <QList>
#include <functional>

class QLineEdit;
class QWidget;

void ImportValidateOnFocusOut(QLineEdit* box, const QList<QWidget*>& exempt,
                              std::function<bool(const QString&)> check);
