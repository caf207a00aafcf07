// Import files as tables: encodings, line ends, the two ways of splitting, column names.

#include "fixtures/hostilefiles.h"
#include "importfile.h"
#include "text/cp1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ImportFile;

// Checks how an import file becomes a table of cells. Bytes are decoded to text, the text is split
// either plainly at the separator or with regard to enclosing characters, and the first row sets
// the width for the rows after it. Many tests hand text straight to the splitter, while those on
// refusals, column names and the cache go through real files in one temporary folder shared by the
// whole class. Reading a file also has limits on size, rows and columns, and their exact edges are
// tested here.
class TestImportFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Replaces a file of the same name and returns its path, or an empty text if it cannot be
    // opened. The file is closed when f goes out of scope, so the bytes are on hand before the
    // caller reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return path;
    }

private slots:
    // The same line in three encodings has to give the same three cells. The euro sign matters
    // because it is the single byte 0x80 in Windows-1252 but three bytes in UTF-8.
    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("Müller;Straße 5;€\r\n");
        QTest::newRow("cp1252") << cp1252::fromUnicode(text);
        QTest::newRow("utf8") << text.toUtf8();
        // The mark at the start must be dropped, or it would become part of the first cell and
        // "Müller" would no longer compare equal.
        QTest::newRow("utf8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    void encodings() {
        QFETCH(QByteArray, bytes);
        Table t = ParseText(DecodeText(bytes), u';', QString());
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.row(0), (QStringList{QStringLiteral("Müller"), QStringLiteral("Straße 5"),
                                        QStringLiteral("€")}));
    }

    // 0xE4 would open a three-byte sequence in UTF-8, but the b after it cannot continue one, so
    // the text is read as Windows-1252. The b is written as \x62 because a plain b would be taken
    // as another digit of the escape before it.
    void asciiOnlyStaysCp1252() {
        // A byte >= 0x80 that is no valid UTF-8 means Windows-1252.
        QCOMPARE(DecodeText(QByteArray("a\xE4\x62")), QStringLiteral("aäb"));
    }

    void lineEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::newRow("crlf") << "a,1\r\nb,2\r\n" << 2;
        QTest::newRow("cr") << "a,1\rb,2\r" << 2;
        // The last line has no line end and still counts as a row.
        QTest::newRow("lf") << "a,1\nb,2" << 2;
        // Empty lines are dropped between rows as well as at the end, so the six line ends here
        // leave two rows.
        QTest::newRow("empty lines dropped") << "a,1\r\n\r\n\nb,2\r\n\r\n" << 2;
        QTest::newRow("nothing") << "" << 0;
    }
    // Plain and quoted splitting have to agree on the number of rows, so every text runs through
    // both.
    void lineEnds() {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QCOMPARE(ParseText(text, u',', QString()).rowCount(), rows);
        QCOMPARE(ParseText(text, u',', QStringLiteral("\"")).rowCount(), rows);
    }

    // Rows marked "python" give what Python's csv module reads from the same text.
    void quotedSplitting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("python: plain") << "a,b,c\r\n1,2,3\r\n"
                                       << QList<QStringList>{{"a", "b", "c"}, {"1", "2", "3"}};
        QTest::newRow("python: separator in quotes") << "\"a,b\",c\r\n"
                                                     << QList<QStringList>{{"a,b", "c"}};
        QTest::newRow("python: doubled quote") << "\"say \"\"hi\"\"\",x\r\n"
                                               << QList<QStringList>{{"say \"hi\"", "x"}};
        // A line break between quotes belongs to the cell and must not start a new row.
        QTest::newRow("python: line break in quotes") << "\"line1\nline2\",x\r\n"
                                                      << QList<QStringList>{{"line1\nline2", "x"}};
        QTest::newRow("python: mixed quoting") << "\"a\",b,\"c\"\n"
                                               << QList<QStringList>{{"a", "b", "c"}};
        // A quote opens a field only at its start; here the field begins with a, so the quote is
        // plain text.
        QTest::newRow("python: quote inside unquoted field") << "a\"b,c\n"
                                                             << QList<QStringList>{{"a\"b", "c"}};
        QTest::newRow("python: empty fields") << ",,\n" << QList<QStringList>{{"", "", ""}};
        QTest::newRow("python: quoted empty") << "\"\",x\n" << QList<QStringList>{{"", "x"}};
        // A quote closes the field only when a separator, a line end or the end of the text
        // follows, with blanks allowed in between. The quote after Mo is followed by a blank and
        // then M, so it stays.
        QTest::newRow("bare inner quote stays a character")
            << "\"Max \"Mo\" M\",x\r\n"
            << QList<QStringList>{{"Max \"Mo\" M", "x"}};
        QTest::newRow("quote before end of text closes")
            << "\"a\",\"b\"" << QList<QStringList>{{"a", "b"}};
        // Two quotes right before a separator are a data quote and the closing one. Read as a
        // doubled quote, they would leave the field open and it would swallow the comma and the
        // next name.
        QTest::newRow("data quote at the end, then the closing one")
            << "\"Meier \"Chef\"\",\"Max\",\"0892\"\r\n"
            << QList<QStringList>{{"Meier \"Chef\"", "Max", "0892"}};
        // The first quote opens the field. The second is followed by C, so it is data and does not
        // make the field empty.
        QTest::newRow("data quote at the start") << "\"\"Chef\" Meier\",\"0892\"\r\n"
                                                 << QList<QStringList>{{"\"Chef\" Meier", "0892"}};
        // Four quotes are an opening one, a doubled one that stands for a single quote, and a
        // closing one.
        QTest::newRow("only a quote between quotes") << "\"\"\"\",x\r\n"
                                                     << QList<QStringList>{{"\"", "x"}};
        // The same rule as before a separator holds at a line end: the second quote closes, and
        // "b" starts a row of its own.
        QTest::newRow("data quote before the line end")
            << "\"a\",\"Ende \"\"\r\n\"b\",\"c\"\r\n"
            << QList<QStringList>{{"a", "Ende \""}, {"b", "c"}};
        // If the blank kept the quote from closing, the line break and Bernd's row would end up
        // inside the number.
        QTest::newRow("blank after the closing quote: the next line stays a row")
            << "\"Anna\",\"089\" \r\n\"Bernd\",\"090\"\r\n"
            << QList<QStringList>{{"Anna", "089"}, {"Bernd", "090"}};
        QTest::newRow("spaces before the separator dropped") << "\"a\"  ,\"b\"\n"
                                                             << QList<QStringList>{{"a", "b"}};
        // Of the three quotes after a, the first two are a doubled quote and the third closes the
        // field, which gives a".
        QTest::newRow("python: doubled quote before the separator")
            << "\"a\"\"\",b\n"
            << QList<QStringList>{{"a\"", "b"}};
    }
    void quotedSplitting() {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(SplitQuotedRecords(text, u','), expected);
        // The table reads alike, its rows cut to the first one's width; with a cell kept
        // aside before, so that a cell's own text must start where it was put.
        QList<QStringList> cut = expected;
        // SplitQuotedRecords() returns rows in full, but the table cuts them to the width of the
        // first row, so the expected rows are cut in the same way.
        for (QStringList& row : cut)
            row = row.mid(0, expected[0].size());
        QCOMPARE(ParseText(text, u',', QStringLiteral("\"")).rows(), cut);
        // Builds a first row as wide as the expected one, for two columns "x""y","x""y". Its
        // doubled quotes must be reduced to one, so its cells differ from the text in the file.
        // mid(1) then takes this row off again.
        const QString before =
            QStringList(expected[0].size(), QStringLiteral("\"x\"\"y\"")).join(u',') + "\r\n";
        QCOMPARE(ParseText(before + text, u',', QStringLiteral("\"")).rows().mid(1), cut);
    }

    // Whatever the separator, it ends a quoted field right after the closing quote.
    void separatorAfterClosingQuote_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("sep");
        QTest::addColumn<QList<QStringList>>("expected");
        const QList<QStringList> ab{{"a", "b"}, {"c", "d"}};
        QTest::newRow("tab") << "\"a\"\t\"b\"\r\n\"c\"\t\"d\"\r\n" << QChar(u'\t') << ab;
        // Blanks between the closing quote and a tab are dropped, however many there are.
        QTest::newRow("spaces, then a tab") << "\"a\"  \t\"b\"\n\"c\" \t\"d\"\n"
                                            << QChar(u'\t') << ab;
        QTest::newRow("semicolon") << "\"a\";\"b\"\n\"c\";\"d\"\n" << QChar(u';') << ab;
        QTest::newRow("comma") << "\"a\",\"b\"\n\"c\",\"d\"\n" << QChar(u',') << ab;
        QTest::newRow("blank") << "\"a\" \"b\"\n\"c\" \"d\"\n" << QChar(u' ') << ab;
        // When the blank is itself the separator, it must not be skipped as padding: the first one
        // ends "a" and the second ends an empty field.
        QTest::newRow("blank: an empty field between two")
            << "\"a\"  \"b\"\n"
            << QChar(u' ') << QList<QStringList>{{"a", "", "b"}};
        QTest::newRow("another character") << "\"a\"|\"b\"\n\"c\"|\"d\"\n" << QChar(u'|') << ab;
        QTest::newRow("tab inside the quotes stays")
            << "\"a\tx\"\t\"b\"\n"
            << QChar(u'\t') << QList<QStringList>{{"a\tx", "b"}};
    }
    void separatorAfterClosingQuote() {
        QFETCH(QString, text);
        QFETCH(QChar, sep);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(SplitQuotedRecords(text, sep), expected);
        Table t = ParseText(text, sep, QStringLiteral("\""));
        // The column count has to come from the same splitting as the rows, otherwise cells could
        // be looked up by a wrong width.
        QCOMPARE(t.columns, int(expected[0].size()));
        QCOMPARE(t.rows(), expected);
    }

    void partSplitting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("enclosing");
        QTest::addColumn<QList<QStringList>>("expected");
        // With an empty enclosing text quotes have no meaning and stay in the cells.
        QTest::newRow("quote option off keeps quotes")
            << "\"a\",\"b\"\n"
            << "" << QList<QStringList>{{"\"a\"", "\"b\""}};
        // The first line sets the width to three. The line "1" is not filled up with empty cells,
        // and the 4 of the last line is lost.
        QTest::newRow("short line kept short, long line cut")
            << "a;b;c\n1\n1;2;3;4\n"
            << "" << QList<QStringList>{{"a", "b", "c"}, {"1"}, {"1", "2", "3"}};
    }
    void partSplitting() {
        QFETCH(QString, text);
        QFETCH(QString, enclosing);
        QFETCH(QList<QStringList>, expected);
        // The separator is not a data column: a text with a semicolon is split there, any other at
        // the comma.
        const QChar sep = text.contains(u';') ? u';' : u',';
        QCOMPARE(ParseText(text, sep, enclosing).rows(), expected);
    }

    void multiCharacterEnclosing() {
        // "<<" around every field: lines cut at "<<;<<", and the text goes from every cell.
        const Table t =
            ParseText(QStringLiteral("<<a<<;<<b<<\n<<1<<;<<2<<\n"), u';', QStringLiteral("<<"));
        // Cutting <<a<<;<<b<< at <<;<< leaves <<a and b<<; taking out the enclosing text then
        // gives a and b.
        QCOMPARE(t.columns, 2);
        QCOMPARE(t.rows(), (QList<QStringList>{{"a", "b"}, {"1", "2"}}));
    }

    // Counting separators in the header without regard to quotes would give three columns, while
    // the rows have two.
    void quotedColumnCountMatchesRows() {
        // A separator inside a quoted column name: header and rows count alike.
        const Table t = ParseText(QStringLiteral("\"Name, voll\",\"Nummer\"\r\n\"Berg, Lena\","
                                                 "\"0891234\"\r\n"),
                                  u',', QStringLiteral("\""));
        QCOMPARE(t.columns, 2);
        QCOMPARE(t.row(1), (QStringList{"Berg, Lena", "0891234"}));
    }

    // Byte 0x95, decimal 149, is • in Windows-1252. The table keeps it as that character and does
    // not turn it into a quote. The two blanks between date and time must survive too.
    void telBackupWith149() {
        QByteArray line(
            "\"Max \x95Mo\x95\",\"0891234\",\"24.12  18:00\",\"Optisch\",\"\",\"\"\r\n");
        const QString path = write("b.tel", line);
        Table t;
        QCOMPARE(ReadTable(path, u',', QStringLiteral("\""), t), ReadError::None);
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.cell(0, 0), QStringLiteral("Max •Mo•"));
        QCOMPARE(t.cell(0, 2), QStringLiteral("24.12  18:00"));
    }

    // The first column names the kind of file that refusedFiles() creates, and error is the
    // ReadError expected for it as an int.
    void refusedFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("enclosing");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "missing"
                                 << "" << int(ReadError::Missing);
        QTest::newRow("folder") << "folder"
                                << "" << int(ReadError::NotRegular);
        QTest::newRow("too large") << "large"
                                   << "" << int(ReadError::TooLarge);
        QTest::newRow("too many rows") << "rows"
                                       << "" << int(ReadError::TooManyRows);
        // The limits are inclusive: kMaxRows rows and 256 columns are still read, and one more of
        // either is refused.
        QTest::newRow("exactly the row limit") << "limit"
                                               << "" << int(ReadError::None);
        QTest::newRow("exactly the column limit") << "256 columns"
                                                  << "" << int(ReadError::None);
        QTest::newRow("quoted: exactly the column limit") << "256 columns"
                                                          << "\"" << int(ReadError::None);
        QTest::newRow("one column too many") << "257 columns"
                                             << "" << int(ReadError::TooManyColumns);
        QTest::newRow("quoted: one column too many") << "257 columns"
                                                     << "\"" << int(ReadError::TooManyColumns);
        // Each of these files is tried with plain and with quoted splitting, because both have to
        // stop at the limits. The mode in front keeps the row names apart.
        for (const QString& enclosing : {QString(), QStringLiteral("\"")}) {
            const QByteArray mode = enclosing.isEmpty() ? "plain: " : "quoted: ";
            QTest::newRow(mode + "fifo") << "fifo" << enclosing << int(ReadError::NotRegular);
            QTest::newRow(mode + "link to fifo")
                << "link to fifo" << enclosing << int(ReadError::NotRegular);
            // The link itself is harmless to look at, but its target is a device that never
            // reaches an end, so the kind of the target has to decide.
            QTest::newRow(mode + "link to /dev/zero")
                << "link to /dev/zero" << enclosing << int(ReadError::NotRegular);
            QTest::newRow(mode + "200 MB sparse")
                << "200 MB sparse" << enclosing << int(ReadError::TooLarge);
            // 200,000 separators would make 200,001 cells in a single row, far above the 256
            // allowed.
            QTest::newRow(mode + "one line of 200,000 separators")
                << "200000 separators" << enclosing << int(ReadError::TooManyColumns);
            QTest::newRow(mode + "1 M short lines")
                << "1 M short lines" << enclosing << int(ReadError::TooManyRows);
        }
    }
    void refusedFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, enclosing);
        QFETCH(int, error);
        QString path = m_dir.filePath(kind);
        // The folder is shared by all data rows and a kind can come twice, as "256 columns" does,
        // so what an earlier row left is removed first.
        QFile::remove(path);
        // Creates the file for the kind. For "256 columns" the first three characters give the
        // number, and 255 separators make 256 cells. "missing" creates nothing. Kinds not handled
        // here go to HostileFiles::Make() with the row name in hex, which has no blanks or slashes
        // and differs between the plain and the quoted run.
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "large")
            path = write(kind, QByteArray(int(kMaxFileBytes + 1), 'a'));
        else if (kind == "rows")
            path = write(kind, QByteArray("a;1\n").repeated(kMaxRows + 1));
        else if (kind == "limit")
            path = write(kind, QByteArray("a;1\n").repeated(kMaxRows));
        else if (kind.endsWith("columns"))
            path = write(kind, QByteArray(";").repeated(kind.left(3).toInt() - 1) + "\n1;2\n");
        else if (kind != "missing")
            path = HostileFiles::Make(m_dir.path(), kind,
                                      QByteArray(QTest::currentDataTag()).toHex(), ';');
        // An empty path means that the file could not be set up; stopping here keeps that from
        // looking like a wrong ReadError.
        QVERIFY(!path.isEmpty());
        Table t;
        QCOMPARE(int(ReadTable(path, u';', enclosing, t)), error);
        // A refused file must not leave a partly filled table behind. Of the errors tested here,
        // only a missing file has no message text.
        if (error != int(ReadError::None)) {
            QCOMPARE(t.rowCount(), 0);
            QCOMPARE(ErrorText(ReadError(error), path).isEmpty(), error == int(ReadError::Missing));
        }
        // The column names refuse what cannot give names; a long file still has its first line.
        bool empty = false;
        ReadError headerError = ReadError::None;
        const QStringList names =
            HeaderColumns(path, u';', enclosing, QString(), empty, headerError);
        // Too many rows is the one refusal that does not apply to the column names, since they
        // need just the first line. The other errors are expected unchanged, and the list of names
        // is then empty.
        const bool rowsOnly = error == int(ReadError::TooManyRows);
        QCOMPARE(int(headerError), rowsOnly ? int(ReadError::None) : error);
        QCOMPARE(names.isEmpty(), !rowsOnly && error != int(ReadError::None));
    }

    // The path contains %1 on purpose: if it were filled into a message before the limit, the
    // limit would land in the file name. A missing file is left out, as it has no text.
    void refusalTexts_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("not a file") << int(ReadError::NotRegular)
                                    << "/t/a%1.csv ist keine normale Datei und kann nicht "
                                       "importiert werden.";
        QTest::newRow("too large")
            << int(ReadError::TooLarge)
            << "Die Datei /t/a%1.csv ist zu groß für den Import (höchstens 16 MB).";
        QTest::newRow("rows") << int(ReadError::TooManyRows)
                              << "Die Datei /t/a%1.csv hat zu viele Zeilen für den Import "
                                 "(höchstens 32767).";
        QTest::newRow("columns") << int(ReadError::TooManyColumns)
                                 << "Die Datei /t/a%1.csv hat zu viele Spalten für den Import "
                                    "(höchstens 256).";
    }
    void refusalTexts() {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(ErrorText(ReadError(error), QStringLiteral("/t/a%1.csv")), text);
    }

    void header_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("enclosing");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("firstLineEmpty");
        QTest::newRow("quoted header") << QByteArray("\"Name\",\"Nummer\"\r\nx,1\r\n") << "h.csv"
                                       << "\"" << QStringList{"Name", "Nummer"} << false;
        // Here the enclosing text is a set of characters: [ and ] are each removed from the names,
        // although "[]" never stands in the line as a whole.
        QTest::newRow("enclosing characters removed one by one")
            << QByteArray("[Name];[Nummer]\n") << "h.csv"
            << "[]" << QStringList{"Name", "Nummer"} << false;
        // A single column leaves nothing to choose from, so the list is empty, but the first line
        // is not reported as empty.
        QTest::newRow("one column offers nothing") << QByteArray("Name\nBerg\n") << "h.csv"
                                                   << "" << QStringList{} << false;
        // The empty line is not skipped in favour of the next one; the flag tells this case apart
        // from a header with one column.
        QTest::newRow("empty first line") << QByteArray("\nName,Nummer\n") << "h.csv"
                                          << "" << QStringList{} << true;
        // This file starts with data and has no header, so the names come from the fixed text and
        // not from "Berg" and "089".
        QTest::newRow("tel backup has fixed names")
            << QByteArray("\"Berg\",\"089\",\"\",\"\",\"\",\"\"\r\n") << "h.TEL"
            << "\"" << QStringList{"Name", "Nummer", "Jahrestag"} << false;
    }
    void header() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, enclosing);
        QFETCH(QStringList, columns);
        QFETCH(bool, firstLineEmpty);
        const QString path = write(name, bytes);
        // The fixed names are passed as a quoted line parted by commas, which is split like a
        // header read from the file.
        const QString fixed =
            name.endsWith("TEL") ? QStringLiteral("\"Name\",\"Nummer\",\"Jahrestag\"") : QString();
        bool empty = false;
        ReadError error = ReadError::None;
        // The semicolon is used only when the bytes contain no comma.
        const QChar sep = bytes.contains(';') && !bytes.contains(',') ? u';' : u',';
        QCOMPARE(HeaderColumns(path, sep, enclosing, fixed, empty, error), columns);
        QCOMPARE(empty, firstLineEmpty);
    }

    // The table handed out has to match the path, the separator and the current contents of the
    // file. Split at a comma, "a;1" is one column, so a table kept from the semicolon run would
    // show up as two.
    void cacheFollowsTheFile() {
        const QString path = write("c.csv", "a;1\n");
        Cache cache;
        ReadError e;
        const Table* first = cache.get(path, u';', QString(), e);
        QVERIFY(first);
        QCOMPARE(first->rowCount(), 1);
        // Same file, other separator: read again.
        QCOMPARE(cache.get(path, u',', QString(), e)->columns, 1);
        // Overwrites the file under the same path, from one line to three; the row count shows
        // whether the new contents were read.
        write("c.csv", "a;1\nb;2\nc;3\n");
        QCOMPARE(cache.get(path, u';', QString(), e)->rowCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestImportFile)
#include "test_importfile.moc"
