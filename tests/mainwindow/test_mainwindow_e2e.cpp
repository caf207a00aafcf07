// End to end: the real program finds the simulated handset on a pseudo-terminal, and its
// main window reads the melodies and ringtones of a type 3 handset and nothing of the kind
// from a type 12 one, and reads a type 3 phone book when its page is chosen.

#include "fixtures/childprocess.h"

#include "fixtures/testclock.h"
#include "link/comporttable.h"
#include "registrystore.h"
#include "settings/settingsstore.h"
#include "startup/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Written twice by startBoth, once as the key of the port table entry for the pseudo-terminal and
// once as ComPortNew in the ini. Korvo finds the simulator only while both carry the same number.
constexpr int kPort = 21;

// Starts the simulator on a pseudo-terminal (with `simArgs`) and Korvo on a private
// configuration that names it (with the environment `extra`).
bool startBoth(QTemporaryDir& root, int phoneType, const QStringList& simArgs,
               const QMap<QString, QString>& extra, Child& sim, Child& korvo) {
    // QVERIFY and QCOMPARE leave the enclosing function with a plain return, which a bool function
    // does not allow. The void lambda gives them something to leave, and ok turns true only on its
    // last line, so a failed check makes startBoth return false.
    bool ok = false;
    [&] {
        const QString config = root.filePath(QStringLiteral("config"));
        const QString data = root.filePath(QStringLiteral("data"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
        // The XDG specification demands a runtime directory that only its owner can enter.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment simEnv = QProcessEnvironment::systemEnvironment();
        crossProcessTime(simEnv);
        sim.setProcessEnvironment(simEnv);
        const QStringList args =
            QStringList{QStringLiteral("--pty"), QStringLiteral("--phone-type"),
                        QString::number(phoneType), QStringLiteral("--verbose")} +
            simArgs;
        sim.start(QStringLiteral(KORVO_BINARY_DIR "/bin/handsetsim"), args);
        QVERIFY(sim.waitForStarted(10000));
        QByteArray simOut;
        // The terminal's path is known only once the simulator has printed it, so the port table
        // below can't be written earlier. All of simOut, trimmed, is taken as the path.
        QVERIFY(waitForLine(sim, "/dev/", simOut));
        const QString pty = QString::fromLocal8Bit(simOut).trimmed();

        // This process writes through the same store code that Korvo reads with, pointed for a
        // moment at the file below Korvo's private XDG_CONFIG_HOME. The two results are checked
        // only after the redirection is undone, so a failed check can't leave it in place.
        RegistryStore::setFileForTests(config + QStringLiteral("/Tannhoff Computer/Korvo.conf"));
        const bool entered = ComPortTable::enter(kPort, pty);
        const int stored = RegWriteValue(HKEY_CURRENT_USER_, kRegKeyKorvo, kRegStoragePath,
                                         QStringLiteral("$DEFAULTPATH"));
        RegistryStore::setFileForTests(QString());
        QVERIFY(entered);
        QCOMPARE(stored, 0);
        const QString ini = data + QStringLiteral("/Tannhoff Computer/Korvo/config/Korvo.ini");
        QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
        const QString section = QStringLiteral("frmEinstellungen");
        QVERIFY(WriteIniStr(section, QStringLiteral("Version"), QStringLiteral("1.9.5"), ini));
        QVERIFY(WriteIniStr(section, QStringLiteral("ComPortNew"), QString::number(kPort), ini));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Inserted over the copied system environment, so these values replace the user's own and
        // the test neither reads nor changes a real configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        crossProcessTime(env);
        env.insert(QStringLiteral("KORVO_ANNOUNCE_MAIN_WINDOW"), QStringLiteral("1"));
        // Comes last, so a test's own values win over the ones set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        korvo.setProcessEnvironment(env);
        korvo.start(QStringLiteral(KORVO_BINARY_DIR "/bin/Korvo"), {});
        QVERIFY2(korvo.waitForStarted(10000), qPrintable(korvo.errorString()));

        ok = true;
    }();
    return ok;
}

} // namespace

// Both tests run the same course: start the two programs, wait for Korvo's "loaded" line, stop
// Korvo before the simulator, then judge by the commands that the simulator logged on its standard
// error.
class TestMainWindowE2E : public QObject {
    Q_OBJECT

private slots:
    // `expected` is compared with the tail of the command log and `absent` is a prefix that no
    // command may have. An empty value switches its check off: for type 12 the tail has length 0
    // and equals the empty list, so only the search for AT^WFFO decides.
    void startReadsRingtonesOfItsType_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("type 3 reads melodies and settings")
            << 3 << QStringList({"AT^WFFO=\"0\"", "AT^WREX?", "AT^WRIN?", "AT^WRAP?", "AT^WRAL?"})
            << "";
        QTest::newRow("type 12 reads no melodies") << 12 << QStringList() << "AT^WFFO";
    }
    void startReadsRingtonesOfItsType() {
        QFETCH(int, phoneType);
        QFETCH(QStringList, expected);
        QFETCH(QString, absent);
        // Declared before the two processes and so destroyed after them; the folder is still there
        // for as long as they exist.
        QTemporaryDir root;
        Child sim;
        Child korvo;
        QVERIFY(startBoth(root, phoneType, {}, {}, sim, korvo));

        QByteArray seen;
        QVERIFY2(waitForLine(korvo, "main window: loaded", seen),
                 (seen + korvo.readAllStandardError()).constData());
        korvo.terminate();
        QVERIFY(korvo.waitForFinished(10000));
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        const QString log = QString::fromLatin1(sim.readAllStandardError());
        QStringList commands;
        // "handsetsim: " is 12 characters long, so "handsetsim: AT^WREX?" gives "AT^WREX?". Other
        // log lines are dropped.
        for (const QString& line : log.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("handsetsim: AT")))
                commands << line.mid(12).trimmed();
        // The melody reads come last and in this order.
        QCOMPARE(commands.mid(commands.size() - expected.size()), expected);
        if (!absent.isEmpty())
            for (const QString& c : commands)
                QVERIFY2(!c.startsWith(absent), qPrintable(c));
        QVERIFY2(!log.contains(QLatin1String("VIOLATION")), qPrintable(log));
        QVERIFY(sim.exitCode() != 3);
    }
    // The phone book page chosen after the start reads the whole list from the handset.
    void phoneBookPageReadsEntries() {
        QTemporaryDir root;
        Child sim;
        Child korvo;
        QVERIFY(startBoth(root, 3, {QStringLiteral("--entries"), QStringLiteral("5")},
                          {{QStringLiteral("KORVO_START_PAGE"), QStringLiteral("TB")}}, sim,
                          korvo));
        QByteArray seen;
        QVERIFY2(waitForLine(korvo, "main window: loaded", seen),
                 (seen + korvo.readAllStandardError()).constData());
        // The read ends with the list closed.
        sim.setReadChannel(QProcess::StandardError);
        // Collects over all the waits below, because the final comparison needs the log from the
        // first AT^WSSL on.
        QByteArray log;
        QVERIFY2(waitForLine(sim, "AT^WSSL=\"TB\"", log), log.constData());
        bool closed = false;
        // The opening AT^WSSL="TB" contains the text waited for as well, so a hit counts only if
        // the log now ends with the bare command. A wait that fails ends the loop with `closed`
        // still false.
        while (!closed && waitForLine(sim, "AT^WSSL", log))
            closed = log.trimmed().endsWith("handsetsim: AT^WSSL");
        QVERIFY2(closed, log.constData());
        korvo.terminate();
        QVERIFY(korvo.waitForFinished(10000));
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        log += sim.readAllStandardError();
        // The prefix AT^WS keeps the phone book commands and drops those of the start, such as
        // AT^WREX?, so the whole list can be compared and not just its end.
        QStringList commands;
        for (const QString& line : QString::fromLatin1(log).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("handsetsim: AT^WS")))
                commands << line.mid(12).trimmed();
        // Five entries, then the empty answer, then the close.
        QCOMPARE(commands, QStringList({"AT^WSSL=\"TB\"", "AT^WSRE", "AT^WSRE", "AT^WSRE",
                                        "AT^WSRE", "AT^WSRE", "AT^WSRE", "AT^WSSL"}));
        QVERIFY2(!log.contains("VIOLATION"), log.constData());
    }
};

// This process shows no window itself, so a core application is enough; the widgets live in the
// child process.
QTEST_GUILESS_MAIN(TestMainWindowE2E)
#include "test_mainwindow_e2e.moc"
