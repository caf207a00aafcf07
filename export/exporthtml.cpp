/*
 * Turns the rows of an export into table markup and puts them with an escaped title into a
 * template text. HtmlTableRows has to run first, as FillHtmlTemplate takes its rows as finished
 * markup.
 */
#include "exporthtml.h"

QString HtmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Goes by code point, not by UTF-16 unit, so a surrogate pair gives one reference: U+1F600
    // becomes "&#128512;" and "ä" becomes "&#228;".
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'&':
            out += QStringLiteral("&amp;");
            break;
        case U'<':
            out += QStringLiteral("&lt;");
            break;
        case U'>':
            out += QStringLiteral("&gt;");
            break;
        case U'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            if (c < 0x80)
                out += QChar(static_cast<char16_t>(c));
            else
                out += QStringLiteral("&#%1;").arg(static_cast<uint>(c));
        }
    }
    return out;
}

QString HtmlTableRows(const ExportSelection& selection) {
    static const QString crlf = QStringLiteral("\r\n");
    QString rows;
    if (selection.hasHeader) {
        rows += QStringLiteral("\t\t<tr class=\"tableheader\">") + crlf;
        for (const QString& h : selection.header)
            rows += QStringLiteral("\t\t\t<td>") + HtmlEscape(TrimBlanks(h)) +
                    QStringLiteral("</td>") + crlf;
        rows += QStringLiteral("\t\t</tr>") + crlf;
    }
    for (qsizetype r = 0; r < selection.rows.size(); ++r) {
        rows += (r % 2 == 0 ? QStringLiteral("\t\t<tr class=\"tablestyle2\">")
                            : QStringLiteral("\t\t<tr class=\"tablestyle1\">")) +
                crlf;
        for (const QString& cell : selection.rows[r])
            rows += QStringLiteral("\t\t\t<td valign=\"top\">") + HtmlEscape(TrimBlanks(cell)) +
                    QStringLiteral("</td>") + crlf;
        rows += QStringLiteral("\t\t</tr>") + crlf;
    }
    return rows;
}

QString FillHtmlTemplate(QString templateText, const QString& title, const QString& rows) {
    const QString escapedTitle = HtmlEscape(title);
    templateText.replace(kHtmlDocumentTitle, escapedTitle);
    templateText.replace(kHtmlTableTitle, escapedTitle);
    // The rows go in last and are not escaped again: a cell text "$Table.Title$" stays as it is,
    // since both title replacements have already run.
    templateText.replace(kHtmlTableContent, rows);
    return templateText;
}
