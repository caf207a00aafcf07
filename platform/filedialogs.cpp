#include "filedialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTreeView>

namespace {

class RealFileDialogs : public FileDialogs {
public:
    QStringList openFiles(QWidget* parent, const QString& title, const QString& dir,
                          const QString& filter, bool multiple) override {
        if (multiple)
            return QFileDialog::getOpenFileNames(parent, title, dir, filter);
        const QString path = QFileDialog::getOpenFileName(parent, title, dir, filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }

    QString saveFile(QWidget* parent, const QString& title, const QString& dir,
                     const QString& filter, QString* selectedFilter) override {
        // QFileDialog asks before replacing an existing file unless told otherwise.
        return QFileDialog::getSaveFileName(parent, title, dir, filter, selectedFilter);
    }

    QString chooseFolder(QWidget* parent, const QString& title, const QString& dir) override {
        return QFileDialog::getExistingDirectory(parent, title, dir);
    }
};

RealFileDialogs g_real;
FileDialogs* g_current = nullptr;

// The entry of a "Text (*.txt);;All (*)" filter whose patterns match the file's name; the
// first entry when none does.
QString filterFor(const QString& filter, const QString& path) {
    const QStringList entries = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return QString();
    const QString name = QFileInfo(path).fileName();
    static const QRegularExpression patternsRe(QStringLiteral("\\(([^)]*)\\)"));
    for (const QString& entry : entries) {
        const auto m = patternsRe.match(entry);
        const QString patterns = m.hasMatch() ? m.captured(1) : entry;
        for (const QString& p : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                        QRegularExpression::CaseInsensitiveOption);
            if (re.match(name).hasMatch())
                return entry;
        }
    }
    return entries.first();
}

// Qt's size for the dialog squeezes the panel's neighbours: the folder box shows "…", the
// list only its names, the name box the end of a path. Widened once, as far as they need;
// the user may make it smaller again.
void openWideEnough(QFileDialog& dlg) {
    auto* list = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* folder = dlg.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (!list || !name || !folder)
        return;
    const QHeaderView* header = list->header();
    const int columns = header->sectionSize(0) + header->sectionSize(1) +
                        list->verticalScrollBar()->sizeHint().width() + 2 * list->frameWidth();
    const int path =
        name->fontMetrics().horizontalAdvance(QString(60, u'x')) + name->minimumSizeHint().width();
    const int folderText = folder->fontMetrics().horizontalAdvance(QString(40, u'x'));
    const QList<std::pair<QWidget*, int>> wanted = {
        {list, columns}, {name, path}, {folder, folderText}};
    QList<int> kept;
    for (const auto& [widget, width] : wanted) {
        kept << widget->minimumWidth();
        widget->setMinimumWidth(std::max(width, widget->minimumWidth()));
    }
    const auto relayout = [&dlg] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dlg.layout()->activate();
    };
    relayout();
    const QSize need = dlg.minimumSize().expandedTo(dlg.size());
    for (int i = 0; i < wanted.size(); ++i)
        wanted[i].first->setMinimumWidth(kept[i]);
    relayout();
    dlg.resize(need);
}

} // namespace

OpenPanelAnswer FileDialogs::openWithPanel(QWidget* parent, const OpenPanelRequest& request,
                                           QWidget* panel, const OpenPanelSelection& onSelection) {
    QFileDialog dlg(parent, request.title, request.dir, request.filter);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.acceptLabel.isEmpty())
        dlg.setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.rejectLabel.isEmpty())
        dlg.setLabelText(QFileDialog::Reject, request.rejectLabel);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()); grid && panel) {
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
        panel->show(); // hidden when the previous dialog gave it back
    }
    openWideEnough(dlg);
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [&](const QString& path) {
        if (!onSelection)
            return;
        QStringList names;
        for (const QString& f : dlg.selectedFiles())
            names << QFileInfo(f).fileName();
        onSelection(path, names);
    });
    OpenPanelAnswer answer;
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (panel) {
        panel->hide();
        panel->setParent(nullptr);
    }
    if (!accepted)
        return answer;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty())
        return answer;
    answer.cancelled = false;
    answer.folder = QFileInfo(files.first()).absolutePath();
    if (!answer.folder.endsWith(QLatin1Char('/')))
        answer.folder += QLatin1Char('/');
    for (const QString& f : files)
        answer.names << QFileInfo(f).fileName();
    answer.fileName = answer.names.first();
    return answer;
}

FileDialogs& FileDialogs::instance() {
    return g_current ? *g_current : g_real;
}

void FileDialogs::setInstance(FileDialogs* d) {
    g_current = d;
}

ScriptedFileDialogs::ScriptedFileDialogs() {
    setInstance(this);
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
    if (g_current == this)
        setInstance(nullptr);
}

QStringList ScriptedFileDialogs::next(const Call& c) {
    calls.push_back(c);
    if (m_answers.empty())
        qFatal("ScriptedFileDialogs: unexpected %s dialog \"%s\"", qPrintable(c.kind),
               qPrintable(c.title));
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
    if (selectedFilter && !path.isEmpty())
        *selectedFilter = filterFor(filter, path);
    return path;
}

QString ScriptedFileDialogs::chooseFolder(QWidget*, const QString& title, const QString& dir) {
    return next({QStringLiteral("folder"), title, dir, QString()}).value(0);
}

OpenPanelAnswer ScriptedFileDialogs::openWithPanel(QWidget*, const OpenPanelRequest& request,
                                                   QWidget* panel,
                                                   const OpenPanelSelection& onSelection) {
    panelCalls.push_back(request);
    calls.push_back({QStringLiteral("panel"), request.title, request.dir, request.filter});
    if (m_panelAnswers.empty())
        qFatal("ScriptedFileDialogs: unexpected panel dialog \"%s\"", qPrintable(request.title));
    const PanelScript script = m_panelAnswers.front();
    m_panelAnswers.pop_front();
    for (const auto& [path, names] : script.selections)
        if (onSelection)
            onSelection(path, names);
    if (script.whileOpen)
        script.whileOpen();
    if (panel)
        panel->setParent(nullptr);
    return script.answer;
}
