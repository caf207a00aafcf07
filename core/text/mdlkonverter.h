#pragma once
// The shared helpers every module uses: files and child processes, sound, the hourglass, and
// small text, number and time functions. What works on windows and list views is in
// controls/mdlkonverter_windows.h.
//
// Texts that carry bytes hold one character per Windows-1252 byte (core/text/cp1252.h); "code"
// below is that byte. Paths are Linux paths with "/" as the separator.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "atomicfile.h" // FileAccess
#include "timebase.h"   // Pause

class QDateTime;
class QSize;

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

// Seconds a child process may run before it is killed.
inline constexpr double kChildTimeLimit = 300.0;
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
// By the default locale's forms (two-digit years 1930-2029 there too), then d.M.yyyy, d.M.yy,
// d.M and d.M. (this year) and yyyy-M-d with an optional H:mm[:ss]. On failure `date` is left
// as it was.
bool TryParseDate(const QString& text, QDateTime& date);
QString FormatSizeKB(int64_t bytes, bool exact);
QString NowFileStamp();
QString SplitNowParts(QString& year, QString& month, QString& day, QString& hour, QString& minute,
                      QString& second);
// ",", ";" or "\t" from the first four lines; "" when the file cannot be read or is larger
// than kMaxReadFileBytes.
QString DetectCsvSeparator(const QString& path, bool& quoted);

// A screen Korvo fits on (800 x 600 pixels at least).
bool CheckScreenSize(const QSize& pixels);
// Window places in the INI are kept in twips.
inline constexpr int kTwipsPerPixel = 15;
