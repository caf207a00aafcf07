#pragma once
// Open, save and folder dialogs, with a scripted twin for tests.

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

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

    static FileDialogs& instance();
    static void setInstance(FileDialogs* d); // nullptr restores the real one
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
    QStringList openFiles(QWidget*, const QString& title, const QString& dir, const QString& filter,
                          bool multiple) override;
    QString saveFile(QWidget*, const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter) override;
    QString chooseFolder(QWidget*, const QString& title, const QString& dir) override;
    std::vector<Call> calls;

private:
    QStringList next(const Call& c);
    std::deque<QStringList> m_answers;
};
