#pragma once
// A typed value tested when the focus leaves its box. A refused text keeps the focus: the
// box gets it back with its text selected, the refusal's message is shown, and the click
// or key that moved the focus away does not reach its control. Moving to one of the
// exempt controls (Cancel, the file pickers), out of the window or into a popup runs no
// test. The line edit of an editable combo box is tested when the combo box loses the focus.

#include <QList>
#include <functional>

class QLineEdit;
class QWidget;

// `accepts` tests the text (no message); `refuse` tells the user why it was refused.
void ValidateOnFocusOut(QLineEdit* box, const QList<QWidget*>& exempt,
                        std::function<bool(const QString&)> accepts, std::function<void()> refuse);
