#pragma once
// The HTML page from a template: the two titles and the table rows in place of their
// placeholders. Inserted texts are escaped and written in ASCII, so the page is right
// whatever character set the template declares; the template's own text passes unchanged.

#include "exportselection.h"

#include <QString>

inline const QString kHtmlDocumentTitle = QStringLiteral("$Document.Title$");
inline const QString kHtmlTableTitle = QStringLiteral("$Table.Title$");
inline const QString kHtmlTableContent = QStringLiteral("<$Table.Content$>");

// "&", "<", ">" and '"' as entities, every character beyond ASCII as a numeric reference.
QString HtmlEscape(const QString& text);
// The table rows (CR LF lines): header row, then the rows alternating "tablestyle2",
// "tablestyle1". No empty row.
QString HtmlTableRows(const ExportSelection& selection);
// The template with its placeholders replaced (exact letter case).
QString FillHtmlTemplate(QString templateText, const QString& title, const QString& rows);
