/*
 * Passes a request for a message box to the backend in force and returns the button chosen. A
 * backend set with setBackend() goes before the program's, and with neither the process ends. The
 * table in buttonsOf() decides which buttons a box has; both the escape choice and the check of
 * scripted answers read it. Scripted installs itself as the backend, keeps the requests it gets
 * and answers them from a queue.
 */
#include "msgbox.h"

namespace MsgBox {
namespace {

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

Backend* g_program = nullptr;
Backend* g_backend = nullptr;

} // namespace

// The order counts: escapeResult() falls back to the last entry, so No must follow Yes.
std::vector<Result> buttonsOf(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return {Result::Ok};
    case Buttons::OkCancel:
        return {Result::Ok, Result::Cancel};
    case Buttons::YesNo:
        return {Result::Yes, Result::No};
    case Buttons::YesNoCancel:
        return {Result::Yes, Result::No, Result::Cancel};
    case Buttons::RetryCancel:
        return {Result::Retry, Result::Cancel};
    }
    // A value outside the cases still gets one button, so results.back() in escapeResult() never
    // meets an empty list.
    return {Result::Ok};
}

QString buttonText(Result r) {
    switch (r) {
    case Result::Ok:
        return QStringLiteral("OK");
    case Result::Cancel:
        return QStringLiteral("Abbrechen");
    case Result::Yes:
        return QStringLiteral("Ja");
    case Result::No:
        return QStringLiteral("Nein");
    case Result::Retry:
        return QStringLiteral("Wiederholen");
    }
    return QString();
}

// The cancelling button where there is one, otherwise the last one (No of Yes/No, OK of OK).
Result escapeResult(Buttons b) {
    const auto results = buttonsOf(b);
    for (const Result r : results)
        if (r == Result::Cancel)
            return Result::Cancel;
    return results.back();
}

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
    if (g_backend)
        return *g_backend;
    if (!g_program)
        qFatal("MsgBox: no backend installed (InstallWidgetBackends)");
    return *g_program;
}

void setProgramBackend(Backend* b) {
    g_program = b;
}

void setBackend(Backend* b) {
    g_backend = b;
}

Scripted::Scripted() {
    setBackend(this);
}

Scripted::~Scripted() {
    // Clears the slot only while it still holds this object, so a newer backend stays in force.
    if (g_backend == this)
        setBackend(nullptr);
}

Result Scripted::show(const Request& request) {
    // Kept before the checks below; texts() later lists the requests in the order they came.
    m_shown.push_back(request);
    if (m_answers.empty())
        qFatal("MsgBox::Scripted: unexpected message box \"%s\" (title \"%s\")",
               qPrintable(request.text), qPrintable(request.title));
    const Result r = m_answers.front();
    m_answers.pop_front();
    // An answer without a matching button would lead the caller where no user could go: Yes queued
    // for an OkCancel box ends the test here.
    bool offered = false;
    for (const Result button : buttonsOf(request.buttons))
        offered = offered || button == r;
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
