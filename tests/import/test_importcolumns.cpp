// Column choice for import files, and the list backups read back as preview rows.

#include "importcolumns.h"
#include "importfile.h"
#include "importrules.h"
#include "text/cp1252.h"

#include <QTest>

using namespace ImportColumns;

// Checks which import column is preselected by name and how saved backups come back as preview
// rows. Each _data slot fills a table, and Qt Test runs the slot of the same name without the
// suffix once per row. The first tests look at the choice by name alone, while the last one takes
// raw bytes through decoding, splitting and column mapping together.
class TestImportColumns : public QObject {
    Q_OBJECT
private slots:
    void candidates_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("candidates");
        QTest::addColumn<int>("chosen");
        const QStringList cols{"Vorname", "Name", "Nummer", "Handy", kNotUsed};
        // The result is a position in cols, or -1. "Vorname" at 0 ends in "name" but is passed
        // over, so a candidate has to match the whole entry.
        QTest::newRow("built-in found") << cols << "Name|Nachname" << 1;
        QTest::newRow("letter case ignored") << cols << "NUMMER" << 2;
        // Candidates are parted by | and earlier ones win: "Name" gives 1 although "Handy" at 3
        // would match too.
        QTest::newRow("built-in beats stored") << cols << "Name|Nachname|Handy" << 1;
        QTest::newRow("stored when no built-in") << cols << "Jahrestag|Handy" << 3;
        QTest::newRow("stored not used") << cols << "Jahrestag|<nicht verwenden>" << 4;
        QTest::newRow("nothing matches") << cols << "Jahrestag|Geburtstag" << -1;
        // The text after the last | is an empty candidate, which must not pick the empty entry at
        // 0.
        QTest::newRow("empty stored matches nothing") << QStringList{"", "a"} << "Jahrestag|" << -1;
    }
    void candidates() {
        QFETCH(QStringList, entries);
        QFETCH(QString, candidates);
        QFETCH(int, chosen);
        QCOMPARE(SelectFromCandidates(entries, candidates), chosen);
    }

    // The header has its seven columns in the order of the candidate lists, so list i has to find
    // position i.
    void vcfBackupPreselectsEveryColumn() {
        const QStringList header{"Nachname",    "Vorname", "Telefon",  "Tel. (Mobil)",
                                 "Tel. (Büro)", "Email",   "Jahrestag"};
        QList<int> chosen;
        for (int i = 0; i < 7; ++i)
            chosen << SelectFromCandidates(header, DefaultCandidatesVcf(i));
        QCOMPARE(chosen, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    }

    // The ending is compared without regard to letter case, and the flag picks between two sets of
    // names. Another ending gives an empty text.
    void fixedNames() {
        QCOMPARE(FixedHeader("/x/backup.Tel", false),
                 QStringLiteral("\"Name\",\"Nummer\",\"Jahrestag\""));
        QCOMPARE(FixedHeader("/x/backup.tel", true),
                 QStringLiteral("\"Nachname\",\"Telefon\",\"Jahrestag\""));
        QCOMPARE(FixedHeader("/x/backup.csv", true), QString());
    }

    // The three backup layouts of the main window, read back through the import's reader
    // with the columns the preselection picks, give the rows that were saved.
    void backupsReadBack_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("enclosing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QStringList>("row");
        // A • in the file comes back as a quote in the preview. Only the first three of the six
        // fields are mapped.
        QTest::newRow("phone book .tel")
            << cp1252::fromUnicode(QStringLiteral(
                   "\"Max •Mo• Müller\",\"0891234\",\"24.12  18:00\",\"Optisch\",\"Ja\","
                   "\"Melodie 3\"\r\n"))
            << ","
            << "\"" << int(PreviewKind::OneNumber) << QList<int>{0, 1, 2}
            << QStringList{"Max \"Mo\" Müller", "0891234", "24.12  18:00"};
        // The quote in le"na is followed by n and not by a separator, so it stays part of the
        // address.
        QTest::newRow("vCard list CSV, bare inner quote")
            << cp1252::fromUnicode(QStringLiteral(
                   "\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. (Büro)\","
                   "\"Email\",\"Jahrestag\"\r\n\"Berg\",\"Lena\",\"089\",\"0171\",\"\","
                   "\"le\"na@x.de\",\"17.05.1970  08:30\"\r\n"))
            << ","
            << "\"" << int(PreviewKind::Vcf) << QList<int>{0, 1, 2, 3, 4, 5, 6}
            << QStringList{"Berg", "Lena", "089", "0171", "", "le\"na@x.de", "17.05.1970  08:30"};
        // Without an enclosing text each tab cuts, so two tabs in a row give the empty mobile
        // number. The eighth column, LUID, is not mapped.
        QTest::newRow("automatic vCard backup with tabs")
            << cp1252::fromUnicode(
                   QStringLiteral("Nachname\tVorname\tTelefon\tTel. (Mobil)\tTel. "
                                  "(Büro)\tEmail\tJahrestag\tLUID\r\n"
                                  "Straße\tJörg\t089\t\t0911\tj@x.de\t17.05.1970  08:30\t5\r\n"))
            << "\t"
            << "" << int(PreviewKind::Vcf) << QList<int>{0, 1, 2, 3, 4, 5, 6}
            << QStringList{"Straße", "Jörg", "089", "", "0911", "j@x.de", "17.05.1970  08:30"};
    }
    void backupsReadBack() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sep);
        QFETCH(QString, enclosing);
        QFETCH(int, kind);
        QFETCH(QList<int>, columns);
        QFETCH(QStringList, row);
        const ImportFile::Table t =
            ImportFile::ParseText(ImportFile::DecodeText(bytes), sep.at(0), enclosing);
        FileMapping m;
        for (int i = 0; i < columns.size(); ++i)
            m.column[i] = columns[i];
        m.telFile = kind == int(PreviewKind::OneNumber);
        const QList<PreviewRow> rows = RowsFromTable(t, PreviewKind(kind), m);
        // The vCard texts begin with a header line and the phone book text does not; the saved row
        // is the last one in each.
        const PreviewRow& last = rows.last();
        QStringList got;
        for (int i = 0; i < row.size(); ++i)
            got << last.cells[i];
        QCOMPARE(got, row);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestImportColumns)
#include "test_importcolumns.moc"
