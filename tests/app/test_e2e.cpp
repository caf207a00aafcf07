// End to end: the real program, started on a private configuration, finds the simulated
// handset on a pseudo-terminal and reaches the main window.

#include "fixtures/childprocess.h"
#include "fixtures/ptysim.h"
#include "fixtures/testclock.h"

#include "link/comporttable.h"
#include "registrystore.h"
#include "settings/settingsstore.h"
#include "startup/startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs one scenario for each data row: a simulator offers a pseudo-terminal, which is entered as
// this COM port in a private registry and chosen by number in a private ini file. Korvo is then
// started with its XDG folders pointing at the same places, so all settings must be written before
// the start. The result is judged by what Korvo prints and by the speed it leaves in the ini file.
constexpr int kPort = 20;

} // namespace

class TestE2E : public QObject {
    Q_OBJECT

private slots:
    void mainWindowReached_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QString>("storedSpeed");
        QTest::newRow("type 2") << 2 << "19200";
        QTest::newRow("type 12, LF at 115200") << 12 << "-115200";
    }

    void mainWindowReached() {
        QFETCH(int, phoneType);
        QTemporaryDir root;
        const QString config = root.filePath(QStringLiteral("config"));
        const QString data = root.filePath(QStringLiteral("data"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
        // The XDG runtime folder must belong to its user alone, mode 0700, while mkpath leaves the
        // mode to the umask.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        Child sim;
        QString error;
        const QString pty = StartPtySimulator(sim, phoneType, crossProcessScale(), &error);
        QVERIFY2(!pty.isEmpty(), qPrintable(error));

        // The private registry: the pseudo-terminal as a COM port, the default storage folder.
        RegistryStore::setFileForTests(config + QStringLiteral("/Tannhoff Computer/Korvo.conf"));
        // Both results are kept and checked only after the registry file is reset, because a
        // failing QVERIFY returns at once and would leave the override in place.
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

        Child korvo;
        // A copy of the test's own environment, so the changes reach only the child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        crossProcessTime(env);
        env.insert(QStringLiteral("KORVO_ANNOUNCE_MAIN_WINDOW"), QStringLiteral("1"));
        korvo.setProcessEnvironment(env);
        korvo.start(QStringLiteral(KORVO_BINARY_DIR "/bin/Korvo"), {});
        QVERIFY2(korvo.waitForStarted(10000), qPrintable(korvo.errorString()));

        QByteArray seen;
        const bool reached = waitForLine(korvo, "main window", seen);
        QVERIFY2(reached, (seen + korvo.readAllStandardError()).constData());
        QVERIFY2(seen.contains("phone type " + QByteArray::number(phoneType)), seen.constData());
        // Read while Korvo still runs, so the speed must be stored by the time the main window is
        // announced. QTEST compares it with the current row's column, "19200" for type 2.
        QTEST(ReadIniStr(section, QStringLiteral("PrefDetectBaud"), ini), "storedSpeed");

        // Korvo ends first, so that the simulator is still there while it shuts down. The
        // simulator's exit code counts only once it has finished.
        korvo.terminate();
        QVERIFY(korvo.waitForFinished(10000));
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        // Exit status 3: Korvo sent a command a handset must never get.
        QVERIFY2(sim.exitCode() != 3, sim.readAllStandardError().constData());
    }
};

QTEST_GUILESS_MAIN(TestE2E)
#include "test_e2e.moc"
