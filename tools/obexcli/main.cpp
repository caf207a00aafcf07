// obexcli: drives the OBEX client on a serial port from the command line, one session for
// a list of commands. Test tooling for the end-to-end checks and the benchmark; not part
// of Korvo.

#include "clsmmc.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "safepath.h"
#include "settings/sy.h"
#include "simdefaults.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Outside text on a terminal: line breaks as line breaks, every other control character
// and every invisible format character as an escape, never sent raw.
QByteArray shown(QString text) {
    // The pair has to go first: with the lone CR replaced before it, each CR LF would come out as
    // two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // An ESC comes out as \x1b and a tab as \x09. A backslash in the text is doubled, so a
        // name that really contains the characters \x1b cannot be mistaken for an escaped ESC.
        if (u == '\n')
            out += c;
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, u'0');
        else if (c.category() == QChar::Other_Format)
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, u'0');
        else if (u == '\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out.toUtf8();
}

// The flush hands each line to a reader on a pipe at once instead of when the buffer fills, and
// keeps it in step with the messages on stderr.
void say(const QString& text) {
    std::fprintf(stdout, "%s\n", shown(text).constData());
    std::fflush(stdout);
}

// Stays off stdout, so that scripts can read the results there without messages in between.
void warn(const QString& text) {
    std::fprintf(stderr, "obexcli: %s\n", shown(text).constData());
}

// Boxes go to stderr; questions are answered "no" unless --yes.
class ConsoleBoxes : public MsgBox::Backend {
public:
    // Registers itself as the one global backend and the destructor takes it out again, so only
    // one object may exist at a time and it has to outlive the work that may ask questions.
    explicit ConsoleBoxes(bool yes) : m_yes(yes) { MsgBox::setBackend(this); }
    ~ConsoleBoxes() override { MsgBox::setBackend(nullptr); }
    MsgBox::Result show(const MsgBox::Request& r) override {
        warn(QStringLiteral("[%1] %2").arg(r.title, r.text));
        // A box with only an OK button has a single answer, whatever --yes says. Button sets not
        // named here are answered with Yes or No.
        switch (r.buttons) {
        case MsgBox::Buttons::Ok:
            return MsgBox::Result::Ok;
        case MsgBox::Buttons::OkCancel:
            return m_yes ? MsgBox::Result::Ok : MsgBox::Result::Cancel;
        case MsgBox::Buttons::RetryCancel:
            return m_yes ? MsgBox::Result::Retry : MsgBox::Result::Cancel;
        default:
            return m_yes ? MsgBox::Result::Yes : MsgBox::Result::No;
        }
    }

private:
    bool m_yes;
};

// Counts what goes over the real port, for the benchmark's line model.
class CountingPort : public eCommForwarder {
public:
    using eCommForwarder::eCommForwarder;
    int32_t ReadBytes(uint8_t* b, int32_t n) override {
        const int32_t got = eCommForwarder::ReadBytes(b, n);
        // A negative result counts as nothing instead of lowering the total.
        rx += qMax(got, 0);
        return got;
    }
    int32_t WriteBytes(const uint8_t* b, int32_t n) override {
        ++writes;
        const int32_t put = eCommForwarder::WriteBytes(b, n);
        tx += qMax(put, 0);
        return put;
    }
    // No count comes back from this call, so the length of the text is added: characters, which
    // equal bytes as long as each goes out as one byte.
    void WriteString(const QString& t) override {
        ++writes;
        tx += t.size();
        eCommForwarder::WriteString(t);
    }

    // Running totals that are never set back; main() takes the difference before and after each
    // command.
    qint64 tx = 0;
    qint64 rx = 0;
    qint64 writes = 0;
};

// User plus system time of the whole process in milliseconds: 1 s and 250000 µs give 1250.0. Only
// differences between two calls are of use.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The parser takes `required` words unseen and then at most one more; `args` serves both the help
// text and the message about missing arguments.
struct CommandSpec {
    const char* name;
    int required;
    bool optional; // one more argument when the next word is no command
    const char* args;
    const char* what;
};

// Parser and help text both work from this table, but main() picks the action by comparing names.
// A new entry therefore needs a branch there too; without one `ok` stays false and the command is
// reported as failed.
const CommandSpec kCommands[] = {
    {"ls", 0, false, "", "list the current folder"},
    {"cd", 1, false, "<path>", "enter a folder below the current one (\\ separates)"},
    {"cdup", 0, false, "", "one folder up"},
    {"root", 0, false, "", "back to the top folder"},
    {"mkdir", 1, false, "<path>", "create the folders of <path>, then back to the top"},
    {"get", 1, true, "<name> [<folder or file>]", "download <name> (default: into .)"},
    {"put", 1, false, "<file>", "upload a file into the current folder"},
    {"rm", 1, false, "<name>", "delete a file or an empty folder"},
    {"mem", 0, false, "", "flash capacity and free space"},
    {"pb-info", 0, false, "", "phone book capacity and entries in use"},
    {"pb-read", 0, false, "", "print the phone book as vCards"},
    {"pb-write", 3, true, "<last> <first> <mobile> [<luid>]",
     "write a phone book entry; with a LUID (hex) replace that entry"},
    {"pb-delete", 1, false, "<luid>", "delete the phone book entry with this LUID (hex)"},
};

// Case matters. The pointer leads into the static table, so it stays valid; null means the word is
// no command.
const CommandSpec* findCommand(const QString& name) {
    for (const CommandSpec& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// One to sixteen hex digits without a prefix: 1A passes, 0x1A does not.
bool isLuid(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    return hex.match(text).hasMatch();
}

struct Command {
    QString name;
    QStringList args;
};

// The whole command list, checked before the port is touched. False with `error` set.
bool parseCommands(const QStringList& words, QList<Command>& out, QString& error) {
    // The index moves only where a word is taken, so each round starts at the next command name.
    for (qsizetype i = 0; i < words.size();) {
        const CommandSpec* spec = findCommand(words[i]);
        if (!spec) {
            error = QStringLiteral("unknown command '") + words[i] + QLatin1Char('\'');
            return false;
        }
        Command cmd{words[i++], {}};
        // Makes sure that the loop below cannot read past the end of the list.
        if (words.size() - i < spec->required) {
            error = cmd.name + QStringLiteral(" needs ") + QLatin1String(spec->args);
            return false;
        }
        // Required words are not compared with the command names, so "rm ls" deletes a file called
        // ls.
        for (int k = 0; k < spec->required; ++k)
            cmd.args << words[i++];
        // In "get a.jpg ls" the last word is a command and starts the next round; in "get a.jpg
        // pics" it becomes the destination.
        if (spec->optional && i < words.size() && !findCommand(words[i]))
            cmd.args << words[i++];
        // With three arguments the last word of pb-write is the phone number, so it is checked
        // only when there are four.
        const bool luidLast = cmd.name == QLatin1String("pb-delete") ||
                              (cmd.name == QLatin1String("pb-write") && cmd.args.size() == 4);
        if (luidLast && !isLuid(cmd.args.last())) {
            error = QLatin1Char('\'') + cmd.args.last() + QStringLiteral("' is no LUID (") +
                    cmd.name + QStringLiteral(" takes hex digits, e.g. 1A)");
            return false;
        }
        out << cmd;
    }
    if (out.isEmpty()) {
        error = QStringLiteral("no command given");
        return false;
    }
    return true;
}

QString helpText(const QCommandLineParser& p) {
    QString text = QStringLiteral(
        "obexcli drives Korvo's OBEX client on a serial port: it opens one session with the "
        "handset, runs the commands in order and stops at the first that fails.\n\n");
    text += p.helpText();
    text += QStringLiteral("\nCommands:\n");
    for (const CommandSpec& c : kCommands) {
        // The longest head, that of pb-write, has 43 characters, so a width of 44 keeps all
        // descriptions in one column.
        const QString head =
            QStringLiteral("  ") + QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.args);
        text +=
            head.leftJustified(44) + QLatin1Char(' ') + QLatin1String(c.what) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\nExample, against the handset simulator:\n"
        "  build/bin/handsetsim --pty &        # prints its terminal, e.g. /dev/pts/7\n"
        "  build/bin/obexcli --port /dev/pts/7 ls mem pb-write Muster Erika 0171 pb-read\n"
        "\nExit status: 0 all commands done, 1 a command or the session failed, 2 a wrong "
        "command line.\n");
    return text;
}

// Returns the exit status for a wrong command line, so that main() can report and leave in one
// statement.
int usageError(const QString& text) {
    std::fprintf(stderr, "obexcli: %s\nTry 'obexcli --help' for the options and commands.\n",
                 shown(text).constData());
    return 2;
}

} // namespace

// Everything on the command line is checked before the port is opened, so status 2 means that
// nothing was sent to the handset.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("obexcli"));
    QCommandLineParser p;
    const QString defaultType = QString::number(kToolPhoneType);
    // Help is declared as an ordinary option, because the parser's built-in one would print its
    // own text without the command list.
    p.addOptions({
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This text.")},
        {QStringLiteral("port"), QStringLiteral("Serial device of the handset (required)."),
         QStringLiteral("device")},
        {QStringLiteral("baud"), QStringLiteral("Line speed (default 115200)."),
         QStringLiteral("baud"), QStringLiteral("115200")},
        {QStringLiteral("phone-type"),
         QStringLiteral("Phone type 1..13 (default %1, as handsetsim's).").arg(defaultType),
         QStringLiteral("n"), defaultType},
        {QStringLiteral("storage"), QStringLiteral("Folder for the settings (a temporary one)."),
         QStringLiteral("dir")},
        {QStringLiteral("timeout"),
         QStringLiteral("Silence time-out of one answer in seconds (default 25)."),
         QStringLiteral("s")},
        {QStringLiteral("utf8-contacts"), QStringLiteral("Write vCard names as UTF-8.")},
        {QStringLiteral("yes"), QStringLiteral("Answer questions with yes.")},
        {QStringLiteral("stats"), QStringLiteral("Time and bytes of every command on stderr.")},
        {QStringLiteral("verbose"), QStringLiteral("Status events on stderr.")},
    });
    p.addPositionalArgument(QStringLiteral("command"),
                            QStringLiteral("Commands with their arguments, in order (below)."),
                            QStringLiteral("<command>..."));
    // parse() only reports an error, where process() would end the program itself with its own
    // status. Options may also stand after the commands; an argument that begins with a dash needs
    // a "--" somewhere before it.
    if (!p.parse(QCoreApplication::arguments()))
        return usageError(p.errorText());
    // Comes before the commands and --port are demanded, so --help works on its own.
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(helpText(p)), stdout);
        return 0;
    }
    QList<Command> commands;
    QString error;
    if (!parseCommands(p.positionalArguments(), commands, error))
        return usageError(error);
    if (!p.isSet(QStringLiteral("port")))
        return usageError(QStringLiteral("--port <device> is required"));
    bool numberOk = false;
    const int baud = p.value(QStringLiteral("baud")).toInt(&numberOk);
    if (!numberOk || baud <= 0)
        return usageError(QStringLiteral("--baud wants a line speed such as 115200, not '") +
                          p.value(QStringLiteral("baud")) + QLatin1Char('\''));
    const int phoneType = p.value(QStringLiteral("phone-type")).toInt(&numberOk);
    if (!numberOk || phoneType < 1 || phoneType > 13)
        return usageError(QStringLiteral("--phone-type wants a number from 1 to 13, not '") +
                          p.value(QStringLiteral("phone-type")) + QLatin1Char('\''));
    // Zero stands for "not given" and leaves the session's own time-out as it is.
    float timeout = 0;
    if (p.isSet(QStringLiteral("timeout"))) {
        timeout = p.value(QStringLiteral("timeout")).toFloat(&numberOk);
        // Written as !(timeout > 0) so that "nan", which toFloat() accepts, is refused too; every
        // plain comparison with it is false.
        if (!numberOk || !(timeout > 0) || timeout > 3600)
            return usageError(QStringLiteral("--timeout wants seconds from 0 to 3600, not '") +
                              p.value(QStringLiteral("timeout")) + QLatin1Char('\''));
    }

    // Removed with its contents when main() returns, so a run without --storage leaves no settings
    // behind.
    QTemporaryDir tmp;
    Sy.Paths.Storage =
        p.isSet(QStringLiteral("storage")) ? p.value(QStringLiteral("storage")) : tmp.path();
    // Creates the storage folder itself as well if needed; folders that exist already are no
    // error.
    QDir(Sy.Paths.Storage).mkpath(QStringLiteral("config"));
    Sy.PhoneType = phoneType;
    Sy.PhoneID = QStringLiteral("obexcli");
    // Gives for instance "115200,N,8,1", the text Configure() gets below.
    Sy.ComSettings = QString::number(baud) + QStringLiteral(",N,8,1");

    // Declared before the port and the session, and so destroyed after them: questions can be
    // answered until the end.
    ConsoleBoxes boxes(p.isSet(QStringLiteral("yes")));
    // Wraps the port in use so far and then takes its place, so that whatever asks eComm() for the
    // port from here on goes through the counters.
    CountingPort port(eComm());
    setEComm(&port);
    // Configure() is tried only on a port that did open; either failure ends in the same message.
    if (!port.Open(p.value(QStringLiteral("port"))) || !port.Configure(Sy.ComSettings)) {
        warn(QStringLiteral("cannot open %1: %2")
                 .arg(p.value(QStringLiteral("port")), port.lastError()));
        return 1;
    }
    // The whole session is the one operation the user started; with --verbose its status
    // texts (a silent handset's count-down among them) go to stderr.
    struct WarnStatus : StatusSink {
        void setText(const QString& text) override { warn(text); }
    } verboseStatus;
    const bool verbose = p.isSet(QStringLiteral("verbose"));
    // Without --verbose the sink is null. The sink is declared before the operation that points to
    // it, so it lives longer.
    LinkOperation op(OperationSinks{verbose ? &verboseStatus : nullptr});
    InitComPort();

    clsMmc mmc;
    if (timeout > 0)
        mmc.setRxTimeOut(timeout);
    const bool utf8 = p.isSet(QStringLiteral("utf8-contacts"));
    // The setting is handed over as a function; it holds a copy of the flag, not a reference to
    // it.
    mmc.setUtf8ContactsSource([utf8] { return utf8; });
    if (verbose)
        QObject::connect(&mmc, &clsMmc::DirChange,
                         [](const QString& d) { warn(QStringLiteral("folder: ") + d); });
    const bool stats = p.isSet(QStringLiteral("stats"));

    if (!mmc.Online(0)) {
        warn(QStringLiteral("no session"));
        port.Close();
        return 1;
    }

    // Steps that pb-write and pb-delete share before they change an entry: connect(1), the change
    // to the phone book and the reading of the counter into `cc`. The first failure skips the
    // rest. Whoever calls this has to go back with connect(0) afterwards, as both branches do.
    const auto irmcStart = [&](qint64& cc) {
        return mmc.connect(1) && mmc.CDluidPB() && mmc.VcxGetCc(cc);
    };

    int rc = 0;
    // The commands share one session, so the folder entered by one is where the next one works.
    // That is why the first failure ends the loop: an "rm" after a failed "cd" would act in the
    // wrong folder.
    for (const Command& c : commands) {
        const QString& cmd = c.name;
        const QStringList& a = c.args;
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuMs();
        // Taken before the command so that the statistics show its own share and not the totals
        // since the session began.
        const qint64 tx0 = port.tx, rx0 = port.rx, w0 = port.writes;
        // Stays false unless a branch reports success.
        bool ok = false;
        if (cmd == QLatin1String("ls")) {
            QList<MmcDirEntry> entries;
            QString raw;
            ok = mmc.Dir(entries, nullptr, raw);
            // Entry 0 is left out of the listing. The test of `ok` in the condition keeps a failed
            // Dir() from printing anything.
            for (qsizetype i = 1; ok && i < entries.size(); ++i) {
                const MmcDirEntry& e = entries[i];
                // The name comes last on the line because it may contain blanks. All values go
                // into one arg() call, so a name with "%1" in it is not taken for a placeholder.
                if (e.EntryType == 1)
                    say(QStringLiteral("d ") + e.Name);
                else
                    say(QStringLiteral("f %1 %2 %3")
                            .arg(QString::number(e.Size),
                                 e.Modified.isValid() ? e.Modified.toString(Qt::ISODate)
                                                      : QStringLiteral("-"),
                                 e.Name));
            }
        } else if (cmd == QLatin1String("cd")) {
            ok = mmc.Cd(a[0]);
        } else if (cmd == QLatin1String("cdup")) {
            ok = mmc.CdUp();
        } else if (cmd == QLatin1String("root")) {
            ok = mmc.CdRoot();
        } else if (cmd == QLatin1String("mkdir")) {
            // Success ends at the top folder, so a folder entered with an earlier "cd" has to be
            // entered again.
            ok = mmc.Md(a[0]);
            ok = ok && mmc.CdRoot();
        } else if (cmd == QLatin1String("get")) {
            const QString& name = a[0];
            const QString dest = a.size() > 1 ? a[1] : QStringLiteral(".");
            // A destination that is no existing folder is used as the file path as it stands: "get
            // a.jpg b.jpg" writes to b.jpg.
            QString path = dest;
            QString why;
            // For a folder, SafeLocalPath() forms the path from it and the name given; if it
            // refuses, the reason is shown, nothing is fetched and the command counts as failed.
            if (QFileInfo(dest).isDir() && !SafeLocalPath(dest, name, path, why)) {
                warn(why);
            } else {
                QByteArray data;
                ok = mmc.GetFile(name, data, path);
                if (ok)
                    say(QStringLiteral("got %1 %2 -> %3")
                            .arg(name, QString::number(data.size()), path));
            }
        } else if (cmd == QLatin1String("put")) {
            ok = mmc.PutFile(a[0]);
            if (ok)
                say(QStringLiteral("put %1 %2").arg(a[0], QString::number(QFileInfo(a[0]).size())));
        } else if (cmd == QLatin1String("rm")) {
            ok = mmc.Del(a[0]);
        } else if (cmd == QLatin1String("mem")) {
            qint64 total = 0, free = 0;
            // Both figures or none: if the second query fails, the first is not printed either.
            ok = mmc.GetSpaceTotal(total) && mmc.GetSpaceFree(free);
            if (ok) {
                say(QStringLiteral("flash-total %1").arg(total));
                say(QStringLiteral("flash-free %1").arg(free));
            }
        } else if (cmd == QLatin1String("pb-info")) {
            VcfInfo info;
            ok = mmc.VcfGetInfo(info);
            if (ok)
                say(QStringLiteral("capacity %1 used %2")
                        .arg(QString::number(info.intKap), QString::number(info.intBelegt)));
        } else if (cmd == QLatin1String("pb-read")) {
            QString text;
            // Back to the top for the next command; if that fails, the cards already read are not
            // printed.
            ok = mmc.VcxRead(0, text) && mmc.CdRoot();
            // Written past say(), which would change the cards: it turns CR LF into a bare newline
            // and doubles backslashes.
            if (ok)
                std::fwrite(text.toUtf8().constData(), 1, size_t(text.toUtf8().size()), stdout);
        } else if (cmd == QLatin1String("pb-write")) {
            VcfRecord r;
            r.LastName = a[0];
            r.FirstName = a[1];
            r.MobilePhone = a[2];
            // Without a fourth argument the record carries no LUID from the command line, and the
            // one printed below comes from VcFWrite().
            if (a.size() > 3)
                r.Luid = a[3];
            qint64 cc = 0;
            QString luid;
            ok = irmcStart(cc) && mmc.VcFWrite(r, cc, luid, 0, 0);
            if (ok)
                say(QStringLiteral("luid %1 counter %2").arg(luid, QString::number(cc)));
            // connect(0) stands on the left so that it runs even after a failed write; with `ok`
            // first it would be skipped.
            ok = mmc.connect(0) && ok;
        } else if (cmd == QLatin1String("pb-delete")) {
            // The copy goes to VcxDel(), while the message prints the LUID as it was typed.
            QString luid = a[0];
            qint64 cc = 0;
            ok = irmcStart(cc) && mmc.VcxDel(0, luid, cc);
            if (ok)
                say(QStringLiteral("deleted %1 counter %2").arg(a[0], QString::number(cc)));
            // Undoes connect(1) here too, whether the deletion worked or not.
            ok = mmc.connect(0) && ok;
        }
        // Stands before the check for failure, so a failed command gets its line as well.
        if (stats)
            std::fprintf(stderr, "stats: %s wall_ms=%lld cpu_ms=%.1f writes=%lld tx=%lld rx=%lld\n",
                         qPrintable(cmd), static_cast<long long>(wall.elapsed()), cpuMs() - cpu0,
                         static_cast<long long>(port.writes - w0),
                         static_cast<long long>(port.tx - tx0),
                         static_cast<long long>(port.rx - rx0));
        if (!ok) {
            warn(cmd + QStringLiteral(" failed"));
            rc = 1;
            break;
        }
    }
    // Signs off only if the session still stands. A failed sign-off turns a good run into status
    // 1.
    if (mmc.IsOnline() == 1 && !mmc.Offline())
        rc = rc ? rc : 1;
    // Not before Offline(), which still needs the line.
    port.Close();
    // The global pointer leads to a local object, so it is cleared before that object goes out of
    // scope.
    setEComm(nullptr);
    return rc;
}
