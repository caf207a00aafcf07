#pragma once
// Controls a mouse user clicks that a person without a mouse must reach as well: a tool bar's
// buttons and the underlined labels that act as links. Each takes the focus by Tab (a click
// still leaves the focus where it was), shows it with the style's focus frame, and acts on
// Space, Return and Enter as on a click. Its size, text and name stay as they were.

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QLabel;

void ReachByKeyboard(QAbstractButton* button);
// `act` is what a click on the link does.
void ReachByKeyboard(QLabel* link, std::function<void()> act);
// Space, Return or Enter without a modifier: the keys that act as a click (also on the node of
// a tree that opens pages).
bool ActsAsClick(const QKeyEvent* key);
