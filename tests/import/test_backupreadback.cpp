// The phone book's, provider list's and vCard list's backups, written by the phone-book code
// with hard names, read back to the rows that were written. (The vCard list writes quotes
// bare, so two quotes in a row, or a quote with only blanks before the separator, inside a
// name cannot come back from it.)

#include "filedialogs.h"
#include "fixtures/importhost.h"
#include "frmimportpb.h"
#include "msgbox.h"
#include "pbbackup.h"
#include "settings/sy.h"
#include "vcfcsv.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Names with quotes at the start, in the middle and at the end, separators, umlauts, "%".
const QStringList& hardNames() {
    static const QStringList names{
        QStringLiteral("\"Chef\" Meier"), QStringLiteral("Meier \"Chef\""),
        QStringLiteral("Me\"ier"),        QStringLiteral("Zitat \""),
        QStringLiteral("\"A\""),          QStringLiteral("Berg, Lena; Dr."),
        QStringLiteral("Müller Jörg ß"),  QStringLiteral("50%1 Rabatt %2")};
    return names;
}

QList<QStringList> previewTexts(const QTreeWidget* list, int columns) {
    QList<QStringList> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << list->topLevelItem(i)->text(c);
        out << row;
    }
    return out;
}

} // namespace

class TestBackupReadBack : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Opens `path` in the import window the way the user does and returns the preview.
    QList<QStringList> readBack(const QString& path, int phoneType, ImportDestination to,
                                int columns) {
        Sy.PhoneType = phoneType;
        ListsOnlyImportHost host;
        frmImportPb w(host, 0, to);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        MsgBox::Scripted boxes;
        w.mnuOpen_Sel_Click(to == ImportDestination::ProviderList ? 1 : 0);
        if (!boxes.texts().isEmpty())
            return {boxes.texts()};
        return previewTexts(phoneType >= 5 ? w.preview->lvwVCF : w.preview->lvwPreview, columns);
    }

private slots:
    void initTestCase() {
        Sy.Paths.Storage = m_dir.filePath("storage");
        QVERIFY(QDir().mkpath(Sy.Paths.Storage + "/config"));
        QVERIFY(QDir().mkpath(Sy.Paths.Storage + "/Backup"));
    }

    void phoneBook() {
        Sy.PhoneType = 3;
        QVector<PhoneBookEntry> rows;
        QList<QStringList> expected;
        int n = 0;
        for (const QString& name : hardNames()) {
            const QString number = QStringLiteral("0891") + QString::number(++n);
            rows << PhoneBookEntry{name, number, "", "", "", ""};
            expected << QStringList{name, number, ""};
        }
        const QString path = m_dir.filePath("hard.tel");
        QVERIFY(SavePB_TB(rows, path));
        QCOMPARE(readBack(path, 3, ImportDestination::PhoneBook, 3), expected);
    }

    // The import takes column names from a provider backup's first line (only .tel files
    // have fixed ones), so this backup reads back through the main window's reader.
    void providerList() {
        Sy.PhoneType = 3;
        QVector<ProviderEntry> rows;
        int n = 0;
        for (const QString& name : hardNames())
            rows << ProviderEntry{name, QStringLiteral("0100") + QString::number(++n)};
        const QString path = m_dir.filePath("hard.prv");
        QVERIFY(SavePB_NE(rows, path));
        QVector<ProviderEntry> back;
        QVERIFY(LoadPB_NE(path, back));
        QCOMPARE(back.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE((QStringList{back[i].name, back[i].number}),
                     (QStringList{rows[i].name, rows[i].number}));
    }

    void vcardList_data() {
        QTest::addColumn<int>("column"); // where the hard names go
        QTest::newRow("last names") << 0;
        QTest::newRow("first names") << 1;
    }
    void vcardList() {
        QFETCH(int, column);
        QList<VcfListRow> rows;
        // The column-name line shows as a row of its own, its numbers and date filtered away.
        QList<QStringList> expected{{"Nachname", "Vorname", "", "", "", "Email", ""}};
        int n = 0;
        for (const QString& name : hardNames()) {
            VcfListRow r;
            r.Col[0] = QStringLiteral("Nach");
            r.Col[1] = QStringLiteral("Vor");
            r.Col[column] = name;
            r.Col[2] = QStringLiteral("0892") + QString::number(++n);
            r.Col[3] = QStringLiteral("0171") + QString::number(n);
            r.Col[5] = QStringLiteral("a%1@example.org");
            rows << r;
            expected << QStringList{r.Col[0], r.Col[1], r.Col[2], r.Col[3], "", r.Col[5], ""};
        }
        const QString path = m_dir.filePath("hard.csv");
        QVERIFY(SavePB_VcfCsv(rows, path));
        QCOMPARE(readBack(path, 8, ImportDestination::PhoneBook, 7), expected);
    }
};

QTEST_MAIN(TestBackupReadBack)
#include "test_backupreadback.moc"
