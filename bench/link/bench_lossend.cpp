// Time from a lost port to the end of the operation that was waiting on it, against that
// operation's time-out: an AT phone book write (15 s per entry) and an upload on the file
// system (the client's 25 s). The simulator hangs up when a request arrives, as a pulled
// cable does; the loss counts from the moment that request left. Goal: under 1 s, whatever
// the time-out.

#include "benchsim.h"

#include "clsmmc.h"
#include "link/comporttable.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "mdlpb.h"
#include "msgbox.h"
#include "registrystore.h"
#include "settings/sy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The real port, with the time of the last write.
class StampingPort : public eCommForwarder {
public:
    using eCommForwarder::eCommForwarder;
    int32_t WriteBytes(const uint8_t* b, int32_t n) override {
        lastWriteNs = clock.nsecsElapsed();
        return eCommForwarder::WriteBytes(b, n);
    }
    void WriteString(const QString& t) override {
        lastWriteNs = clock.nsecsElapsed();
        eCommForwarder::WriteString(t);
    }
    QElapsedTimer clock;
    qint64 lastWriteNs = -1;
};

struct Measure {
    double lossToEndMs = -1;
    double timeoutMs = 0;
    bool lost = false;
};

void openPort(BenchSim& sim, const QString& settings) {
    setEComm(nullptr);
    SetPortLost(false);
    ComPortTable::enter(1, sim.path());
    if (!eComm().Open(ComPortName(1)))
        BenchSim::fail("cannot open " + sim.path() + ": " + eComm().lastError());
    eComm().Configure(settings);
    {
        LinkOperation setup;
        InitComPort();
    }
}

// Runs `operation` and measures from the request the handset hung up at to its return.
template <typename F> Measure measure(StampingPort& port, double timeoutSeconds, F operation) {
    QElapsedTimer& clock = port.clock;
    qint64 lostAt = -1;
    const auto c = QObject::connect(&linkEvents(), &LinkEvents::connectionLost,
                                    [&] { lostAt = port.lastWriteNs; });
    clock.start();
    operation();
    const qint64 end = clock.nsecsElapsed();
    QObject::disconnect(c);
    Measure m;
    m.timeoutMs = timeoutSeconds * 1000.0;
    m.lost = lostAt >= 0;
    m.lossToEndMs = m.lost ? (end - lostAt) / 1e6 : end / 1e6;
    return m;
}

bool report(const char* what, const Measure& m) {
    const bool met = m.lost && m.lossToEndMs < 1000.0;
    std::printf("%s: %.1f ms from the loss to the end, time-out %.0f ms (%.4f of it): %s\n", what,
                m.lossToEndMs, m.timeoutMs, m.lossToEndMs / m.timeoutMs,
                !m.lost ? "NO LOSS SEEN"
                : met   ? "met"
                        : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        BenchSim::fail("usage: link_bench_lossend <handsetsim program>");
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();
    MsgBox::Scripted boxes;
    for (int i = 0; i < 4; ++i)
        boxes.answer(MsgBox::Result::Ok);

    // AT write of 20 entries: the fourth goes into a port that is gone.
    Sy.PhoneType = 3;
    Sy.blnTxLfTermina = false;
    Measure at;
    {
        BenchSim sim(QString::fromLocal8Bit(argv[1]),
                     {QStringLiteral("--phone-type"), QStringLiteral("3"),
                      QStringLiteral("--end-at"), QStringLiteral("AT^WSWE:5")});
        openPort(sim, QStringLiteral("19200,N,8,1"));
        QVector<PhoneBookEntry> rows;
        for (int i = 1; i <= 20; ++i)
            rows << PhoneBookEntry{
                QStringLiteral("N%1").arg(i), QStringLiteral("%1").arg(100 + i), {}, {}, {}, {}};
        StampingPort port(eComm());
        setEComm(&port);
        LinkOperation op;
        at = measure(port, 15.0, [&] { WritePB_TB(rows, {}); });
        setEComm(nullptr);
        CloseComPort();
    }

    // Upload: the third PUT packet of a 60 kB file goes into a port that is gone.
    Sy.PhoneType = 9;
    Measure put;
    {
        BenchSim sim(QString::fromLocal8Bit(argv[1]),
                     {QStringLiteral("--phone-type"), QStringLiteral("9"),
                      QStringLiteral("--end-at"), QStringLiteral("put:3")});
        openPort(sim, QStringLiteral("115200,N,8,1"));
        LinkOperation op;
        clsMmc mmc;
        if (!mmc.Online(0) || !mmc.CdFolder(QStringLiteral("Pictures")))
            BenchSim::fail("no session with the simulator");
        const QString path = dir.filePath(QStringLiteral("gross.jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            BenchSim::fail("cannot write " + path);
        file.write(QByteArray(60000, 'x'));
        file.close();
        StampingPort port(eComm());
        setEComm(&port);
        put = measure(port, mmc.RxTimeOut(), [&] { mmc.PutFile(path); });
        setEComm(nullptr);
        CloseComPort();
    }
    SetPortLost(false);

    const bool ok = report("AT phone book write", at) & report("upload", put);
    return ok ? 0 : 1;
}
