// handsetsim: a simulated handset on a pseudo-terminal. Prints the terminal's path on the
// first line, then serves until SIGTERM, SIGINT or SIGHUP, or until the process that started
// it ends. Exit status 3 when the host sent a command it must never send.

#include "obexserver.h"
#include "simdefaults.h"
#include "simhandset.h"
#include "simpty.h"
#include "simtrigger.h"
#include "simvcard.h"

#include "link/portlock.h"
#include "timebase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace {

// Carries signals from the handler into the event loop: onSignal writes the signal's number to
// [1], and a socket notifier in main reads it from [0]. Both are -1 until main calls pipe, which
// happens before the handlers are installed.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so
// quitting and cleaning up are left to main's notifier. The number fits in one byte (SIGHUP 1,
// SIGINT 2, SIGTERM 15).
void onSignal(int sig) {
    const char c = char(sig);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Ends with status 2, apart from 1 for a failed start and 3 for a forbidden command. As it does
// not return, callers may store a value first and check it afterwards, and they need no return of
// their own. std::exit does not destroy main's local objects.
[[noreturn]] void usageError(const QString& text) {
    std::fprintf(stderr, "handsetsim: %s\nTry 'handsetsim --help' for the options.\n",
                 qPrintable(text));
    std::exit(2);
}

QString speedList(const QList<int>& speeds) {
    QStringList s;
    for (int v : speeds)
        s << QString::number(v);
    return s.join(QStringLiteral(", "));
}

// The parent-death signal comes when the thread that started us ends; a killed test's other
// threads may still be ending, and we are theirs meanwhile. The tests start us from their
// main thread, whose end ProcessEnded sees.
bool starterEnded(pid_t starter) {
    return ::getppid() != starter || ProcessEnded(starter);
}

// Whether the process a lock file names is in our process group: started beside us by the
// same test or shell, it ends with us when that ends or a hang-up or Ctrl+C reaches the group.
bool holderBesideUs(const QString& lockFile) {
    QFile f(lockFile);
    bool ok = false;
    // QSerialPort's lock file has the holder's process id on its first line. If the file cannot be
    // opened or the line is no number, ok stays false and the answer is no.
    const qint64 pid = f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong(&ok) : 0;
    // A pid of 0 must be kept out, because getpgid(0) gives our own group and would match. For a
    // process that is gone getpgid returns -1, which equals no group.
    return ok && pid > 0 && ::getpgid(pid_t(pid)) == ::getpgrp();
}

// A host that ended without closing the port leaves QSerialPort's lock file on the terminal;
// one left by root keeps every other user from the terminal the kernel hands out next under
// that number. Removed while the terminal is still ours, so that no later host's lock can be
// under the same name yet. When we end with the host beside us, it gets a moment to go.
void removeLeftLocks(const QStringList& ports, bool hostEnding) {
    // One deadline serves the whole list: time spent waiting on the first port is not given again
    // to the next.
    const timebase::Deadline patience(hostEnding ? 20.0 : 0.0);
    for (const QString& port : ports) {
        timebase::EventWait wait;
        // The lambda returns true when this port needs no more waiting. False comes only from a
        // lock that is not stale while its holder runs in our group, since that host may yet end
        // and leave the lock stale or take it away.
        wait.until(
            [&port] {
                const QString file = PortLockFile(port);
                if (file.isEmpty() || !QFileInfo::exists(file))
                    return true;
                if (FindStalePortLock(port).file.isEmpty())
                    return !holderBesideUs(file);
                QFile::remove(file);
                return true;
            },
            patience, 50);
    }
}

// Both bounds are allowed values. toInt also clears ok for an empty text or a number too large for
// int, so those end in usageError like a number out of range.
int intOption(const QCommandLineParser& p, const QString& name, int min, int max) {
    bool ok = false;
    const int v = p.value(name).toInt(&ok);
    if (!ok || v < min || v > max)
        usageError(QStringLiteral("--%1 wants a number from %2 to %3")
                       .arg(name, QString::number(min), QString::number(max)));
    return v;
}

} // namespace

// Works in a fixed order: read the options, fill the handset and OBEX settings, build server,
// handset and terminal, install the triggers and signal handlers, print the path, run the event
// loop, then remove left locks and hang up. The settings must be complete before the objects made
// from them, and the path is printed late because a host may open the terminal as soon as it reads
// it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("handsetsim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "A simulated handset on a pseudo-terminal. It prints the terminal's path on the first "
        "line and serves until it is ended (Ctrl+C, SIGTERM, a hang-up) or the program that "
        "started it ends; exit status 3 when the host "
        "sent a command a handset must never get. The line speed the host sets is read back "
        "from the terminal; the handset answers only at its own speeds."));
    // Serves both as help text and as the option's default, so p.value yields a number even when
    // --phone-type is not given.
    const QString defaultType = QString::number(kToolPhoneType);
    // Entries hold the name, the help text, the name of the value and a default. An entry without
    // a value name is a plain switch. Only phone-type has a real default here; the other options
    // that take a value leave the settings as they are when not given.
    const QList<QCommandLineOption> options = {
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This text.")},
        {QStringLiteral("pty"), QStringLiteral("Serve on a pseudo-terminal (required).")},
        {QStringLiteral("phone-type"),
         QStringLiteral("Phone type 1..13 (default %1, as obexcli's).").arg(defaultType),
         QStringLiteral("n"), defaultType},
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
        {QStringLiteral("deaf-times"),
         QStringLiteral("Hear nothing of the next n commands (no echo, no answer, no change), "
                        "as a handset in a submenu."),
         QStringLiteral("n")},
        {QStringLiteral("cme-error"), QStringLiteral("Answer +CME ERROR: n."), QStringLiteral("n")},
        {QStringLiteral("split"), QStringLiteral("Send single bytes, or echo and reply merged."),
         QStringLiteral("single|merged")},
        {QStringLiteral("endless-input"), QStringLiteral("Keep sending bytes.")},
        {QStringLiteral("ok-from-probe"), QStringLiteral("No answer to ATZ before the n-th."),
         QStringLiteral("n")},
        {QStringLiteral("faults-only-for"),
         QStringLiteral("Late reply, ERROR, deafness, CME and split only for commands beginning "
                        "so."),
         QStringLiteral("command")},
        {QStringLiteral("rssi"), QStringLiteral("+CSQ signal (99 = unknown)."),
         QStringLiteral("n")},
        {QStringLiteral("battery"), QStringLiteral("+CBC charge level."), QStringLiteral("n")},
        {QStringLiteral("clock"), QStringLiteral("Fixed +CCLK answer (yy/MM/dd,hh:mm:ss)."),
         QStringLiteral("text")},
        {QStringLiteral("clock-zone"), QStringLiteral("Time-zone suffix of the clock, e.g. +04."),
         QStringLiteral("text")},
        {QStringLiteral("melodies"),
         QStringLiteral("The handset's own melodies as name:id,... (\"none\": an empty list)."),
         QStringLiteral("list")},
        {QStringLiteral("ringtone-fault"),
         QStringLiteral("ERROR, +CME ERROR or silence from the k-th command beginning so."),
         QStringLiteral("command:k:error|cme|silence")},
        {QStringLiteral("verbose"), QStringLiteral("Log every command to stderr.")},
        {QStringLiteral("no-obex"), QStringLiteral("No OBEX server behind the data channel.")},
        {QStringLiteral("data-mode"),
         QStringLiteral("Start with the data channel on, as a host that went away left it.")},
        {QStringLiteral("stuck-data-channel"),
         QStringLiteral("\"+++\" does not end the data channel.")},
        {QStringLiteral("max-packet"), QStringLiteral("OBEX max packet of the handset."),
         QStringLiteral("bytes")},
        {QStringLiteral("turnaround"), QStringLiteral("OBEX answer turnaround."),
         QStringLiteral("ms")},
        {QStringLiteral("throttle"), QStringLiteral("Answers no faster than the line rate.")},
        {QStringLiteral("rx-pieces"),
         QStringLiteral("The host's bytes arrive in pieces of at most n bytes, ms apart."),
         QStringLiteral("n:ms")},
        {QStringLiteral("empty"),
         QStringLiteral("Start with an empty file system and phone book.")},
        {QStringLiteral("endless-continue"),
         QStringLiteral("Answer every GET with empty continue frames, without end.")},
        {QStringLiteral("trickle"), QStringLiteral("OBEX answers leave one byte at a time."),
         QStringLiteral("ms")},
        {QStringLiteral("short-body"),
         QStringLiteral("GET bodies n bytes shorter than their Length header (negative: "
                        "longer)."),
         QStringLiteral("n")},
        // Phone book and provider list of phone types 1-4.
        {QStringLiteral("entries"),
         QStringLiteral("Start with n made-up entries in the phone book and provider list."),
         QStringLiteral("n")},
        {QStringLiteral("erase-time"), QStringLiteral("How long AT^WSEL takes."),
         QStringLiteral("ms")},
        {QStringLiteral("list-fault"),
         QStringLiteral("The k-th AT^WSWE, AT^WSRE or AT^WSEL fails: error, cme, silence, lost "
                        "(done, no answer) or malformed (AT^WSRE), e.g. AT^WSWE:3:lost."),
         QStringLiteral("command:k:kind")},
        // The vCard phone book's contents and size (import and vCard tests).
        {QStringLiteral("preload-vcf"),
         QStringLiteral("Add every card of this .vcf file to the phone book store."),
         QStringLiteral("file")},
        // File-system page.
        {QStringLiteral("flash-total"), QStringLiteral("Handset memory in bytes."),
         QStringLiteral("bytes")},
        {QStringLiteral("free"), QStringLiteral("Fixed free-memory answer in bytes."),
         QStringLiteral("bytes")},
        {QStringLiteral("refuse-name"),
         QStringLiteral("Refuse (0xC3) every request naming this object."), QStringLiteral("name")},
        {QStringLiteral("hostile-names"), QStringLiteral("List hostile names in every folder.")},
        {QStringLiteral("dead-from"),
         QStringLiteral("Answer nothing from the k-th OBEX request packet on."),
         QStringLiteral("k")},
        // A pulled cable.
        {QStringLiteral("end-at"),
         QStringLiteral("Hang up and end, unanswered, when the k-th AT command beginning so "
                        "(e.g. AT^WSWE:11) or the k-th OBEX request packet of an operation "
                        "(connect, disconnect, put, get, setpath, abort; e.g. put:3) arrives."),
         QStringLiteral("what:k")},
        {QStringLiteral("busy-after"),
         QStringLiteral("After answering the k-th OBEX request of an operation (as for "
                        "--end-at), take in nothing for ms and then all that came meanwhile at "
                        "once, as a handset a loaded machine does not run; e.g. "
                        "disconnect:1:3000."),
         QStringLiteral("what:k:ms")},
        {QStringLiteral("late-answer"),
         QStringLiteral("Answer the k-th OBEX request of an operation (as for --end-at) ms "
                        "later than usual while still hearing the line, as a handset that is "
                        "slow once; e.g. get:2:27000."),
         QStringLiteral("what:k:ms")},
        {QStringLiteral("stall-at"),
         QStringLiteral("Fall silent, the terminal still there, as a stopped handset does, at the "
                        "same points as --end-at."),
         QStringLiteral("what:k")},
        {QStringLiteral("link"),
         QStringLiteral("Also reachable as this path (a symbolic link, replaced): a restarted "
                        "simulator is the same device to the host."),
         QStringLiteral("path")},
    };
    p.addOptions(options);
    // The vCard phone book and the dialling prefixes.
    const QList<QCommandLineOption> vcardOptions = {
        {QStringLiteral("prefixes"), QStringLiteral("AT^SACO answer (default 00,49,0,30)."),
         QStringLiteral("A,B,C,D")},
        {QStringLiteral("pb-file"), QStringLiteral("Serve this file as pb.vcf, byte for byte."),
         QStringLiteral("path")},
        {QStringLiteral("total-records"), QStringLiteral("Total-Records of info.log."),
         QStringLiteral("n")},
        {QStringLiteral("pb-capacity"), QStringLiteral("Maximum-Records of info.log."),
         QStringLiteral("n")},
        {QStringLiteral("pb-unavailable"),
         QStringLiteral("Answer the next n reads of pb.vcf with 0xD0."), QStringLiteral("n")},
        {QStringLiteral("no-app-params"),
         QStringLiteral("Phone book writes and deletes answer without LUID and counter.")},
        {QStringLiteral("refuse"),
         QStringLiteral("Refuse the k-th request of a kind (put, setpath, get, connect, "
                        "disconnect), times of them, with the hex code (default C3)."),
         QStringLiteral("op:k[:times[:code]]")},
        {QStringLiteral("no-owner-card"), QStringLiteral("pb.vcf without the owner's card.")},
        {QStringLiteral("new-luid-on-replace"),
         QStringLiteral("A replaced phone book entry gets a new LUID.")},
    };
    p.addOptions(vcardOptions);
    // parse reports an error instead of ending the program as process would, so a bad option
    // leaves through usageError with status 2.
    if (!p.parse(QCoreApplication::arguments()))
        usageError(p.errorText());
    // Asked before the check for --pty, so --help works alone.
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText() +
                              QStringLiteral(
                                  "\nExample, with Korvo's console client:\n"
                                  "  build/bin/handsetsim --pty &      # prints e.g. /dev/pts/7\n"
                                  "  build/bin/obexcli --port /dev/pts/7 ls\n")),
                   stdout);
        return 0;
    }
    if (!p.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first()));
    if (!p.isSet(QStringLiteral("pty")))
        usageError(QStringLiteral("--pty is required"));

    SimConfig cfg;
    // Needs no isSet because the option has a default. It comes before --speed, whose error text
    // names this type and its speeds.
    cfg.phoneType = intOption(p, QStringLiteral("phone-type"), 1, 13);
    if (p.isSet(QStringLiteral("speed"))) {
        bool ok = false;
        const QString given = p.value(QStringLiteral("speed"));
        const int baud = given.toInt(&ok);
        // The temporary handset in the error text is built while cfg.speeds is still untouched, so
        // it reports the type's own speeds and not the refused one.
        if (!ok || baud < 1 || baud > 4000000)
            usageError(QStringLiteral("--speed %1 refused: it wants the one line speed the "
                                      "handset answers at, in baud, a whole number from 1 to "
                                      "4000000 (for example 19200). Without --speed a type %2 "
                                      "handset answers at %3.")
                           .arg(given, QString::number(cfg.phoneType),
                                speedList(SimHandset(cfg).effectiveSpeeds())));
        cfg.speeds = {baud};
    }
    // With neither option lfTerminator keeps the value SimConfig gave it. With both, --no-lf wins
    // because it is looked at second.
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
    // Options with a value touch their field only when given, so the defaults stay with SimConfig.
    // Text is turned into Latin-1 bytes, and characters outside that set do not survive.
    if (p.isSet(QStringLiteral("model")))
        cfg.model = p.value(QStringLiteral("model")).toLatin1();
    if (p.isSet(QStringLiteral("product")))
        cfg.productReply = p.value(QStringLiteral("product")).toLatin1();
    if (p.isSet(QStringLiteral("reply-delay")))
        cfg.replyDelayMs = intOption(p, QStringLiteral("reply-delay"), 0, 600000);
    // Counted from 1, so 1 silences the handset from its first command on. The upper bound 1 << 30
    // is 1073741824 and still fits int.
    if (p.isSet(QStringLiteral("silent-from")))
        cfg.silentFromCommand = intOption(p, QStringLiteral("silent-from"), 1, 1 << 30);
    if (p.isSet(QStringLiteral("late-reply")))
        cfg.lateReplyMs = intOption(p, QStringLiteral("late-reply"), 0, 600000);
    if (p.isSet(QStringLiteral("error-times")))
        cfg.errorTimes = intOption(p, QStringLiteral("error-times"), 0, 1 << 30);
    if (p.isSet(QStringLiteral("deaf-times")))
        cfg.deafTimes = intOption(p, QStringLiteral("deaf-times"), 0, 1 << 30);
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
    cfg.dataModeAtStart = p.isSet(QStringLiteral("data-mode"));
    if (p.isSet(QStringLiteral("rx-pieces"))) {
        // value(0) and value(1) give an empty text for a missing part, so the parts can be read
        // before their number is checked. "16:5" gives 16 bytes and 5 ms; "16", "0:5" and "16:5:1"
        // are refused.
        const QStringList parts = p.value(QStringLiteral("rx-pieces")).split(QLatin1Char(':'));
        bool okBytes = false, okGap = false;
        cfg.rxPieceBytes = parts.value(0).toInt(&okBytes);
        cfg.rxPieceGapMs = parts.value(1).toInt(&okGap);
        if (parts.size() != 2 || !okBytes || !okGap || cfg.rxPieceBytes < 1 || cfg.rxPieceGapMs < 0)
            usageError(QStringLiteral("--rx-pieces wants n:ms (n at least 1)"));
    }

    if (p.isSet(QStringLiteral("melodies"))) {
        cfg.ringtones.melodies.clear();
        const QString list = p.value(QStringLiteral("melodies"));
        for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // "none" comes out of the split as a single item, and leaving the loop there keeps the
            // list, cleared above, empty.
            if (list == QLatin1String("none"))
                break;
            // The last colon splits name from id, so a name may hold colons: "a:b:12" is "a:b"
            // with id 12. Without a colon, or with nothing before it, ok stays false and the item
            // is refused.
            const int colon = item.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const int id = colon > 0 ? item.mid(colon + 1).toInt(&ok) : 0;
            if (!ok || id <= 10)
                usageError(QStringLiteral("--melodies wants name:id items with ids above 10"));
            cfg.ringtones.melodies.append({item.left(colon).toLatin1(), "MEL", 0, id});
        }
    }
    if (p.isSet(QStringLiteral("ringtone-fault"))) {
        // Takes exactly three parts, for instance a command, 2 and "cme" for +CME ERROR from the
        // second such command on. Command and number are checked before they are stored, the fault
        // word only by the last else below.
        const QStringList parts = p.value(QStringLiteral("ringtone-fault")).split(QLatin1Char(':'));
        bool ok = false;
        const int k = parts.value(1).toInt(&ok);
        const QString kind = parts.value(2);
        if (parts.size() != 3 || parts[0].isEmpty() || !ok || k < 1)
            usageError(QStringLiteral("--ringtone-fault wants command:k:error|cme|silence"));
        cfg.ringtones.faultCommand = parts[0].toLatin1();
        cfg.ringtones.faultAt = k;
        if (kind == QLatin1String("error"))
            cfg.ringtones.fault = SimRingtoneConfig::Fault::Error;
        else if (kind == QLatin1String("cme"))
            cfg.ringtones.fault = SimRingtoneConfig::Fault::Cme;
        else if (kind == QLatin1String("silence"))
            cfg.ringtones.fault = SimRingtoneConfig::Fault::Silence;
        else
            usageError(QStringLiteral("--ringtone-fault wants command:k:error|cme|silence"));
    }
    // --empty acts in two places: here for the handset's list phone book, and further down by
    // leaving out the OBEX server's demo content.
    cfg.phoneBook.empty = p.isSet(QStringLiteral("empty"));
    if (p.isSet(QStringLiteral("entries")))
        cfg.phoneBook.entries = intOption(p, QStringLiteral("entries"), 0, 10000);
    if (p.isSet(QStringLiteral("erase-time")))
        cfg.phoneBook.eraseMs = intOption(p, QStringLiteral("erase-time"), 0, 600000);
    // values returns every --list-fault given, so several faults can be set; value, used for the
    // single options, returns the last one given.
    for (const QString& f : p.values(QStringLiteral("list-fault"))) {
        const QStringList parts = f.split(QLatin1Char(':'));
        // The order must match the enumerators of SimListFault::Kind, because the index found here
        // is cast to that type below.
        static const QStringList kinds = {QStringLiteral("error"), QStringLiteral("cme"),
                                          QStringLiteral("silence"), QStringLiteral("lost"),
                                          QStringLiteral("malformed")};
        // -1 stands for a wrong number of parts as well as an unknown word, so the next line reads
        // parts[1] only when there are three. "AT^WSWE:3:lost" gives index 3 and a count of 3.
        const int kind = parts.size() == 3 ? int(kinds.indexOf(parts[2])) : -1;
        if (kind < 0 || parts[1].toInt() < 1)
            usageError(QStringLiteral("--list-fault wants command:k:kind"));
        SimListFault fault;
        fault.command = parts[0].toLatin1();
        fault.at = parts[1].toInt();
        fault.kind = static_cast<SimListFault::Kind>(kind);
        fault.reply = "^WSRE: 9,kaputt";
        cfg.phoneBook.faults << fault;
    }

    ObexSimConfig obexCfg;
    if (p.isSet(QStringLiteral("max-packet")))
        obexCfg.maxPacket = intOption(p, QStringLiteral("max-packet"), 255, 65535);
    if (p.isSet(QStringLiteral("turnaround")))
        obexCfg.turnaroundMs = intOption(p, QStringLiteral("turnaround"), 0, 60000);
    obexCfg.endlessContinue = p.isSet(QStringLiteral("endless-continue"));
    obexCfg.stuckDataChannel = p.isSet(QStringLiteral("stuck-data-channel"));
    if (p.isSet(QStringLiteral("trickle")))
        obexCfg.trickleMs = intOption(p, QStringLiteral("trickle"), 0, 60000);
    if (p.isSet(QStringLiteral("short-body")))
        obexCfg.shortBody = intOption(p, QStringLiteral("short-body"), -65536, 65536);
    if (p.isSet(QStringLiteral("prefixes")))
        cfg.prefixes.value = p.value(QStringLiteral("prefixes")).toLatin1();
    // Adds to the same list of refusals as --refuse and --refuse-name, so the three can be used
    // together.
    if (p.isSet(QStringLiteral("pb-unavailable")))
        obexCfg.refusals << ObexSimConfig::serviceUnavailable(
            intOption(p, QStringLiteral("pb-unavailable"), 0, 1 << 20));
    obexCfg.noAppParams = p.isSet(QStringLiteral("no-app-params"));
    for (const QString& r : p.values(QStringLiteral("refuse")))
        if (!simvcard::addRefusal(obexCfg, r))
            usageError(QStringLiteral("--refuse wants op:k[:times[:code]]"));
    if (p.isSet(QStringLiteral("flash-total")))
        obexCfg.flashTotal = p.value(QStringLiteral("flash-total")).toLongLong();
    if (p.isSet(QStringLiteral("free")))
        obexCfg.ffs.fixedFree = p.value(QStringLiteral("free")).toLongLong();
    if (p.isSet(QStringLiteral("refuse-name"))) {
        ObexRefusal r;
        r.name = p.value(QStringLiteral("refuse-name"));
        obexCfg.refusals << r;
    }
    if (p.isSet(QStringLiteral("hostile-names")))
        obexCfg.hostileNames = ObexSimConfig::defaultHostileNames();
    if (p.isSet(QStringLiteral("dead-from")))
        obexCfg.deadFromPacket = intOption(p, QStringLiteral("dead-from"), 1, 1 << 30);
    // The two options share one form, so the loop pairs each name with a pointer to its settings
    // and writes through it into obexCfg.
    for (const auto& [name, spell] :
         {std::pair{QStringLiteral("busy-after"), &obexCfg.busyAfter},
          std::pair{QStringLiteral("late-answer"), &obexCfg.lateAnswer}}) {
        if (!p.isSet(name))
            continue;
        const QString text = p.value(name);
        // The last colon separates the milliseconds, and what stands before it is an ordinary
        // trigger: "disconnect:1:3000" becomes 3000 ms and "disconnect:1".
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        SimTrigger t;
        bool ok = false;
        spell->ms = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
        // An opcode below 0 marks a trigger that is no OBEX operation, such as an AT command;
        // these two options refuse it, while --end-at and --stall-at take it.
        if (!ok || spell->ms < 1 || !SimTrigger::parse(text.left(colon), t) || t.opcode < 0)
            usageError(QStringLiteral("--") + name +
                       QStringLiteral(" wants what:k:ms (an OBEX operation)"));
        spell->opcode = t.opcode;
        spell->at = t.count;
    }
    ObexServer obex(obexCfg);
    if (!p.isSet(QStringLiteral("empty")))
        obex.addDemoContent();
    // A reference into the server's own phone book, so what is set here takes effect in the store
    // without being passed on again.
    SimVcardOptions& vcard = obex.phoneBook().vcard;
    vcard.ownerCard = !p.isSet(QStringLiteral("no-owner-card"));
    vcard.newLuidOnReplace = p.isSet(QStringLiteral("new-luid-on-replace"));
    if (p.isSet(QStringLiteral("total-records")))
        vcard.totalRecords = intOption(p, QStringLiteral("total-records"), 0, 65535);
    if (p.isSet(QStringLiteral("pb-capacity")))
        obex.phoneBook().capacity = intOption(p, QStringLiteral("pb-capacity"), 0, 65535);
    if (p.isSet(QStringLiteral("pb-file"))) {
        QFile f(p.value(QStringLiteral("pb-file")));
        if (!f.open(QIODevice::ReadOnly))
            usageError(QStringLiteral("--pb-file cannot be read"));
        vcard.pbOverride = f.readAll();
        // The store takes a null array to mean that no file was given. Reading an empty file may
        // yield null, so it is replaced by an array that is empty but not null, and the empty file
        // is served as such.
        if (vcard.pbOverride.isNull())
            vcard.pbOverride = QByteArray("");
    }
    if (p.isSet(QStringLiteral("preload-vcf"))) {
        QFile file(p.value(QStringLiteral("preload-vcf")));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "handsetsim: cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray text = file.readAll();
        qsizetype from = 0;
        // Each pass takes one card from BEGIN:VCARD through END:VCARD, whose length is the 9 added
        // below. With BEGIN at 0 and END at 40, 49 bytes are taken and the search goes on at 49.
        // Text between cards is skipped.
        while ((from = text.indexOf("BEGIN:VCARD", from)) >= 0) {
            const qsizetype end = text.indexOf("END:VCARD", from);
            // A card without its end is dropped and ends the reading.
            if (end < 0)
                break;
            // No LUID is passed, so the store gives each card a new one, replacing a LUID line the
            // file may contain. The change counter stays as it is, and --pb-capacity is not
            // applied here.
            obex.phoneBook().addEntry(text.mid(from, end + 9 - from) + "\r\n");
            from = end + 9;
        }
    }

    // obex, handset and pty are declared in this order because each is used by the next. Locals
    // are destroyed in reverse, so the user goes before what it uses.
    SimHandset handset(cfg);
    if (!p.isSet(QStringLiteral("no-obex")))
        handset.setDataPeer(&obex);
    SimPty pty(handset);
    QString error;
    if (!pty.open(&error)) {
        std::fprintf(stderr, "handsetsim: %s\n", qPrintable(error));
        return 1;
    }
    SimTrigger endAt;
    if (p.isSet(QStringLiteral("end-at")) &&
        !SimTrigger::parse(p.value(QStringLiteral("end-at")), endAt))
        usageError(QStringLiteral("--end-at wants what:k (an AT command or an OBEX operation)"));
    // A count above 0 means a trigger was read, so without --end-at nothing is connected.
    if (endAt.count > 0) {
        QObject::connect(&pty, &SimPty::received, &app, [&] {
            if (!endAt.met(handset, obex))
                return;
            // Hanging up before quit takes the terminal from the host at the very moment of the
            // request; quit takes effect only when control is back in the event loop.
            pty.hangUp();
            QCoreApplication::quit();
        });
    }
    SimTrigger stallAt;
    if (p.isSet(QStringLiteral("stall-at")) &&
        !SimTrigger::parse(p.value(QStringLiteral("stall-at")), stallAt))
        usageError(QStringLiteral("--stall-at wants what:k (an AT command or an OBEX operation)"));
    if (stallAt.count > 0) {
        // Unlike --end-at this keeps the event loop running, so the process and the terminal
        // remain after the stall.
        QObject::connect(&pty, &SimPty::received, &app, [&] {
            if (stallAt.met(handset, obex))
                pty.stall();
        });
    }
    // The path is made absolute here and again at the end, so the lock search uses the same name
    // as the link. The link is made only once the terminal is open.
    if (p.isSet(QStringLiteral("link")) &&
        !pty.linkAs(QFileInfo(p.value(QStringLiteral("link"))).absoluteFilePath(), &error)) {
        std::fprintf(stderr, "handsetsim: %s\n", qPrintable(error));
        return 1;
    }
    if (p.isSet(QStringLiteral("verbose"))) {
        QObject::connect(&handset, &SimHandset::transmit, &handset, [&handset] {
            // Counts the commands already printed and lives as long as the program, so each
            // transmit prints just those added since the last. A command that causes no transmit
            // is printed with the next one.
            static qsizetype logged = 0;
            const QStringList cmds = handset.commands();
            for (; logged < cmds.size(); ++logged)
                std::fprintf(stderr, "handsetsim: %s\n", qPrintable(cmds[logged]));
        });
    }

    // The pipe must exist before the handlers below are installed, as onSignal writes to it
    // without checking.
    if (::pipe(g_signalPipe) != 0) {
        std::perror("handsetsim: pipe");
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    int endedBy = 0;
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&endedBy] {
        char c = 0;
        // Runs in the event loop, not in signal context, so it may call Qt. The number is kept
        // because SIGHUP and SIGINT change how locks are handled at the end.
        if (::read(g_signalPipe[0], &c, 1) == 1)
            endedBy = c;
        QCoreApplication::quit();
    });
    // The empty braces clear every field, so no flags are set; the empty mask blocks no other
    // signal while the handler runs.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // A simulator outliving its test holds the terminal and the test's log. The parent that
    // ended before this prctl closed its end of our output first: the path cannot be told.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Remembered before the loop, because after the starter's end getppid gives another process;
    // starterEnded compares against it.
    const pid_t starter = ::getppid();
    // Flushed at once, because stdout to a pipe is buffered and the waiting reader would not see
    // the line. With SIGPIPE ignored, a closed reader shows up as an error from fflush and the
    // program ends with 1 instead of being killed.
    if (std::printf("%s\n", qPrintable(pty.slavePath())) < 0 || std::fflush(stdout) != 0) {
        std::perror("handsetsim: the terminal's path cannot be told");
        return 1;
    }
    // Goes to stderr, so that the path stays the only line on stdout.
    if (!pty.speedVisible())
        std::fprintf(stderr,
                     "handsetsim: the host's line speed cannot be read back; "
                     "every byte counts as sent at %d baud\n",
                     handset.lineSpeed());

    app.exec();
    // A host may have opened the terminal under either name, and lock files are looked up by port
    // name, so both are searched.
    QStringList ports{pty.slavePath()};
    if (p.isSet(QStringLiteral("link")))
        ports << QFileInfo(p.value(QStringLiteral("link"))).absoluteFilePath();
    // A hang-up or Ctrl+C reaches the whole group: the host in it is ending too.
    removeLeftLocks(ports, starterEnded(starter) || endedBy == SIGHUP || endedBy == SIGINT);
    pty.hangUp();
    // Forbidden commands decide the status however the run ended, so a signal alone still gives 0.
    return handset.violations().isEmpty() ? 0 : 3;
}
