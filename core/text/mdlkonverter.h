#pragma once
// The shared helpers every window and module uses: files and child processes, window
// memory and busy state, list views, and small text, number and time functions.
//
// Texts that carry bytes hold one character per Windows-1252 byte (core/text/cp1252.h); "code"
// below is that byte. Paths are Linux paths with "/" as the separator.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "atomicfile.h" // FileAccess
#include "timebase.h"   // Pause

class QDateTime;
class QLineEdit;
class QSize;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Window places in the INI are kept in twips.
inline constexpr int kTwipsPerPixel = 15;

// ---- Files and child processes ----------------------------------------------------------

// The exact name (no wildcards): a file that is neither hidden nor a folder. False for "",
// "." and "..".
bool FileExists(const QString& path);
// The exact name: a folder or a file that is not hidden.
bool DirExists(const QString& path);
// Size of the file of that exact name; 0 when there is none.
int64_t FileSizeByFind(const QString& path);
int64_t SizeFromHiLo(int32_t high, int32_t low);
// The whole file, one character per byte; "" on any error, for anything but a regular file
// and beyond kMaxReadFileBytes.
inline constexpr qint64 kMaxReadFileBytes = 16LL * 1024 * 1024;
QString ReadFileToString(const QString& path);
// Replaces the file atomically (a failed write leaves the old one whole); warns and
// returns false on failure.
bool WriteStringToFile(const QString& path, const QString& text,
                       FileAccess access = FileAccess::Default);
bool WriteBytesToFile(const QString& path, const QByteArray& bytes,
                      FileAccess access = FileAccess::Default);
void KillFileQuiet(const QString& path);
// Deletes a file, asking to retry while that fails; ok is false when the user gave up.
void KillEx(const QString& path, bool& ok);
void RenameFileOrFolder(const QString& oldPath, const QString& newPath);
void EnsureDirExists(const QString& path);
bool EnsureDirExistsNoMsgBox(const QString& path);
bool WriteTest(const QString& folder);
// The extension of the file name (never of a folder above it).
QString GetFileExtension(const QString& path);
QString GetFileNameOfPath(const QString& path, bool keepExtension);
// The folder part including the final "/"; "" when there is none.
QString GetParentFolder(const QString& path);
// "" when cancelled.
QString BrowseForFolder(QWidget* owner = nullptr, const QString& title = QString());

// Seconds a child process may run before it is killed.
inline constexpr double kChildTimeLimit = 300.0;
// Runs `program` (absolute path) and waits; `owner` takes no input meanwhile. False when it
// could not start, timed out, crashed or ended with a non-zero exit code.
bool ShellExecuteAndWait(QWidget* owner, const QString& program, const QStringList& parameters,
                         const QString& folder, bool hidden, double timeLimit = kChildTimeLimit);
// Runs `program` and waits with window events flowing; its exit code, or -1 when it could
// not start, timed out or was killed.
int32_t ShellAndWait(const QString& program, const QStringList& arguments,
                     const QString& workingDir = QString(), double timeLimit = kChildTimeLimit);

bool HasAssociatedApp(const QString& file);
// Linux has no "open with" dialog: opens the file's folder instead.
void ShowOpenAsDialog(const QString& file);
void HandleNoAssociatedApp(const QString& file);

// The quoted name of the sound being played; "" when none.
extern QString MciCurrentFile;
bool MciPlay(const QString& file);
void MciStop();

// Emits stopping() whenever MciStop runs, so a window can stop its playback timer.
class MciEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void stopping();
};
MciEvents& mciEvents();

// ---- Window memory and busy state -------------------------------------------------------

// The folder a file dialog opens in: the one remembered for form + "_" + control, else the
// documents folder.
QString GetLastInitDir(const QString& formName, const QString& controlName);
void SetLastInitDir(const QString& formName, const QString& controlName, const QString& path);
// Place, client size and state, in the INI section named after the window's objectName().
void SaveFormPosition(QWidget* form);
void RestoreFormPosition(QWidget* form, bool withPosition, bool withoutSize);
// A name that ends in two extensions the filter offers keeps only the first one.
void CdlgFixExtension(QString& fileName, const QString& filter);
// mode 1: ready; any other: disabled with the hourglass.
void SetFormBusy(QWidget* form, int32_t mode);
bool CheckScreenSize();
bool CheckScreenSize(const QSize& pixels);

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
};

// The hourglass for one scope, restoring the pointer it found.
class ScopedWaitCursor {
public:
    ScopedWaitCursor();
    ~ScopedWaitCursor();
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

private:
    bool m_set;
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

// ---- Texts, numbers and times -----------------------------------------------------------

QString StrToHexDump(const QString& text);
QString StrToHexDump(const QByteArray& bytes);
QString StrToHexVar(const QString& text);
QString StrToHexVar(const QByteArray& bytes);
// Pairs of hex digits separated by blanks ("40 06"); throws std::invalid_argument on a
// malformed pair, which is a programming error.
QString HexToStr(const QString& hexPairs);

bool IsValidNameChar(QChar c);
bool IsValidNumberChar(QChar c);
QString FilterNumberChars(const QString& text);
// Removes blanks and cuts the box's text at the first character that is not a digit,
// "#", "*", "+" or "?"; false when something was cut.
bool CleanNumberTextBox(QLineEdit* box);

int32_t CountOccurrences(const QString& text, const QString& part);
// 1-based; 0 when part does not occur.
int32_t LastPosOf(const QString& text, const QString& part);
QString ReplaceCharBy(const QString& text, const QString& ch, const QString& replacement);
QString QuotesToBullets(const QString& text);
QString BulletsToQuotes(const QString& text);

bool CollectionContains(const QStringList& list, const QString& value, bool exact);
// Inserts behind any equal values; returns the 1-based position.
int32_t CollectionAddSorted(QList<int16_t>& list, int16_t value);

bool IsPositiveInteger(const QString& text);
bool IsNonNegativeInteger(const QString& text);
// By the default locale's forms, then d.M.yyyy, d.M.yy, d.M (this year) and yyyy-M-d with an
// optional H:mm[:ss]; two-digit years are 1930-2029. On failure `date` is left as it was.
bool TryParseDate(const QString& text, QDateTime& date);
QString FormatSizeKB(int64_t bytes, bool exact);
QString NowFileStamp();
QString SplitNowParts(QString& year, QString& month, QString& day, QString& hour, QString& minute,
                      QString& second);
// ",", ";" or "\t" from the first four lines; "" when the file cannot be read.
QString DetectCsvSeparator(const QString& path, bool& quoted);
