// The export settings per list: first-opening defaults, the round trip, lists that never
// share settings, stored values the window cannot take, and the dialogs' folders.

#include "exportfixture.h"
#include "exportsettings.h"
#include "paths.h"
#include "settings/settingsstore.h"

#include <QLocale>

// Stores and reads export settings through LoadExportSettings, SaveExportSettings and the dialog
// folder functions, and looks at the raw INI entries where the stored form matters. Every key
// starts with the list's name, which is what keeps the lists apart. An ExportFixture comes first
// in each test, before any setting or path is read, so that every test starts from its own private
// folders. Values are then either saved through the API or written directly as text when a test
// needs one that the window would not produce.
class TestExportSettings : public QObject {
    Q_OBJECT

private slots:
    // Nothing has been stored yet, so every value checked here is a default. The export files are
    // named after the display name "Telefonbuch", not after the list name used for the keys.
    void firstOpening() {
        ExportFixture f;
        // The arguments after the names are the offered columns, the grey ones and the separator
        // index to prefer when none is stored.
        const ExportSettings s = LoadExportSettings(
            QStringLiteral("lvwTB"), QStringLiteral("Telefonbuch"), {1, 2, 3, 4, 5, 6}, {4}, 0);
        QCOMPARE(s.dest, 2);
        QCOMPARE(s.rows, 0);
        QCOMPARE(s.sepIndex, 0);
        QCOMPARE(s.csvReplace, QStringLiteral(" "));
        QCOMPARE(s.csvPath, Sy.Paths.DefUserExpRoot + QStringLiteral("/Export/Telefonbuch.csv"));
        QCOMPARE(s.htmlDestPath,
                 Sy.Paths.DefUserExpRoot + QStringLiteral("/Export/Telefonbuch.html"));
        QCOMPARE(s.htmlTemplatePath,
                 Paths::dataFolder() + QStringLiteral("/ExportVorlagen/ExportVorlage.html"));
        // The default template must really exist, because an HTML export reads it; a correct path
        // alone would not be enough.
        QVERIFY(QFile::exists(s.htmlTemplatePath));
        QVERIFY(s.useHeader);
        QVERIFY(!s.addEmptyCol);
        QVERIFY(s.optimizeColWidth);
        QVERIFY(s.autoOpenExportFile);
        QVERIFY(!s.closeAfterExport);
        // Offered columns start checked, but the grey column 4 starts unchecked.
        QCOMPARE(
            s.columns,
            (QMap<int, bool>{{1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, true}}));
        // The dialogs start under Storage, while the default export files lie under
        // DefUserExpRoot; the two roots must not be mixed up.
        QCOMPARE(s.dirPath, Sy.Paths.Storage + QStringLiteral("/Export"));
        QCOMPARE(s.dirHtmlTemplate, Paths::dataFolder() + QStringLiteral("/ExportVorlagen"));
    }

    // Each simple value differs from its first-opening default, for example 3 instead of 2 for the
    // destination. A field that is forgotten when saving or loading would fall back to its default
    // and fail the comparison.
    void roundTripPerList() {
        ExportFixture f;
        ExportSettings s;
        s.dest = 3;
        s.rows = 1;
        s.sepIndex = 2;
        s.csvReplace = QStringLiteral("_");
        // The blank and the umlaut check that a path survives the INI file unchanged.
        s.csvPath = QStringLiteral("/tmp/a b/ä.csv");
        s.htmlTemplatePath = QStringLiteral("/tmp/v.html");
        s.htmlDestPath = QStringLiteral("/tmp/o.html");
        s.useHeader = false;
        s.addEmptyCol = true;
        s.optimizeColWidth = false;
        s.closeAfterExport = true;
        s.autoOpenExportFile = false;
        s.columns = {{1, false}, {2, true}, {3, true}}; // 3 is grey and was checked
        QVERIFY(SaveExportSettings(QStringLiteral("lvwTB"), s));

        // Column 3 is passed as grey again, which alone would uncheck it. The stored check has to
        // win over that default.
        const ExportSettings back = LoadExportSettings(
            QStringLiteral("lvwTB"), QStringLiteral("Telefonbuch"), {1, 2, 3}, {3}, 0);
        QCOMPARE(back.dest, 3);
        QCOMPARE(back.rows, 1);
        QCOMPARE(back.sepIndex, 2);
        QCOMPARE(back.csvReplace, s.csvReplace);
        QCOMPARE(back.csvPath, s.csvPath);
        QCOMPARE(back.htmlTemplatePath, s.htmlTemplatePath);
        QCOMPARE(back.htmlDestPath, s.htmlDestPath);
        QCOMPARE(back.useHeader, false);
        QCOMPARE(back.addEmptyCol, true);
        QCOMPARE(back.optimizeColWidth, false);
        QCOMPARE(back.closeAfterExport, true);
        QCOMPARE(back.autoOpenExportFile, false);
        QCOMPARE(back.columns, s.columns);
        // True is stored as "-1" and false as "0". The destination has one key per radio button,
        // so destination 3 appears as "-1" under optDest3.
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwTB_optDest3")),
                 QStringLiteral("-1"));
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwTB_lvwCols_Col_1")),
                 QStringLiteral("0"));

        // The provider list and the vCard phone book keep their own settings.
        for (const QString& other : {QStringLiteral("lvwNE"), QStringLiteral("lvwVCF")}) {
            // Both lists are loaded after lvwTB was saved with other values, and must still show
            // the defaults.
            const ExportSettings o =
                LoadExportSettings(other, QStringLiteral("Providerliste"), {1, 2}, {}, 0);
            QCOMPARE(o.sepIndex, 0);
            QCOMPARE(o.dest, 2);
            QCOMPARE(o.csvPath,
                     Sy.Paths.DefUserExpRoot + QStringLiteral("/Export/Providerliste.csv"));
        }
    }

    void storedValuesOutOfRange_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("preferred");
        QTest::addColumn<int>("sep");
        QTest::newRow("index 4 kept") << QStringLiteral("4") << 0 << 4;
        // Fractions as the desktop writes them.
        QTest::newRow("rounded") << QLocale().toString(2.6) << 0 << 3;
        // Halves go to the even neighbour, so 2.5 gives 2, not 3.
        QTest::newRow("half rounds to even") << QLocale().toString(2.5) << 0 << 2;
        // An index of -1, one past the end such as 7, or text that is no number is replaced by the
        // preferred index, not by 0. Each of these rows prefers a nonzero index to make that
        // visible.
        QTest::newRow("none selected when saved") << QStringLiteral("-1") << 2 << 2;
        QTest::newRow("beyond the list") << QStringLiteral("7") << 1 << 1;
        QTest::newRow("not a number") << QStringLiteral("x") << 3 << 3;
    }

    void storedValuesOutOfRange() {
        QFETCH(QString, stored);
        QFETCH(int, preferred);
        ExportFixture f;
        // The text goes straight under the key, since sepIndex is a number and could not carry "x"
        // or a fraction.
        QVERIFY(WriteIniStr(kExportSection, QStringLiteral("lvwNE_cmbCsvSep"), stored));
        QTEST(LoadExportSettings(QStringLiteral("lvwNE"), QStringLiteral("Providerliste"), {1, 2},
                                 {}, preferred)
                  .sepIndex,
              "sep");
    }

    // "@" is a placeholder for the fixture's folder, whose path is known only at run time; the
    // test replaces it in both columns.
    void dialogFolders_data() {
        QTest::addColumn<QString>("lastPath");
        QTest::addColumn<QString>("stored");
        QTest::newRow("root keeps its /") << QStringLiteral("/x.csv") << QStringLiteral("/");
        QTest::newRow("folder without trailing /")
            << QStringLiteral("@/sub/x.csv") << QStringLiteral("@/sub");
        QTest::newRow("no path: empty") << QString() << QString();
    }

    void dialogFolders() {
        QFETCH(QString, lastPath);
        QFETCH(QString, stored);
        ExportFixture f;
        const QString sub = f.path(QStringLiteral("sub"));
        QDir().mkpath(sub);
        lastPath.replace(QLatin1Char('@'), f.dir.path());
        stored.replace(QLatin1Char('@'), f.dir.path());
        // The same path is given for the export file and the HTML file, and an empty one for the
        // template. The template's entry must then read as empty while the other two hold the
        // folder.
        QVERIFY(SetLastDirAllCmdlg(QStringLiteral("lvwVCF"), lastPath, QString(), lastPath));
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwVCF_cmdlgPath")), stored);
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwVCF_cmdlgHtmlTemplate")), QString());
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwVCF_cmdlgHtmlDest")), stored);
        const QString fallback = QStringLiteral("/fallback");
        const QString expected = stored.isEmpty() ? fallback : stored;
        QCOMPARE(GetCmdlgInitDir(QStringLiteral("lvwVCF"), kCmdlgPath, fallback), expected);
        // A folder deleted meanwhile is not used.
        QDir(sub).removeRecursively();
        // This applies to the row that stored the deleted folder. The root still exists, and the
        // row without a path already expects the fallback.
        if (stored.endsWith(QLatin1String("/sub")))
            QCOMPARE(GetCmdlgInitDir(QStringLiteral("lvwVCF"), kCmdlgPath, fallback), fallback);
    }
};

QTEST_GUILESS_MAIN(TestExportSettings)
#include "test_exportsettings.moc"
