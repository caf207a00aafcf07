/*
 * Checks reading and writing of INI files through free functions such as ReadIniStr and
 * WriteIniNum, mostly by comparing their results with raw bytes. Reading tests put exact bytes on
 * disk and then ask for one key, so they do not depend on the writer; writing tests look at the
 * stored bytes, read the value back, or do both. The tests share one temporary folder and, under
 * the German default locale, one number format. The later tests add competition for the file's
 * lock, using child processes and a second descriptor, and the last one lets Python's configparser
 * read the result.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fixtures/childprocess.h"
#include "fixtures/flockas.h"
#include "fixtures/testclock.h"
#include "fixtures/useraction.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "timebase.h"

namespace {

// The return type must be void because QVERIFY returns from the function it stands in. A failed
// open therefore ends only this helper: the test is marked as failed, but its caller carries on.
void writeRaw(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The file's lines without the blank ones.
QList<QByteArray> lines(const QByteArray& data) {
    QList<QByteArray> out;
    // Splitting on LF gives an empty last item when the data ends in a line break: "a\n\nb\n"
    // splits into a, empty, b, empty and leaves a and b. A CR would stay at the end of its line.
    for (const QByteArray& l : data.split('\n'))
        if (!l.isEmpty())
            out << l;
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file.
// failedWriteIsReportedAndKeepsTheFile uses this to compare a missing file with an empty expected
// content.
QByteArray readRaw(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace

// Qt Test runs the private slots: initTestCase once at the start, init before each data row, and a
// slot ending in _data to supply the rows of the test with the same name.
class TestSettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the file for the current row, set anew by init.
    QString m_ini;

private slots:
    void initTestCase() {
        // Numbers in the rows below are German text, with a comma for decimals and a dot between
        // groups. Under another default locale the rows for "1,5" and "1.500" would have to expect
        // something else.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(m_dir.isValid());
    }
    void init() {
        // The name comes from the test function and not from the row, so all rows of readStr use
        // readStr.ini.
        m_ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
        // Without this a row would start with the file of the row before it. It matters most in
        // writeWithoutTheLock, where one row leaves a pipe at this path and the next writes a
        // plain file there.
        QFile::remove(m_ini);
    }

    void readStr_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");

        const QByteArray s = "[frmEinstellungen]\nVersion=1.9.5\nEmpty=\n";
        QTest::newRow("present") << s << "frmEinstellungen"
                                 << "Version"
                                 << ""
                                 << "1.9.5";
        // An empty default counts as no default, so the answer is the "<no value>" text and not an
        // empty string.
        QTest::newRow("missing key, no default") << s << "frmEinstellungen"
                                                 << "Nope"
                                                 << ""
                                                 << "<no value>";
        QTest::newRow("missing key, own default") << s << "frmEinstellungen"
                                                  << "Nope"
                                                  << "abc"
                                                  << "abc";
        // The key is there with nothing after the equals sign, so the stored empty text wins over
        // the default "x".
        QTest::newRow("empty value is not missing") << s << "frmEinstellungen"
                                                    << "Empty"
                                                    << "x"
                                                    << "";
        QTest::newRow("key of another section") << s << "Reminder"
                                                << "Version"
                                                << ""
                                                << "<no value>";
        QTest::newRow("section and key ignore case") << s << "FRMEINSTELLUNGEN"
                                                     << "version"
                                                     << ""
                                                     << "1.9.5";
        // The file has a capital A umlaut (bytes C3 84), the query a small one (C3 A4). They match
        // only if the bytes are decoded as UTF-8 and the comparison ignores case outside ASCII
        // too.
        QTest::newRow("case beyond ASCII") << QByteArray("[Alias]\n\xC3\x84RGER=3\n") << "alias"
                                           << QString::fromUtf8("\xC3\xA4rger") << ""
                                           << "3";
        QTest::newRow("first of two keys answers") << QByteArray("[S]\nk=first\nK=second\n") << "S"
                                                   << "k"
                                                   << ""
                                                   << "first";
        // Headers that differ only in case name the same section, and the first one that has the
        // key decides.
        QTest::newRow("first of two sections answers")
            << QByteArray("[S]\nk=first\n[s]\nk=second\n") << "S"
            << "k"
            << ""
            << "first";
        // Blanks around the key and at both ends of the value go, while the one inside stays: " k
        // =  v w  " reads as "v w".
        QTest::newRow("blanks around value") << QByteArray("[S]\n k =  v w  \n") << "S"
                                             << "k"
                                             << ""
                                             << "v w";
        QTest::newRow("CR LF lines") << QByteArray("[S]\r\na=1\r\nb=2\r\n") << "S"
                                     << "b"
                                     << ""
                                     << "2";
        QTest::newRow("UTF-8 signature") << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << "S"
                                         << "k"
                                         << ""
                                         << "v";
        // The length has to be given because a QByteArray made from a plain literal would end at
        // the first NUL. The 14 is made up of the 13 characters written here plus the literal's
        // own closing NUL.
        QTest::newRow("NUL byte does not end the file")
            << QByteArray("[S]\na=1\0\nb=2\n", 14) << "S"
            << "b"
            << ""
            << "2";
        // This content has no line break at its end, so the row also shows that an unfinished last
        // line is read.
        QTest::newRow("value cut to 255 characters")
            << QByteArray("[S]\nk=") + QByteArray(300, 'x') << "S"
            << "k"
            << "" << QString(255, QLatin1Char('x'));
        // The content has no section S, so the default answers, and it is subject to the same
        // limit of 255 as a stored value.
        QTest::newRow("long default cut as well")
            << s << "S"
            << "k" << QString(300, 'd') << QString(255, QLatin1Char('d'));
    }
    void readStr() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        writeRaw(m_ini, content);
        // The default comes after the file name here, but before it in ReadIniNum, and ReadIniInt
        // takes fallback, lower and upper limit before the file name.
        QCOMPARE(ReadIniStr(section, key, m_ini, defaultValue), expected);
    }

    void missingFileReadsAsMissingKeys() {
        QCOMPARE(ReadIniStr("S", "k", m_dir.filePath("none.ini")), kNoValue);
        QCOMPARE(ReadIniNum("S", "k", 19200, m_dir.filePath("none.ini")), 19200.0f);
        // Reading must have no side effect: asking for a key does not create the file.
        QVERIFY(!QFile::exists(m_dir.filePath("none.ini")));
    }

    void readNum_data() {
        QTest::addColumn<QByteArray>("value"); // empty: key missing
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<float>("expected");
        QTest::newRow("missing") << QByteArray() << QVariant(19200) << 19200.0f;
        QTest::newRow("empty value") << QByteArray("k=") << QVariant(19200) << 19200.0f;
        QTest::newRow("word") << QByteArray("k=abc") << QVariant(19200) << 19200.0f;
        // The whole text has to be a number. The default 1 differs from the leading 12, so a
        // reader that stopped at the first letter would be noticed.
        QTest::newRow("number then word") << QByteArray("k=12abc") << QVariant(1) << 1.0f;
        QTest::newRow("negative") << QByteArray("k=-115200") << QVariant(19200) << -115200.0f;
        QTest::newRow("German decimal comma") << QByteArray("k=1,5") << QVariant(0) << 1.5f;
        // The dot separates groups in German, so this is fifteen hundred and not one and a half.
        QTest::newRow("group separator") << QByteArray("k=1.500") << QVariant(0) << 1500.0f;
        // A default given as text is converted by the German rules as well; the next row shows
        // that it becomes 0 if that fails.
        QTest::newRow("default given as text") << QByteArray() << QVariant("2,5") << 2.5f;
        QTest::newRow("default that is no number") << QByteArray() << QVariant("x") << 0.0f;
    }
    void readNum() {
        QFETCH(QByteArray, value);
        QFETCH(QVariant, defaultValue);
        QFETCH(float, expected);
        // With an empty value the section holds just a blank line, so the section exists and only
        // the key is missing.
        writeRaw(m_ini, "[frmEinstellungen]\n" + value + "\n");
        QCOMPARE(ReadIniNum("frmEinstellungen", "k", defaultValue, m_ini), expected);
    }

    // Whole numbers from the INI: what cannot be one within the range takes the fallback.
    void readInt_data() {
        QTest::addColumn<QByteArray>("value"); // empty: key missing
        QTest::addColumn<int>("expected");     // range -32768..32767, fallback 7
        QTest::newRow("missing") << QByteArray() << 7;
        QTest::newRow("plain") << QByteArray("k=12") << 12;
        QTest::newRow("negative") << QByteArray("k=-3") << -3;
        // An exact half goes to the even neighbour: 2,5 becomes 2, where ordinary rounding would
        // give 3.
        QTest::newRow("rounded half to even") << QByteArray("k=2,5") << 2;
        QTest::newRow("rounded up") << QByteArray("k=3,6") << 4;
        QTest::newRow("upper end") << QByteArray("k=32767") << 32767;
        // One above the upper limit gives the fallback 7 and is not clamped to 32767.
        QTest::newRow("above the range") << QByteArray("k=32768") << 7;
        QTest::newRow("below the range") << QByteArray("k=-32769") << 7;
        // The range has to be checked while the value is still a floating-point number, since
        // converting one that does not fit into an integer type is undefined in C++.
        QTest::newRow("far too large") << QByteArray("k=1e30") << 7;
        // A comparison with NaN is false, so a check that only asks whether the value is too small
        // or too large would let it through.
        QTest::newRow("not a number") << QByteArray("k=nan") << 7;
        QTest::newRow("minus infinity") << QByteArray("k=-inf") << 7;
        QTest::newRow("infinity") << QByteArray("k=inf") << 7;
        QTest::newRow("word") << QByteArray("k=abc") << 7;
    }
    void readInt() {
        QFETCH(QByteArray, value);
        writeRaw(m_ini, "[frmEinstellungen]\n" + value + "\n");
        // QTEST compares with the named column and needs the same type on both sides, hence the
        // cast to int.
        QTEST(int(ReadIniInt("frmEinstellungen", "k", 7, -32768, 32767, m_ini)), "expected");
    }

    void writeNum_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("whole") << 19200.0f << QByteArray("PrefDetectBaud=19200");
        QTest::newRow("negative") << -115200.0f << QByteArray("PrefDetectBaud=-115200");
        // German formatting would normally give 1.234.567; the writer has to leave the dots out.
        QTest::newRow("no group separator") << 1234567.0f << QByteArray("PrefDetectBaud=1234567");
        QTest::newRow("zero") << 0.0f << QByteArray("PrefDetectBaud=0");
        QTest::newRow("fraction in German") << 1.5f << QByteArray("PrefDetectBaud=1,5");
    }
    void writeNum() {
        QFETCH(float, value);
        QFETCH(QByteArray, line);
        QVERIFY(WriteIniNum("frmEinstellungen", "PrefDetectBaud", value, m_ini));
        // The file did not exist before, so this fixes the whole content of a new one: header,
        // key, one line break each and no blank line.
        QCOMPARE(readRaw(m_ini), "[frmEinstellungen]\n" + line + "\n");
        // The default 42 is not the value of any row, so a key that was not found cannot pass for
        // a correct round trip.
        QCOMPARE(ReadIniNum("frmEinstellungen", "PrefDetectBaud", 42, m_ini), value);
    }

    // Handset replies reach the INI: a line break must not split the value or add keys.
    void writeStrKeepsOneLine_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("CR LF") << "S68\r\nOK"
                               << "S68OK";
        QTest::newRow("lone LF") << "a\nb"
                                 << "ab";
        QTest::newRow("lone CR") << "a\rb"
                                 << "ab";
        // The length 3 keeps the NUL and the "b" after it in the string; without it the text would
        // end at "a".
        QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << "ab";
        // Only the line breaks are removed. The brackets and the equals sign stay as harmless text
        // inside one value, since a header needs a line of its own.
        QTest::newRow("injected section") << "x\r\n[frmEinstellungen]\r\nVersion=0.0"
                                          << "x[frmEinstellungen]Version=0.0";
        QTest::newRow("plain") << "Gigaset SL400"
                               << "Gigaset SL400";
        QTest::newRow("leading byte-order mark")
            << QString::fromUtf8("\uFEFFS68") << QString::fromUtf8("\uFEFFS68");
    }
    void writeStrKeepsOneLine() {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        // This key is the target of the row with the injected section: if the value were split, a
        // second header and Version line would appear in the file.
        writeRaw(m_ini, "[frmEinstellungen]\nVersion=1.9.5\n");
        QVERIFY(WriteIniStr("Reminder", "LastUnclosedObexDevice", value, m_ini));
        QCOMPARE(ReadIniStr("Reminder", "LastUnclosedObexDevice", m_ini), stored);
        QCOMPARE(ReadIniStr("frmEinstellungen", "Version", m_ini), QStringLiteral("1.9.5"));
        // Two headers and two keys make four lines. A value broken in two would give more, while
        // blank lines between sections are not counted.
        QCOMPARE(lines(readRaw(m_ini)).size(), 4);
    }

    void writeKeepsTheRestOfTheFile() {
        writeRaw(m_ini, "; kept comment\n[FRMEINSTELLUNGEN]\nversion=1.0\nComPortNew=3\n"
                        "[Alias]\nSL55=1\n");
        // The section and key are found despite their different case, and the file's own spelling
        // stays: only the text after "version=" changes.
        QVERIFY(WriteIniStr("frmEinstellungen", "Version", "1.9.5", m_ini));
        // The section does not exist yet and is added at the end. The text "<no value>" is stored
        // like any other value.
        QVERIFY(WriteIniStr("Reminder", "LastUnclosedObexDevice", "<no value>", m_ini));
        const QList<QByteArray> want{"; kept comment", "[FRMEINSTELLUNGEN]",
                                     "version=1.9.5",  "ComPortNew=3",
                                     "[Alias]",        "SL55=1",
                                     "[Reminder]",     "LastUnclosedObexDevice=<no value>"};
        QCOMPARE(lines(readRaw(m_ini)), want);
    }

    void writeCollapsesDuplicateKeys() {
        writeRaw(m_ini, "[S]\nk=1\nK=2\n");
        QVERIFY(WriteIniStr("s", "k", "3", m_ini));
        QCOMPARE(ReadIniStr("S", "K", m_ini), QStringLiteral("3"));
        QCOMPARE(readRaw(m_ini).count("=3"), 1);
        // The header has no equals sign, so a single one in the file proves that the second
        // spelling of the key was removed and not just left behind the first.
        QCOMPARE(readRaw(m_ini).count("="), 1);
    }

    void firstWriteCreatesTheDefaultFile() {
        const QString saved = Sy.Paths.Storage;
        // DefaultIniFile() follows this global path, so calls without a file name now work inside
        // the temporary folder. The config folder is made by hand because the writer creates no
        // folders.
        Sy.Paths.Storage = m_dir.filePath("storage");
        QVERIFY(QDir().mkpath(Sy.Paths.Storage + "/config"));
        QCOMPARE(DefaultIniFile(), Sy.Paths.Storage + "/config/Korvo.ini");
        QVERIFY(!QFile::exists(DefaultIniFile()));
        QVERIFY(WriteIniStr("frmEinstellungen", "Version", "1.9.5"));
        QCOMPARE(readRaw(DefaultIniFile()), QByteArray("[frmEinstellungen]\nVersion=1.9.5\n"));
        QCOMPARE(ReadIniStr("frmEinstellungen", "Version"), QStringLiteral("1.9.5"));
        Sy.Paths.Storage = saved;
    }

    void failedWriteIsReportedAndKeepsTheFile_data() {
        QTest::addColumn<QString>("case_");
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("folder blocked by a file") << "blocked";
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("empty key") << "emptykey";
    }
    // Each case sets up a folder, a file, a key and the bytes expected afterwards. Where no file
    // can exist, "before" stays empty, and the checks at the end then ask that none was created.
    void failedWriteIsReportedAndKeepsTheFile() {
        QFETCH(QString, case_);
        const QString base = m_dir.filePath(case_);
        QString file = base + "/Korvo.ini";
        QByteArray before;
        QString key = "Version";
        if (case_ == "missing") {
            // nothing to create: the writer does not make folders
        } else if (case_ == "blocked") {
            // The name that should be a folder is a plain file, so no path below it can exist.
            writeRaw(base, "a file");
            file = base + "/config/Korvo.ini";
        } else if (case_ == "readonly") {
            // Permission bits do not stop root, so the write would succeed and the test would fail
            // for no good reason.
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QVERIFY(QDir().mkpath(base));
            before = "[frmEinstellungen]\nVersion=1.0\n";
            writeRaw(file, before);
            // The folder can still be entered and read, but nothing can be created, renamed or
            // deleted in it. The INI itself keeps its write permission, so the failure asked for
            // here comes from the folder alone.
            QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else if (case_ == "emptykey") {
            QVERIFY(QDir().mkpath(base));
            before = "[frmEinstellungen]\nVersion=1.0\n";
            writeRaw(file, before);
            // A key made only of blanks counts as empty.
            key = " ";
        }
        QVERIFY(!WriteIniStr("frmEinstellungen", key, "1.9.5", file));
        QVERIFY(!WriteIniNum("frmEinstellungen", key, 2, file));
        QCOMPARE(readRaw(file), before);
        QCOMPARE(QFile::exists(file), !before.isEmpty());
        // Files can be deleted only from a folder that is writable, so the temporary folder could
        // not be cleared without this.
        QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }

    // Two Korvos writing the same file at once keep each other's keys, also where flock wants
    // a descriptor open for writing: the file holds exactly the keys whose writes said so (a
    // write may give up when the other holds the lock beyond the bound, on a slow machine), and
    // each writer stored most of its keys.
    void twoProcessesKeepEachOthersKeys_data() {
        // The mode is passed as an int, a type Qt's test tables already know, and is turned back
        // into the enum in the test.
        QTest::addColumn<int>("flock");
        QTest::newRow("local file system") << int(filelock::Flock::Real);
        QTest::newRow("NFS") << int(filelock::Flock::Nfs);
    }
    void twoProcessesKeepEachOthersKeys() {
        QFETCH(int, flock);
        // Declared before the writers, so it is constructed before them and destroyed after them.
        const FlockAs fs{filelock::Flock(flock)};
        // The last check wants more than half of these from each writer, which means at least 151
        // stored keys.
        constexpr int kWrites = 300;
        const QStringList names{QStringLiteral("first"), QStringLiteral("second")};
        // Both writers are created before either is waited for; waiting inside the loop would run
        // them one after the other and there would be no competition.
        std::vector<std::unique_ptr<ReportingChild>> writers;
        for (const QString& name : names)
            writers.push_back(std::make_unique<ReportingChild>([&](const auto& report) {
                for (int i = 0; i < kWrites; ++i)
                    report(WriteIniStr(QStringLiteral("Keys"), name + QString::number(i),
                                       QString::number(i), m_ini));
            }));
        // Mismatches are collected so that the message shows them all. "first17/1" means the write
        // of first17 reported success but its value was not found.
        QStringList wrong;
        std::vector<QByteArray> outcomes(writers.size());
        for (size_t w = 0; w < writers.size(); ++w) {
            QByteArray& stored = outcomes[w];
            QCOMPARE(writers[w]->wait(stored), 0);
            // There is one character for each write, so position i belongs to key i. This check
            // has to come before the loop that indexes up to kWrites.
            QCOMPARE(stored.size(), kWrites);
            for (int i = 0; i < kWrites; ++i) {
                const QString key = names[int(w)] + QString::number(i);
                const QString expected = stored[i] == '1' ? QString::number(i) : kNoValue;
                // The first writer's keys are read once it has ended, when the second may still be
                // writing, so a read has to find a complete file at that time too.
                if (ReadIniStr(QStringLiteral("Keys"), key, m_ini) != expected)
                    wrong << key + QLatin1Char('/') + QLatin1Char(stored[i]);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
        // A writer that stored nothing would pass the check above.
        for (size_t w = 0; w < writers.size(); ++w)
            QVERIFY2(outcomes[w].count('1') > kWrites / 2, outcomes[w].constData());
    }

    // A stopped Korvo keeps the INI's lock (here the test's own second descriptor): one user
    // action waits for it once, its later writes fail at once, the next action waits again,
    // and the window's events keep coming during the wait.
    void oneWaitPerAction_data() {
        QTest::addColumn<int>("writes"); // of each action
        QTest::addColumn<int>("actions");
        QTest::newRow("three writes of one action") << 3 << 1;
        QTest::newRow("two actions of two writes") << 2 << 2;
    }
    void oneWaitPerAction() {
        QFETCH(int, writes);
        QFETCH(int, actions);
        const QByteArray before = "[frmEinstellungen]\nVersion=1.0\n";
        writeRaw(m_ini, before);
        const HeldLock holder(m_ini);
        // If the lock were not held, the writes below would succeed and say nothing about waiting.
        QVERIFY(holder.held());
        const TestClock clock;
        bool eventCame = false;
        // A timer fires only while events are processed, and this test runs no event loop itself.
        // The flag can therefore be set only from within a write that waits.
        QTimer::singleShot(0, [&] { eventCame = true; });
        timebase::Stopwatch waited;
        waited.start();
        for (int a = 0; a < actions; ++a) {
            for (int w = 0; w < writes; ++w)
                QVERIFY(!WriteIniStr("frmEinstellungen", "Version", "1.9.5", m_ini));
            QVERIFY(eventCame);
            // Marks the border between two actions; the first write after it may wait for the lock
            // again.
            endUserAction();
        }
        // The time depends on the actions and not on the writes: two actions of two writes take
        // two waits, not four. The match is exact, so even one extra wait fails.
        QCOMPARE(waited.elapsed(), actions * timebase::scaledMs(filelock::kWaitSeconds));
        QCOMPARE(readRaw(m_ini), before);
    }

    // A write that cannot have the lock stores nothing and says so, and ends: another Korvo
    // that keeps the lock (stopped with Ctrl-Z), a pipe in place of the file, a mount without
    // a lock service.
    void writeWithoutTheLock_data() {
        QTest::addColumn<QString>("case_");
        QTest::newRow("another Korvo keeps the lock") << "held";
        QTest::newRow("a pipe in place of the file") << "pipe";
        QTest::newRow("no lock service") << "nolock";
    }
    void writeWithoutTheLock() {
        QFETCH(QString, case_);
        const QByteArray before = "[frmEinstellungen]\nVersion=1.0\n";
        QFile holder(m_ini);
        if (case_ == "pipe") {
            // The holder stays closed in this row, as there is no ordinary file to open or lock.
            QCOMPARE(::mkfifo(QFile::encodeName(m_ini).constData(), 0666), 0);
        } else {
            writeRaw(m_ini, before);
            QVERIFY(holder.open(QIODevice::ReadWrite));
        }
        // A flock lock belongs to one opening of the file, so it also blocks the child, which
        // opens the file anew. LOCK_NB makes the call fail at once instead of hanging the test.
        if (case_ == "held")
            QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        const FlockAs fs{case_ == "nolock" ? filelock::Flock::None : filelock::Flock::Real};
        // Set before the fork so that the copy starts with the shortened waits, and put back once
        // the copy has ended.
        timebase::setScale(0.01);
        // In a copy of the test: a write that waited for ever would stop only that copy.
        const int status = WaitChild(ForkChild(
            [&] { return WriteIniStr("frmEinstellungen", "Version", "1.9.5", m_ini) ? 0 : 1; }));
        timebase::setScale(1.0);
        // The copy exits with 1 when the write returned false; 0 would mean that the write claimed
        // to have stored the value.
        QCOMPARE(status, 1);
        // Reading a pipe that nobody writes to would block, so its content is not checked.
        if (case_ != "pipe")
            QCOMPARE(readRaw(m_ini), before);
        // A write that gave up must not leave a working file next to the INI. Hidden is needed for
        // names that begin with a dot, and System adds special files such as pipes.
        QCOMPARE(
            QDir(m_dir.path())
                .entryList({QStringLiteral(".korvo-*")}, QDir::Hidden | QDir::Files | QDir::System),
            QStringList());
    }

    // What we write must read the same to a reader we did not write.
    void independentReaderAgrees() {
        const QString umlaut = QString::fromUtf8("Müller & Söhne – 10€");
        QVERIFY(WriteIniStr("frmEinstellungen", "Version", "1.9.5", m_ini));
        QVERIFY(WriteIniNum("frmEinstellungen", "PrefDetectBaud", -115200, m_ini));
        QVERIFY(WriteIniStr("Reminder", "LastUnclosedObexDevice", "S68\r\nOK", m_ini));
        QVERIFY(WriteIniStr("frmExport", "Title", umlaut, m_ini));
        // This must land in the existing section. A second header in capitals would turn up in the
        // result as FRMEINSTELLUNGEN/AUTOBACKUP and fail the comparison.
        QVERIFY(WriteIniStr("FRMEINSTELLUNGEN", "AUTOBACKUP", "1", m_ini));
        QVERIFY(WriteIniStr("frmExport", "Empty", "", m_ini));

        QProcess py;
        // The strict parser rejects repeated sections and keys. Setting optionxform to str keeps
        // the case of the keys, which configparser would otherwise lower, and without
        // interpolation a percent sign has no special meaning.
        py.start("/usr/bin/python3",
                 {"-c",
                  "import configparser, json, sys\n"
                  "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
                  "c.optionxform = str\n"
                  "c.read(sys.argv[1], encoding='utf-8')\n"
                  "print(json.dumps({s + '/' + k: v for s in c.sections() for k, v in "
                  "c[s].items()}))\n",
                  m_ini});
        // Also false if Python could not be started, so a missing interpreter fails the test.
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonObject got = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        QJsonObject want;
        want["frmEinstellungen/Version"] = "1.9.5";
        want["frmEinstellungen/PrefDetectBaud"] = "-115200";
        want["frmEinstellungen/AUTOBACKUP"] = "1";
        want["Reminder/LastUnclosedObexDevice"] = "S68OK";
        want["frmExport/Title"] = umlaut;
        want["frmExport/Empty"] = "";
        // The whole objects are compared, so an extra key fails just as a missing one does. All
        // values are text, even the number.
        QCOMPARE(got, want);
    }
};

// The guiless main sets up a QCoreApplication, which needs no display but still gives timers and
// QProcess their event handling. The moc file is included because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
