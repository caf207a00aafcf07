#pragma once
// The four exporters without their window: checks with their messages, the written
// output, and progress, status and busy state reported to the window's sinks. Each returns
// true only after a complete export.

#include "exportselection.h"
#include "text/statussink.h"

#include <QString>

struct CsvJob {
    QString path; // ".csv" may be appended
    int sepIndex = 0;
    QString replacement;
};

struct HtmlJob {
    QString destPath; // ".html" may be appended
    QString templatePath;
    QString listName; // display name, for the titles
};

struct OfficeJob {
    QString folder;   // storage folder + "/Export"
    QString listName; // display name, part of the file name
    bool fitColumns = true;
    QString writtenPath; // out: the new file
};

bool Export2Csv(CsvJob& job, const ExportList& list, const ExportChoice& choice,
                const OperationSinks& ui);
bool Export2Html(HtmlJob& job, const ExportList& list, const ExportChoice& choice,
                 const OperationSinks& ui);
bool Export2Excel(OfficeJob& job, const ExportList& list, const ExportChoice& choice,
                  const OperationSinks& ui);
bool Export2Word(OfficeJob& job, const ExportList& list, const ExportChoice& choice,
                 const OperationSinks& ui);

// Opens a written file with the desktop's program, or tells that there is none.
void OpenExportedFile(const QString& path);

// The path-text test of the window's path boxes: false for an empty text, a relative path
// or one holding a control character.
bool IsAcceptablePathText(const QString& text);
inline const QString kPathTextMessage = QStringLiteral(
    "Bitte geben Sie einen gültigen Pfad- und Dateinamen ein oder verwenden Sie die Knopf "
    "neben dem Eingabelfeld, um eine Datei auszuwählen.");
