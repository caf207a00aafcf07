#pragma once
// The shared helpers that work on windows: what a window remembers between runs, its busy
// state, the folder and child-process calls that take an owner window, list views and the
// number box.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>

#include "text/mdlkonverter.h" // kChildTimeLimit

class QLineEdit;
class QSize;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// ---- Folders and child processes -------------------------------------------------------

// "" when cancelled.
QString BrowseForFolder(QWidget* owner = nullptr, const QString& title = QString());
// Runs `program` (absolute path) and waits; `owner` takes no input meanwhile. False when it
// could not start, timed out, crashed or ended with a non-zero exit code.
bool ShellExecuteAndWait(QWidget* owner, const QString& program, const QStringList& parameters,
                         const QString& folder, bool hidden, double timeLimit = kChildTimeLimit);

// ---- Window memory and busy state -------------------------------------------------------

// The folder a file dialog opens in: the one remembered for form + "_" + control, else the
// documents folder.
QString GetLastInitDir(const QString& formName, const QString& controlName);
// Remembers the folder of `path` for the next dialog; a failed write is told (once per user
// step).
void SetLastInitDir(const QString& formName, const QString& controlName, const QString& path);
// Place, client size and state, in the INI section named after the window's objectName().
void SaveFormPosition(QWidget* form);
void RestoreFormPosition(QWidget* form, bool withPosition, bool withoutSize);
// A name that ends in two extensions the filter offers keeps only the first one.
void CdlgFixExtension(QString& fileName, const QString& filter);
// mode 1: ready; any other: disabled with the hourglass.
void SetFormBusy(QWidget* form, int32_t mode);
bool CheckScreenSize(); // the primary screen; CheckScreenSize(QSize) in text/mdlkonverter.h

// Keeps a window busy for its own lifetime and puts back exactly what it found, so nested
// guards and early returns leave the window as it was.
class FormBusyGuard {
public:
    explicit FormBusyGuard(QWidget* form);
    ~FormBusyGuard();
    FormBusyGuard(const FormBusyGuard&) = delete;
    FormBusyGuard& operator=(const FormBusyGuard&) = delete;

private:
    QPointer<QWidget> m_form;
    bool m_wasEnabled;
    bool m_hadHourglass;
    // The window's focus before it was disabled.
    QPointer<QWidget> m_focus;
};

// ---- List views (see listview.h) --------------------------------------------------------

void LvwSelectAll(QTreeWidget* list);
void LvwSelectAllItems(QTreeWidget* list);
void LvwDeselectAll(QTreeWidget* list);
int32_t LvwCountSelected(QTreeWidget* list);
int32_t LvwCountSelectedItems(QTreeWidget* list);
int32_t LvwCountChecked(QTreeWidget* list);
bool LvwItemExists(QTreeWidget* list, const QString& key);
// Sorts by `column` (0 = the row text), flipping the direction. A header click reaches it
// through ListSorter, which keeps the list's sort state.
void LvwSortByColumn(QTreeWidget* list, int column);
// The width a column of `list` needs to show `sample` whole in the list's font; each digit
// of the sample counts as the font's widest digit.
int TextColumnWidth(const QTreeWidget* list, QStringView sample);
// Empties the row's tag and every column after the first; the row text stays.
void ClearListItem(QTreeWidget* list, QTreeWidgetItem* item);
void ClearListItemEx(QTreeWidget* list, QTreeWidgetItem* item);

// ---- Number boxes ----------------------------------------------------------------------

// Removes blanks and cuts the box's text at the first character that is not a digit,
// "#", "*", "+" or "?"; false when something was cut.
bool CleanNumberTextBox(QLineEdit* box);
