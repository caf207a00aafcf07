// vCard phone book benchmark: 500 cards read and 100 entries written through the handset
// simulator on a pseudo-terminal, throttled to 115200 baud with a 20 ms turnaround. The time
// is set against the line model (a turnaround per request plus the bytes at the line rate)
// plus the program's fixed pauses. The pauses are measured in the same run: the same
// operation in-process at two time scales; the difference of the times over the difference
// of the scales is the time the program spends pausing at scale 1.
//
// usage: bench_vcard <handsetsim>        (bench/vcard/run.sh builds and runs it)

#include "../link/benchsim.h"
#include "bench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "clsmmc.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexserver.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"
#include "vcfread.h"
#include "vcfwrite.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kTurnaroundMs = 20;
const int kCards = bench::size(500, 10);
const int kWrites = bench::size(100, 5);

// The text calls are counted as well as the byte calls, since either may carry a request. Text
// crosses the line as Windows-1252, one byte a character, so its length is its byte count.
class Counting : public eCommForwarder {
public:
    using eCommForwarder::eCommForwarder;
    qint64 writes = 0, tx = 0, rx = 0;
    int32_t ReadBytes(uint8_t* b, int32_t n) override {
        const int32_t got = eCommForwarder::ReadBytes(b, n);
        // A negative result is taken as zero, so a failed read does not lower the total.
        rx += qMax(0, got);
        return got;
    }
    int32_t WriteBytes(const uint8_t* b, int32_t n) override {
        ++writes;
        tx += n;
        return eCommForwarder::WriteBytes(b, n);
    }
    void WriteString(const QString& t) override {
        ++writes;
        tx += t.size();
        eCommForwarder::WriteString(t);
    }
    QString InputText() override {
        const QString t = eCommForwarder::InputText();
        rx += t.size();
        return t;
    }
};

struct Result {
    double ms = 0;
    qint64 writes = 0, tx = 0, rx = 0;
    // Ten bits a byte give 10000 / kBaud ms per byte. 20 requests and 11520 bytes make 400 + 1000
    // = 1400 ms.
    double model() const { return writes * kTurnaroundMs + (tx + rx) * 10000.0 / kBaud; }
};

// The one body that both the in-process and the line runs time, so their pauses are comparable. It
// holds the link for its whole length and checks the row count, so a partial transfer fails
// instead of looking fast.
bool operation(bool read, clsMmc& mmc, VcfBook& book) {
    LinkOperation op;
    const OperationSinks ui;
    if (read)
        return VcfReadAll(book, mmc, ui) && book.rows().size() == kCards;
    QList<VcfRecord> recs;
    for (int i = 0; i < kWrites; ++i) {
        VcfRecord r;
        r.LastName = QStringLiteral("Name%1").arg(i);
        r.FirstName = QStringLiteral("Vorname");
        // Padded to six digits, so entry 7 gets 0171000007 and the numbers have equal length.
        r.MobilePhone = QStringLiteral("0171%1").arg(i, 6, 10, QLatin1Char('0'));
        r.Email = QStringLiteral("name%1@example.de").arg(i);
        recs << r;
    }
    // The caller passes an empty book, so the rows afterwards must be exactly the entries written.
    return VcfWriteEntries(recs, ui, book, mmc) && book.rows().size() == kWrites;
}

// Milliseconds of the operation in-process at time scale `scale`.
double inProcess(const QByteArray& pb, bool read, double scale) {
    // Set before the simulator and the session exist, so the whole operation runs at one scale.
    timebase::setScale(scale);
    SimConfig sc;
    sc.phoneType = 8;
    // Without a reply delay, what grows with the scale is the program's own pausing.
    sc.replyDelayMs = 0;
    SimHandset handset(sc);
    ObexServer server;
    if (read)
        server.phoneBook().vcard.pbOverride = pb;
    handset.setDataPeer(&server);
    SimPort port(handset);
    port.Configure(QStringLiteral("115200,N,8,1"));
    port.Open(QStringLiteral("sim"));
    setEComm(&port);
    clsMmc mmc;
    mmc.setUtf8ContactsSource([] { return false; });
    VcfBook book;
    QElapsedTimer t;
    t.start();
    const bool ok = operation(read, mmc, book);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The port is a local object and must not stay installed after this function returns.
    setEComm(nullptr);
    // The scale is global; the throttled run that follows must pause at full length.
    timebase::setScale(1.0);
    if (!ok)
        qFatal("the in-process %s failed", read ? "read" : "write");
    return ms;
}

double pausesMs(const QByteArray& pb, bool read) {
    // Time is a fixed part plus scale times pauses, and the subtraction cancels the fixed part.
    // 260 ms at 0.05 and 380 ms at 0.15 give 120 / 0.10 = 1200 ms of pauses.
    const double a = inProcess(pb, read, 0.05);
    const double b = inProcess(pb, read, 0.15);
    return (b - a) / 0.10;
}

// One simulator, one operation; `read` reads the 500 cards, else writes 100 entries.
Result run(const QString& sim, const QString& pbFile, bool read, bool throttled) {
    QStringList args = {QStringLiteral("--phone-type"), QStringLiteral("8"),
                        QStringLiteral("--empty"), QStringLiteral("--speed"),
                        QString::number(kBaud)};
    // Baud rate and turnaround are the constants the line model uses; if they differed, the ratio
    // would mean nothing.
    if (throttled)
        args << QStringLiteral("--throttle") << QStringLiteral("--turnaround")
             << QString::number(kTurnaroundMs);
    if (read)
        args << QStringLiteral("--pb-file") << pbFile;
    // Ends with the bench, however the bench ends.
    BenchSim handset(sim, args);
    const QString path = handset.path();

    // The real control has to be back before the counter wraps it, since eComm() returns whatever
    // is installed.
    setEComm(nullptr);
    Counting counting(eComm());
    eComm().Configure(QStringLiteral("115200,N,8,1"));
    if (!eComm().Open(path))
        BenchSim::fail("cannot open " + path + ": " + eComm().lastError());
    // Installed only once the port is open, so the counts start with the operation.
    setEComm(&counting);
    clsMmc mmc;
    // The same answer as in the in-process run, so both transfer the same kind of cards.
    mmc.setUtf8ContactsSource([] { return false; });
    VcfBook book;
    QElapsedTimer t;
    t.start();
    const bool ok = operation(read, mmc, book);
    Result r;
    // Time and counts are taken before the port is closed, so the clean-up enters neither.
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.writes = counting.writes;
    r.tx = counting.tx;
    r.rx = counting.rx;
    setEComm(nullptr);
    CloseComPort();
    // The port is closed first, then the simulator is ended. Both come before the check below
    // because qFatal aborts without running destructors.
    handset.end();
    if (!ok)
        qFatal("the %s failed", read ? "read" : "write");
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_vcard <handsetsim>\n");
        return 2;
    }
    const QString sim = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    Sy.Paths.Storage = dir.path();
    Sy.PhoneType = 8;
    Sy.ComSettings = QStringLiteral("115200,N,8,1");
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    MsgBox::Scripted boxes; // any box ends the run

    // The first card is the owner's and has no X-IRMC-LUID. The read must not return it as a row,
    // as operation() expects exactly kCards.
    QByteArray pb = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Besitzer;Ich\r\nEND:VCARD\r\n";
    // Card 1 gets 0301000001 and 01712000001. The large offsets keep the numbers equally long and
    // different from card to card.
    for (int i = 1; i <= kCards; ++i)
        pb += "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Name" + QByteArray::number(i) +
              ";Vorname\r\nTEL;HOME:030" + QByteArray::number(1000000 + i) + "\r\nTEL;CELL:0171" +
              QByteArray::number(2000000 + i) + "\r\nEMAIL;INTERNET:name" + QByteArray::number(i) +
              "@example.de\r\nBDAY:1970-05-17T08:30\r\nX-IRMC-LUID:" + QByteArray::number(i) +
              "\r\nEND:VCARD\r\n";
    const QString pbFile = dir.filePath(QStringLiteral("pb.vcf"));
    QFile f(pbFile);
    f.open(QIODevice::WriteOnly);
    f.write(pb);
    // Closing flushes the buffer; the simulator opens the file by its path later.
    f.close();

    std::printf("%d baud, turnaround %d ms\n", kBaud, kTurnaroundMs);
    double worst = 0;
    for (const bool read : {true, false}) {
        // Measured for reading and writing separately, because the two do not pause alike.
        const double pauses = pausesMs(pb, read);
        const Result line = run(sim, pbFile, read, true);
        // The line model leaves out the program's pauses, so they are added before the measured
        // time is compared.
        const double expected = line.model() + pauses;
        const double ratio = line.ms / expected;
        worst = qMax(worst, ratio);
        std::printf("%s %d %s: %lld requests, %lld bytes out, %lld in; %.0f ms measured, %.0f ms "
                    "line model + %.0f ms pauses = %.0f ms; ratio %.3f\n",
                    read ? "read" : "write", read ? kCards : kWrites, read ? "cards" : "entries",
                    line.writes, line.tx, line.rx, line.ms, line.model(), pauses, expected, ratio);
    }
    std::printf("goal: ratio <= 1.05 -> %s\n", worst <= 1.05 ? "met" : "missed");
    RegistryStore::setFileForTests(QString());
    return 0;
}
