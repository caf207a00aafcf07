/*
 * Asks for files and folders through QFileDialog and installs these dialogs, together with the
 * widget message boxes, for the program. Plain questions go to Qt's static functions. A question
 * with an extra panel builds its own dialog: options first, then the panel in its grid, then the
 * widening, which measures the finished layout, then the modal run. The panel is only borrowed and
 * leaves the dialog before that is destroyed.
 */
#include "filedialogs.h"
#include "msgbox.h"
#include "widgetbackends.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

namespace {

// Qt's size for the dialog squeezes the panel's neighbours: the folder box shows "…", the
// list only its names, the name box the end of a path. Widened once, as far as they need;
// the user may make it smaller again.
void openWideEnough(QFileDialog& dlg) {
    // These are object names inside Qt's own dialog; if one is not found, the dialog keeps its
    // size.
    auto* list = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* folder = dlg.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (!list || !name || !folder)
        return;
    const QHeaderView* header = list->header();
    // The first two columns, plus the scroll bar and both frame edges, which take width from them.
    const int columns = header->sectionSize(0) + header->sectionSize(1) +
                        list->verticalScrollBar()->sizeHint().width() + 2 * list->frameWidth();
    const int path =
        name->fontMetrics().horizontalAdvance(QString(60, u'x')) + name->minimumSizeHint().width();
    const int folderText = folder->fontMetrics().horizontalAdvance(QString(40, u'x'));
    const QList<std::pair<QWidget*, int>> wanted = {
        {list, columns}, {name, path}, {folder, folderText}};
    // The raised minimums serve only to make the layout work out a size; the old ones are kept to
    // be put back.
    QList<int> kept;
    for (const auto& [widget, width] : wanted) {
        kept << widget->minimumWidth();
        widget->setMinimumWidth(std::max(width, widget->minimumWidth()));
    }
    // A changed minimum only posts a layout request; delivering it now brings dlg.minimumSize() up
    // to date before it is read.
    const auto relayout = [&dlg] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dlg.layout()->activate();
    };
    relayout();
    const QSize need = dlg.minimumSize().expandedTo(dlg.size());
    for (int i = 0; i < wanted.size(); ++i)
        wanted[i].first->setMinimumWidth(kept[i]);
    // Lowers the dialog's own minimum again, or the user could not shrink it below the widened
    // size.
    relayout();
    dlg.resize(need);
}

class WidgetDialogs : public FileDialogs {
public:
    QStringList openFiles(QWidget* parent, const QString& title, const QString& dir,
                          const QString& filter, bool multiple) override {
        if (multiple)
            return QFileDialog::getOpenFileNames(parent, title, dir, filter);
        // Cancelling gives an empty path, which becomes an empty list rather than a list of one
        // empty name.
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

    OpenPanelAnswer openWithPanel(QWidget* parent, const OpenPanelRequest& request, QWidget* panel,
                                  const OpenPanelSelection& onSelection) override {
        QFileDialog dlg(parent, request.title, request.dir, request.filter);
        // A native dialog would have no Qt layout to take the panel and no child widgets to
        // measure.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg.setOption(QFileDialog::HideNameFilterDetails, true);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!request.acceptLabel.isEmpty())
            dlg.setLabelText(QFileDialog::Accept, request.acceptLabel);
        if (!request.rejectLabel.isEmpty())
            dlg.setLabelText(QFileDialog::Reject, request.rejectLabel);
        // Columns count from 0, so columnCount() is the first free one: with 3 columns and 4 rows
        // the panel fills column 3 over rows 0 to 3.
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
        // The grid made the panel a child of dlg, which would delete it on return, so it is
        // detached before the exits below, cancelled or not.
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
};

} // namespace

FileDialogs& WidgetFileDialogs() {
    static WidgetDialogs dialogs;
    return dialogs;
}

void InstallWidgetBackends() {
    MsgBox::setProgramBackend(&WidgetMessageBoxes());
    FileDialogs::setProgramInstance(&WidgetFileDialogs());
}
