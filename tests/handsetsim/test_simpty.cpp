// The handsetsim program through a real serial port on its pseudo-terminal: it learns the
// line speed the host set, answers only at its own, and ends cleanly on SIGTERM.

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>

namespace {

// Starts the built handsetsim as a child process and talks to it over QSerialPort, on the device
// whose path the program prints as its first output line. Sim owns the process and learns that
// path, so it has to exist before openAt() can set up a port; exchange() then sends one command
// and gathers the reply. The tests compare replies byte for byte, echo included, and several then
// end the program through terminate() to check its exit code. The command-line rows run the
// program directly, since they expect it to exit by itself.
struct Sim {
    explicit Sim(const QStringList& args) {
        proc.setProgram(QStringLiteral(KORVO_BINARY_DIR "/bin/handsetsim"));
        proc.setArguments(QStringList{QStringLiteral("--pty")} + args);
        proc.start();
        // The path stays empty when the program does not start or prints nothing within 30
        // seconds, so a test notices at its "/dev/" check or when openAt() fails.
        if (proc.waitForStarted(30000) && proc.waitForReadyRead(30000))
            path = QString::fromLocal8Bit(proc.readLine()).trimmed();
    }
    ~Sim() {
        // A failed QCOMPARE or QVERIFY returns from the test early and skips terminate(), so the
        // child is killed here instead of outliving the test. After a successful terminate() the
        // state is already NotRunning and nothing happens.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // SIGTERM; the exit code, or -1 when it did not end cleanly.
    int terminate() {
        ::kill(pid_t(proc.processId()), SIGTERM);
        // A process that dies from the signal itself reports CrashExit, so -1 also covers a
        // program that does not handle SIGTERM. Exit codes 0 and 3 are therefore the program's own
        // choice.
        if (!proc.waitForFinished(30000) || proc.exitStatus() != QProcess::NormalExit)
            return -1;
        return proc.exitCode();
    }
    QProcess proc;
    QString path;
};

// An answer may take long on a busy machine; silence is silence after a second already.
constexpr int kAnswerMs = 30000;
// A silent case always waits out its whole limit, which is why it gets a shorter one than a case
// that stops at its final line.
constexpr int kSilenceMs = 1000;

// Sends and collects the answer until "OK" or "ERROR" arrives or `limitMs` have passed.
QByteArray exchange(QSerialPort& port, const QByteArray& bytes, int limitMs = kAnswerMs) {
    // Drops bytes left over from before, so an old "OK" cannot end this exchange at once.
    port.clear();
    port.write(bytes);
    port.waitForBytesWritten(kAnswerMs);
    QByteArray in;
    // The clock starts only after the write, so slow sending does not eat into the time for the
    // answer.
    QDeadlineTimer limit(limitMs);
    // The search covers everything gathered so far, so a final line split over two reads is still
    // found.
    while (!limit.hasExpired() && !in.contains("OK\r\n") && !in.contains("ERROR\r\n")) {
        // The remaining time can reach 0 between the loop's check and this call; the lower bound
        // of 1 ms keeps it a real wait.
        if (port.waitForReadyRead(int(qMax<qint64>(limit.remainingTime(), 1))))
            in += port.readAll();
    }
    // On a timeout this is whatever arrived, perhaps only the echo or nothing, and the caller's
    // exact comparison decides.
    return in;
}

bool openAt(QSerialPort& port, const QString& path, int baud) {
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    // Set after opening, so that a setting the device refuses shows up as false here. The chain
    // stops at the first refusal.
    return port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8) &&
           port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop) &&
           port.setFlowControl(QSerialPort::NoFlowControl);
}

} // namespace

class TestSimPty : public QObject {
    Q_OBJECT

private slots:
    void answersAtItsSpeed_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("expected");
        const QStringList t3{"--phone-type", "3"}, t12{"--phone-type", "12"};
        // The expected bytes are the echo "ATZ\r" followed by "\r\nOK\r\n", hence the two carriage
        // returns in a row.
        QTest::newRow("default type at 115200")
            << QStringList{} << 115200 << QByteArray("ATZ\r") << QByteArray("ATZ\r\r\nOK\r\n");
        QTest::newRow("type 3 at 19200")
            << t3 << 19200 << QByteArray("ATZ\r") << QByteArray("ATZ\r\r\nOK\r\n");
        // Same type and command as the row above; only the speed differs, and not even the echo
        // may come back.
        QTest::newRow("type 3 at 115200") << t3 << 115200 << QByteArray("ATZ\r") << QByteArray();
        QTest::newRow("type 12 with LF") << t12 << 115200 << QByteArray("AT+CGMM\r\n")
                                         << QByteArray("AT+CGMM\r\n\r\nRaptor\r\n\r\nOK\r\n");
        // Type 12 echoes the command but does not run it without the LF. The echo holds no final
        // line, so exchange() runs to its full 30 seconds in this row.
        QTest::newRow("type 12 without LF")
            << t12 << 115200 << QByteArray("ATZ\r") << QByteArray("ATZ\r");
        // The speed here is 19200 while the option leaves only 115200, so silence is expected.
        QTest::newRow("--speed narrows the speeds")
            << QStringList{"--phone-type", "9", "--speed", "115200"} << 19200 << QByteArray("ATZ\r")
            << QByteArray();
    }
    void answersAtItsSpeed() {
        QFETCH(QStringList, args);
        QFETCH(int, baud);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, expected);
        Sim sim(args);
        QVERIFY2(sim.path.startsWith(QLatin1String("/dev/")), qPrintable(sim.path));
        QSerialPort port;
        QVERIFY2(openAt(port, sim.path, baud), qPrintable(port.errorString()));
        QCOMPARE(exchange(port, sent, expected.isEmpty() ? kSilenceMs : kAnswerMs), expected);
        port.close();
        QCOMPARE(sim.terminate(), 0);
    }

    // The search's way: a wrong speed first, then the port closed and opened at the right one.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringList{"--pty", "--phone-type <n>", "default 8",
                                             "--endless-continue", "obexcli --port"};
        QTest::newRow("unknown option named")
            << QStringList{"--pty", "--bogus"} << 2
            << QStringList{"Unknown option 'bogus'", "handsetsim --help"};
        // No type is given, so the message has to speak of type 8, the default that the help row
        // also looks for.
        QTest::newRow("speed that is no number") << QStringList{"--pty", "--speed", "fast"} << 2
                                                 << QStringList{"--speed fast refused", "in baud",
                                                                "type 8 handset answers at 19200, "
                                                                "115200"};
        QTest::newRow("speed out of range")
            << QStringList{"--pty", "--phone-type", "12", "--speed", "0"} << 2
            << QStringList{"--speed 0 refused", "type 12 handset answers at 115200"};
        QTest::newRow("without --pty") << QStringList{} << 2 << QStringList{"--pty is required"};
    }
    // Runs the program without the Sim helper: these runs end on their own.
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        QProcess proc;
        proc.start(QStringLiteral(KORVO_BINARY_DIR "/bin/handsetsim"), args);
        // This also fails when the program cannot be started at all.
        QVERIFY(proc.waitForFinished(30000));
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), exitCode);
        // The exit code picks the stream: help has to appear on standard output, refusals on
        // standard error.
        const QString out = QString::fromUtf8(exitCode == 0 ? proc.readAllStandardOutput()
                                                            : proc.readAllStandardError());
        for (const QString& part : said)
            QVERIFY2(out.contains(part), qPrintable(part + QStringLiteral(" in: ") + out));
    }

    // One Sim serves both openings, so the program has to survive the host closing the port and
    // notice the new speed afterwards.
    void reopenedAtTheRightSpeed() {
        Sim sim({"--phone-type", "3"});
        QSerialPort port;
        QVERIFY(openAt(port, sim.path, 115200));
        QCOMPARE(exchange(port, "ATZ\r", kSilenceMs), QByteArray());
        port.close();
        QVERIFY(openAt(port, sim.path, 19200));
        QCOMPARE(exchange(port, "ATZ\r"), QByteArray("ATZ\r\r\nOK\r\n"));
    }

    void forbiddenCommandFailsTheRun() {
        Sim sim({"--phone-type", "5"});
        QSerialPort port;
        QVERIFY(openAt(port, sim.path, 19200));
        QCOMPARE(exchange(port, "AT^SQWE=55\r"), QByteArray("AT^SQWE=55\r\r\nERROR\r\n"));
        // The refused command does not end the program; it shows in the exit code, 3 instead of 0,
        // once SIGTERM arrives. Standard error is read after that, when all of it has been
        // written.
        QCOMPARE(sim.terminate(), 3);
        QVERIFY(sim.proc.readAllStandardError().contains("VIOLATION"));
    }

    // A handset that ends takes its device name along: its terminal's number goes to the next
    // terminal opened on the machine, and a host reconnecting through a name left behind
    // would talk into that stranger's handset. A name a newer handset took over stays.
    void linkGoesWithTheHandset_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("ended") << QStringLiteral("SIGTERM");
        QTest::newRow("hung up") << QStringLiteral("--end-at");
        QTest::newRow("replugged meanwhile") << QStringLiteral("newer handset");
    }
    void linkGoesWithTheHandset() {
        QFETCH(QString, end);
        // Declared before the handsets, so it is destroyed after them and the folder still exists
        // while they end.
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyGigaset"));
        // All rows pass --end-at, but only the "hung up" row sends AT+CGMM and so triggers it.
        Sim first({"--phone-type", "3", "--link", link, "--end-at", "AT+CGMM:1"});
        // Checked right after the constructor, so the link must be in place by the time the
        // program prints its path.
        QCOMPARE(QFileInfo(link).symLinkTarget(), first.path);
        std::optional<Sim> newer;
        if (end == u"SIGTERM") {
            QCOMPARE(first.terminate(), 0);
        } else if (end == u"--end-at") {
            QSerialPort port;
            QVERIFY(openAt(port, link, 19200));
            port.write("AT+CGMM\r");
            QVERIFY(port.waitForBytesWritten(30000));
            QVERIFY(first.proc.waitForFinished(30000));
        } else {
            // The newer handset takes the link while the first still runs; the first one's exit
            // must then leave it alone.
            newer.emplace(QStringList{"--phone-type", "3", "--link", link});
            QCOMPARE(first.terminate(), 0);
        }
        // The terminal the ended handset had, most likely, and any other.
        Sim stranger({"--phone-type", "3"});
        QVERIFY(stranger.path.startsWith(QLatin1String("/dev/")));
        if (newer) {
            QCOMPARE(QFileInfo(link).symLinkTarget(), newer->path);
            QSerialPort port;
            QVERIFY(openAt(port, link, 19200));
            QCOMPARE(exchange(port, "ATZ\r"), QByteArray("ATZ\r\r\nOK\r\n"));
        } else {
            // exists() follows the link and is false for a dangling one, so isSymLink() is needed
            // to catch a link left behind.
            QVERIFY2(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link),
                     qPrintable(QFileInfo(link).symLinkTarget()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSimPty)
#include "test_simpty.moc"
