// Result-code texts and the error box, the safe local path for handset names, and the
// file-time helper.

#include <QTemporaryDir>
#include <QTest>

#include "clsmmc.h"
#include "filesystemtimes.h"
#include "msgbox.h"
#include "obexrecodes.h"
#include "safepath.h"

// The slots ending in _data fill the tables for the tests of the same name; errorBox and fileTimes
// run once without one. Message texts are compared character for character, so a change of wording
// in the program has to be repeated here.
class TestObexTexts : public QObject {
    Q_OBJECT
private slots:
    void reCodes_data();
    void reCodes();
    void errorBox();
    void safePath_data();
    void safePath();
    void refusedNameShown_data();
    void refusedNameShown();
    void fileTimes();
};

// Answer codes from the handset are positive and local failures negative, and one function turns
// both into text. The column is an int so that rows can be written as 0xC4 as well as -1.
void TestObexTexts::reCodes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x44") << 0x44 << "ReCode: 404 Data Not Found";
    // The final bit 0x80 is ignored in the lookup: 0xC4 without it is 0x44, so both rows give the
    // same text.
    QTest::newRow("0xC4, final bit set") << 0xC4 << "ReCode: 404 Data Not Found";
    QTest::newRow("0x90") << 0x90 << "ReCode: 100 Continue";
    QTest::newRow("0x20") << 0x20 << "ReCode: 200 OK, Success";
    QTest::newRow("0xC0, typographic apostrophe")
        << 0xC0
        << QStringLiteral("ReCode: 400 Bad Request - server couldn\u2019t understand request");
    QTest::newRow("0xD3") << 0xD3 << "ReCode: 503 Service Unavailable";
    QTest::newRow("0xE0") << 0xE0
                          << QStringLiteral(
                                 "ReCode: Database Full - Es steht kein weiterer Speicherplatz zur "
                                 "Verfügung. Die Aktion wurde abgebrochen");
    QTest::newRow("0xE1")
        << 0xE1
        << QStringLiteral("ReCode: Database Locked\r\n\r\nBitte wiederholen Sie die letzte Aktion. "
                          "Sollte dieser Fehler sofort wieder auftreten, muß das Telefon einmal "
                          "aus- und wieder eingeschaltet sowie Korvo neu gestartet werden.");
    QTest::newRow("0 is unknown") << 0 << "ReCode: unknown ReCode - &H0";
    QTest::newRow("0x27 is unknown") << 0x27 << "ReCode: unknown ReCode - &H27";
    // An unknown code is printed as it came in, with the final bit still set, and not as the 62
    // used for the lookup.
    QTest::newRow("0xE2 is unknown") << 0xE2 << "ReCode: unknown ReCode - &HE2";
    // Negative numbers appear in 16-bit two's complement: 65536 - 2 = 65534 = FFFE. The final bit
    // must not be stripped from them, or local codes could meet the table of handset answers.
    QTest::newRow("-2 is unknown") << -2 << "ReCode: unknown ReCode - &HFFFE";
    QTest::newRow("0x4C, forced delete hint")
        << 0x4C
        << QStringLiteral("ReCode: 412 Precondition failed\r\n\r\nWenn diese Meldung beim Löschen "
                          "eines Ordners auftaucht, stellen Sie bitte sicher, daß der Ordner keine "
                          "Dateien mehr enthält, bevor er gelöscht wird. Lässt sich eine einzelne "
                          "Datei oder ein leerer Ordner auf normalem Weg nicht löschen, machen Sie "
                          "einen Rechtsklick auf die Datei und wählen Sie \"Löschen erzwingen\".");
    QTest::newRow("0x50, repeat hint")
        << 0x50
        << QStringLiteral("ReCode: 500 Internal Server Error\r\n\r\nBitte wiederholen Sie die "
                          "letzte Aktion.");
    QTest::newRow("0xD0 as 0x50") << 0xD0
                                  << QStringLiteral("ReCode: 500 Internal Server Error\r\n\r\n"
                                                    "Bitte wiederholen Sie die letzte Aktion.");
    QTest::newRow("time-out")
        << -1
        << QStringLiteral("TimeOut - Das Telefon hat in der vorgegebenen Zeit nicht geantwortet. "
                          "Bitte wiederholen Sie die letzte Aktion.\r\n\r\nSollte dieser Fehler "
                          "sofort wieder auftauchen, muß das aktuelle Programmfenster geschlossen "
                          "und wieder aufgerufen werden, um die Kommunikation mit dem Telefon "
                          "erneut aufzubauen. Taucht der Fehler danach immer noch sofort wieder "
                          "auf, muß das Telefon einmal aus- und wieder eingeschaltet und Korvo neu "
                          "gestartet werden.");
    QTest::newRow("cancel") << -3 << "Vorzeitiger Abbruch durch den Benutzer.";
    QTest::newRow("local delete") << -4 << "Löschen einer Datei fehlgeschlagen.";
    QTest::newRow("provider unknown")
        << -5
        << QStringLiteral("Der aktuelle Provider für den das Providerlogo zugewiesen werden soll "
                          "ist Pellora! nocht nicht bekannt. Bitte schließen Sie dieses "
                          "Programmfester, stellen Sie sicher, daß das Handy im Netz eingebucht "
                          "ist und rufen Sie die Funktion noch einmal auf.");
    // This is the code with which AnswerChain ends on a broken header or on too many continues
    // without a body; -7 below is the one for a body over its limit.
    QTest::newRow("broken answer")
        << -6
        << QStringLiteral("Protokollfehler - Die Antwort des Telefons ist ungültig. Bitte "
                          "wiederholen Sie die letzte Aktion.");
    QTest::newRow("too large") << -7
                               << QStringLiteral("Die Daten vom Telefon überschreiten die "
                                                 "zulässige Größe. Die Übertragung wurde "
                                                 "abgebrochen.");
    QTest::newRow("local file")
        << -8 << QStringLiteral("Die lokale Datei konnte nicht gelesen oder geschrieben werden.");
    QTest::newRow("name refused") << -9
                                  << QStringLiteral("Der Name ist für die Übertragung zum Telefon "
                                                    "zu lang oder nicht zulässig.");
    QTest::newRow("-10 is unknown") << -10 << "ReCode: unknown ReCode - &HFFF6";
    QTest::newRow("send failed") << -11 << "Obex Sendefehler.";
    QTest::newRow("no switch back")
        << -1212
        << QStringLiteral("Das Telefon reagiert nicht mehr auf Fernsteuerbefehle. Das Telefon MUSS "
                          "einmal aus- und wieder eingeschaltet und Korvo neu gestartet werden."
                          "\r\nHäufigster Grund für diesen Fehler ist eine Unterbrechnung während "
                          "der Kommunikation (Kabel Abziehen, IrDA / Bluetooth "
                          "Verbindungsabbrüche) - Bitte vermeiden Sie diese Unterbrechnungen.");
}

void TestObexTexts::reCodes() {
    QFETCH(int, code);
    // The function takes 16 bits. All codes in the table fit, from -1212 to 0xE2, and 0xC4 stays
    // positive, which it would not in a signed 8-bit type.
    QTEST(ObexReCodeText(int16_t(code)), "text");
}

// The scripted boxes record each request and supply the answer, so the test can look at text,
// icon, buttons and title without a user.
void TestObexTexts::errorBox() {
    // Has to exist before ErrMsg is called, so that the request reaches the script. One answer is
    // queued because one box is expected.
    MsgBox::Scripted boxes;
    boxes.answer(MsgBox::Result::Ok);
    clsMmc mmc;
    mmc.ErrMsg(recode::TimeOut);
    QCOMPARE(int(boxes.shown().size()), 1);
    const MsgBox::Request& box = boxes.shown().front();
    // The box puts an introduction and a blank line in front of the text for the code. That text
    // is the same as in the time-out row of reCodes_data, so both places change together.
    QCOMPARE(box.text,
             QStringLiteral(
                 "Beim Zugriff auf das Telefon ist folgender Fehler aufgetaucht:\r\n\r\n"
                 "TimeOut - Das Telefon hat in der vorgegebenen Zeit nicht geantwortet. Bitte "
                 "wiederholen Sie die letzte Aktion.\r\n\r\nSollte dieser Fehler sofort wieder "
                 "auftauchen, muß das aktuelle Programmfenster geschlossen und wieder aufgerufen "
                 "werden, um die Kommunikation mit dem Telefon erneut aufzubauen. Taucht der "
                 "Fehler danach immer noch sofort wieder auf, muß das Telefon einmal aus- und "
                 "wieder eingeschaltet und Korvo neu gestartet werden."));
    QCOMPARE(box.icon, MsgBox::Icon::Exclamation);
    QCOMPARE(box.buttons, MsgBox::Buttons::Ok);
    QCOMPARE(box.title, QStringLiteral("Korvo"));
    // A failed raw send has told the user already.
    mmc.ErrMsg(recode::SendFailed);
    // The count is still 1, so the second call opened no box.
    QCOMPARE(int(boxes.shown().size()), 1);
}

// A name from the handset must be a single visible path component. Separators, the two directory
// names, control characters and invisible formatting characters are refused, while letters of
// other scripts and emoji pass.
void TestObexTexts::safePath_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "a.jpg" << true;
    QTest::newRow("umlauts") << "Grüße.jpg" << true;
    // Only one dot and two dots have a meaning in a path; three dots are an ordinary name, so a
    // test for "starts with two dots" would refuse too much.
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("leading dot") << ".hidden" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("climbing") << "../x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("slash") << "a/b" << false;
    // The backslash is refused on every platform, also where it is not a separator.
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("control character") << QStringLiteral("a\x01") << false;
    QTest::newRow("delete character") << QStringLiteral("a\x7F") << false;
    QTest::newRow("C1 control") << QStringLiteral("a\u0085") << false;
    QTest::newRow("escape") << QStringLiteral("a\x1B[2J") << false;
    // The override makes the rest of the name display backwards: the user would see rtlexe.txt for
    // a file that ends in .exe.
    QTest::newRow("right-to-left override") << QStringLiteral("rtl\u202Etxt.exe") << false;
    QTest::newRow("left-to-right isolate") << QStringLiteral("a\u2066b") << false;
    QTest::newRow("zero-width space") << QStringLiteral("a\u200Bb.jpg") << false;
    QTest::newRow("zero-width joiner") << QStringLiteral("a\u200Db") << false;
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFFa.txt") << false;
    QTest::newRow("soft hyphen") << QStringLiteral("a\u00ADb") << false;
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << false;
    // This character lies above U+FFFF and is stored as two QChars. The check has to join the
    // surrogate pair first, as neither half tells what the character is.
    QTest::newRow("tag character") << QString::fromUcs4(U"a\U000E0041b") << false;
    // Right-to-left letters are normal text. What is refused is the invisible characters that
    // change the direction.
    QTest::newRow("right-to-left letters")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt") << true;
    // An emoji is a surrogate pair as well, so surrogates cannot simply be refused as a group.
    QTest::newRow("emoji") << QString::fromUcs4(U"\U0001F600.jpg") << true;
}

void TestObexTexts::safePath() {
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QString path, error;
    // The folder is given with a detour through "sub", which does not exist. The path must still
    // come out as the plain folder, so the cleaning works on the text and does not ask the file
    // system.
    QCOMPARE(SafeLocalPath(dir.path() + QStringLiteral("/sub/../"), name, path, error), ok);
    // Both functions have to agree on each name, otherwise a caller that asks IsSafeFileName first
    // could be surprised by SafeLocalPath.
    QCOMPARE(IsSafeFileName(name), ok);
    if (ok) {
        QCOMPARE(path, dir.path() + QLatin1Char('/') + name);
        QVERIFY(error.isEmpty());
    } else {
        // After a refusal the path is empty, so a caller that misses the return value has no file
        // name to write to.
        QVERIFY(path.isEmpty());
        QVERIFY(error.startsWith(QStringLiteral("Der Name \"")));
        QVERIFY(error.endsWith(QStringLiteral(
            "\" vom Telefon ist als Dateiname nicht zulässig. Die Datei wird nicht gespeichert.")));
    }
}

// Visible characters are shown unchanged. Hidden ones appear as their code point in hex between
// angle brackets, with at least two digits: a line feed is <0A>, a zero-width space <200B>.
void TestObexTexts::refusedNameShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("climbing") << "../x"
                              << "../x";
    // The %1 belongs to the name. If the message were filled in by QString::arg and then passed
    // through another arg call, the placeholder in the name would be replaced.
    QTest::newRow("placeholders") << "a%1/b"
                                  << "a%1/b";
    QTest::newRow("right-to-left override")
        << QStringLiteral("rtl\u202Etxt.exe") << "rtl<202E>txt.exe";
    QTest::newRow("escape sequence") << QStringLiteral("a\x1B[2J") << "a<1B>[2J";
    QTest::newRow("line feed") << "a\nb"
                               << "a<0A>b";
    QTest::newRow("C1 control") << QStringLiteral("a\u009B") << "a<9B>";
    QTest::newRow("zero-width space") << QStringLiteral("a\u200Bb") << "a<200B>b";
    // One code point gives one pair of brackets. Going through the QChars one by one would show
    // the surrogates <DB40><DC41> instead.
    QTest::newRow("tag character") << QString::fromUcs4(U"a\U000E0041") << "a<E0041>";
}

// The message names the refused name so that the user sees what the handset sent, hidden
// characters included.
void TestObexTexts::refusedNameShown() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    QString path, error;
    // Each row must hold a name that is refused, since the error text is set for those and stays
    // empty for accepted names.
    QVERIFY(!SafeLocalPath(dir.path(), name, path, error));
    // The expected text is joined with + so that a %1 in the name is left alone here too.
    QCOMPARE(error, QStringLiteral("Der Name \"") + shown +
                        QStringLiteral("\" vom Telefon ist als Dateiname nicht zulässig. Die "
                                       "Datei wird nicht gespeichert."));
}

void TestObexTexts::fileTimes() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.bin"));
    cFileSystemTimes times;
    // The file has not been created yet, so choosing it must fail and leave the matching error
    // code.
    QVERIFY(!times.setFile(file));
    QCOMPARE(times.lastError(), cFileSystemTimes::ErrFileNotFound);
    QFile f(file);
    // Opening for writing creates the empty file. It is closed again before its time is set, so
    // that no open handle touches the time afterwards.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(times.setFile(file));
    // The stamp has no milliseconds, because file systems differ in how finely they store times
    // and the comparison below is exact.
    const QDateTime stamp(QDate(2005, 6, 7), QTime(8, 9, 10));
    QVERIFY(times.setDateLastModified(stamp));
    QCOMPARE(times.DateLastModified(), stamp);
    // An invalid date is refused with an error of its own, different from the one for a missing
    // file.
    QVERIFY(!times.setDateLastModified(QDateTime()));
    QCOMPARE(times.lastError(), cFileSystemTimes::ErrPathFileAccess);
}

// Unlike the guiless main of the packet tests, this macro sets up a GUI application object when
// the test is built with Qt's GUI modules.
QTEST_MAIN(TestObexTexts)
#include "test_obextexts.moc"
