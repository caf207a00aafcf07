/*
 * Hands callers the dialogs in force and plays scripted ones in their place. Two plain pointers
 * hold the choice: a test's instance goes before the program's, and neither is deleted here. A
 * scripted set installs itself when built, so code that calls instance() reaches it unchanged. Its
 * dialogs record the call, then take the front answer of a queue, so a test must queue answers in
 * the order the dialogs will open; the panel dialog has a queue of its own.
 */
#include "filedialogs.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

FileDialogs* g_program = nullptr;
FileDialogs* g_current = nullptr;

// The entry of a "Text (*.txt);;All (*)" filter whose patterns match the file's name; the
// first entry when none does.
QString filterFor(const QString& filter, const QString& path) {
    const QStringList entries = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return QString();
    const QString name = QFileInfo(path).fileName();
    static const QRegularExpression patternsRe(QStringLiteral("\\(([^)]*)\\)"));
    // Entries are tried in order, so an "All (*)" placed first would win for every name.
    for (const QString& entry : entries) {
        const auto m = patternsRe.match(entry);
        // An entry without parentheses is read as patterns itself, so a bare "*.txt" works too.
        const QString patterns = m.hasMatch() ? m.captured(1) : entry;
        for (const QString& p : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The converted wildcard is anchored to the whole name: "*.txt" takes "a.TXT" but not
            // "a.txt.bak".
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                        QRegularExpression::CaseInsensitiveOption);
            if (re.match(name).hasMatch())
                return entry;
        }
    }
    return entries.first();
}

} // namespace

FileDialogs& FileDialogs::instance() {
    if (g_current)
        return *g_current;
    if (!g_program)
        qFatal("FileDialogs: no dialogs installed (InstallWidgetBackends)");
    return *g_program;
}

void FileDialogs::setProgramInstance(FileDialogs* d) {
    g_program = d;
}

void FileDialogs::setInstance(FileDialogs* d) {
    g_current = d;
}

ScriptedFileDialogs::ScriptedFileDialogs() {
    setInstance(this);
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
    // A newer twin may hold the slot by now; it must stay installed when an older one goes.
    if (g_current == this)
        setInstance(nullptr);
}

QStringList ScriptedFileDialogs::next(const Call& c) {
    calls.push_back(c);
    if (m_answers.empty())
        qFatal("ScriptedFileDialogs: unexpected %s dialog \"%s\"", qPrintable(c.kind),
               qPrintable(c.title));
    // Copied out first, since pop_front() destroys the element that front() refers to.
    QStringList a = m_answers.front();
    m_answers.pop_front();
    return a;
}

QStringList ScriptedFileDialogs::openFiles(QWidget*, const QString& title, const QString& dir,
                                           const QString& filter, bool multiple) {
    QStringList a = next({QStringLiteral("open"), title, dir, filter});
    if (!multiple && a.size() > 1)
        qFatal("ScriptedFileDialogs: %lld files answered to the single-file dialog \"%s\"",
               static_cast<long long>(a.size()), qPrintable(title));
    return a;
}

QString ScriptedFileDialogs::saveFile(QWidget*, const QString& title, const QString& dir,
                                      const QString& filter, QString* selectedFilter) {
    const QStringList a = next({QStringLiteral("save"), title, dir, filter});
    const QString path = a.value(0);
    // A cancelled dialog leaves the caller's variable as it was. Otherwise "a.csv" with "Text
    // (*.txt);;Table (*.csv)" sets it to the second entry.
    if (selectedFilter && !path.isEmpty())
        *selectedFilter = filterFor(filter, path);
    return path;
}

QString ScriptedFileDialogs::chooseFolder(QWidget*, const QString& title, const QString& dir) {
    return next({QStringLiteral("folder"), title, dir, QString()}).value(0);
}

OpenPanelAnswer ScriptedFileDialogs::openWithPanel(QWidget*, const OpenPanelRequest& request,
                                                   QWidget*,
                                                   const OpenPanelSelection& onSelection) {
    panelCalls.push_back(request);
    calls.push_back({QStringLiteral("panel"), request.title, request.dir, request.filter});
    if (m_panelAnswers.empty())
        qFatal("ScriptedFileDialogs: unexpected panel dialog \"%s\"", qPrintable(request.title));
    // Copied and taken off the queue before a callback runs, so a callback may queue or open
    // another panel without disturbing this script.
    const PanelScript script = m_panelAnswers.front();
    m_panelAnswers.pop_front();
    for (const auto& [path, names] : script.selections)
        if (onSelection)
            onSelection(path, names);
    if (script.whileOpen)
        script.whileOpen();
    return script.answer;
}
