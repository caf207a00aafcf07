/*
 * Checks the debug log byte for byte, and the texts GetResString gives for a handful of ids. The
 * log functions work on globals: init() switches DebugMode on, points DebugLogFile into a
 * temporary folder and refills Sy, the cases call WriteDebugHeader and DebugTrace, and readRaw
 * fetches what reached the disk. fillSy and kHeader belong together, one being the input and the
 * other the header expected from it. Two cases clear DebugLogFile again, to see whether and how a
 * name is chosen.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "settings/debuglog.h"
#include "settings/resstrings.h"
#include "settings/sy.h"
#include "text/cp1252.h"

namespace {

// Opened without QIODevice::Text, so CR LF and code page bytes arrive as they lie on disk. A file
// that cannot be opened gives the same empty array as an empty one.
QByteArray readRaw(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The record is reset first because Sy outlives a case: without it the PhoneType 12 or the longer
// StrStCom of one case would show up in the next. A value changed here needs the same change in
// kHeader.
void fillSy() {
    Sy = SystemRecord();
    Sy.Date = "17.12.2024 10:11:12";
    Sy.PrgVersion = "1.9.5";
    Sy.Paths.Exe = "";
    Sy.Paths.Storage = "/home/u/.local/share/Tannhoff Computer/Korvo";
    Sy.Paths.DefUserExpRoot = "/home/u/Dokumente";
    Sy.OS.dwPlatformId = 2;
    Sy.OS.dwMajorVersion = 6;
    Sy.OS.dwMinorVersion = 2;
    Sy.OS.dwBuildNumber = 9200;
    Sy.ScreenX = 28800;
    Sy.ScreenY = 16200;
    Sy.PixelX = 1920;
    Sy.PixelY = 1080;
    Sy.ComNo = 3;
    Sy.ComSettings = "19200,N,8,1";
    // The umlaut is one byte, E4, in the code page, so kHeader expects S68\xE4 as text and 53 36
    // 38 E4 as the hex line.
    Sy.PhoneID = QString::fromUtf8("S68ä");
    Sy.PhoneType = 7;
    Sy.PhoneSVN = "9999";
    Sy.blnTxLfTermina = true;
    // The line break inside the value has to reach the header as a real CR LF; only trace lines
    // written without raw turn it into a marker.
    Sy.StrStCom = "Enter:GetMyPaths\r\nGetMyPaths: OK";
}

// The three path lines have no tab after the colon, the other value lines do. An empty Exe path
// leaves its line ending right at the colon.
const QByteArray kHeader = "----------------- Korvo! - Debug Log ---------------------\r\n"
                           "           Date:\t17.12.2024 10:11:12\r\n"
                           "     PrgVersion:\t1.9.5\r\n"
                           "   Sy.Paths.Exe:\r\n"
                           "  Paths.Storage:/home/u/.local/share/Tannhoff Computer/Korvo\r\n"
                           ".DefUserExpRoot:/home/u/Dokumente\r\n"
                           "\r\n"
                           "----------------- OS Info -----------------------------------\r\n"
                           "    OS Platform:\t2\r\n"
                           "OS MajorVersion:\t6\r\n"
                           "OS MinorVersion:\t2\r\n"
                           "       OS Build:\t9200\r\n"
                           "\r\n"
                           "----------------- Screen Info -------------------------------\r\n"
                           "        ScreenX:\t28800\r\n"
                           "        ScreenY:\t16200\r\n"
                           "         PixelX:\t1920\r\n"
                           "         PixelY:\t1080\r\n"
                           "\r\n"
                           "----------------- COM ---------------------------------------\r\n"
                           "          ComNo:\t3\r\n"
                           "    ComSettings:\t19200,N,8,1\r\n"
                           "\r\n"
                           "------------------- Program Startup ------------------------\r\n"
                           "        PhoneID:\tS68\xE4\r\n"
                           "     PhoneIDHex:\t533638E4\r\n"
                           "      PhoneType:\t7\r\n"
                           "       PhoneSVN:\t9999\r\n"
                           " blnTxLfTermina:\tTrue\r\n"
                           "       StrStCom:\tEnter:GetMyPaths\r\nGetMyPaths: OK\r\n"
                           "\r\n"
                           "------------------- Program --------------------------------\r\n";

} // namespace

class TestDebugLog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The time in a trace line is expected with a decimal comma, so the default locale is fixed
    // here and not left to the machine.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(m_dir.isValid());
    }
    // Runs before each data row too. The rows of one function share a file name, so the file of
    // the row before must go, or its lines would stand in front of the new ones.
    void init() {
        DebugMode = true;
        DebugLogFile = m_dir.filePath(QStringLiteral("%1.log").arg(QTest::currentTestFunction()));
        QFile::remove(DebugLogFile);
        fillSy();
    }

    // Has to stay the first case: later ones leave their logs in m_dir, and init() removes only
    // the file of its own function, so the check for an empty folder would fail behind them.
    void switchedOffWritesNothing() {
        DebugMode = false;
        DebugLogFile.clear();
        WriteDebugHeader();
        DebugTrace("Tx", "ATZ");
        QVERIFY(DebugLogFile.isEmpty());
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    }

    void headerBlock() {
        WriteDebugHeader();
        QCOMPARE(readRaw(DebugLogFile), kHeader);
    }

    // One header at the top, the current one; the trace written before a later header
    // stays below it, whole.
    void laterHeaderReplacesTheFirst() {
        // Both later headers differ in length from the one they replace: 12 for 7 adds one byte,
        // the Search line eight. A header merely written over the old one would eat into the trace
        // below it.
        WriteDebugHeader();
        DebugTrace("Tx", "ATZ");
        Sy.PhoneType = 12;
        WriteDebugHeader();
        DebugTrace("Rx", "OK");
        Sy.StrStCom += "\r\nSearch";
        WriteDebugHeader();
        const QByteArray log = readRaw(DebugLogFile);
        QByteArray header = kHeader;
        header.replace("PhoneType:\t7", "PhoneType:\t12");
        header.replace("GetMyPaths: OK\r\n", "GetMyPaths: OK\r\nSearch\r\n");
        QVERIFY(log.startsWith(header));
        // Two lines ending in CR LF split at LF into three pieces: two that keep their CR, and an
        // empty one after the last break. Anything left over from an older header would add
        // pieces.
        const QList<QByteArray> trace = log.mid(header.size()).split('\n');
        QCOMPARE(trace.size(), 3);
        QVERIFY(trace[0].endsWith("                  Tx:\tATZ\r"));
        QVERIFY(trace[1].endsWith("                  Rx:\tOK\r"));
        QCOMPARE(trace[2], QByteArray());
        QCOMPARE(log.count("Korvo! - Debug Log"), qsizetype(1));
    }

    // Handset text in the header cannot carry terminal commands either.
    void headerMarksControlCharacters() {
        // Only the ESC itself is replaced by its hex code in angle brackets; the rest of the
        // sequence is printable and stays.
        Sy.PhoneID = QStringLiteral("S\x1b[2J");
        WriteDebugHeader();
        const QByteArray log = readRaw(DebugLogFile);
        QVERIFY(log.contains("        PhoneID:\tS<1B>[2J\r\n"));
        QVERIFY(!log.contains('\x1b'));
    }

    // The tag fills 20 columns, then come a colon and a tab. Without raw, line breaks turn into
    // markers with a blank on either side; other control characters except the tab become hex
    // codes in either mode.
    void traceLine_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QByteArray>("expected"); // the line after the time of day

        QTest::newRow("short tag right-aligned")
            << "Tx"
            << "AT^SBNR=\"vcs\"" << false << QByteArray("                  Tx:\tAT^SBNR=\"vcs\"");
        QTest::newRow("tag of 20") << "ABCDEFGHIJKLMNOPQRST"
                                   << "x" << false << QByteArray("ABCDEFGHIJKLMNOPQRST:\tx");
        // 28 characters are cut to the last 20, so the leading "clsMmc.G" is lost.
        QTest::newRow("long tag keeps its end")
            << "clsMmc.GetFileListing_Folder"
            << "x" << false << QByteArray("etFileListing_Folder:\tx");
        QTest::newRow("empty tag") << ""
                                   << "" << false << QByteArray("                    :\t");
        QTest::newRow("CR LF") << "Rx"
                               << "A\r\nB" << false
                               << QByteArray("                  Rx:\tA #vbCRLF# B");
        QTest::newRow("lone CR") << "Rx"
                                 << "A\rB" << false
                                 << QByteArray("                  Rx:\tA #vbCR# B");
        QTest::newRow("lone LF") << "Rx"
                                 << "A\nB" << false
                                 << QByteArray("                  Rx:\tA #vblf# B");
        QTest::newRow("LF CR is no pair")
            << "Rx"
            << "A\n\rB" << false << QByteArray("                  Rx:\tA #vblf#  #vbCR# B");
        // The first CR stands alone and the second pairs with the LF. Replacing lone CRs before
        // looking for pairs would give two CR markers and an LF marker instead.
        QTest::newRow("CR CR LF") << "Rx"
                                  << "\r\r\nOK" << false
                                  << QByteArray("                  Rx:\t #vbCR#  #vbCRLF# OK");
        QTest::newRow("raw keeps line breaks")
            << "RxDir (ASC)"
            << "A\r\nB\n"
            << true << QByteArray("         RxDir (ASC):\tA\r\nB\n");
        // The euro sign is byte 80 in code page 1252 and has no place in Latin-1, so this row
        // tells the two encodings apart.
        QTest::newRow("bytes of the code page")
            << "Rx" << QString::fromUtf8("\xC3\xA4\xE2\x82\xAC") << false
            << QByteArray("                  Rx:\t\xE4\x80");
        QTest::newRow("escape sequence")
            << "Rx" << QStringLiteral("\x1b[2J\x1b]0;x\x07") << false
            << QByteArray("                  Rx:\t<1B>[2J<1B>]0;x<07>");
        // U+009B and U+0081 are controls as characters, while the euro sign above comes out as the
        // plain byte 80. The test for controls must therefore look at the character, not at the
        // encoded byte.
        QTest::newRow("C1 controls") << "Rx" << QString(QChar(0x9B)) + "2J" + QChar(0x81) << false
                                     << QByteArray("                  Rx:\t<9B>2J<81>");
        // The NUL is added as a QChar because a string literal would end at it.
        QTest::newRow("NUL and DEL") << "Rx" << QString(QChar(0)) + "A" + QChar(0x7F) << false
                                     << QByteArray("                  Rx:\t<00>A<7F>");
        QTest::newRow("tab stays") << "Rx"
                                   << "A\tB" << false << QByteArray("                  Rx:\tA\tB");
        QTest::newRow("raw keeps line breaks only")
            << "RxDir (ASC)" << QStringLiteral("A\r\n\x1b[0m") << true
            << QByteArray("         RxDir (ASC):\tA\r\n<1B>[0m");
        // The marked tag has six characters and gets 14 blanks, so marking comes before padding to
        // 20.
        QTest::newRow("control in the tag")
            << QStringLiteral("T\x1bx") << "x" << false << QByteArray("              T<1B>x:\tx");
    }
    void traceLine() {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(bool, raw);
        QFETCH(QByteArray, expected);
        DebugTrace(tag, text, raw);
        const QByteArray log = readRaw(DebugLogFile);
        // "@" seven digits, the German decimal comma, two digits, ": "
        static const QRegularExpression time(QStringLiteral("^@(\\d{7}),\\d{2}: $"));
        // The prefix is 13 characters long: "@", seven digits, the comma, two digits, the colon
        // and a blank.
        const auto m = time.match(QString::fromLatin1(log.left(13)));
        QVERIFY2(m.hasMatch(), log.left(13).constData());
        // Seconds since midnight stay below 86400; 10:11:12 would be 0036672. toInt() reads base
        // 10, so the leading zeros do no harm.
        QVERIFY(m.captured(1).toInt() < 86400);
        QCOMPARE(log.mid(13), expected + "\r\n");
    }

    // The file lies on the desktop (home when there is none), named after the first header
    // write, and only its owner may read it.
    void logFileOnTheDesktop_data() {
        QTest::addColumn<bool>("withDesktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("no desktop") << false;
    }
    void logFileOnTheDesktop() {
        QFETCH(bool, withDesktop);
        // The flag becomes 1 or 0 in the folder name. Both rows share m_dir, and with a common
        // home the Desktop folder of the first row would still be there for the second.
        const QString home = m_dir.filePath(QStringLiteral("home-%1").arg(withDesktop));
        QVERIFY(QDir().mkpath(home));
        if (withDesktop)
            QVERIFY(QDir().mkpath(home + "/Desktop"));
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.toUtf8());
        // On Linux a user-dirs.dirs in the config folder can move the desktop elsewhere, so this
        // variable has to follow HOME into the test folder.
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        // Undoes the name set by init(), so that the header write has to choose one itself.
        DebugLogFile.clear();

        const QDateTime before = QDateTime::currentDateTime();
        WriteDebugHeader();
        const QDateTime after = QDateTime::currentDateTime();
        DebugTrace("Tx", "ATZ");
        const QString logFile = DebugLogFile;
        // Put back before the first check, since a failing QCOMPARE leaves the function at once
        // and the cases after it would run with the wrong home.
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);

        const QFileInfo info(logFile);
        QCOMPARE(info.absolutePath(), withDesktop ? home + "/Desktop" : home);
        static const QRegularExpression name(
            QStringLiteral("^Korvo_debugFile_(\\d\\d-\\d\\d-\\d{4}  \\d\\d-\\d\\d-\\d\\d)\\.log$"));
        const auto m = name.match(info.fileName());
        QVERIFY2(m.hasMatch(), qPrintable(info.fileName()));
        const QString stamp = m.captured(1);
        const QString fmt = QStringLiteral("dd-MM-yyyy  HH-mm-ss");
        // The clock may tick over during the write, so the stamp may match the second before it or
        // the one after it.
        QVERIFY(stamp == before.toString(fmt) || stamp == after.toString(fmt));

        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(info.permissions() & QFileDevice::ReadOwner);
        // Not one group or other bit may be set, whatever the umask of the machine allows.
        QCOMPARE(info.permissions() & others, QFileDevice::Permissions());
        QVERIFY(readRaw(logFile).startsWith(kHeader));
        QVERIFY(readRaw(logFile).endsWith("Tx:\tATZ\r\n"));
    }

    void resourceStrings_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("caption") << 1011 << "Einstellungen";
        QTest::newRow("cancel") << 3004 << "Abbruch";
        QTest::newRow("ok") << 3005 << "Speichern";
        QTest::newRow("search") << 1036 << "Suche Telefon an";
        QTest::newRow("question") << 2010
                                  << QString::fromUtf8(
                                         "Möchten Sie die Schnittstelleneinstellungen ändern?");
        // An id without a text gives this fixed wording, spelled as it is, and not an empty
        // string.
        QTest::newRow("unknown") << 9999 << "unknow ID";
    }
    void resourceStrings() {
        QFETCH(int, id);
        QFETCH(QString, text);
        QCOMPARE(GetResString(id), text);
    }

    // The caller appends the failed command to the transfer-error text.
    void transferErrorEndsWithErrorCode() {
        // The text is long, so only its start, one sentence from the middle and its end are
        // compared. The end matters most: the blank after the colon separates the command that
        // follows.
        const QString text = GetResString(2002);
        QVERIFY(text.startsWith(QString::fromUtf8("Es ist ein Übertragungsfehler aufgetreten.")));
        QVERIFY(text.contains(
            QString::fromUtf8("zeigt das Telefon 'Übertragung läuft', während Korvo aktiv ist.")));
        QVERIFY(text.endsWith(QStringLiteral("neu gestartet werden. Fehlercode: ")));
    }
};

// No widget is used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestDebugLog)
#include "test_debuglog.moc"
