#pragma once
// Open, save and folder dialogs, with a scripted twin for tests.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "filefilter.h"

class QWidget;

// An open dialog that shows a panel of the caller beside its file list.
struct OpenPanelRequest {
    QString title;
    QString dir;
    QString filter; // Qt form; see AnyCaseFilter
    bool multiple = false;
    QString acceptLabel;
    QString rejectLabel;
};
struct OpenPanelAnswer {
    QStringList names; // the selected files' names, without folder
    QString fileName;  // the first of them
    QString folder;    // ends with "/": folder + name is the full path
    bool cancelled = true;
};
// Called whenever the current file changes: its full path and the names selected then.
using OpenPanelSelection = std::function<void(const QString& path, const QStringList& names)>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Empty list when cancelled. `filter` uses Qt's "Text (*.txt);;All (*)" form.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& dir,
                                  const QString& filter, bool multiple) = 0;
    // Empty when cancelled; asks before overwriting an existing file.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& dir) = 0;
    // A non-native dialog hosting `panel`, which it gives back to no parent (a twin leaves it).
    virtual OpenPanelAnswer openWithPanel(QWidget* parent, const OpenPanelRequest& request,
                                          QWidget* panel,
                                          const OpenPanelSelection& onSelection) = 0;

    // A test's dialogs, else the program's (the QFileDialog ones, which the program installs
    // at start: InstallWidgetBackends, platform/window).
    static FileDialogs& instance();
    static void setInstance(FileDialogs* d); // nullptr restores the program's
    static void setProgramInstance(FileDialogs* d);
};

// Test twin: answers from a queue (an empty answer = cancelled) and records each call.
// A dialog with no queued answer ends the test process at once.
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Call {
        QString kind; // "open", "save", "folder"
        QString title;
        QString dir;
        QString filter;
    };
    ScriptedFileDialogs();
    ~ScriptedFileDialogs() override;
    void answer(const QStringList& paths) { m_answers.push_back(paths); }
    // The panel dialog: the selection events it plays (path, names), then its answer.
    struct PanelScript {
        std::vector<std::pair<QString, QStringList>> selections;
        OpenPanelAnswer answer;
        std::function<void()> whileOpen; // runs after the selections (e.g. a screenshot)
    };
    void answerPanel(const PanelScript& script) { m_panelAnswers.push_back(script); }
    OpenPanelAnswer openWithPanel(QWidget* parent, const OpenPanelRequest& request, QWidget* panel,
                                  const OpenPanelSelection& onSelection) override;
    std::vector<OpenPanelRequest> panelCalls;
    QStringList openFiles(QWidget*, const QString& title, const QString& dir, const QString& filter,
                          bool multiple) override;
    QString saveFile(QWidget*, const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter) override;
    QString chooseFolder(QWidget*, const QString& title, const QString& dir) override;
    std::vector<Call> calls;

private:
    QStringList next(const Call& c);
    std::deque<QStringList> m_answers;
    std::deque<PanelScript> m_panelAnswers;
};
