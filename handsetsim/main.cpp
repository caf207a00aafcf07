// handsetsim: a simulated handset on a pseudo-terminal. Prints the terminal's path on the
// first line, then serves until SIGTERM or SIGINT. Exit status 3 when the host sent a
// command it must never send.

#include "obexserver.h"
#include "simhandset.h"
#include "simpty.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

[[noreturn]] void usageError(const QString& text) {
    std::fprintf(stderr, "handsetsim: %s\n", qPrintable(text));
    std::exit(2);
}

int intOption(const QCommandLineParser& p, const QString& name, int min, int max) {
    bool ok = false;
    const int v = p.value(name).toInt(&ok);
    if (!ok || v < min || v > max)
        usageError(QStringLiteral("--%1 wants a number from %2 to %3").arg(name).arg(min).arg(max));
    return v;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("handsetsim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "A simulated handset on a pseudo-terminal. The line speed the host sets is read back "
        "from the terminal; the handset answers only at its own speeds."));
    p.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("pty"), QStringLiteral("Serve on a pseudo-terminal (required).")},
        {QStringLiteral("phone-type"), QStringLiteral("Phone type 1..13 (default 3)."),
         QStringLiteral("n"), QStringLiteral("3")},
        {QStringLiteral("speed"),
         QStringLiteral("The only line speed it answers at (default: the type's own)."),
         QStringLiteral("baud")},
        {QStringLiteral("lf"), QStringLiteral("Only CR LF ends a command.")},
        {QStringLiteral("no-lf"), QStringLiteral("CR ends a command.")},
        {QStringLiteral("no-echo"), QStringLiteral("Do not echo.")},
        {QStringLiteral("tail"), QStringLiteral("Reply framing: long or short for every reply."),
         QStringLiteral("long|short")},
        {QStringLiteral("garbage-at-wrong-speed"),
         QStringLiteral("Answer line noise at other speeds instead of silence.")},
        {QStringLiteral("model"), QStringLiteral("AT+CGMM answer."), QStringLiteral("text")},
        {QStringLiteral("product"), QStringLiteral("Whole AT^WPPN answer."),
         QStringLiteral("text")},
        {QStringLiteral("reply-delay"), QStringLiteral("Time to answer a command."),
         QStringLiteral("ms")},
        {QStringLiteral("silent-from"), QStringLiteral("Answer nothing from the k-th command on."),
         QStringLiteral("k")},
        {QStringLiteral("late-reply"), QStringLiteral("Delay every reply by this much more."),
         QStringLiteral("ms")},
        {QStringLiteral("error-times"), QStringLiteral("Answer ERROR to the next n commands."),
         QStringLiteral("n")},
        {QStringLiteral("cme-error"), QStringLiteral("Answer +CME ERROR: n."), QStringLiteral("n")},
        {QStringLiteral("split"), QStringLiteral("Send single bytes, or echo and reply merged."),
         QStringLiteral("single|merged")},
        {QStringLiteral("endless-input"), QStringLiteral("Keep sending bytes.")},
        {QStringLiteral("ok-from-probe"), QStringLiteral("No answer to ATZ before the n-th."),
         QStringLiteral("n")},
        {QStringLiteral("faults-only-for"),
         QStringLiteral("Late reply, ERROR, CME and split only for commands beginning so."),
         QStringLiteral("command")},
        {QStringLiteral("rssi"), QStringLiteral("+CSQ signal (99 = unknown)."),
         QStringLiteral("n")},
        {QStringLiteral("battery"), QStringLiteral("+CBC charge level."), QStringLiteral("n")},
        {QStringLiteral("clock"), QStringLiteral("Fixed +CCLK answer (yy/MM/dd,hh:mm:ss)."),
         QStringLiteral("text")},
        {QStringLiteral("clock-zone"), QStringLiteral("Time-zone suffix of the clock, e.g. +04."),
         QStringLiteral("text")},
        {QStringLiteral("verbose"), QStringLiteral("Log every command to stderr.")},
        {QStringLiteral("no-obex"), QStringLiteral("No OBEX server behind the data channel.")},
        {QStringLiteral("max-packet"), QStringLiteral("OBEX max packet of the handset."),
         QStringLiteral("bytes")},
        {QStringLiteral("turnaround"), QStringLiteral("OBEX answer turnaround."),
         QStringLiteral("ms")},
        {QStringLiteral("throttle"), QStringLiteral("Answers no faster than the line rate.")},
        {QStringLiteral("empty"),
         QStringLiteral("Start with an empty file system and phone book.")},
        // File-system page.
        {QStringLiteral("flash-total"), QStringLiteral("Handset memory in bytes."),
         QStringLiteral("bytes")},
        {QStringLiteral("free"), QStringLiteral("Fixed free-memory answer in bytes."),
         QStringLiteral("bytes")},
        {QStringLiteral("refuse"),
         QStringLiteral("Refuse (0xC3) every request naming this object."), QStringLiteral("name")},
        {QStringLiteral("hostile-names"), QStringLiteral("List hostile names in every folder.")},
        {QStringLiteral("dead-from"),
         QStringLiteral("Answer nothing from the k-th OBEX request packet on."),
         QStringLiteral("k")},
    };
    p.addOptions(options);
    p.process(app);

    if (!p.isSet(QStringLiteral("pty")))
        usageError(QStringLiteral("--pty is required"));

    SimConfig cfg;
    cfg.phoneType = intOption(p, QStringLiteral("phone-type"), 1, 13);
    if (p.isSet(QStringLiteral("speed")))
        cfg.speeds = {intOption(p, QStringLiteral("speed"), 1, 4000000)};
    if (p.isSet(QStringLiteral("lf")))
        cfg.lfTerminator = 1;
    if (p.isSet(QStringLiteral("no-lf")))
        cfg.lfTerminator = 0;
    cfg.echo = !p.isSet(QStringLiteral("no-echo"));
    if (p.isSet(QStringLiteral("tail"))) {
        const QString t = p.value(QStringLiteral("tail"));
        if (t == QLatin1String("long"))
            cfg.tail = SimConfig::Tail::Long;
        else if (t == QLatin1String("short"))
            cfg.tail = SimConfig::Tail::Short;
        else
            usageError(QStringLiteral("--tail wants long or short"));
    }
    cfg.garbageAtWrongSpeed = p.isSet(QStringLiteral("garbage-at-wrong-speed"));
    if (p.isSet(QStringLiteral("model")))
        cfg.model = p.value(QStringLiteral("model")).toLatin1();
    if (p.isSet(QStringLiteral("product")))
        cfg.productReply = p.value(QStringLiteral("product")).toLatin1();
    if (p.isSet(QStringLiteral("reply-delay")))
        cfg.replyDelayMs = intOption(p, QStringLiteral("reply-delay"), 0, 600000);
    if (p.isSet(QStringLiteral("silent-from")))
        cfg.silentFromCommand = intOption(p, QStringLiteral("silent-from"), 1, 1 << 30);
    if (p.isSet(QStringLiteral("late-reply")))
        cfg.lateReplyMs = intOption(p, QStringLiteral("late-reply"), 0, 600000);
    if (p.isSet(QStringLiteral("error-times")))
        cfg.errorTimes = intOption(p, QStringLiteral("error-times"), 0, 1 << 30);
    if (p.isSet(QStringLiteral("cme-error")))
        cfg.cmeError = intOption(p, QStringLiteral("cme-error"), 0, 65535);
    if (p.isSet(QStringLiteral("split"))) {
        const QString s = p.value(QStringLiteral("split"));
        if (s == QLatin1String("single"))
            cfg.split = SimConfig::Split::SingleBytes;
        else if (s == QLatin1String("merged"))
            cfg.split = SimConfig::Split::Merged;
        else
            usageError(QStringLiteral("--split wants single or merged"));
    }
    cfg.endlessInput = p.isSet(QStringLiteral("endless-input"));
    if (p.isSet(QStringLiteral("ok-from-probe")))
        cfg.okFromProbe = intOption(p, QStringLiteral("ok-from-probe"), 0, 1 << 30);
    if (p.isSet(QStringLiteral("faults-only-for")))
        cfg.faultsOnlyFor = p.value(QStringLiteral("faults-only-for")).toLatin1();
    if (p.isSet(QStringLiteral("rssi")))
        cfg.rssi = intOption(p, QStringLiteral("rssi"), 0, 99);
    if (p.isSet(QStringLiteral("battery")))
        cfg.batteryCharge = intOption(p, QStringLiteral("battery"), 0, 100);
    if (p.isSet(QStringLiteral("clock")))
        cfg.clock = p.value(QStringLiteral("clock")).toLatin1();
    if (p.isSet(QStringLiteral("clock-zone")))
        cfg.clockZone = p.value(QStringLiteral("clock-zone")).toLatin1();

    cfg.throttle = p.isSet(QStringLiteral("throttle"));

    ObexSimConfig obexCfg;
    if (p.isSet(QStringLiteral("max-packet")))
        obexCfg.maxPacket = intOption(p, QStringLiteral("max-packet"), 255, 65535);
    if (p.isSet(QStringLiteral("turnaround")))
        obexCfg.turnaroundMs = intOption(p, QStringLiteral("turnaround"), 0, 60000);
    if (p.isSet(QStringLiteral("flash-total")))
        obexCfg.flashTotal = p.value(QStringLiteral("flash-total")).toLongLong();
    if (p.isSet(QStringLiteral("free")))
        obexCfg.ffs.fixedFree = p.value(QStringLiteral("free")).toLongLong();
    if (p.isSet(QStringLiteral("refuse"))) {
        ObexRefusal r;
        r.name = p.value(QStringLiteral("refuse"));
        obexCfg.refusals << r;
    }
    if (p.isSet(QStringLiteral("hostile-names")))
        obexCfg.hostileNames = ObexSimConfig::defaultHostileNames();
    if (p.isSet(QStringLiteral("dead-from")))
        obexCfg.deadFromPacket = intOption(p, QStringLiteral("dead-from"), 1, 1 << 30);
    ObexServer obex(obexCfg);
    if (!p.isSet(QStringLiteral("empty")))
        obex.addDemoContent();

    SimHandset handset(cfg);
    if (!p.isSet(QStringLiteral("no-obex")))
        handset.setDataPeer(&obex);
    SimPty pty(handset);
    QString error;
    if (!pty.open(&error)) {
        std::fprintf(stderr, "handsetsim: %s\n", qPrintable(error));
        return 1;
    }
    if (p.isSet(QStringLiteral("verbose"))) {
        QObject::connect(&handset, &SimHandset::transmit, &handset, [&handset] {
            static qsizetype logged = 0;
            const QStringList cmds = handset.commands();
            for (; logged < cmds.size(); ++logged)
                std::fprintf(stderr, "handsetsim: %s\n", qPrintable(cmds[logged]));
        });
    }

    if (::pipe(g_signalPipe) != 0) {
        std::perror("handsetsim: pipe");
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    std::printf("%s\n", qPrintable(pty.slavePath()));
    std::fflush(stdout);
    if (!pty.speedVisible())
        std::fprintf(stderr,
                     "handsetsim: the host's line speed cannot be read back; "
                     "every byte counts as sent at %d baud\n",
                     handset.lineSpeed());

    app.exec();
    return handset.violations().isEmpty() ? 0 : 3;
}
