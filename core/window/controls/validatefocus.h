#pragma once
// A typed value tested when the focus leaves its box, and when Return or Enter in it would
// press its dialog's default button. A refused text keeps the focus: the box gets it back
// with its text selected, the refusal's message is shown, and the click or key that moved
// the focus away (or the Return) does not reach its control. Moving to one of the
// exempt controls (Cancel, the file pickers, a date picker) or to a button box's rejecting
// button, out of the window or into a popup runs no test, nor does a disabled or hidden
// box: whatever cancels a dialog (Escape, Cancel, the window's close button) takes it away
// unchecked. The line edit of an editable combo box is tested when the combo box loses the
// focus.

#include <QList>
#include <functional>

class QLineEdit;
class QWidget;

// `accepts` tests the text (no message; it may put an accepted text into its normal form);
// `refuse` tells the user why it was refused.
void ValidateOnFocusOut(QLineEdit* box, const QList<QWidget*>& exempt,
                        std::function<bool(const QString&)> accepts, std::function<void()> refuse);

// The same test at once, for a control that acts on the box without taking the focus (a
// tool button, Return on a default button, a mnemonic): a refusal is told and leaves the focus
// in the box with its text selected. true for a box without a test, and for a disabled or
// hidden one, as leaving it would be.
bool ValidateNow(QLineEdit* box);

// A field refused by a save path or a check: it gets the focus back with its text selected,
// before `tell` says why and again after it, since a message box hands the focus back to
// whatever had it (the button that was clicked). An editable combo box selects its edit's
// text. Every refusal of a typed field goes through here.
void RefuseField(QWidget* field, const std::function<void()>& tell);

class QComboBox;

// An editable combo box that keeps what the user typed: no inline completion, so a typed
// "1" does not leave the box as the "10" of its list.
void MakeTypedComboBox(QComboBox* box);
