// Upload benchmark: one file of each kind through the file-system page over the throttled
// pseudo-terminal handset (115200 baud, 20 ms turnaround, max packet 1024), timed from the
// dialog's answer to the final listing. The reference, measured in the same run, is the
// stop-and-wait line model of the bytes that crossed the line plus the conversion timed
// alone. Goals: at most 5 % over the reference; Korvo's own CPU under 2 % of a core while
// it waits for the handset.
//
// usage: bench_upload <handsetsim program>

#include "bench.h"
#include "benchsim.h"

#include "clsmmc.h"
#include "controls/widgetsinks.h"
#include "filedialogs.h"
#include "frmmmcopencontrols.h"
#include "link/comporttable.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "pages/pageffs.h"
#include "processrunner.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "soundconversion.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

namespace {

constexpr int kBaud = 115200;
constexpr int kTurnaroundMs = 20;
constexpr int kMaxPacket = 1024;

// Counts what crosses the line: requests written, bytes each way.
class CountingPort : public eCommForwarder {
public:
    using eCommForwarder::eCommForwarder;
    // Only positive results are added, so an empty or failed read leaves the total as it was.
    int32_t ReadBytes(uint8_t* b, int32_t n) override {
        const int32_t got = eCommForwarder::ReadBytes(b, n);
        if (got > 0)
            rx += got;
        return got;
    }
    // Each call counts as one request, which the line model charges one turnaround. The size asked
    // for is added, not the number of bytes the port reports as written.
    int32_t WriteBytes(const uint8_t* b, int32_t n) override {
        ++writes;
        tx += n;
        return eCommForwarder::WriteBytes(b, n);
    }
    qint64 writes = 0, tx = 0, rx = 0;
};

// A short write ends the run just like a failed open. The file is closed when f goes out of scope,
// so the bytes are on disk before the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        BenchSim::fail("cannot write " + path);
}

// MIDI stores its chunk lengths most significant byte first.
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Eight tracks of notes, about 6 kB.
QByteArray midiFile() {
    // The explicit length is needed because the literal contains zero bytes. The header announces
    // format 1, eight tracks and 96 ticks per quarter note, so the loop must append exactly eight
    // tracks.
    QByteArray f("MThd\x00\x00\x00\x06\x00\x01\x00\x08\x00\x60", 14);
    for (int t = 0; t < 8; ++t) {
        QByteArray track;
        // Only the first track sets the tempo: 0x07A120 is 500000 microseconds per quarter note,
        // or 120 beats a minute.
        if (t == 0)
            track += QByteArray("\x00\xFF\x51\x03\x07\xA1\x20", 7);
        for (int n = 0; n < 100; ++n) {
            // Note on with no delay, on channel t. The modulo keeps the pitch between 48 and 83: t
            // = 3 and n = 10 give 73 % 36 = 1, so note 49.
            track += QByteArray("\x00", 1) + char(0x90 + t) + char(48 + (n * 7 + t) % 36) + '\x50';
            // The matching note off comes 0x30 = 48 ticks later, an eighth note. It must compute
            // the same pitch as the line above, or the note would keep sounding.
            track += QByteArray("\x30", 1) + char(0x80 + t) + char(48 + (n * 7 + t) % 36) + '\x40';
        }
        // The end-of-track event is mandatory and counts towards the chunk length. A track is 100
        // * 8 + 4 = 804 bytes, the first one 811 with its tempo.
        track += QByteArray("\x00\xFF\x2F\x00", 4);
        f += "MTrk" + be32(quint32(track.size())) + track;
    }
    return f;
}

// Three seconds of a chord, 22050 Hz 16-bit mono.
QByteArray wavFile() {
    const int rate = 22050, n = bench::size(rate * 3, rate / 4);
    QByteArray pcm(2 * n, '\0');
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // Two sines of amplitude 6000 stay within 12000 either way, so the cast to 16 bits cannot
        // overflow.
        const double v = 6000 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 554 * t));
        qToLittleEndian<qint16>(qint16(v), pcm.data() + 2 * i);
    }
    QByteArray h("RIFF", 4);
    QByteArray le(4, '\0');
    // Returns a copy of le. The next call's data() detaches from that copy, so several calls in
    // one expression do not overwrite each other.
    const auto u32 = [&le](quint32 v) {
        qToLittleEndian(v, le.data());
        return le;
    };
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header: 66150 samples are
    // 132300 bytes of data, so 132336 is written.
    h += u32(quint32(36 + pcm.size())) + "WAVEfmt " + u32(16);
    // PCM, one channel, then the byte rate (2 bytes a sample), the block size of 2 and 16 bits a
    // sample.
    h += QByteArray("\x01\x00\x01\x00", 4) + u32(rate) + u32(rate * 2) +
         QByteArray("\x02\x00\x10\x00", 4) + "data" + u32(quint32(pcm.size()));
    return h + pcm;
}

// phoneType picks both the conversion timed alone and the model the simulator plays, so it has to
// fit the file's kind. folder is the handset folder the upload goes to.
struct Kind {
    const char* name;
    int phoneType;
    const char* folder;
    const char* file;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        BenchSim::fail("usage: bench_upload <handsetsim program>");
    QTemporaryDir dir;
    // Registry and storage point into the temporary directory before any port or page is used, so
    // the run leaves the user's own settings alone.
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();
    Sy.Paths.Exe = QCoreApplication::applicationDirPath();
    Sy.ComSettings = QStringLiteral("%1,N,8,1").arg(kBaud);
    QDir(dir.path()).mkpath(QStringLiteral("config/temp"));
    MsgBox::Scripted boxes;
    ScriptedFileDialogs dialogs;

    const QString pc = dir.filePath(QStringLiteral("pc"));
    QDir().mkpath(pc);
    const int width = bench::size(640, 64), height = bench::size(480, 48);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    image.save(pc + QStringLiteral("/BenchFoto.bmp"));
    image.save(pc + QStringLiteral("/BenchBild.jpg"), "JPG", 90);
    writeFile(pc + QStringLiteral("/BenchMelodie.mid"), midiFile());
    writeFile(pc + QStringLiteral("/BenchKlang.wav"), wavFile());

    const Kind kinds[] = {{"BMP", 5, "Pictures", "BenchFoto.bmp"},
                          {"JPG", 12, "Pictures", "BenchBild.jpg"},
                          {"MIDI", 6, "Sounds", "BenchMelodie.mid"},
                          {"WAV", 9, "Sounds", "BenchKlang.wav"}};
    std::printf("%d baud, turnaround %d ms, max packet %d\n", kBaud, kTurnaroundMs, kMaxPacket);
    double worst = 0, worstCpu = 0;
    for (const Kind& k : kinds) {
        Sy.PhoneType = k.phoneType;
        const QString source = pc + QLatin1Char('/') + QString::fromLatin1(k.file);

        // The conversion alone.
        QTemporaryDir alone(dir.filePath(QStringLiteral("alone-XXXXXX")));
        QElapsedTimer convTimer;
        const double convCpuBefore = bench::cpuSeconds();
        convTimer.start();
        // Types 6 and 9 convert sound, the other two a picture. The branch has to do the same
        // conversion as the upload below, because its time is added to the reference.
        if (k.phoneType == 6) {
            ProcessRunner::instance().run(
                Sy.Paths.Exe + QStringLiteral("/quaver"),
                {source, QStringLiteral("t"), alone.filePath(QStringLiteral("o"))}, alone.path(),
                30);
        } else if (k.phoneType == 9) {
            ConvertSoundG722(source, alone.filePath(QStringLiteral("BenchKlang.722")), {}, 0,
                             alone.path());
        } else {
            frmMmcOpenControls panel;
            panel.ResetForUpload();
            panel.SetLogoSize(1);
            panel.dsCmDlg_SelChange(source, {QString::fromLatin1(k.file)});
            panel.GetSelFiles(pc + QLatin1Char('/'), {QString::fromLatin1(k.file)}, alone.path());
        }
        const double convMs = convTimer.nsecsElapsed() / 1e6;
        const double convCpu = bench::cpuSeconds() - convCpuBefore;

        BenchSim sim(QString::fromLocal8Bit(argv[1]),
                     {QStringLiteral("--phone-type"), QString::number(k.phoneType),
                      QStringLiteral("--speed"), QString::number(kBaud),
                      QStringLiteral("--max-packet"), QString::number(kMaxPacket),
                      QStringLiteral("--turnaround"), QString::number(kTurnaroundMs),
                      QStringLiteral("--throttle")});
        // Entered as port 1, the simulator's pseudo-terminal is opened by number like a real port.
        ComPortTable::enter(1, sim.path());
        // Brings back the real port control, which is opened here and then wrapped.
        setEComm(nullptr);
        if (!eComm().Open(ComPortName(1)))
            BenchSim::fail("cannot open " + sim.path() + ": " + eComm().lastError());
        eComm().Configure(Sy.ComSettings);
        {
            // The block ends this link operation before the longer one below begins, and the
            // set-up traffic passes before the counter is installed.
            LinkOperation setup;
            InitComPort();
        }
        // The wrapper must take the real control before it is installed itself; afterwards eComm()
        // would return the wrapper.
        CountingPort counting(eComm());
        setEComm(&counting);

        LinkOperation op;
        clsMmc mmc;
        PageFFS page(&mmc);
        page.connectMmcEvents();
        LabelPanel sta(page.staPanel());
        BarGauge bar(page.progressBar());
        if (!mmc.Online(0))
            BenchSim::fail("no OBEX session");
        page.FFSMemAct();
        page.FfsListRefresh();
        if (!mmc.CdFolder(QString::fromLatin1(k.folder)))
            BenchSim::fail("no folder");
        page.FfsListRefresh();

        ScriptedFileDialogs::PanelScript s;
        // The script has to be queued before FfsUpload opens its dialog. It selects the source
        // file, then answers with its name and folder.
        s.selections.push_back({source, {QString::fromLatin1(k.file)}});
        s.answer = {{QString::fromLatin1(k.file)},
                    QString::fromLatin1(k.file),
                    pc + QLatin1Char('/'),
                    false};
        dialogs.answerPanel(s);
        // Drops what the session start, the folder change and the listings sent, so the line model
        // covers the upload alone.
        counting.writes = counting.tx = counting.rx = 0;
        QElapsedTimer wall;
        const double cpuBefore = bench::cpuSeconds();
        wall.start();
        page.FfsUpload(false);
        const double wallMs = wall.nsecsElapsed() / 1e6;
        const double cpu = bench::cpuSeconds() - cpuBefore;
        // A box means the upload reported something, and its time would not be that of a plain
        // transfer.
        if (!boxes.shown().empty())
            BenchSim::fail("a message box: " + boxes.texts().join(QLatin1Char('|')));

        // With 8N1 a byte takes 10 bits on the line, about 0.087 ms at 115200 baud.
        const double byteMs = 1000.0 * 10 / kBaud;
        // 100 requests and 50000 bytes give 2000 + 4340 = 6340 ms.
        const double lineMs =
            counting.writes * kTurnaroundMs + (counting.tx + counting.rx) * byteMs;
        const double ratio = wallMs / (lineMs + convMs);
        // CPU seconds beyond the conversion per second of waiting. The floors keep timing noise
        // from going negative and a very short run from inflating the share. With 0.25 s CPU, 0.20
        // s of it conversion, and 5 s of waiting, the result is 0.01, or 1 %.
        const double waitCpu =
            std::max(0.0, cpu - convCpu) / std::max(1.0, (wallMs - convMs) / 1000.0);
        worst = std::max(worst, ratio);
        worstCpu = std::max(worstCpu, waitCpu * 100);
        std::printf("%-4s type %2d: %lld requests, %lld+%lld bytes, %.0f ms measured, line model "
                    "%.0f ms + conversion %.0f ms: ratio %.3f; CPU while waiting %.2f %%\n",
                    k.name, k.phoneType, counting.writes, counting.tx, counting.rx, wallMs, lineMs,
                    convMs, ratio, waitCpu * 100);
        // The wrapper dies at the end of this pass, so it is uninstalled first; going offline and
        // closing then use the real port.
        setEComm(nullptr);
        mmc.Offline();
        CloseComPort();
    }
    // The worst kind decides, so one slow upload misses the goal and makes the exit code 1.
    const bool met = worst <= 1.05 && worstCpu < 2.0;
    std::printf("goal: ratio <= 1.05 and CPU < 2 %% -> %s\n", met ? "met" : "missed");
    return met ? 0 : 1;
}
