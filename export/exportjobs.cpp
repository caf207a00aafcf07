/*
 * Carries an export from the user's choices to a file, as CSV, HTML or an office table. CSV and
 * HTML jobs first test their input and the target path and ask before an existing file is
 * replaced; a refusal there ends the job before the busy state begins. Then selectWithProgress
 * picks the rows, they are converted, and the result is written. The job structs carry data both
 * ways: a path may gain an extension, and office jobs hand back the name of the new file. Office
 * jobs ask nothing, as freeOfficeName finds an unused name.
 */
#include "exportjobs.h"

#include "atomicfile.h"
#include "exportcsv.h"
#include "exporthtml.h"
#include "launcher.h"
#include "msgbox.h"
#include "office.h"
#include "settings/debuglog.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRunning = QStringLiteral("Export läuft...");
const QString kDone = QStringLiteral("Export erfolgreich abgeschlossen.");
const QString kAborted = QStringLiteral("Export abgebrochen");

void info(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
}

void warn(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
}

// The closing steps of a job: progress gone, not busy, the outcome in the status bar.
void finish(const OperationSinks& ui, BusyScope& busy, const QString& status) {
    HideGauge(ui.progress);
    // Ended by hand, ahead of the scope's end, so the success message of Export2Csv and the
    // opening of an office file come after the busy state.
    busy.end();
    SetStatus(ui.status, status);
}

// Empty path, folder and extension; the path may gain the extension.
bool checkOutputPath(QString& path, const QString& emptyMessage, const QString& extension) {
    if (path.isEmpty()) {
        info(emptyMessage);
        return false;
    }
    const QString folder = GetParentFolder(path);
    // Tested left to right: a relative path stops at the first test, so no folder is created for
    // it. A missing folder is created here already, before the overwrite question, and stays even
    // if the job ends later.
    if (!QDir::isAbsolutePath(path) || !EnsureDirExistsNoMsgBox(folder) || !DirExists(folder)) {
        warn(QStringLiteral("Der Ordner \"") + folder +
             QStringLiteral("\" konnte nicht angelegt werden.") + kCrLf +
             QStringLiteral("Bitte wählen Sie ein Laufwerk und einen Ordner, in dem Sie "
                            "Schreibrecht haben aus."));
        return false;
    }
    const QString ext = GetFileExtension(path).toUpper();
    const bool html = extension == QLatin1String("html");
    // HTML targets keep "htm" or "html" in any letter case, CSV targets only "csv"; another ending
    // is kept and extended, so "liste.txt" becomes "liste.txt.csv". The callers ask about
    // overwriting afterwards, so the question names the final file.
    if (html ? ext != QLatin1String("HTM") && ext != QLatin1String("HTML")
             : ext != QLatin1String("CSV"))
        path += QLatin1Char('.') + extension;
    return true;
}

// The old file is replaced only when the new one is complete, so nothing is deleted here.
bool confirmOverwrite(const QString& path) {
    if (!TargetNameTaken(path))
        return true;
    return MsgBox::show(QStringLiteral("Die Datei \"") + path +
                            QStringLiteral("\" existiert bereits. Soll die Datei überschrieben "
                                           "werden?"),
                        MsgBox::Buttons::OkCancel, MsgBox::Icon::Question, QStringLiteral("Korvo"),
                        2) == MsgBox::Result::Ok;
}

// The file as it is reached: a link or another spelling of the same file gives the same
// text; for a file not there yet its folder is resolved.
QString resolvedPath(const QString& path) {
    const QFileInfo fi(path);
    if (fi.exists())
        return fi.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, hence the folder is resolved in
    // place of the file; if that is missing too, the cleaned absolute path is the result.
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath())
                            : folder + QLatin1Char('/') + fi.fileName();
}

// Also a second name (hard link) of one file counts as the same file.
bool sameFile(const QString& a, const QString& b) {
    if (resolvedPath(a) == resolvedPath(b))
        return true;
    struct stat sa {};
    struct stat sb {};
    // Both stat calls must succeed: a target not yet written has no inode to compare, so the paths
    // count as different. The inode number alone is not enough, as it is unique only within one
    // device.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The old number of a failed write.
int csvErrorNumber(int err) {
    // No space left, file too large and quota exceeded give 61, every other errno value 57.
    return err == ENOSPC || err == EFBIG || err == EDQUOT ? 61 : 57;
}

ExportSelection selectWithProgress(const ExportList& list, const ExportChoice& choice,
                                   const OperationSinks& ui) {
    // The gauge gets the row count plus one, while the last move in BuildExportSelection is to the
    // row count: with 200 rows, 201 against 200. The jobs hide it when they end.
    SetGauge(ui.progress, 0, static_cast<int>(list.rows.size()) + 1, true);
    SetStatus(ui.status, kRunning);
    return BuildExportSelection(list, choice, ui.progress);
}

} // namespace

bool IsAcceptablePathText(const QString& text) {
    if (text.isEmpty() || !QDir::isAbsolutePath(text))
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool Export2Csv(CsvJob& job, const ExportList& list, const ExportChoice& choice,
                const OperationSinks& ui) {
    const auto& seps = CsvSeparators();
    // An index outside the list falls back to 0, so seps[index] stays in range; job.sepIndex
    // itself is not changed.
    const int index = job.sepIndex >= 0 && job.sepIndex < seps.size() ? job.sepIndex : 0;
    const QString sep = seps[index].sep;
    const QString refusal = CsvReplaceRefusal(index, job.replacement);
    if (!refusal.isEmpty()) {
        info(refusal);
        return false;
    }
    if (!checkOutputPath(job.path,
                         QStringLiteral("Bitte wählen Sie eine Datei aus, in die exportiert "
                                        "werden soll."),
                         QStringLiteral("csv")))
        return false;
    if (!confirmOverwrite(job.path))
        return false;

    BusyScope busy(ui.busy);
    const ExportSelection selection = selectWithProgress(list, choice, ui);
    const QByteArray bytes = cp1252::fromUnicode(CsvText(selection, sep, job.replacement));

    const FileWriteResult written = WriteFileAtomic(job.path, bytes);
    // 52: the file cannot be created under its name, whether at the start or at the end.
    const int error = written.ok() ? 0
                      : written.failedAt == FileWriteResult::Step::Write
                          ? csvErrorNumber(written.error)
                          : 52;
    // This case has its own message and returns before the log entry and the numbered errors
    // below.
    if (written.danglingLink()) {
        warn(DanglingLinkText(job.path));
        finish(ui, busy, kAborted);
        return false;
    }
    if (error) {
        // The form of arg() with several texts fills all places in one pass, so a "%1" within the
        // list name or the path is left alone; it takes strings, hence QString::number.
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("Export2Csv:Error %1 Source: %2 Destination: %3")
                       .arg(QString::number(error), list.name, job.path));
        warn(error == 52
                 ? QStringLiteral("Die Exportdatei konnte nicht erstellt werden.") + kCrLf +
                       QStringLiteral("Bitte prüfen Sie, ob der Dateiname und der Exportpfad "
                                      "gültig sind und ob Sie Schreibrecht haben. Falls ja, "
                                      "wenden Sie sich bitte an den Programmautor.")
                 : QStringLiteral("Beim Export ist ein Fehler %1 aufgetreten.").arg(error) + kCrLf +
                       QStringLiteral("Bitte wenden Sie sich an den Programmautor."));
        finish(ui, busy, kAborted);
        return false;
    }
    finish(ui, busy, kDone);
    info(kDone);
    return true;
}

bool Export2Html(HtmlJob& job, const ExportList& list, const ExportChoice& choice,
                 const OperationSinks& ui) {
    if (!checkOutputPath(job.destPath,
                         QStringLiteral("Bitte wählen Sie eine Ausgabedatei aus, in die "
                                        "exportiert werden soll."),
                         QStringLiteral("html")))
        return false;
    // Compared after checkOutputPath has added the extension: a target typed as "Vorlage" becomes
    // "Vorlage.html" and only then matches a template of that name.
    if (sameFile(job.templatePath, job.destPath)) {
        warn(QStringLiteral("Als Exportvorlage und als Ausgabedatei kann nicht die gleiche "
                            "Datei ausgewählt werden, weil die Vorlage überschrieben würde.") +
             kCrLf + QStringLiteral("Bitte wählen Sie unterschiedliche Dateien aus."));
        return false;
    }
    if (!FileExists(job.templatePath)) {
        warn(QStringLiteral("Die ausgewählte Exportvorlage \"") + job.templatePath +
             QStringLiteral("\" existiert nicht."));
        return false;
    }
    // Read in full ahead of the overwrite question. Only the placeholder of the table is required;
    // a template without the title placeholders passes.
    const QString templateText = ReadFileToString(job.templatePath);
    if (!templateText.contains(kHtmlTableContent)) {
        warn(QStringLiteral("Der Bezeichner \"<$Table.Content$>\" wurde in der Exportvorlage "
                            "nicht gefunden - Export nicht möglich."));
        return false;
    }
    if (!confirmOverwrite(job.destPath))
        return false;

    QString page;
    {
        BusyScope busy(ui.busy);
        const ExportSelection selection = selectWithProgress(list, choice, ui);
        page = FillHtmlTemplate(templateText, QStringLiteral("Korvo - ") + job.listName,
                                HtmlTableRows(selection));
        HideGauge(ui.progress);
    }
    SetStatus(ui.status, QStringLiteral("Export beendet."));
    return WriteStringToFile(job.destPath, page);
}

namespace {

// A name in the export folder that no file has yet.
QString freeOfficeName(const QString& folder, const QString& listName, const QString& ext) {
    const QString base = folder + QLatin1Char('/') + listName + QLatin1Char(' ') + NowFileStamp();
    QString path = base + ext;
    // Numbering starts at 2 because the plain name counts as the first: "Liste X.xlsx" is followed
    // by "Liste X (2).xlsx". arg() works on the suffix alone, so a "%1" in the list name is not
    // filled in.
    for (int n = 2; TargetNameTaken(path); ++n)
        path = base + QStringLiteral(" (%1)").arg(n) + ext;
    return path;
}

bool exportOffice(OfficeJob& job, const ExportList& list, const ExportChoice& choice,
                  const OperationSinks& ui, bool spreadsheet) {
    BusyScope busy(ui.busy);
    SetStatus(ui.status, spreadsheet ? QStringLiteral("Excel wird gestartet...")
                                     : QStringLiteral("Word wird gestartet..."));
    const ExportSelection selection = selectWithProgress(list, choice, ui);
    const QList<QStringList> rows = OfficeRows(selection);
    // Stands as the result when the folder cannot be created, since both writers are then skipped.
    int error = Office::kErrFileAccess;
    if (EnsureDirExistsNoMsgBox(job.folder)) {
        job.writtenPath =
            freeOfficeName(job.folder, job.listName,
                           spreadsheet ? QStringLiteral(".xlsx") : QStringLiteral(".docx"));
        error = spreadsheet ? Office::WriteSpreadsheet(job.writtenPath, rows, job.fitColumns)
                            : Office::WriteDocument(job.writtenPath, rows, selection.columns,
                                                    job.fitColumns);
    }
    if (error) {
        // The name was set before writing; it is cleared so that after a failure the job names no
        // file.
        job.writtenPath.clear();
        warn(QStringLiteral("Beim Export ist ein Fehler %1 aufgetreten.").arg(error));
        finish(ui, busy, kAborted);
        return false;
    }
    finish(ui, busy, kDone);
    OpenExportedFile(job.writtenPath);
    return true;
}

} // namespace

bool Export2Excel(OfficeJob& job, const ExportList& list, const ExportChoice& choice,
                  const OperationSinks& ui) {
    return exportOffice(job, list, choice, ui, true);
}

bool Export2Word(OfficeJob& job, const ExportList& list, const ExportChoice& choice,
                 const OperationSinks& ui) {
    return exportOffice(job, list, choice, ui, false);
}

void OpenExportedFile(const QString& path) {
    // A relative path is completed from the current working directory, so both branches get a full
    // path.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (HasAssociatedApp(absolute))
        Launcher::instance().openFile(absolute);
    else
        HandleNoAssociatedApp(absolute);
}
