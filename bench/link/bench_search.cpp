// Time from opening the port to the identified handset shown in the main window, against
// the pauses the search must make on that way (measured the same way in the same run).
// Goal: overhead under 5 %.

#include "benchsim.h"

#include "controls/widgetsinks.h"
#include "link/comporttable.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "link/mdlsearch.h"
#include "registrystore.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

namespace {

// The real port with a clock that starts when it opens.
class TimedPort : public eCommForwarder {
public:
    using eCommForwarder::eCommForwarder;
    QElapsedTimer sinceOpen;
    bool Open(const QString& n) override {
        sinceOpen.start();
        return eCommForwarder::Open(n);
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        BenchSim::fail("usage: link_bench_search <handsetsim program>");
    timebase::setScale(1.0);
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();
    QDir(dir.path()).mkpath(QStringLiteral("config"));

    // A handset that answers at once: what remains is Korvo's own time.
    BenchSim sim(QString::fromLocal8Bit(argv[1]),
                 {QStringLiteral("--phone-type"), QStringLiteral("3"),
                  QStringLiteral("--reply-delay"), QStringLiteral("0")});
    ComPortTable::enter(1, sim.path());
    TimedPort port(eComm());
    setEComm(&port);

    // The start window's controls, which the search updates on its way.
    QProgressBar bar;
    QLabel status;
    LabelPanel statusPanel(&status);
    BarGauge gauge(&bar);
    searchHooks().screen = [&] { return SearchScreen{{&statusPanel, &gauge}}; };
    searchHooks().closeScreen = [] {};
    double searchSeconds = -1;
    searchHooks().showMainWindow = [&] { searchSeconds = port.sinceOpen.nsecsElapsed() / 1e9; };
    searchHooks().showSettingsDialog = [] { BenchSim::fail("the search asked for the settings"); };
    searchHooks().endProgram = [] { BenchSim::fail("the search ended the program"); };
    SearchPhone();
    CloseComPort();
    setEComm(nullptr);
    if (searchSeconds < 0 || Sy.PhoneType != 3)
        BenchSim::fail("the handset was not identified");

    // The pauses on that way: the probe's first wait and one probe cycle, then the pause
    // after "AT+CMEE=0".
    QElapsedTimer reference;
    reference.start();
    for (double s : {0.7, 0.11, 0.12, 0.13, 0.14, 0.15, 0.1})
        Pause(s);
    const double pauseSeconds = reference.nsecsElapsed() / 1e9;

    const double overhead = (searchSeconds - pauseSeconds) / pauseSeconds * 100.0;
    std::printf("open to identified handset: %.3f s; its pauses alone: %.3f s; overhead %.2f %% "
                "(goal < 5 %%): %s\n",
                searchSeconds, pauseSeconds, overhead, overhead < 5.0 ? "met" : "MISSED");
    return overhead < 5.0 ? 0 : 1;
}
