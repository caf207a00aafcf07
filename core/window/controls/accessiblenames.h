#pragma once
// What a screen reader says for a control. A field beside a label is named by the label as
// its buddy (Qt derives the name; on Linux a combo box is read by its label only); these
// cover the controls a buddy does not reach.

class QLabel;
class QString;
class QWidget;

// `label` names `control` as its buddy; an editable combo box's edit field, a control of its
// own that no buddy reaches, takes the label's text as well.
void LabelFor(QLabel* label, QWidget* control);

// Names a control that has no label of its own: a list or tree after its heading, a field
// after the check box in front of it, a button without a word after its tooltip.
void NameAfter(QWidget* control, const QString& text);

// A window built on a plain QWidget is a filler to a screen reader, which then tells no window
// and no title: this one says it is a window (a frame). Call in its constructor.
void AnnounceAsWindow(QWidget* window);
