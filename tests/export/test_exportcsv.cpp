// CSV export: the cleaning of fields for each separator as exact bytes (Windows-1252,
// CR LF), read back by Python's csv; the output path checks; the overwrite question; a
// failed write; a replacement text that holds the separator.

#include "exportcsv.h"
#include "exportfixture.h"
#include "fixtures/filesizelimit.h"
#include "text/cp1252.h"

namespace {

const QString kDone = QStringLiteral("Export erfolgreich abgeschlossen.");
// Starts in the middle of the sentence, with the quote that closes the folder's name. A case puts
// the beginning in front: "Der Ordner \"rel/" plus this text.
const QString kFolderMsg = QStringLiteral(
    "\" konnte nicht angelegt werden.\r\nBitte wählen Sie ein Laufwerk und einen Ordner, in "
    "dem Sie Schreibrecht haben aus.");

// One row holding every kind of field that needs care.
const QStringList kTricky{QStringLiteral("Berg, Anna"), QStringLiteral("a;b"),
                          QStringLiteral("Say \"hi\""), QStringLiteral("x\ty"),
                          QStringLiteral("  blanks  "), QString(),
                          QStringLiteral("Müller")};

// Selects the columns 1 to n; the numbers count from 1, so n = 2 gives {1, 2}. The choice of rows
// stays at its default.
ExportChoice allColumns(int n, bool header = false, bool emptyLine = false) {
    ExportChoice c;
    for (int i = 1; i <= n; ++i)
        c.columns << i;
    c.header = header;
    c.emptyLine = emptyLine;
    return c;
}

} // namespace

class TestExportCsv : public QObject {
    Q_OBJECT

private slots:
    // The same row, kTricky, goes through the five kinds of separator. "sep" is the index into
    // CsvSeparators(), "line" the expected text without its CR LF, and "cells" what Python must
    // read back, which differs from the source where a character was replaced.
    void separators_data() {
        QTest::addColumn<int>("sep");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("pythonKind");
        QTest::addColumn<QStringList>("cells");
        // In the quoted kinds each of these texts comes back unchanged except for the outer
        // blanks, which are trimmed there too.
        const QStringList quotedCells{QStringLiteral("Berg, Anna"), QStringLiteral("a;b"),
                                      QStringLiteral("Say \"hi\""), QStringLiteral("x\ty"),
                                      QStringLiteral("blanks"),     QString(),
                                      QStringLiteral("Müller")};
        // A plain kind replaces only its own separator: the comma becomes "/", while the
        // semicolon, the TAB and the quotes stay as they are. Quotes are not doubled here, so
        // Python has to read them as ordinary characters.
        QTest::newRow("Komma") << 0
                               << QStringLiteral("Berg/ Anna,a;b,Say \"hi\",x\ty,blanks,,Müller")
                               << QStringLiteral("plain")
                               << QStringList{QStringLiteral("Berg/ Anna"), QStringLiteral("a;b"),
                                              QStringLiteral("Say \"hi\""), QStringLiteral("x\ty"),
                                              QStringLiteral("blanks"),     QString(),
                                              QStringLiteral("Müller")};
        // The comma may stay because quotes surround the field. Quotes inside are doubled, and an
        // empty cell is written as a pair of quotes.
        QTest::newRow("Komma + Anführungszeichen")
            << 1
            << QStringLiteral(
                   "\"Berg, Anna\",\"a;b\",\"Say \"\"hi\"\"\",\"x\ty\",\"blanks\",\"\",\"Müller\"")
            << QStringLiteral("quoted") << quotedCells;
        QTest::newRow("Semikolon")
            << 2 << QStringLiteral("Berg, Anna;a/b;Say \"hi\";x\ty;blanks;;Müller")
            << QStringLiteral("plain")
            << QStringList{QStringLiteral("Berg, Anna"), QStringLiteral("a/b"),
                           QStringLiteral("Say \"hi\""), QStringLiteral("x\ty"),
                           QStringLiteral("blanks"),     QString(),
                           QStringLiteral("Müller")};
        QTest::newRow("Semikolon + Anführungszeichen")
            << 3
            << QStringLiteral(
                   "\"Berg, Anna\";\"a;b\";\"Say \"\"hi\"\"\";\"x\ty\";\"blanks\";\"\";\"Müller\"")
            << QStringLiteral("quoted") << quotedCells;
        // Here the TAB inside "x\ty" is the character that has to go, while comma and semicolon
        // are kept.
        QTest::newRow("Tabulator")
            << 4 << QStringLiteral("Berg, Anna\ta;b\tSay \"hi\"\tx/y\tblanks\t\tMüller")
            << QStringLiteral("plain")
            << QStringList{QStringLiteral("Berg, Anna"), QStringLiteral("a;b"),
                           QStringLiteral("Say \"hi\""), QStringLiteral("x/y"),
                           QStringLiteral("blanks"),     QString(),
                           QStringLiteral("Müller")};
    }

    void separators() {
        QFETCH(int, sep);
        QFETCH(QString, line);
        QFETCH(QString, pythonKind);
        ExportFixture f;
        const ExportList list =
            makeList(QStringLiteral("lvwVCF"), QStringList(7, QStringLiteral("H")), {kTricky});
        CsvJob job{f.path(QStringLiteral("out.csv")), sep, QStringLiteral("/")};
        RecordingSinks fb;
        // A new file raises no overwrite question, so the single answer is for the closing
        // message.
        f.boxes.answer(MsgBox::Result::Ok);
        QVERIFY(Export2Csv(job, list, allColumns(7), fb));
        const QByteArray bytes = ExportFixture::read(job.path);
        QCOMPARE(bytes, cp1252::fromUnicode(line + QStringLiteral("\r\n")));
        // In Windows-1252 the "ü" of "Müller" is the one byte FC; in UTF-8 it would be C3 BC. This
        // keeps the encoding pinned independently of the conversion used in the comparison above.
        QVERIFY(bytes.contains('\xFC'));

        // The table's text for a quoted kind includes quotes, but Python's reader expects the bare
        // separator character, so they are removed.
        const QString sepChar = QString(CsvSeparators()[sep].sep).remove(QLatin1Char('"'));
        const QJsonDocument back = readBack({QStringLiteral("csv"), job.path, pythonKind, sepChar});
        QTEST(jsonRows(back.array()).value(0), "cells");
        // The first record alone would also match if a stray empty line followed, so the number of
        // records is checked as well.
        QCOMPARE(jsonRows(back.array()).size(), 1);

        QCOMPARE(f.boxes.texts(), QStringList{kDone});
        QCOMPARE(fb.status.texts, (QStringList{QStringLiteral("Export läuft..."), kDone}));
        QCOMPARE(fb.progress.maximum(), 2);
        // The busy state goes on once and off once; a second entry would mean a nested or repeated
        // switch.
        QCOMPARE(fb.busy.changes, (QList<bool>{true, false}));
        QVERIFY(fb.progress.isHidden());
    }

    // These cases need no file: they feed CsvLine directly with cells, a separator and a
    // replacement.
    void fieldCleaning_data() {
        QTest::addColumn<int>("sep");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("line");
        // Only the comma is replaced, and the blank that followed it stays: "Berg" + " " + "
        // Anna".
        QTest::newRow("one blank as replacement gives two blanks")
            << 0 << QStringLiteral(" ") << QStringList{QStringLiteral("Berg, Anna")}
            << QStringLiteral("Berg  Anna");
        QTest::newRow("empty replacement removes the separator")
            << 2 << QString() << QStringList{QStringLiteral("a;b;"), QStringLiteral("c")}
            << QStringLiteral("ab;c");
        // A quote next to a comma could be read as the end of a field, so the pair is replaced
        // instead of the quote being doubled. The three characters between e and f also give a
        // single "+", not one for each pair.
        QTest::newRow("quoted: quote before comma and comma before quote replaced")
            << 1 << QStringLiteral("+")
            << QStringList{QStringLiteral("a\",b"), QStringLiteral("c,\"d"),
                           QStringLiteral("e\",\"f")}
            << QStringLiteral("\"a+b\",\"c+d\",\"e+f\"");
        // The quote is doubled and then enclosed, which makes four in a row.
        QTest::newRow("quoted: a lone quote is doubled")
            << 3 << QStringLiteral(" ") << QStringList{QStringLiteral("\"")}
            << QStringLiteral("\"\"\"\"");
        QTest::newRow("one column, plain: the field alone")
            << 2 << QStringLiteral(" ") << QStringList{QStringLiteral(" x ")}
            << QStringLiteral("x");
        // Empty cells keep their places: three cells need two separators, even with nothing
        // between them.
        QTest::newRow("three empty cells, Semikolon")
            << 2 << QStringLiteral(" ") << QStringList(3, QString()) << QStringLiteral(";;");
        QTest::newRow("three empty cells, Semikolon + Anführungszeichen")
            << 3 << QStringLiteral(" ") << QStringList(3, QString())
            << QStringLiteral("\"\";\"\";\"\"");
    }

    void fieldCleaning() {
        QFETCH(int, sep);
        QFETCH(QString, replacement);
        QFETCH(QStringList, cells);
        // CsvLine returns the line without CR LF; the line end is visible only in the tests that
        // read the file.
        QTEST(CsvLine(cells, CsvSeparators()[sep].sep, replacement), "line");
    }

    void headerAndEmptyLine() {
        ExportFixture f;
        const ExportList list =
            makeList(QStringLiteral("lvwNE"), {QStringLiteral("Name"), QStringLiteral("Nummer")},
                     {{QStringLiteral("A"), QStringLiteral("1")}});
        // Both rounds write the same file. The second one meets the file of the first, so it needs
        // an extra answer for the overwrite question, queued ahead of the one for the closing
        // message. Its text is two bytes shorter, so leftovers of the first round would show.
        for (const bool empty : {true, false}) {
            CsvJob job{f.path(QStringLiteral("h.csv")), 2, QStringLiteral(" ")};
            RecordingSinks fb;
            if (QFile::exists(job.path))
                f.boxes.answer(MsgBox::Result::Ok);
            f.boxes.answer(MsgBox::Result::Ok);
            QVERIFY(Export2Csv(job, list, allColumns(2, true, empty), fb));
            // The empty line stands between the header and the first data row.
            QCOMPARE(ExportFixture::read(job.path), empty ? QByteArray("Name;Nummer\r\n\r\nA;1\r\n")
                                                          : QByteArray("Name;Nummer\r\nA;1\r\n"));
        }
    }

    // Paths as Linux writes them; the result, the path afterwards and the message.
    void paths_data() {
        QTest::addColumn<QString>("typed"); // "@" stands for the test's folder
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("Bitte wählen Sie eine Datei aus, in die "
                                             "exportiert werden soll.");
        QTest::newRow("empty") << QString() << false << QString() << empty;
        // The message names the folder with its closing slash: "rel/x.csv" is refused with "rel/".
        // The next two cases show the same rule at its edges, an empty folder for a bare name and
        // "/" for a file directly in the root.
        QTest::newRow("relative path") << QStringLiteral("rel/x.csv") << false << QString()
                                       << QStringLiteral("Der Ordner \"rel/") + kFolderMsg;
        QTest::newRow("bare name") << QStringLiteral("x.csv") << false << QString()
                                   << QStringLiteral("Der Ordner \"") + kFolderMsg;
        QTest::newRow("file directly in /") << QStringLiteral("/x.csv") << false << QString()
                                            << QStringLiteral("Der Ordner \"/") + kFolderMsg;
        // Both folders are missing at the start; they are created, and the extension is added to
        // the name.
        QTest::newRow("missing folders made, .csv appended")
            << QStringLiteral("@/neu/tiefer/Liste") << true
            << QStringLiteral("@/neu/tiefer/Liste.csv") << kDone;
        // The extension is compared without regard to letter case, so nothing is appended.
        QTest::newRow(".Csv kept")
            << QStringLiteral("@/Liste.Csv") << true << QStringLiteral("@/Liste.Csv") << kDone;
        // Another extension is kept and ".csv" put behind it, not exchanged for it.
        QTest::newRow(".txt gets .csv")
            << QStringLiteral("@/Liste.txt") << true << QStringLiteral("@/Liste.txt.csv") << kDone;
        // The name has 304 characters, more than the 255 bytes that common Linux file systems
        // allow, so the folder check passes and creating the file fails.
        QTest::newRow("a name too long to create")
            << QStringLiteral("@/") + QString(300, QLatin1Char('n')) + QStringLiteral(".csv")
            << false << QString()
            << QStringLiteral("Die Exportdatei konnte nicht erstellt werden.\r\nBitte prüfen Sie, "
                              "ob der Dateiname und der Exportpfad gültig sind und ob Sie "
                              "Schreibrecht haben. Falls ja, wenden Sie sich bitte an den "
                              "Programmautor.");
    }

    void paths() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, written);
        ExportFixture f;
        // The base folder is made beforehand, so in the cases with "@" a folder that is missing
        // lies below it.
        const QString base = f.path(QStringLiteral("out"));
        QDir().mkpath(base);
        typed.replace(QLatin1Char('@'), base);
        written.replace(QLatin1Char('@'), base);
        const ExportList list =
            makeList(QStringLiteral("lvwTB"), {QStringLiteral("Name")}, {{QStringLiteral("A")}});
        CsvJob job{typed, 0, QStringLiteral(" ")};
        RecordingSinks fb;
        // Success and refusal alike show one box, so one answer serves each case.
        f.boxes.answer(MsgBox::Result::Ok);
        QCOMPARE(Export2Csv(job, list, allColumns(1), fb), ok);
        QTEST(f.boxes.texts().value(0), "message");
        if (ok) {
            // The job is changed in place: afterwards its path is the one really written, with an
            // added extension.
            QCOMPARE(job.path, written);
            QCOMPARE(ExportFixture::read(written), QByteArray("A\r\n"));
        } else if (!fb.status.texts.isEmpty()) {
            // A refusal may come before the first status text, in which case the list is empty;
            // once the status has been set, it must end with the cancel text.
            QCOMPARE(fb.status.texts.last(), QStringLiteral("Export abgebrochen"));
        }
        QCOMPARE(fb.busy.depth, 0);
    }

    void overwriteQuestion_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Cancel keeps the old file") << false;
        QTest::newRow("OK replaces it") << true;
    }

    void overwriteQuestion() {
        QFETCH(bool, confirm);
        ExportFixture f;
        const QString file = f.path(QStringLiteral("alt.csv"));
        f.write(file, "old\r\n");
        const ExportList list =
            makeList(QStringLiteral("lvwTB"), {QStringLiteral("Name")}, {{QStringLiteral("neu")}});
        CsvJob job{file, 0, QStringLiteral(" ")};
        RecordingSinks fb;
        // The first answer goes to the overwrite question. Only after OK does the export run and
        // show its closing message, which then needs the second answer.
        f.boxes.answer(confirm ? MsgBox::Result::Ok : MsgBox::Result::Cancel);
        if (confirm)
            f.boxes.answer(MsgBox::Result::Ok);
        QCOMPARE(Export2Csv(job, list, allColumns(1), fb), confirm);
        const MsgBox::Request& q = f.boxes.shown().front();
        QCOMPARE(q.text, QStringLiteral("Die Datei \"") + file +
                             QStringLiteral("\" existiert bereits. Soll die Datei überschrieben "
                                            "werden?"));
        QCOMPARE(q.buttons, MsgBox::Buttons::OkCancel);
        QCOMPARE(q.icon, MsgBox::Icon::Question);
        // The second of the two buttons is Cancel, so pressing Enter without reading does not
        // overwrite the file.
        QCOMPARE(q.defaultButton, 2);
        QCOMPARE(ExportFixture::read(file),
                 confirm ? QByteArray("neu\r\n") : QByteArray("old\r\n"));
    }

    void failedWriteKeepsTheOldFile() {
        ExportFixture f;
        const QString file = f.path(QStringLiteral("alt.csv"));
        f.write(file, "old\r\n");
        QList<QStringList> rows;
        // The 200 lines come to 5490 bytes: 26 bytes each for the numbers 0 to 9, 27 up to 99 and
        // 28 from 100, CR LF included. That is well over the limit of 1000 below, so the write
        // fails partway.
        for (int i = 0; i < 200; ++i)
            rows << QStringList{QStringLiteral("Eintrag %1 mit etwas Text").arg(i)};
        const ExportList list = makeList(QStringLiteral("lvwTB"), {QStringLiteral("Name")}, rows);
        CsvJob job{file, 0, QStringLiteral(" ")};
        RecordingSinks fb;
        f.boxes.answer(MsgBox::Result::Ok); // overwrite
        f.boxes.answer(MsgBox::Result::Ok); // the error
        {
            // The inner block bounds the limit to the export itself; the checks after it run
            // without it.
            FileSizeLimit limit(1000);
            QVERIFY(!Export2Csv(job, list, allColumns(1), fb));
        }
        // Box 0 is the overwrite question, so the error is at index 1.
        QCOMPARE(f.boxes.texts().value(1),
                 QStringLiteral("Beim Export ist ein Fehler 61 aufgetreten.\r\nBitte wenden Sie "
                                "sich an den Programmautor."));
        QCOMPARE(ExportFixture::read(file), QByteArray("old\r\n"));
        // The pattern "alt.csv*" would also find a partly written file that carries the name with
        // something appended; only the old file may be left.
        QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("alt.csv*")}, QDir::Files),
                 QStringList{QStringLiteral("alt.csv")});
        QCOMPARE(fb.status.texts.last(), QStringLiteral("Export abgebrochen"));
        QVERIFY(fb.progress.isHidden());
        QCOMPARE(fb.busy.depth, 0);
    }

    // An empty message means that the replacement is accepted.
    void replacementRefusals_data() {
        QTest::addColumn<int>("sep");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("message");
        // Only the characters of the chosen kind matter: a semicolon does no harm when the comma
        // separates the fields.
        QTest::newRow("Komma: semicolon accepted") << 0 << QStringLiteral(";") << QString();
        // The comma is found anywhere in the replacement, here between two blanks.
        QTest::newRow("Komma: comma refused")
            << 0 << QStringLiteral(" , ")
            << QStringLiteral("Als Trennzeichen ist Komma gewählt. Das Feld für die Ersatzzeichen "
                              "darf kein Komma enthalten.");
        // In the quoted kinds the quote is refused as well as the separator, because a replacement
        // that brings in a quote could end a field too early.
        QTest::newRow("Komma + Anführungszeichen: quote refused")
            << 1 << QStringLiteral("\"")
            << QStringLiteral("Als Trennzeichen ist Komma + Anführungszeichen gewählt. Das Feld "
                              "für die Ersatzzeichen darf kein Komma und kein Anführungszeichen "
                              "enthalten.");
        QTest::newRow("Semikolon: semicolon refused")
            << 2 << QStringLiteral(";")
            << QStringLiteral("Als Trennzeichen ist Semikolon gewählt. Das Feld für die "
                              "Ersatzzeichen darf kein Semikolon enthalten.");
        QTest::newRow("Semikolon + Anführungszeichen: quote refused")
            << 3 << QStringLiteral("'\"")
            << QStringLiteral("Als Trennzeichen ist Semikolon + Anführungszeichen gewählt. Das "
                              "Feld für die Ersatzzeichen darf kein Semikolon und kein "
                              "Anführungszeichen enthalten.");
        QTest::newRow("Tabulator: TAB refused")
            << 4 << QStringLiteral("\t")
            << QStringLiteral("Als Trennzeichen ist Tabulatur gewählt. Das Feld für die "
                              "Ersatzzeichen darf kein Tabulatur enthalten.");
        QTest::newRow("empty always accepted") << 4 << QString() << QString();
    }

    // The window's check, and the exporter's repetition of it for a stored replacement.
    void replacementRefusals() {
        QFETCH(int, sep);
        QFETCH(QString, replacement);
        QFETCH(QString, message);
        QCOMPARE(CsvReplaceRefusal(sep, replacement), message);
        // Accepted replacements end here; the export is run only for those refused.
        if (message.isEmpty())
            return;
        ExportFixture f;
        const ExportList list =
            makeList(QStringLiteral("lvwTB"), {QStringLiteral("Name")}, {{QStringLiteral("A")}});
        CsvJob job{f.path(QStringLiteral("x.csv")), sep, replacement};
        RecordingSinks fb;
        f.boxes.answer(MsgBox::Result::Ok);
        QVERIFY(!Export2Csv(job, list, allColumns(1), fb));
        // The exporter must show the very same text as the window's check, as its only box, and
        // stop before the file is created.
        QCOMPARE(f.boxes.texts(), QStringList{message});
        QCOMPARE(f.boxes.shown().front().icon, MsgBox::Icon::Information);
        QVERIFY(!QFile::exists(job.path));
    }
};

QTEST_MAIN(TestExportCsv)
#include "test_exportcsv.moc"
