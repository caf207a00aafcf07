// Backup files of both lists: what is written (bytes, read back by Python's csv module),
// what is read back, on which phone type, and what happens to empty lists and bad files.

#include "pbfixture.h"

#include "fixtures/hostilefiles.h"
#include "msgbox.h"
#include "pbbackup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

using Row = PhoneBookEntry;
Q_DECLARE_METATYPE(PhoneBookEntry)

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// As a helper with QVERIFY, it marks the test as failed when the file cannot be opened, but does
// not stop the caller.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The records as Python's csv module reads them.
QList<QStringList> pythonCsv(const QString& path) {
    // A reader independent of the program's own, so that a mistake made alike in saving and
    // loading would still be noticed. The script prints a JSON array of records, each an array of
    // fields.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(KORVO_SOURCE_DIR "/tests/phonebook/read_backup.py"), path});
    // The exit code is looked at after the process has finished. On failure the caller gets one
    // made-up record that matches no expected list, so its comparison fails and the script's error
    // output is in the log.
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {{QStringLiteral("python failed")}};
    }
    QList<QStringList> out;
    for (const QJsonValue& rec : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& f : rec.toArray())
            fields << f.toString();
        out << fields;
    }
    return out;
}

} // namespace

// Tests that work with files create a PbEnv first, which takes the phone type and provides the
// folder. The reader tests call the parsers directly on text and need neither.
class TestPbBackup : public QObject {
    Q_OBJECT
private slots:
    void telRoundTrip_data() {
        QTest::addColumn<int>("savedOn");
        QTest::addColumn<int>("readOn");
        QTest::addColumn<bool>("vipKept");
        QTest::newRow("type 3 to 3") << 3 << 3 << true;
        // Type 1 has no VIP columns, so they are dropped on reading although the file contains
        // them.
        QTest::newRow("type 3 to 1 drops VIP") << 3 << 1 << false;
        QTest::newRow("type 1 to 2") << 1 << 2 << true; // type 1 rows have empty VIP columns
    }
    void telRoundTrip() {
        QFETCH(int, savedOn);
        QFETCH(int, readOn);
        QFETCH(bool, vipKept);
        PbEnv env(savedOn);
        // The rows gather what could break the format: quotes, a comma inside a name, umlauts,
        // double blanks in a date and empty fields.
        const QVector<Row> rows = {
            Row{"Der \"Chef\"", "+49891", "24.12  18:30", "Melodie 3", savedOn == 1 ? "" : "Ja",
                savedOn == 1 ? "" : "Optisch"},
            Row{"Meier, Hans", "089*1#", "", "", "", ""},
            Row{"Müller ÄÖÜß", "P1R2", "29.02  00:00", "Melodie 15", "", ""}};
        const QString path = env.path() + QStringLiteral("/a.tel");
        QVERIFY(SavePB_TB(rows, path));

        // The type is switched between saving and loading, because LoadPB_TB takes it from Sy and
        // not from the file.
        Sy.PhoneType = readOn;
        QVector<Row> back;
        QVERIFY(LoadPB_TB(path, back));
        QVector<Row> expected = rows;
        // Only the two VIP fields may be lost; everything else still has to match.
        if (!vipKept) {
            for (Row& r : expected)
                r.vip.clear(), r.vipSound.clear();
        }
        QCOMPARE(back, expected);
    }

    void telBytes() {
        PbEnv env(3);
        const QVector<Row> rows = {Row{"Der \"Chef\"", "1", "", "", "Ja", "Melodie 2"},
                                   Row{"Ä, b", "2", "01.01  00:00", "Optisch", "", ""}};
        const QString path = env.path() + QStringLiteral("/b.tel");
        QVERIFY(SavePB_TB(rows, path));
        // Quotes inside a field are stored as byte 0x95, the bullet in Windows-1252, because a
        // plain quote would end the field. The literal is split after \x95 since the C of "Chef"
        // is a hex digit and would be read as part of the escape.
        QCOMPARE(bytesOf(path),
                 QByteArray("\"Der \x95"
                            "Chef\x95\",\"1\",\"\",\"\",\"Ja\",\"Melodie 2\"\r\n"
                            "\"\xC4, b\",\"2\",\"01.01  00:00\",\"Optisch\",\"\",\"\"\r\n"));
        // To Python the byte is simply a bullet; turning it back into a quote is left to the
        // program's own reader.
        QCOMPARE(pythonCsv(path),
                 (QList<QStringList>{{"Der •Chef•", "1", "", "", "Ja", "Melodie 2"},
                                     {"Ä, b", "2", "01.01  00:00", "Optisch", "", ""}}));
    }

    void prvBytes() {
        PbEnv env(2);
        const QString path = env.path() + QStringLiteral("/c.prv");
        // The number contains a comma, which survives because every field is written in quotes.
        QVERIFY(SavePB_NE({{"Tarif \"X\"", "010,88"}, {"Öko", "+4910"}}, path));
        QCOMPARE(bytesOf(path),
                 QByteArray("\"Tarif \x95X\x95\",\"010,88\"\r\n\"\xD6ko\",\"+4910\"\r\n"));
        QCOMPARE(pythonCsv(path), (QList<QStringList>{{"Tarif •X•", "010,88"}, {"Öko", "+4910"}}));
        QVector<ProviderEntry> back;
        QVERIFY(LoadPB_NE(path, back));
        // Unlike Python, LoadPB_NE restores the quotes, so the list comes back exactly as it was
        // saved.
        QCOMPARE(back, (QVector<ProviderEntry>{{"Tarif \"X\"", "010,88"}, {"Öko", "+4910"}}));
    }

    void prvReader_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("pairs"); // name, number, name, number ...
        QTest::newRow("quoted comma in the number")
            << QByteArray("\"A\",\"01,2\"\r\n") << QStringList{"A", "01,2"};
        // Blanks around a field are dropped, those inside it stay: " A b " becomes "A b".
        QTest::newRow("unquoted, blanks around")
            << QByteArray(" A b , 0123 \r\n\"C\" , \"4\"") << QStringList{"A b", "0123", "C", "4"};
        QTest::newRow("lines end in LF or CR")
            << QByteArray("\"A\",\"1\"\n\"B\",\"2\"\r\"C\",\"3\"")
            << QStringList{"A", "1", "B", "2", "C", "3"};
        // A record that stops after the name is kept, with an empty number.
        QTest::newRow("last record without number")
            << QByteArray("\"A\",\"1\"\r\n\"B\"\r\n") << QStringList{"A", "1", "B", ""};
        QTest::newRow("bullet becomes a quote")
            << QByteArray("\"\x95X\x95\",\"1\"") << QStringList{"\"X\"", "1"};
        // Without a closing quote the rest of the text, comma included, belongs to the name, and
        // the number stays empty.
        QTest::newRow("quote never closed") << QByteArray("\"A,1") << QStringList{"A,1", ""};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void prvReader() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, pairs);
        QStringList got;
        // fromLatin1 turns byte 0x95 into the control character U+0095. The replacement makes it
        // the bullet U+2022, which is what the parser gets from a file decoded as Windows-1252.
        for (const ProviderEntry& r :
             ParsePrvText(QString::fromLatin1(file).replace(QChar(0x95), QChar(0x2022))))
            got << r.name << r.number;
        QCOMPARE(got, pairs);
    }

    void telReader_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("lastNumber");
        // The heading has no comma and yields no row, so one row is left.
        QTest::newRow("line without separator skipped")
            << QByteArray("Kopfzeile\r\n\"A\",\"1\",\"\",\"\",\"\",\"\"\r\n") << 1 << "1";
        // Two of six fields are present; the line still counts as a row.
        QTest::newRow("short line fills what it has") << QByteArray("\"A\",\"7\"") << 1 << "7";
        QTest::newRow("LF line ends") << QByteArray("\"A\",\"1\"\n\"B\",\"2\"\n") << 2 << "2";
    }
    void telReader() {
        QFETCH(QByteArray, file);
        const QVector<Row> rows = ParseTelText(QString::fromLatin1(file), 3);
        // QTEST leaves the test on a wrong count, so last() below is not reached with an empty
        // list.
        QTEST(int(rows.size()), "rows");
        QTEST(rows.last().number, "lastNumber");
    }

    // An empty list writes no file and leaves one of that name alone.
    void emptyListWritesNothing() {
        PbEnv env(3);
        const QString path = env.path() + QStringLiteral("/d.tel");
        QVERIFY(!SavePB_TB({}, path));
        QVERIFY(!QFile::exists(path));
        // The second half starts from an existing file: neither save function may truncate it
        // before noticing that the list is empty.
        writeBytes(path, "alt");
        QVERIFY(!SavePB_TB({}, path));
        QVERIFY(!SavePB_NE({}, path));
        QCOMPARE(bytesOf(path), QByteArray("alt"));
    }

    void unreadableFileKeepsRows() {
        PbEnv env(3);
        MsgBox::Scripted boxes;
        // One answer for each of the two loads, since both report the missing file.
        boxes.answer(MsgBox::Result::Ok);
        boxes.answer(MsgBox::Result::Ok);
        const QString path = env.path() + QStringLiteral("/fehlt.tel");
        // The row is there to be kept: a failed load must not clear the caller's list.
        QVector<Row> rows = {Row{"A", "1", "", "", "", ""}};
        QVERIFY(!LoadPB_TB(path, rows));
        QCOMPARE(rows.size(), 1);
        QVector<ProviderEntry> ne = {{"A", "1"}};
        QVERIFY(!LoadPB_NE(path, ne));
        QCOMPARE(ne.size(), 1);
        QCOMPARE(boxes.texts(),
                 QStringList(2, QStringLiteral("Fehler beim Lesen der Datei ") + path));
    }

    // Both readers return from each hostile file: refused with a message, or read as a
    // backup without rows.
    void hostileFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1: the path; empty: read
        const QString notAFile =
            QStringLiteral("%1 ist keine normale Datei und kann nicht gelesen werden.");
        QTest::newRow("fifo") << "fifo" << notAFile;
        QTest::newRow("link to fifo") << "link to fifo" << notAFile;
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << notAFile;
        // A sparse file has its full size but takes up hardly any disk space, so the size check
        // can be tested cheaply.
        QTest::newRow("200 MB sparse")
            << "200 MB sparse"
            << "Die Datei %1 ist zu groß für eine Sicherung (höchstens 16 MB).";
        QTest::newRow("one line of 200,000 separators") << "200000 separators"
                                                        << "";
        QTest::newRow("1 M short lines") << "1 M short lines"
                                         << "";
    }
    void hostileFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        PbEnv env(3);
        const QString tel = HostileFiles::Make(env.path(), kind, QStringLiteral("h.tel"));
        const QString prv = HostileFiles::Make(env.path(), kind, QStringLiteral("h.prv"));
        QVERIFY(!tel.isEmpty() && !prv.isEmpty());
        MsgBox::Scripted boxes;
        // Two answers are queued for every kind, although the readable ones show no box and leave
        // them unused.
        boxes.answer(MsgBox::Result::Ok);
        boxes.answer(MsgBox::Result::Ok);
        QVector<Row> rows = {Row{"A", "1", "", "", "", ""}};
        QVector<ProviderEntry> providers = {{"A", "1"}};
        // Loading succeeds exactly for the kinds without a message.
        QCOMPARE(LoadPB_TB(tel, rows), message.isEmpty());
        QCOMPARE(LoadPB_NE(prv, providers), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(boxes.texts().isEmpty());
            // The row put in beforehand is gone: a successful load replaces the list, even with
            // nothing.
            QVERIFY(rows.isEmpty());
            return;
        }
        QCOMPARE(boxes.texts(), (QStringList{message.arg(tel), message.arg(prv)}));
        // After a refusal both lists still hold their old entry.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(providers.size(), 1);
    }

    void failedWriteSaysSo() {
        PbEnv env(3);
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        // The folder "fehlt" does not exist, so the file cannot be created there.
        const QString path = env.path() + QStringLiteral("/fehlt/e.tel");
        QVERIFY(!SavePB_TB({Row{"A", "1", "", "", "", ""}}, path));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Fehler beim Schreiben der Datei ") + path});
    }

    void ownerOnly() {
        PbEnv env(3);
        const QString path = env.path() + QStringLiteral("/f.prv");
        // With the third argument set, neither the group nor others may read the saved file.
        QVERIFY(SavePB_NE({{"A", "1"}}, path, true));
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }
};

// A core application is enough here, as message boxes are answered by the script and not drawn.
QTEST_GUILESS_MAIN(TestPbBackup)
#include "test_pbbackup.moc"
