// End to end: a vCard phone book of tricky entries is read from the simulated handset
// (in-process, over the OBEX client), shown in a list like the main window's, and exported
// through the window to all four destinations; each file is read back by its own reader and
// must hold the list's texts.

#include "exportfixture.h"
#include "frmexport.h"
#include "link/mdlkommunikation.h"

#include "clsmmc.h"
#include "link/ecomm.h"
#include "obexserver.h"
#include "registrystore.h"
#include "simhandset.h"
#include "simport.h"
#include "vcfcoders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <optional>

namespace {

// Tricky texts: markup characters, quotes, separators, a TAB, blanks at both ends,
// umlauts, numbers with a leading "0" and "+".
const QByteArray kPhoneBook =
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=84rger & S=C3=B6hne;J=C3=BCrgen\r\n"
    "TEL;HOME:0891234\r\nTEL;CELL:+49171234\r\nEMAIL:a&b@example.org\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N:Tom <Chef>;\"Bob\", Jr.\r\nTEL;WORK:+4930123\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N:  Leer  ;Semi\\;kolon\r\nTEL;HOME:0049 89\r\nBDAY:1970-05-17T08:30\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N:Tab\there;=1+1\r\nTEL;CELL:01701234\r\n"
    "END:VCARD\r\n";

// The order matches the row indexes 0 to 7 that rowsOf fills, so a caption moved here needs its
// index moved there. The eighth, LUID, is the column handed to formPresent as {8}, and it is
// absent from the expected cells.
const QStringList kHeaders{QStringLiteral("Nachname"),    QStringLiteral("Vorname"),
                           QStringLiteral("Telefon"),     QStringLiteral("Tel. (Mobil)"),
                           QStringLiteral("Tel. (Büro)"), QStringLiteral("Email"),
                           QStringLiteral("Jahrestag"),   QStringLiteral("LUID")};

// The list rows of the decoded phone book text: one row per card, in the card order.
QList<QStringList> rowsOf(const QString& text) {
    // A row enters the result at its END:VCARD line, so a card cut off before that line yields no
    // row.
    QList<QStringList> rows;
    QStringList row;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // The name is everything before the colon, parameters included, so "N;CHARSET=UTF-8" would
        // not match "N": the text has to arrive already decoded. A line without a colon gives -1,
        // for which left() returns the whole line; the empty piece after the last CR LF therefore
        // matches no branch.
        const QString name = line.left(colon).toUpper();
        const QString value = line.mid(colon + 1);
        if (line == QLatin1String("BEGIN:VCARD")) {
            // Eight fresh empty cells per card keep a property that is absent from this card, such
            // as EMAIL in the second one, from showing the value of the card before.
            row = QStringList(8, QString());
        } else if (line == QLatin1String("END:VCARD")) {
            rows << row;
        } else if (name == QLatin1String("N")) {
            // The first unescaped ";" parts last and first name.
            qsizetype split = -1;
            // A backslash also skips the character after it, so an escaped ";" is not taken for
            // the separator. In "a\;b;c" the backslash at 1 jumps over the ";" at 2, and the split
            // lands on 4.
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == QLatin1Char('\\')) {
                    ++i;
                } else if (value[i] == QLatin1Char(';')) {
                    split = i;
                    break;
                }
            }
            // Splitting comes before unescaping, because afterwards an escaped ";" could no longer
            // be told from the separator. Without a separator the whole value is the last name and
            // the first name stays empty.
            row[0] = VcfUnescape(split < 0 ? value : value.left(split));
            row[1] = split < 0 ? QString() : VcfUnescape(value.mid(split + 1));
        } else if (name == QLatin1String("TEL;HOME")) {
            row[2] = value;
        } else if (name == QLatin1String("TEL;CELL")) {
            row[3] = value;
        } else if (name == QLatin1String("TEL;WORK")) {
            row[4] = value;
        } else if (name == QLatin1String("EMAIL")) {
            row[5] = value;
        } else if (name == QLatin1String("BDAY")) {
            // Cuts by fixed positions: "1970-05-17T08:30" gives "17" from 8, "05" from 5, "1970"
            // from 0 and "08:30" from 11, joined to "17.05.1970  08:30" with two blanks before the
            // time.
            row[6] = value.mid(8, 2) + QLatin1Char('.') + value.mid(5, 2) + QLatin1Char('.') +
                     value.left(4) + QStringLiteral("  ") + value.mid(11, 5);
        } else if (name == QLatin1String("X-IRMC-LUID")) {
            // No card in kPhoneBook carries this property; it joins the text on the way through
            // the simulated handset.
            row[7] = value;
        }
    }
    return rows;
}

// Builds what the exported files must hold: the first cells of each row, trimmed, so "  Leer  " is
// expected as "Leer". A row shorter than the asked number of columns is filled up with empty
// cells, because value() returns an empty string past the end.
QList<QStringList> trimmedColumns(const QList<QStringList>& rows, int columns) {
    QList<QStringList> out;
    for (const QStringList& r : rows) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << TrimBlanks(r.value(c));
        out << cells;
    }
    return out;
}

} // namespace

class TestExportE2e : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Qt Test also runs this after a failed check has left the test function early, so the
    // operation ends in either case.
    void cleanup() { m_op.reset(); }
    void vcardPhoneBookToAllFourFiles() {
        ExportFixture f;
        // The program's settings and the simulated handset are set up separately and have to
        // agree: phone type 8 here and in SimConfig, the same line settings here and in the port's
        // Configure.
        Sy.PhoneType = 8;
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        RegistryStore::setFileForTests(f.path(QStringLiteral("registry.ini")));
        SimConfig sc;
        sc.phoneType = 8;
        SimHandset handset(sc);
        ObexServer server;
        handset.setDataPeer(&server);
        // The owner's card has no row in the list.
        server.phoneBook().vcard.ownerCard = false;
        qsizetype from = 0;
        // Hands the cards over one by one. The 11 is the length of "END:VCARD" plus CR LF, so the
        // cut falls just behind the terminator; the loop relies on the text ending with one, since
        // that is what moves "from" to the end.
        while (from < kPhoneBook.size()) {
            const qsizetype end = kPhoneBook.indexOf("END:VCARD\r\n", from) + 11;
            server.phoneBook().addEntry(kPhoneBook.mid(from, end - from));
            from = end;
        }
        SimPort port(handset);
        port.Configure(QStringLiteral("115200,N,8,1"));
        port.Open(QStringLiteral("sim"));
        setEComm(&port);

        clsMmc mmc;
        QString text;
        QVERIFY(mmc.Online(0));
        QVERIFY(mmc.VcxRead(0, text));
        QVERIFY(mmc.Offline());
        // The link holds a plain pointer to the port, which is a local variable of this test, so
        // it is taken back once the connection is closed.
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());

        const QList<QStringList> rows = rowsOf(text);
        // Four cards must give four rows; the checks below pin the list's texts before any export,
        // so that a later mismatch points to the export and not to the reading.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0][0], QStringLiteral("Ärger & Söhne"));
        QCOMPARE(rows[1][1], QStringLiteral("\"Bob\", Jr."));
        // Blanks at both ends survive the reading; trimming happens only on export.
        QCOMPARE(rows[2][0], QStringLiteral("  Leer  "));
        QCOMPARE(rows[2][1], QStringLiteral("Semi;kolon"));
        QCOMPARE(rows[2][6], QStringLiteral("17.05.1970  08:30"));
        QVERIFY(!rows[3][7].isEmpty());
        // The reader turns a control character inside a value into a blank.
        QCOMPARE(rows[3][0], QStringLiteral("Tab here"));
        QCOMPARE(rows[3][1], QStringLiteral("=1+1"));

        QTreeWidget lvwVCF;
        lvwVCF.setObjectName(QStringLiteral("lvwVCF"));
        lvwVCF.setHeaderLabels(kHeaders);
        // The parent in the constructor appends the item to the list and gives the list its
        // ownership.
        for (const QStringList& r : rows)
            new QTreeWidgetItem(&lvwVCF, r);
        const QList<QStringList> expected = trimmedColumns(rows, 7);

        frmExport w;
        w.formPresent(&lvwVCF, QStringLiteral("Telefonbuch"), {8}, {}, 0);
        w.show();
        // With the header off, the first row of each file is a data row, which is what the
        // expected rows hold.
        w.chkUseHeader->setChecked(false);
        const QString csv = f.path(QStringLiteral("Telefonbuch.csv"));
        const QString html = f.path(QStringLiteral("Telefonbuch.html"));
        w.txtCsvPath->setText(csv);
        w.txtHtmlDestPath->setText(html);
        // Index 3 is the semicolon with quotes, so the reader below is told "quoted" and ";".
        w.cmbCsvSep->setCurrentIndex(3);

        // CSV
        w.optDest[2]->setChecked(true);
        // One answer is enough for the whole test: the CSV export reports its success in a box,
        // while the other three end without one, as the last check confirms.
        f.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        QCOMPARE(jsonRows(readBack({QStringLiteral("csv"), csv, QStringLiteral("quoted"),
                                    QStringLiteral(";")})
                              .array()),
                 expected);
        // HTML
        w.optDest[3]->setChecked(true);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        QList<QStringList> htmlCells;
        for (const QJsonValue& r : readBack({QStringLiteral("html"), html})
                                       .object()
                                       .value(QStringLiteral("rows"))
                                       .toArray())
            htmlCells << jsonRows({r.toObject().value(QStringLiteral("cells"))}).value(0);
        QCOMPARE(htmlCells, expected);
        QProcess tidy;
        tidy.start(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e"), html});
        // tidy exits with 0 only if it has neither warnings nor errors.
        QVERIFY(tidy.waitForFinished(30000));
        QCOMPARE(tidy.exitCode(), 0);
        // Spreadsheet and document
        w.optDest[0]->setChecked(true);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        w.optDest[1]->setChecked(true);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);

        // The launcher lists the files in the order of the clicks. The paths of the spreadsheet
        // and the document are not set by this test, so they are taken from this list.
        QCOMPARE(f.launcher.openedFiles.size(), size_t(4));
        QCOMPARE(f.launcher.openedFiles[0], csv);
        QCOMPARE(f.launcher.openedFiles[1], html);
        const QString xlsx = f.launcher.openedFiles[2];
        const QString docx = f.launcher.openedFiles[3];
        QVERIFY(xlsx.endsWith(QLatin1String(".xlsx")));
        QVERIFY(docx.endsWith(QLatin1String(".docx")));
        const QJsonObject sheet = readBack({QStringLiteral("xlsx"), xlsx}).object();
        QCOMPARE(jsonRows(sheet.value(QStringLiteral("cells")).toArray()), expected);
        const QJsonObject doc = readBack({QStringLiteral("docx"), docx}).object();
        QVERIFY(doc.value(QStringLiteral("landscape")).toBool());
        QCOMPARE(jsonRows(doc.value(QStringLiteral("tables"))
                              .toArray()
                              .at(0)
                              .toObject()
                              .value(QStringLiteral("cells"))
                              .toArray()),
                 expected);
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Export erfolgreich abgeschlossen.")});
    }
};

QTEST_MAIN(TestExportE2e)
#include "test_export_e2e.moc"
