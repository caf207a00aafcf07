// CPU time Korvo spends while it waits 5 s for the reply of a handset that stays silent,
// as a share of one core over the same wall time. Goal: under 2 %.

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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        BenchSim::fail("usage: link_bench_idle <handsetsim program>");
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();

    BenchSim sim(QString::fromLocal8Bit(argv[1]),
                 {QStringLiteral("--phone-type"), QStringLiteral("3"),
                  QStringLiteral("--silent-from"), QStringLiteral("1")});
    ComPortTable::enter(1, sim.path());
    if (!eComm().Open(ComPortName(1)))
        BenchSim::fail("cannot open " + sim.path() + ": " + eComm().lastError());
    eComm().Configure(QStringLiteral("19200,N,8,1"));
    {
        LinkOperation setup;
        InitComPort();
    }

    const QString command = QStringLiteral("AT+CGMM\r");
    QElapsedTimer wall;
    const double cpuBefore = bench::cpuSeconds();
    wall.start();
    LinkOperation op;
    Tx(command);
    QString reply;
    // Not repeated: one 5 s wait and the recovery after it.
    const bool ok = Rx(reply, command, bench::size(5.0, 0.5), false, false);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = bench::cpuSeconds() - cpuBefore;
    CloseComPort();
    if (ok)
        BenchSim::fail("the silent handset answered");

    const double ratio = cpu / seconds * 100.0;
    std::printf("silent wait: %.2f s wall, %.4f s CPU = %.3f %% of one core (goal < 2 %%): %s\n",
                seconds, cpu, ratio, ratio < 2.0 ? "met" : "MISSED");
    return ratio < 2.0 ? 0 : 1;
}
