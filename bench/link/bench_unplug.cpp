// CPU time Korvo spends in the 5 s after the handset's port went away (the simulator ends
// as a pulled cable does), as a share of one core, next to the share of an idle event loop
// over the same time in the same run. Goal: under 2 %.

#include "bench.h"
#include "benchsim.h"

#include "link/comporttable.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "registrystore.h"
#include "settings/sy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs the event loop for `ms` and returns the CPU share of one core, in percent.
double loopShare(int ms) {
    QElapsedTimer wall;
    const double before = bench::cpuSeconds();
    wall.start();
    QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return (bench::cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9) * 100.0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        BenchSim::fail("usage: link_bench_unplug <handsetsim program>");
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();

    const int ms = bench::size(5000, 500);
    const double idle = loopShare(ms);

    BenchSim sim(QString::fromLocal8Bit(argv[1]),
                 {QStringLiteral("--phone-type"), QStringLiteral("3")});
    ComPortTable::enter(1, sim.path());
    if (!eComm().Open(ComPortName(1)))
        BenchSim::fail("cannot open " + sim.path() + ": " + eComm().lastError());
    eComm().Configure(QStringLiteral("19200,N,8,1"));
    {
        LinkOperation setup;
        InitComPort();
    }
    bool told = false;
    QObject::connect(&linkEvents(), &LinkEvents::connectionLost, [&] { told = true; });

    sim.end();
    const double gone = loopShare(ms);
    const bool closed = !eComm().IsOpen();
    CloseComPort();

    std::printf("idle event loop: %.3f %% of one core\n", idle);
    std::printf("after the port went away: %.3f %% of one core (goal < 2 %%), port %s, status "
                "%s: %s\n",
                gone, closed ? "closed" : "STILL OPEN", told ? "shown" : "NOT SHOWN",
                gone < 2.0 && closed && told ? "met" : "MISSED");
    return gone < 2.0 && closed && told ? 0 : 1;
}
