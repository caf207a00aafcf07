#pragma once
// Message boxes. Every box of the program goes through here so tests can answer them
// from a script and assert their exact texts.

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace MsgBox {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Exclamation, Critical, Question };
enum class Result { Ok, Cancel, Yes, No, Retry };

struct Request {
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString title;
    int defaultButton = 1; // 1-based position of the preselected button
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Result show(const Request& request) = 0;
};

// Shows a box (plain text). An empty title means the program name "Korvo".
Result show(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
            const QString& title = QString(), int defaultButton = 1);

// The buttons of a box, left to right, their texts, and what closing it without one answers.
std::vector<Result> buttonsOf(Buttons b);
QString buttonText(Result r);
Result escapeResult(Buttons b);

// The backend in use: a test's, else the program's (the QMessageBox one, which the program
// installs at start: InstallWidgetBackends, platform/window).
Backend& backend();
// Installs a backend (not owned); nullptr restores the program's.
void setBackend(Backend* b);
void setProgramBackend(Backend* b);

// Test twin: answers from a queue and records every box. A box with no queued answer
// ends the test process at once with the box's text (never hangs).
class Scripted : public Backend {
public:
    Scripted();           // installs itself
    ~Scripted() override; // restores the real backend
    void answer(Result r) { m_answers.push_back(r); }
    Result show(const Request& request) override;
    const std::vector<Request>& shown() const { return m_shown; }
    QStringList texts() const;
    int pending() const { return static_cast<int>(m_answers.size()); }
    void clear() { m_shown.clear(); }

private:
    std::deque<Result> m_answers;
    std::vector<Request> m_shown;
};

} // namespace MsgBox
