#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace MsgBox {
namespace {

struct ButtonInfo {
    QMessageBox::StandardButton standard;
    Result result;
    const char* text;
};

std::vector<ButtonInfo> buttonsOf(Buttons b) {
    const ButtonInfo ok{QMessageBox::Ok, Result::Ok, "OK"};
    const ButtonInfo cancel{QMessageBox::Cancel, Result::Cancel, "Abbrechen"};
    const ButtonInfo yes{QMessageBox::Yes, Result::Yes, "Ja"};
    const ButtonInfo no{QMessageBox::No, Result::No, "Nein"};
    const ButtonInfo retry{QMessageBox::Retry, Result::Retry, "Wiederholen"};
    switch (b) {
    case Buttons::Ok:
        return {ok};
    case Buttons::OkCancel:
        return {ok, cancel};
    case Buttons::YesNo:
        return {yes, no};
    case Buttons::YesNoCancel:
        return {yes, no, cancel};
    case Buttons::RetryCancel:
        return {retry, cancel};
    }
    return {ok};
}

// What closing the box without a button means: the cancelling button where there is one,
// otherwise the last one (No of Yes/No, OK of OK).
Result escapeResult(Buttons b) {
    const auto infos = buttonsOf(b);
    for (const auto& s : infos)
        if (s.result == Result::Cancel)
            return Result::Cancel;
    return infos.back().result;
}

QMessageBox::Icon qtIcon(Icon i) {
    switch (i) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

const char* resultName(Result r) {
    switch (r) {
    case Result::Ok:
        return "Ok";
    case Result::Cancel:
        return "Cancel";
    case Result::Yes:
        return "Yes";
    case Result::No:
        return "No";
    case Result::Retry:
        return "Retry";
    }
    return "?";
}

class RealBackend : public Backend {
public:
    Result show(const Request& request) override {
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        QMessageBox box(qtIcon(request.icon), request.title, request.text, QMessageBox::NoButton,
                        parent);
        box.setTextFormat(Qt::PlainText);
        const auto infos = buttonsOf(request.buttons);
        std::vector<QAbstractButton*> buttons;
        for (const auto& s : infos) {
            QPushButton* button = box.addButton(s.standard);
            button->setText(QString::fromUtf8(s.text));
            buttons.push_back(button);
        }
        int def = request.defaultButton;
        if (def < 1 || def > static_cast<int>(buttons.size()))
            def = 1;
        box.setDefaultButton(static_cast<QPushButton*>(buttons[def - 1]));
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == clicked)
                return infos[i].result;
        return escapeResult(request.buttons);
    }
};

RealBackend g_real;
Backend* g_backend = nullptr;

} // namespace

Result show(const QString& text, Buttons buttons, Icon icon, const QString& title,
            int defaultButton) {
    Request r;
    r.text = text;
    r.buttons = buttons;
    r.icon = icon;
    r.title = title.isEmpty() ? QStringLiteral("Korvo") : title;
    r.defaultButton = defaultButton;
    return backend().show(r);
}

Backend& backend() {
    return g_backend ? *g_backend : g_real;
}

void setBackend(Backend* b) {
    g_backend = b;
}

Scripted::Scripted() {
    setBackend(this);
}

Scripted::~Scripted() {
    if (g_backend == this)
        setBackend(nullptr);
}

Result Scripted::show(const Request& request) {
    m_shown.push_back(request);
    if (m_answers.empty())
        qFatal("MsgBox::Scripted: unexpected message box \"%s\" (title \"%s\")",
               qPrintable(request.text), qPrintable(request.title));
    const Result r = m_answers.front();
    m_answers.pop_front();
    bool offered = false;
    for (const auto& s : buttonsOf(request.buttons))
        offered = offered || s.result == r;
    if (!offered)
        qFatal("MsgBox::Scripted: answer %s is not a button of the box \"%s\"", resultName(r),
               qPrintable(request.text));
    return r;
}

QStringList Scripted::texts() const {
    QStringList out;
    for (const auto& r : m_shown)
        out << r.text;
    return out;
}

} // namespace MsgBox
