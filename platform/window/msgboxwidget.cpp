/*
 * Shows a request as a modal QMessageBox and turns the clicked button back into the program's own
 * result. Icon and buttons are translated to Qt's; the buttons are added in the order MsgBox lists
 * them and kept in a parallel list, so a click is matched by its position there.
 */
#include "msgbox.h"
#include "widgetbackends.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

QMessageBox::StandardButton qtButton(MsgBox::Result r) {
    switch (r) {
    case MsgBox::Result::Ok:
        return QMessageBox::Ok;
    case MsgBox::Result::Cancel:
        return QMessageBox::Cancel;
    case MsgBox::Result::Yes:
        return QMessageBox::Yes;
    case MsgBox::Result::No:
        return QMessageBox::No;
    case MsgBox::Result::Retry:
        return QMessageBox::Retry;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(MsgBox::Icon i) {
    switch (i) {
    case MsgBox::Icon::Information:
        return QMessageBox::Information;
    case MsgBox::Icon::Exclamation:
        return QMessageBox::Warning;
    case MsgBox::Icon::Critical:
        return QMessageBox::Critical;
    case MsgBox::Icon::Question:
        return QMessageBox::Question;
    case MsgBox::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

class WidgetBackend : public MsgBox::Backend {
public:
    MsgBox::Result show(const MsgBox::Request& request) override {
        // An open modal dialog comes first, so that the box belongs to it and not to a window it
        // blocks.
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        QMessageBox box(qtIcon(request.icon), request.title, request.text, QMessageBox::NoButton,
                        parent);
        // Otherwise Qt guesses the format, and text that looks like HTML tags would be shown as
        // markup.
        box.setTextFormat(Qt::PlainText);
        const auto results = MsgBox::buttonsOf(request.buttons);
        std::vector<QAbstractButton*> buttons;
        for (const MsgBox::Result r : results) {
            QPushButton* button = box.addButton(qtButton(r));
            button->setText(MsgBox::buttonText(r));
            buttons.push_back(button);
        }
        // The default button counts from 1: of two buttons, 2 picks buttons[1], while 0 or 3 falls
        // back to the first.
        int def = request.defaultButton;
        if (def < 1 || def > static_cast<int>(buttons.size()))
            def = 1;
        box.setDefaultButton(static_cast<QPushButton*>(buttons[def - 1]));
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == clicked)
                return results[i];
        // Reached when the box closed without one of the listed buttons being reported as clicked.
        return MsgBox::escapeResult(request.buttons);
    }
};

} // namespace

MsgBox::Backend& WidgetMessageBoxes() {
    static WidgetBackend backend;
    return backend;
}
