// HTML export: the page from the shipped template checked by tidy and read back by Python's
// html.parser; escaping; alternating classes; the placeholders; the checks that keep the
// template and the old output safe.

#include "exportfixture.h"
#include "exporthtml.h"
#include "fixtures/filesizelimit.h"

#include <unistd.h>

namespace {

// KORVO_SOURCE_DIR is a string literal set by the build; the compiler joins it with the rest of
// the path, so the test finds the template in the source tree wherever it is run.
const QString kShipped =
    QStringLiteral(KORVO_SOURCE_DIR "/resources/ExportVorlagen/ExportVorlage.html");
const QString kSameFile = QStringLiteral(
    "Als Exportvorlage und als Ausgabedatei kann nicht die gleiche Datei ausgewählt werden, "
    "weil die Vorlage überschrieben würde.\r\nBitte wählen Sie unterschiedliche Dateien aus.");
const QString kNoPlaceholder = QStringLiteral(
    "Der Bezeichner \"<$Table.Content$>\" wurde in der Exportvorlage nicht gefunden - Export "
    "nicht möglich.");

const QStringList kHeaders{QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                           QStringLiteral("Tel. (Büro)")};

// A "*" at the start of the first cell marks the row and is not part of its text: the page shows
// "Tom <Chef>". The second row has none, so an export of the marked rows takes three of the four.
ExportList trickyList() {
    return makeList(
        QStringLiteral("lvwVCF"), kHeaders,
        {{QStringLiteral("*Tom <Chef>"), QStringLiteral("A & B"), QStringLiteral("+49 89 1234")},
         {QStringLiteral("Ausgelassen"), QStringLiteral("x"), QStringLiteral("1")},
         {QStringLiteral("*  Müller  "), QStringLiteral("Say \"hi\""), QString()},
         {QStringLiteral("*€uro"), QStringLiteral("<script>x</script>"),
          QStringLiteral("0891234")}});
}

// Chooses the marked rows and all three columns, which are counted from 1.
ExportChoice marked(bool header = true) {
    ExportChoice c;
    c.rows = RowChoice::Marked;
    c.columns = {1, 2, 3};
    c.header = header;
    c.emptyLine = true; // never an empty row in HTML
    return c;
}

} // namespace

class TestExportHtml : public QObject {
    Q_OBJECT

private slots:
    void pageFromTheShippedTemplate() {
        ExportFixture f;
        // The path has no extension; the export adds ".html" and writes the result back into the
        // job, which the check after the call relies on.
        HtmlJob job{f.path(QStringLiteral("Telefonbuch")), kShipped, QStringLiteral("Telefonbuch")};
        RecordingSinks fb;
        QVERIFY(Export2Html(job, trickyList(), marked(), fb));
        QCOMPARE(job.destPath, f.path(QStringLiteral("Telefonbuch.html")));
        // Unlike the CSV export, a successful HTML export shows no message, so no answer is
        // queued.
        QVERIFY(f.boxes.texts().isEmpty());
        QCOMPARE(fb.status.texts, (QStringList{QStringLiteral("Export läuft..."),
                                               QStringLiteral("Export beendet.")}));
        QCOMPARE(fb.progress.maximum(), 5);
        QCOMPARE(fb.progress.values, (QList<int>{0, 1, 2, 3, 4}));

        const QByteArray page = ExportFixture::read(job.destPath);
        // Characters beyond ASCII are written as numeric references, so the page reads the same
        // under any ASCII-based encoding. The cast is needed because char may be signed, and then
        // bytes from 0x80 up would be negative and pass the comparison.
        for (const char c : page)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the page is ASCII");
        // The template's own text passes unchanged.
        const QByteArray tpl = ExportFixture::read(kShipped);
        // The comparison stops before the title, where the first placeholder is filled in, and
        // starts again at the end of the table; the part between is covered by reading the page
        // back.
        QVERIFY(page.startsWith(tpl.left(tpl.indexOf("<title>"))));
        QVERIFY(page.endsWith(tpl.mid(tpl.indexOf("</table>"))));

        QProcess tidy;
        tidy.start(QStringLiteral("tidy"),
                   {QStringLiteral("-q"), QStringLiteral("-e"), job.destPath});
        QVERIFY(tidy.waitForFinished(30000));
        // With -q and -e tidy writes just its complaints, to standard error, so an empty text
        // means that it had none.
        QCOMPARE(QString::fromUtf8(tidy.readAllStandardError()), QString());
        QCOMPARE(tidy.exitCode(), 0);

        const QJsonObject back = readBack({QStringLiteral("html"), job.destPath}).object();
        QCOMPARE(back.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Korvo - Telefonbuch"));
        QCOMPARE(back.value(QStringLiteral("heading")).toString(),
                 QStringLiteral("Korvo - Telefonbuch"));
        QStringList classes;
        QList<QStringList> cells;
        for (const QJsonValue& r : back.value(QStringLiteral("rows")).toArray()) {
            classes << r.toObject().value(QStringLiteral("class")).toString();
            cells << jsonRows({r.toObject().value(QStringLiteral("cells"))}).value(0);
        }
        // The classes alternate over the exported rows and start with "tablestyle2". The row left
        // out does not count: by position in the list the three rows would give 2, 2, 1 instead of
        // 2, 1, 2.
        QCOMPARE(classes,
                 (QStringList{QStringLiteral("tableheader"), QStringLiteral("tablestyle2"),
                              QStringLiteral("tablestyle1"), QStringLiteral("tablestyle2")}));
        // The markup in the cells comes back as plain text, so "<script>" was escaped and did not
        // become an element; the blanks around "Müller" are gone.
        QCOMPARE(cells, (QList<QStringList>{
                            kHeaders,
                            {QStringLiteral("Tom <Chef>"), QStringLiteral("A & B"),
                             QStringLiteral("+49 89 1234")},
                            {QStringLiteral("Müller"), QStringLiteral("Say \"hi\""), QString()},
                            {QStringLiteral("€uro"), QStringLiteral("<script>x</script>"),
                             QStringLiteral("0891234")}}));
    }

    // Pins the exact text of the rows: tabs for indentation, CR LF at each line end, trimmed
    // header cells without the valign attribute, and an empty cell that keeps its td element.
    void rowLines() {
        ExportSelection s;
        s.hasHeader = true;
        s.header = {QStringLiteral(" Name ")};
        s.rows = {{QStringLiteral("a<b")}, {QString()}};
        s.columns = 1;
        QCOMPARE(
            HtmlTableRows(s),
            QStringLiteral("\t\t<tr class=\"tableheader\">\r\n\t\t\t<td>Name</td>\r\n\t\t</tr>\r\n"
                           "\t\t<tr class=\"tablestyle2\">\r\n\t\t\t<td valign=\"top\">a&lt;b</td>"
                           "\r\n\t\t</tr>\r\n\t\t<tr class=\"tablestyle1\">\r\n\t\t\t<td "
                           "valign=\"top\"></td>\r\n\t\t</tr>\r\n"));
        // "ä" becomes its decimal code 228. U+1F600 takes two UTF-16 units in a QString but must
        // give one reference, 128512, not one for each half. The apostrophe stays as it is.
        QCOMPARE(HtmlEscape(QStringLiteral("ä&\"'>\U0001F600")),
                 QStringLiteral("&#228;&amp;&quot;'&gt;&#128512;"));
    }

    // "tables" is how many times the table is expected in the page. The placeholder for the
    // content is required and may occur more than once; the one for the title may be absent.
    void templates_data() {
        QTest::addColumn<QByteArray>("tpl");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("tables");
        QTest::newRow("two table placeholders: the table twice")
            << QByteArray("<table><$Table.Content$></table><table><$Table.Content$></table>")
            << true << 2;
        QTest::newRow("no table title placeholder")
            << QByteArray("<p><$Table.Content$></p>") << true << 1;
        // Placeholders are matched by exact letter case, so this template counts as having none
        // for the content.
        QTest::newRow("placeholder in other letter case refused")
            << QByteArray("<table><$table.content$></table>") << false << 0;
    }

    void templates() {
        QFETCH(QByteArray, tpl);
        QFETCH(bool, ok);
        ExportFixture f;
        const QString tplPath = f.path(QStringLiteral("v.html"));
        f.write(tplPath, tpl);
        const QString out = f.path(QStringLiteral("out.htm"));
        f.write(out, "old");
        HtmlJob job{out, tplPath, QStringLiteral("Providerliste")};
        RecordingSinks fb;
        // One answer covers both outcomes: the overwrite question for a usable template, or the
        // refusal. Since the refusal is the only box then, the template is checked before the
        // question is asked.
        f.boxes.answer(MsgBox::Result::Ok);
        QCOMPARE(Export2Html(job, trickyList(), marked(false), fb), ok);
        QCOMPARE(job.destPath, out);
        const QByteArray page = ExportFixture::read(out);
        if (!ok) {
            QCOMPARE(f.boxes.texts(), QStringList{kNoPlaceholder});
            QCOMPARE(page, QByteArray("old"));
            return;
        }
        // The three marked rows get the classes 2, 1, 2, so "tablestyle1" occurs once in each
        // table and its count equals the number of tables.
        QTEST(int(page.count("<tr class=\"tablestyle1\">")), "tables");
        QVERIFY(!page.contains("tableheader"));
        // None of the exported texts contains a "$", so one found in the page would belong to a
        // placeholder that was not filled in.
        QVERIFY(!page.contains("$"));
    }

    // The template named once more for the output, under another spelling or through a link.
    void sameFileRefused_data() {
        QTest::addColumn<QString>("dest");
        QTest::newRow("same text") << QStringLiteral("@/v.html");
        QTest::newRow("with ./") << QStringLiteral("@/./v.html");
        QTest::newRow("with ../") << QStringLiteral("@/sub/../v.html");
        QTest::newRow("through a link") << QStringLiteral("@/link.html");
        QTest::newRow("through a linked folder") << QStringLiteral("@/linkdir/v.html");
        QTest::newRow("a second name of the file") << QStringLiteral("@/hard.html");
    }

    void sameFileRefused() {
        QFETCH(QString, dest);
        ExportFixture f;
        const QString base = f.dir.path();
        // The folder has to exist, or "sub/../v.html" would not lead to the template.
        QDir().mkpath(base + QStringLiteral("/sub"));
        const QByteArray tpl = "<table><$Table.Content$></table>";
        f.write(f.path(QStringLiteral("v.html")), tpl);
        QFile::link(f.path(QStringLiteral("v.html")), f.path(QStringLiteral("link.html")));
        // The link points to the folder it lies in, so "linkdir/v.html" is the template again.
        QFile::link(base, f.path(QStringLiteral("linkdir")));
        // QFile::link makes symbolic links, so the second name needs the system call. Such a name
        // is a path of its own even after links are resolved; only the identity of the file
        // reveals that both are the same.
        QCOMPARE(::link(QFile::encodeName(f.path(QStringLiteral("v.html"))).constData(),
                        QFile::encodeName(f.path(QStringLiteral("hard.html"))).constData()),
                 0);
        HtmlJob job{dest.replace(QLatin1Char('@'), base), f.path(QStringLiteral("v.html")),
                    QStringLiteral("Telefonbuch")};
        RecordingSinks fb;
        f.boxes.answer(MsgBox::Result::Ok);
        QVERIFY(!Export2Html(job, trickyList(), marked(), fb));
        // The refusal is the only box, so it comes before the question about overwriting, to which
        // OK would have cost the template.
        QCOMPARE(f.boxes.texts(), QStringList{kSameFile});
        QCOMPARE(ExportFixture::read(f.path(QStringLiteral("v.html"))), tpl);
    }

    void missingTemplateKeepsTheOldOutput() {
        ExportFixture f;
        const QString out = f.path(QStringLiteral("out.html"));
        f.write(out, "old");
        const QString missing = f.path(QStringLiteral("fehlt.html"));
        HtmlJob job{out, missing, QStringLiteral("Telefonbuch")};
        RecordingSinks fb;
        f.boxes.answer(MsgBox::Result::Ok);
        QVERIFY(!Export2Html(job, trickyList(), marked(), fb));
        // Here too the template is checked first: with an output file in place, no overwrite
        // question appears.
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Die ausgewählte Exportvorlage \"") +
                                              missing + QStringLiteral("\" existiert nicht.")});
        QCOMPARE(ExportFixture::read(out), QByteArray("old"));
    }

    void overwriteAndFailedWrite() {
        ExportFixture f;
        const QString out = f.path(QStringLiteral("out.html"));
        f.write(out, "old");
        HtmlJob job{out, kShipped, QStringLiteral("Telefonbuch")};
        RecordingSinks fb;
        // The first run ends at the overwrite question; Cancel makes the export return false and
        // leaves the file alone.
        f.boxes.answer(MsgBox::Result::Cancel);
        QVERIFY(!Export2Html(job, trickyList(), marked(), fb));
        QCOMPARE(ExportFixture::read(out), QByteArray("old"));

        // Clears the box of the first run, so that index 1 below is the second box of the second
        // run: the error after the overwrite question.
        f.boxes.clear();
        f.boxes.answer(MsgBox::Result::Ok);
        f.boxes.answer(MsgBox::Result::Ok);
        {
            // The table rows alone take more than 200 bytes, so the write cannot finish.
            FileSizeLimit limit(200);
            QVERIFY(!Export2Html(job, trickyList(), marked(), fb));
        }
        QCOMPARE(f.boxes.texts().value(1),
                 QStringLiteral("Fehler beim Schreiben der Datei ") + out);
        // The HTML export closes with the same status text after a failure as after a success, so
        // the failure shows only in the return value and the box.
        QCOMPARE(fb.status.texts.last(), QStringLiteral("Export beendet."));
        QCOMPARE(ExportFixture::read(out), QByteArray("old"));
        QCOMPARE(fb.busy.depth, 0);
    }

    // Both ".htm" and ".html" count as HTML extensions, in any letter case tried here; a different
    // one stays in the name and gets ".html" behind it.
    void outputNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << QStringLiteral("Liste") << QStringLiteral("Liste.html");
        QTest::newRow(".HTM kept") << QStringLiteral("Liste.HTM") << QStringLiteral("Liste.HTM");
        QTest::newRow(".htm kept") << QStringLiteral("Liste.htm") << QStringLiteral("Liste.htm");
        QTest::newRow(".txt gets .html")
            << QStringLiteral("Liste.txt") << QStringLiteral("Liste.txt.html");
    }

    void outputNames() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        ExportFixture f;
        HtmlJob job{f.path(name), kShipped, QStringLiteral("Telefonbuch")};
        RecordingSinks fb;
        QVERIFY(Export2Html(job, trickyList(), marked(), fb));
        QCOMPARE(job.destPath, f.path(written));
        QVERIFY(QFile::exists(f.path(written)));
    }
};

QTEST_MAIN(TestExportHtml)
#include "test_exporthtml.moc"
