// The import's messages carry the file name as it stands, also when it holds "%n".

#include "importfile.h"

#include <QTest>

using ImportFile::ReadError;

class TestImportMessages : public QObject {
    Q_OBJECT
private slots:
    // Three paths times three errors give nine rows. A path put in by arg() with another arg()
    // after it would have its own "%1" replaced, so the expected texts are joined with "+".
    void pathWithPercent_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        for (const char* name : {"/tmp/%1.csv", "/tmp/A%9%1.csv", "/tmp/50%2 Rabatt.csv"}) {
            const QString p = QString::fromUtf8(name);
            // The path goes in as an argument of "%s", so its percent signs are not taken for
            // format directives in the row's name.
            QTest::addRow("too many rows, %s", name)
                << int(ReadError::TooManyRows) << p
                << "Die Datei " + p + " hat zu viele Zeilen für den Import (höchstens 32767).";
            QTest::addRow("too large, %s", name)
                << int(ReadError::TooLarge) << p
                << "Die Datei " + p + " ist zu groß für den Import (höchstens 16 MB).";
            QTest::addRow("not a file, %s", name)
                << int(ReadError::NotRegular) << p
                << p + " ist keine normale Datei und kann nicht importiert werden.";
        }
    }
    void pathWithPercent() {
        QFETCH(int, error);
        QFETCH(QString, path);
        // QTEST fetches the expected value from the column "text" itself, which is why that column
        // has no QFETCH.
        QTEST(ImportFile::ErrorText(ReadError(error), path), "text");
    }
};

QTEST_GUILESS_MAIN(TestImportMessages)
#include "test_importmessages.moc"
