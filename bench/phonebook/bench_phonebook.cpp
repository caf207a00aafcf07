// 250 phone book entries read and written back through the simulator's program at 19200
// baud (answers no faster than the line, a fixed handset delay per command), against a model
// of the same transfer: its specified pauses (measured in this run), the line time of every
// byte on the wire and the handset's delays. Goals: overhead at most 5 %, CPU at most 2 % of
// one core.

#include "../link/benchsim.h"
#include "bench.h"

#include "link/comporttable.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "mdlpb.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

const int kEntries = bench::size(250, 5);
constexpr int kBaud = 19200;
constexpr int kDelayMs = 20;

// The real port, counting commands and the bytes that came back (echo and replies).
class CountingPort : public eCommForwarder {
public:
    using eCommForwarder::eCommForwarder;
    int commands = 0;
    qint64 received = 0;
    int32_t ReadBytes(uint8_t* buffer, int32_t count) override {
        const int32_t n = eCommForwarder::ReadBytes(buffer, count);
        received += n > 0 ? n : 0;
        return n;
    }
    int32_t WriteBytes(const uint8_t* buffer, int32_t count) override {
        ++commands;
        return eCommForwarder::WriteBytes(buffer, count);
    }
    void WriteString(const QString& text) override {
        ++commands;
        eCommForwarder::WriteString(text);
    }
};

// The pauses the two transfers make, in order.
QList<double> specifiedPauses(int n) {
    const QList<double> close = {3.5};
    QList<double> p;
    p << 0.5; // read: after selecting
    for (int i = 0; i < n; ++i)
        p << 0.1;
    p << 0.1 << close;
    p << 0.5 << close << 1.0;          // write: erase, close, after selecting
    p << close << 0.5 << close << 1.0; // type 3: dummy, close, erase, close, after selecting
    for (int i = 0; i < n; ++i)
        p << 0.2;
    p << 1.0 << close;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        BenchSim::fail("usage: phonebook_bench <handsetsim program> [time scale]");
    const double scale = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    timebase::setScale(scale);
    qputenv("KORVO_TIME_SCALE", QByteArray::number(scale));
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    Sy.PhoneType = 3;

    BenchSim sim(QString::fromLocal8Bit(argv[1]),
                 {"--phone-type", "3", "--entries", QString::number(kEntries), "--throttle",
                  "--reply-delay", QString::number(kDelayMs), "--erase-time", "0"});
    ComPortTable::enter(1, sim.path());
    CountingPort port(eComm());
    setEComm(&port);
    if (!eComm().Open(ComPortName(1)))
        BenchSim::fail("cannot open " + sim.path() + ": " + eComm().lastError());
    eComm().Configure(QStringLiteral("%1,N,8,1").arg(kBaud));
    {
        LinkOperation setup;
        InitComPort();
    }

    QVector<PhoneBookEntry> rows;
    QElapsedTimer wall;
    const double cpuBefore = bench::cpuSeconds();
    wall.start();
    // The read and the write: two operations, as the user starts them.
    const auto operation = [](const auto& run) {
        LinkOperation op;
        return op.ok() && run();
    };
    const bool read = operation([&] { return ReadPB_TB(rows, {}); });
    const bool written =
        read && rows.size() == kEntries && operation([&] { return WritePB_TB(rows, {}); });
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = bench::cpuSeconds() - cpuBefore;
    CloseComPort();
    setEComm(nullptr);
    if (!written)
        BenchSim::fail(QStringLiteral("the transfer failed (read %1 entries)").arg(rows.size()));

    // The model: the pauses as this time base makes them, plus what the line and the handset
    // need. Echo and command overlap on the line, so the bytes that came back stand for both.
    QElapsedTimer reference;
    reference.start();
    for (double s : specifiedPauses(kEntries))
        Pause(s);
    const double pauseSeconds = reference.nsecsElapsed() / 1e9;
    const double lineSeconds = port.received * 10.0 / kBaud * scale;
    const double handsetSeconds = port.commands * kDelayMs / 1000.0 * scale;
    const double model = pauseSeconds + lineSeconds + handsetSeconds;

    const double overhead = (seconds - model) / model * 100.0;
    const double cpuShare = cpu / seconds * 100.0;
    std::printf("%d entries read and written at %d baud (time scale %.2f): %.2f s\n"
                "model: pauses %.2f s + line %.2f s (%lld bytes) + handset %.2f s (%d commands)"
                " = %.2f s\n"
                "overhead %.2f %% (goal <= 5 %%): %s\n"
                "CPU %.3f s = %.2f %% of one core (goal <= 2 %%): %s\n",
                kEntries, kBaud, scale, seconds, pauseSeconds, lineSeconds,
                static_cast<long long>(port.received), handsetSeconds, port.commands, model,
                overhead, overhead <= 5.0 ? "met" : "MISSED", cpu, cpuShare,
                cpuShare <= 2.0 ? "met" : "MISSED");
    return overhead <= 5.0 && cpuShare <= 2.0 ? 0 : 1;
}
