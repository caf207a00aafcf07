/*
 * Checks what reaches the desktop when a file, folder, web address or help topic is opened, what
 * the user is told when that fails, and where help pages and special folders are looked up. Tests
 * write small files into a shared temporary folder and put a fake process runner in place of the
 * real one, so that commands are recorded instead of run. The fake has to exist before the call
 * under test, and its record is compared afterwards with the path or address passed in. Expected
 * values sit in the _data methods, which QtTest runs before the test of the same name.
 */
#include "help.h"
#include "launcher.h"
#include "msgbox.h"
#include "paths.h"
#include "processrunner.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the desktop: the runner records what xdg-open was asked to open and
// answers with the exit status queued.
struct Desktop {
    // Constructing the fake makes it the answer of ProcessRunner::instance(), and destroying it
    // puts the real runner back. A Desktop must therefore be a live local variable around the
    // launcher call.
    FakeProcessRunner runner;
    // Joins the arguments of the xdg-open calls in call order and leaves out calls to other
    // programs. An extra option or a second attempt would lengthen the list and fail the
    // comparisons.
    QStringList opened() const {
        QStringList targets;
        for (const FakeProcessRunner::Call& c : runner.calls) {
            if (c.program == QLatin1String("/usr/bin/xdg-open"))
                targets += c.args;
        }
        return targets;
    }
};

// m_dir lives as long as the test object, so files made by one test are still there for the next.
class TestLauncher : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // WriteOnly truncates, so a name used twice gets fresh content. The file is closed when f goes
    // out of scope, which puts the bytes on disk before the caller sees the path.
    QString makeFile(const QString& name, const QByteArray& content) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

    // Gives the leading bytes for a kind of file. Lengths are passed explicitly where the literal
    // holds zero bytes, because QByteArray would otherwise stop at the first one: the midi literal
    // would shrink from 14 bytes to 4.
    static QByteArray content(const QString& kind) {
        if (kind == "png")
            return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        if (kind == "midi")
            return QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
        if (kind == "zip")
            return QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0');
        // The literal is split after \x7f because a hex escape takes in as many hex digits as
        // follow, and the E of ELF is one. The joined parts have 1 + 3 + 3 = 7 bytes.
        if (kind == "elf")
            return QByteArray("\x7f"
                              "ELF\x02\x01\x01",
                              7) +
                   QByteArray(60, '\0');
        if (kind == "exe")
            return QByteArray("MZ\x90\0", 4) + QByteArray(60, '\0');
        if (kind == "script")
            return "#!/bin/sh\necho hallo\n";
        if (kind == "desktop")
            return "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
        // Kinds not listed above, "text" among them, end here.
        return "Hallo Welt\n";
    }

private slots:
    void initTestCase() {
        // A failure in initTestCase stops the whole run, so a machine lacking the tool gives one
        // clear message instead of many failed rows.
        QVERIFY2(QFile::exists("/usr/bin/xdg-open"), "xdg-utils is not installed");
    }

    // Names and contents are combined so that both matter: the same zip bytes are accepted as
    // .xlsx and refused as .jar.
    void opensOnlyShownContent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opened");
        QTest::newRow("picture") << "Bild.png"
                                 << "png" << true;
        QTest::newRow("text") << "notiz.txt"
                              << "text" << true;
        QTest::newRow("sound") << "klingel.mid"
                               << "midi" << true;
        // Plain text under a video name is still expected to open, so the content need not match
        // the extension.
        QTest::newRow("video") << "clip.3gp"
                               << "text" << true;
        QTest::newRow("html export") << "liste.html"
                                     << "text" << true;
        QTest::newRow("spreadsheet export") << "liste.xlsx"
                                            << "zip" << true;
        QTest::newRow("document export") << "liste.docx"
                                         << "zip" << true;
        QTest::newRow("shell script") << "run.sh"
                                      << "script" << false;
        QTest::newRow("desktop entry") << "start.desktop"
                                       << "desktop" << false;
        // With no extension, the bytes are what gives this file away.
        QTest::newRow("program without extension") << "prog"
                                                   << "elf" << false;
        QTest::newRow("windows program") << "setup.exe"
                                         << "exe" << false;
        QTest::newRow("java archive") << "tool.jar"
                                      << "zip" << false;
    }
    void opensOnlyShownContent() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, opened);
        const QString path = makeFile(name, content(kind));
        // No result is queued, and the fake answers success when its queue is empty. A refusal
        // therefore comes from the launcher itself.
        Desktop desktop;
        QCOMPARE(Launcher::instance().openFile(path), opened);
        // The return value is not enough: a refused file must also leave no xdg-open call behind.
        QCOMPARE(desktop.opened(), opened ? QStringList{path} : QStringList{});
    }

    void opensNothingThatIsNotAFile() {
        Desktop desktop;
        QVERIFY(!Launcher::instance().openFile(m_dir.filePath("missing.png")));
        QVERIFY(!Launcher::instance().openFile(m_dir.path()));
        QVERIFY(!Launcher::instance().openFolder(makeFile("f.txt", "x")));
        // Checked before the last call, since the record keeps growing over the life of desktop.
        QVERIFY(desktop.opened().isEmpty());
        // Shows that openFolder does accept a real folder, so the refusals above are not a blanket
        // no.
        QVERIFY(Launcher::instance().openFolder(m_dir.path()));
        QCOMPARE(desktop.opened(), QStringList{m_dir.path()});
    }

    void opensOnlyHttpsAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://www.example.org/modell.php?Modell=S68H&Details=1"
                               << true;
        QTest::newRow("http") << "http://www.example.org/" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.org/x" << false;
        // The scheme is right but the host is empty, so a test of the scheme alone would let this
        // through.
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
    }
    void opensOnlyHttpsAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        Desktop desktop;
        QCOMPARE(Launcher::instance().openUrl(QUrl(url)), opened);
        // Compares with the text of the row, so the query with its & must arrive unchanged and as
        // a single argument.
        QCOMPARE(desktop.opened(), opened ? QStringList{url} : QStringList{});
    }

    // xdg-open reports by its exit status whether the desktop could show the target; one
    // still running at the limit has handed over to a program and stays.
    void desktopAnswer_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stillRunning");
        QTest::addColumn<bool>("opened");
        QTest::newRow("shown") << true << 0 << false << true;
        QTest::newRow("no program for it") << true << 3 << false << false;
        QTest::newRow("the program failed") << true << 4 << false << false;
        QTest::newRow("xdg-open did not start") << false << -1 << false << false;
        // The exit status is -1, so the expected success cannot come from a zero status. It rests
        // on the process still running at the limit.
        QTest::newRow("a browser that stays in front") << true << -1 << true << true;
    }
    void desktopAnswer() {
        QFETCH(bool, started);
        QFETCH(int, exitCode);
        QFETCH(bool, stillRunning);
        QFETCH(bool, opened);
        const QString page = Help::pageFor(1001);
        // The %25 must stay encoded both in the argument and in the message. Decoded once, the
        // address would end in "S68%".
        const QString address = QStringLiteral("https://www.example.org/modell?Modell=S68%25");
        // Runs the row through both entry points, 0 for a help page and 1 for a web address.
        // Desktop, queue and message boxes are made anew in each pass, so nothing carries over.
        for (int kind = 0; kind < 2; ++kind) {
            Desktop desktop;
            ProcessResult r;
            r.started = started;
            r.exitCode = exitCode;
            r.timedOut = stillRunning;
            desktop.runner.queue(r);
            // An answer is prepared just for rows that expect a message. In the others, texts()
            // has to stay empty.
            MsgBox::Scripted boxes;
            if (!opened)
                boxes.answer(MsgBox::Result::Ok);
            if (kind == 0)
                Help::showTopic(1001);
            else
                Help::openLink(QUrl(address));
            // The target must have been tried exactly once in the failing rows too. This also
            // makes sure that calls[0] below exists.
            QCOMPARE(desktop.opened(), QStringList{kind == 0 ? page : address});
            // With Leave, a browser that stays in front is not killed when the limit is reached.
            QCOMPARE(desktop.runner.calls[0].onTimeOut, ProcessRunner::OnTimeOut::Leave);
            if (opened) {
                QVERIFY(boxes.texts().isEmpty());
            } else if (kind == 0) {
                // The full text is compared, including the \r\n breaks and the page path at the
                // end that the user can open by hand.
                QCOMPARE(boxes.texts(),
                         QStringList{QStringLiteral(
                                         "Die Hilfeseite konnte nicht geöffnet werden: Auf diesem "
                                         "Rechner ist kein Programm zum Anzeigen eingerichtet, "
                                         "oder es meldete einen Fehler.\r\n\r\nSie können die "
                                         "Seite selbst in einem Browser öffnen:\r\n") +
                                     page});
            } else {
                QCOMPARE(boxes.texts(),
                         QStringList{QStringLiteral(
                                         "Die Internetseite konnte nicht geöffnet werden: Auf "
                                         "diesem Rechner ist kein Browser eingerichtet, oder er "
                                         "meldete einen Fehler.\r\n\r\nDie Adresse lautet:\r\n") +
                                     address});
            }
        }
    }

    void asksTheDesktopForAProgram_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("associated");
        QTest::newRow("picture with a viewer")
            << "a.png"
            << "png" << QByteArray("org.gnome.eog.desktop\n") << 0 << true << true;
        // The query succeeds but names no program. A lone line break has to count as an empty
        // answer.
        QTest::newRow("picture without a viewer")
            << "b.png"
            << "png" << QByteArray("\n") << 0 << true << false;
        // The output names a program, yet exit status 1 overrules it.
        QTest::newRow("query failed") << "c.png"
                                      << "png" << QByteArray("x.desktop\n") << 1 << true << false;
        // The content rule comes before the query, so the queued answer is left unused and no
        // process is started.
        QTest::newRow("content that is never opened")
            << "d.sh"
            << "script" << QByteArray("editor.desktop\n") << 0 << false << false;
    }
    void asksTheDesktopForAProgram() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, asked);
        QFETCH(bool, associated);
        QVERIFY2(QFile::exists("/usr/bin/xdg-mime"), "xdg-utils is not installed");
        const QString path = makeFile(name, content(kind));
        FakeProcessRunner runner;
        ProcessResult r;
        r.started = true;
        r.exitCode = exitCode;
        r.stdOut = answer;
        runner.queue(r);
        QCOMPARE(Launcher::instance().hasAssociatedApp(path), associated);
        QCOMPARE(runner.calls.size(), size_t(asked ? 1 : 0));
        if (asked) {
            QCOMPARE(runner.calls[0].program, QStringLiteral("/usr/bin/xdg-mime"));
            // The rows that ask use png content under a .png name, which is why one fixed type is
            // enough here.
            QCOMPARE(runner.calls[0].args, (QStringList{"query", "default", "image/png"}));
        }
    }

    // Topic 0 is a valid page, not a sign for "none". Unknown and negative numbers give an empty
    // name.
    void helpTopicsHaveTheirPages_data() {
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("file");
        QTest::newRow("start page") << 0 << "index.html";
        QTest::newRow("import window") << 1000 << "import.html";
        QTest::newRow("bluetooth hint") << 1001 << "bluetooth.html";
        QTest::newRow("unknown") << 1002 << QString();
        QTest::newRow("negative") << -1 << QString();
    }
    void helpTopicsHaveTheirPages() {
        QFETCH(int, topic);
        QFETCH(QString, file);
        const QString page = Help::pageFor(topic);
        if (file.isEmpty()) {
            QVERIFY(page.isEmpty());
            return;
        }
        QCOMPARE(page, QDir(Help::helpFolder()).filePath(file));
        QFile f(page);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(page));
        const QByteArray bytes = f.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder returns a lazy object, and the assignment to QString is what runs the
        // conversion. With auto, hasError() below would be asked before anything was decoded.
        const QString html = utf8(bytes);
        QVERIFY(!utf8.hasError());
        QVERIFY(html.contains(QLatin1String("<html lang=\"de\">")));
        QVERIFY(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
        QVERIFY(html.contains(QLatin1String("<title>")));
        // Every page-local link leads somewhere.
        static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)\""));
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(QFile::exists(QDir(Help::helpFolder()).filePath(target)),
                     qPrintable(file + " -> " + target));
        }
    }

    void showTopicOpensThePageThroughTheLauncher_data() {
        QTest::addColumn<int>("topic");
        QTest::addColumn<int>("page");
        QTest::newRow("import window") << 1000 << 1000;
        QTest::newRow("bluetooth hint") << 1001 << 1001;
        QTest::newRow("start page") << 0 << 0;
        // pageFor gives an empty name for an unknown topic, whereas showTopic falls back to the
        // page of topic 0.
        QTest::newRow("unknown opens the start page") << 4711 << 0;
    }
    void showTopicOpensThePageThroughTheLauncher() {
        QFETCH(int, topic);
        QFETCH(int, page);
        // Records the file passed on, so the choice of page is tested apart from the real
        // launcher.
        FakeLauncher launcher;
        Help::showTopic(topic);
        QCOMPARE(launcher.openedFiles, std::vector<QString>{Help::pageFor(page)});
    }

    void realLauncherOpensHelpPages() {
        // The pages are text, so the content rule lets them through.
        Desktop desktop;
        Help::showTopic(1001);
        QCOMPARE(desktop.opened(), QStringList{Help::pageFor(1001)});
    }

    void buildTreeReadsDataFromTheSources() {
        // KORVO_SOURCE_DIR must expand to a string literal, because it is joined to "/resources"
        // at compile time.
        QCOMPARE(Paths::dataFolder(), QStringLiteral(KORVO_SOURCE_DIR "/resources"));
        QCOMPARE(Paths::programFolder(), QCoreApplication::applicationDirPath());
    }

    void specialFolders_data() {
        QTest::addColumn<int>("csidl");
        QTest::addColumn<QString>("existing"); // created below the home folder first
        QTest::addColumn<QString>("expected"); // relative to the home folder
        QTest::newRow("local application data") << 28 << QString() << ".local/share";
        QTest::newRow("documents") << 5 << "Documents"
                                   << "Documents";
        // An absent folder is expected to resolve to the home folder itself, written as an empty
        // relative path.
        QTest::newRow("documents absent") << 5 << QString() << "";
        QTest::newRow("desktop") << 16 << "Desktop"
                                 << "Desktop";
        QTest::newRow("desktop absent") << 0x10 << QString() << "";
        // 0x8000 | 16 is 0x8010, and the result must equal that of plain 16.
        QTest::newRow("create flag ignored") << (0x8000 | 16) << "Desktop"
                                             << "Desktop";
    }
    void specialFolders() {
        QFETCH(int, csidl);
        QFETCH(QString, existing);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // With these variables set, the lookup could follow the user's own configuration instead
        // of the temporary home.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        if (!existing.isEmpty())
            QDir(home.path()).mkpath(existing);
        const QString got = Paths::specialFolder(csidl);
        // The environment is restored before the comparison, because a failing QCOMPARE returns at
        // once and would leave later tests with the temporary home.
        qputenv("HOME", oldHome);
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Testing isNull() keeps the two apart, so an unset variable is unset again.
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
        oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);
        // cleanPath drops the trailing slash that an empty expected part leaves behind.
        QCOMPARE(QDir::cleanPath(got), QDir::cleanPath(home.path() + "/" + expected));
    }

    // An unknown number gives an empty string, unlike a known folder that is absent, which gives
    // the home folder.
    void unknownSpecialFolderIsEmpty() { QVERIFY(Paths::specialFolder(36).isEmpty()); }
};

QTEST_MAIN(TestLauncher)
#include "test_launcher.moc"
