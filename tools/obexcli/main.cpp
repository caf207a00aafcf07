// obexcli: drives the OBEX client on a serial port from the command line, one session for
// a list of commands. Test tooling for the end-to-end checks and the benchmark; not part
// of Korvo.

#include "clsmmc.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "safepath.h"
#include "settings/sy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Outside text on a terminal: control characters shown as escapes, never sent raw.
QByteArray shown(const QString& text) {
    QByteArray out;
    for (char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", shown(text).constData());
    std::fflush(stdout);
}

void warn(const QString& text) {
    std::fprintf(stderr, "obexcli: %s\n", shown(text).constData());
}

// Boxes go to stderr; questions are answered "no" unless --yes.
class ConsoleBoxes : public MsgBox::Backend {
public:
    explicit ConsoleBoxes(bool yes) : m_yes(yes) { MsgBox::setBackend(this); }
    ~ConsoleBoxes() override { MsgBox::setBackend(nullptr); }
    MsgBox::Result show(const MsgBox::Request& r) override {
        warn(QStringLiteral("[%1] %2").arg(r.title, r.text));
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
        rx += qMax(got, 0);
        return got;
    }
    int32_t WriteBytes(const uint8_t* b, int32_t n) override {
        ++writes;
        const int32_t put = eCommForwarder::WriteBytes(b, n);
        tx += qMax(put, 0);
        return put;
    }
    void WriteString(const QString& t) override {
        ++writes;
        tx += t.size();
        eCommForwarder::WriteString(t);
    }

    qint64 tx = 0;
    qint64 rx = 0;
    qint64 writes = 0;
};

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

void usage() {
    std::fprintf(
        stderr,
        "usage: obexcli --port <device> [options] <command>...\n"
        "commands: ls | cd <path> | cdup | root | mkdir <path> | get <name> [<dir or file>]\n"
        "          put <file> | rm <name> | mem | pb-info | pb-read\n"
        "          pb-write <last> <first> <mobile> [<luid>] | pb-delete <luid>\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({
        {QStringLiteral("port"), QStringLiteral("Serial device."), QStringLiteral("device")},
        {QStringLiteral("baud"), QStringLiteral("Line speed (115200)."), QStringLiteral("baud"),
         QStringLiteral("115200")},
        {QStringLiteral("phone-type"), QStringLiteral("Phone type (8)."), QStringLiteral("n"),
         QStringLiteral("8")},
        {QStringLiteral("storage"), QStringLiteral("Folder for the settings (a temporary one)."),
         QStringLiteral("dir")},
        {QStringLiteral("timeout"), QStringLiteral("Silence time-out of one answer in s."),
         QStringLiteral("s")},
        {QStringLiteral("utf8-contacts"), QStringLiteral("Write vCard names as UTF-8.")},
        {QStringLiteral("yes"), QStringLiteral("Answer questions with yes.")},
        {QStringLiteral("stats"), QStringLiteral("Time and bytes of every command on stderr.")},
        {QStringLiteral("verbose"), QStringLiteral("Status events on stderr.")},
    });
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("Commands, in order."));
    p.process(app);
    QStringList cmds = p.positionalArguments();
    if (!p.isSet(QStringLiteral("port")) || cmds.isEmpty()) {
        usage();
        return 2;
    }

    QTemporaryDir tmp;
    Sy.Paths.Storage =
        p.isSet(QStringLiteral("storage")) ? p.value(QStringLiteral("storage")) : tmp.path();
    QDir(Sy.Paths.Storage).mkpath(QStringLiteral("config"));
    Sy.PhoneType = p.value(QStringLiteral("phone-type")).toInt();
    Sy.PhoneID = QStringLiteral("obexcli");
    Sy.ComSettings = p.value(QStringLiteral("baud")) + QStringLiteral(",N,8,1");

    ConsoleBoxes boxes(p.isSet(QStringLiteral("yes")));
    CountingPort port(eComm());
    setEComm(&port);
    if (!port.Open(p.value(QStringLiteral("port"))) || !port.Configure(Sy.ComSettings)) {
        warn(QStringLiteral("cannot open %1: %2")
                 .arg(p.value(QStringLiteral("port")), port.lastError()));
        return 1;
    }
    InitComPort();

    clsMmc mmc;
    if (p.isSet(QStringLiteral("timeout")))
        mmc.setRxTimeOut(p.value(QStringLiteral("timeout")).toFloat());
    const bool utf8 = p.isSet(QStringLiteral("utf8-contacts"));
    mmc.setUtf8ContactsSource([utf8] { return utf8; });
    if (p.isSet(QStringLiteral("verbose"))) {
        QObject::connect(&mmc, &clsMmc::LongTimeOutMsg, [](const QString& m) { warn(m); });
        QObject::connect(&mmc, &clsMmc::DirChange,
                         [](const QString& d) { warn(QStringLiteral("folder: ") + d); });
    }
    const bool stats = p.isSet(QStringLiteral("stats"));

    if (!mmc.Online(nullptr, nullptr, 0)) {
        warn(QStringLiteral("no session"));
        port.Close();
        return 1;
    }

    const auto needs = [&](int n) {
        if (cmds.size() < n) {
            usage();
            return false;
        }
        return true;
    };
    const auto irmcStart = [&](qint64& cc) {
        return mmc.connect(nullptr, nullptr, 1) && mmc.CDluidPB() &&
               mmc.VcxGetCc(cc, nullptr, nullptr);
    };

    int rc = 0;
    while (!cmds.isEmpty() && rc == 0) {
        const QString cmd = cmds.takeFirst();
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuMs();
        const qint64 tx0 = port.tx, rx0 = port.rx, w0 = port.writes;
        bool ok = false;
        if (cmd == QLatin1String("ls")) {
            QList<MmcDirEntry> entries;
            QString raw;
            ok = mmc.Dir(entries, nullptr, nullptr, nullptr, nullptr, raw);
            for (qsizetype i = 1; ok && i < entries.size(); ++i) {
                const MmcDirEntry& e = entries[i];
                if (e.EntryType == 1)
                    say(QStringLiteral("d ") + e.Name);
                else
                    say(QStringLiteral("f %1 %2 %3")
                            .arg(e.Size)
                            .arg(e.Modified.isValid() ? e.Modified.toString(Qt::ISODate)
                                                      : QStringLiteral("-"),
                                 e.Name));
            }
        } else if (cmd == QLatin1String("cd") && needs(1)) {
            ok = mmc.Cd(cmds.takeFirst());
        } else if (cmd == QLatin1String("cdup")) {
            ok = mmc.CdUp();
        } else if (cmd == QLatin1String("root")) {
            ok = mmc.CdRoot();
        } else if (cmd == QLatin1String("mkdir") && needs(1)) {
            ok = mmc.Md(cmds.takeFirst());
            ok = ok && mmc.CdRoot();
        } else if (cmd == QLatin1String("get") && needs(1)) {
            const QString name = cmds.takeFirst();
            QString dest = QStringLiteral(".");
            if (!cmds.isEmpty() &&
                !QStringList{"ls", "cd", "cdup", "root", "mkdir", "get", "put", "rm", "mem",
                             "pb-info", "pb-read", "pb-write", "pb-delete"}
                     .contains(cmds.first()))
                dest = cmds.takeFirst();
            QString path = dest;
            QString error;
            if (QFileInfo(dest).isDir() && !SafeLocalPath(dest, name, path, error)) {
                warn(error);
            } else {
                QByteArray data;
                ok = mmc.GetFile(name, data, nullptr, nullptr, path);
                if (ok)
                    say(QStringLiteral("got %1 %2 -> %3").arg(name).arg(data.size()).arg(path));
            }
        } else if (cmd == QLatin1String("put") && needs(1)) {
            const QString file = cmds.takeFirst();
            ok = mmc.PutFile(file, nullptr, nullptr, nullptr);
            if (ok)
                say(QStringLiteral("put %1 %2").arg(file).arg(QFileInfo(file).size()));
        } else if (cmd == QLatin1String("rm") && needs(1)) {
            ok = mmc.Del(cmds.takeFirst(), nullptr);
        } else if (cmd == QLatin1String("mem")) {
            qint64 total = 0, free = 0;
            ok = mmc.GetSpaceTotal(total, nullptr, nullptr) &&
                 mmc.GetSpaceFree(free, nullptr, nullptr);
            if (ok) {
                say(QStringLiteral("flash-total %1").arg(total));
                say(QStringLiteral("flash-free %1").arg(free));
            }
        } else if (cmd == QLatin1String("pb-info")) {
            VcfInfo info;
            ok = mmc.VcfGetInfo(info, nullptr, nullptr);
            if (ok)
                say(QStringLiteral("capacity %1 used %2").arg(info.intKap).arg(info.intBelegt));
        } else if (cmd == QLatin1String("pb-read")) {
            QString text;
            ok = mmc.VcxRead(0, text, nullptr, nullptr) && mmc.CdRoot();
            if (ok)
                std::fwrite(text.toUtf8().constData(), 1, size_t(text.toUtf8().size()), stdout);
        } else if (cmd == QLatin1String("pb-write") && needs(3)) {
            VcfRecord r;
            r.LastName = cmds.takeFirst();
            r.FirstName = cmds.takeFirst();
            r.MobilePhone = cmds.takeFirst();
            if (!cmds.isEmpty() && !cmds.first().isEmpty() && cmds.first()[0].isDigit())
                r.Luid = cmds.takeFirst();
            qint64 cc = 0;
            QString luid;
            ok = irmcStart(cc) && mmc.VcFWrite(r, cc, luid, nullptr, nullptr, 0, 0);
            if (ok)
                say(QStringLiteral("luid %1 counter %2").arg(luid).arg(cc));
            ok = mmc.connect(nullptr, nullptr, 0) && ok;
        } else if (cmd == QLatin1String("pb-delete") && needs(1)) {
            QString luid = cmds.takeFirst();
            const QString asked = luid;
            qint64 cc = 0;
            ok = irmcStart(cc) && mmc.VcxDel(0, luid, cc, nullptr);
            if (ok)
                say(QStringLiteral("deleted %1 counter %2").arg(asked).arg(cc));
            ok = mmc.connect(nullptr, nullptr, 0) && ok;
        } else {
            usage();
            rc = 2;
            break;
        }
        if (stats)
            std::fprintf(stderr, "stats: %s wall_ms=%lld cpu_ms=%.1f writes=%lld tx=%lld rx=%lld\n",
                         qPrintable(cmd), static_cast<long long>(wall.elapsed()), cpuMs() - cpu0,
                         static_cast<long long>(port.writes - w0),
                         static_cast<long long>(port.tx - tx0),
                         static_cast<long long>(port.rx - rx0));
        if (!ok) {
            warn(cmd + QStringLiteral(" failed"));
            rc = 1;
        }
    }
    if (mmc.IsOnline() == 1 && !mmc.Offline(nullptr))
        rc = rc ? rc : 1;
    port.Close();
    setEComm(nullptr);
    return rc;
}
