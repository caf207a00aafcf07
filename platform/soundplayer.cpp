/*
 * Plays one preview at a time: play() stops what is running, finds the format, checks the file and
 * hands a local file to QMediaPlayer. WAV and MP3 go there directly; MIDI is first rendered,
 * within the play() call, to a WAV in a temporary directory that lives until the next stop().
 * Errors found before playback come out as failed() plus a false return, later ones through the
 * media player's signals. The playing flag decides whether those signals still count. A
 * process-wide pointer lets a fake stand in for the real player, which is created on first use.
 */
#include "soundplayer.h"

#include "regularfile.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <cstring>
#include <fluidsynth.h>
#include <limits>

namespace soundplayer_detail {

// Renders a standard MIDI file through FluidSynth into a 16-bit stereo WAV file, so MIDI
// takes the same output path as WAV and MP3. Not in the header: besides the player only
// the tests call it.
bool renderMidiToWav(const QString& midiPath, const QString& wavPath, QString* reason);

} // namespace soundplayer_detail

namespace {

// Goes into both the synthesizer's settings and the WAV header; if the two differed, the preview
// would run at the wrong speed and pitch.
constexpr int kSampleRate = 44100;
constexpr qint64 kMaxMidiFileBytes = 16 * 1024 * 1024;
// Ringtones last seconds; this bounds a file whose tempo would make it play for hours.
constexpr qint64 kMaxRenderFrames = qint64(kSampleRate) * 600;
constexpr int kTailFrames = kSampleRate; // lets the last notes ring out

// The first candidate that exists wins, and an empty string means none does. The disk is asked at
// every render, so a font installed while the program runs is found without a restart.
QString soundFontPath() {
    static const char* const candidates[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                             "/usr/share/sounds/sf2/default-GM.sf2"};
    for (const char* c : candidates)
        if (QFileInfo(QString::fromLatin1(c)).isFile())
            return QString::fromLatin1(c);
    return QString();
}

void logToQt(int level, const char* message, void*) {
    if (level <= FLUID_ERR)
        qWarning("fluidsynth: %s", message);
}

// The log functions belong to the FluidSynth library as a whole, not to one synth, so setting them
// once per process is enough. Panics and errors go to the Qt log; a null function drops the lower
// levels.
void quietFluidSynth() {
    static bool done = false;
    if (done)
        return;
    done = true;
    fluid_set_log_function(FLUID_PANIC, logToQt, nullptr);
    fluid_set_log_function(FLUID_ERR, logToQt, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

// The canonical 44-byte PCM header, little-endian whatever the host. The RIFF size leaves out its
// own first 8 bytes, hence 36 + dataBytes. One stereo frame of 16-bit samples takes 4 bytes, so
// the byte rate is 44100 * 4 = 176400.
QByteArray wavHeader(quint32 dataBytes) {
    QByteArray h(44, '\0');
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 2);
    put32(24, kSampleRate);
    put32(28, kSampleRate * 4);
    put16(32, 4);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

// Frees whatever was created so far, so each early return in the renderer is covered. The order
// matters: the player uses the synth and the synth uses the settings, so they go in reverse order
// of creation.
struct FluidObjects {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    ~FluidObjects() {
        if (player)
            delete_fluid_player(player);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

// Always returns false, so a caller can set the reason and leave in one statement; a null `reason`
// is allowed.
bool fail(QString* reason, const QString& text) {
    if (reason)
        *reason = text;
    return false;
}

} // namespace

namespace soundplayer_detail {

bool renderMidiToWav(const QString& midiPath, const QString& wavPath, QString* reason) {
    QByteArray midi;
    const RegularFile::Result read = RegularFile::Read(midiPath, kMaxMidiFileBytes, midi);
    if (read == RegularFile::Result::TooLarge)
        return fail(reason, QStringLiteral("Die Datei %1 ist zu groß.").arg(midiPath));
    if (read != RegularFile::Result::Ok)
        return fail(reason,
                    QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(midiPath));
    // Checked before the synth starts and the font is loaded, so a file of another kind is turned
    // away cheaply.
    if (!midi.startsWith("MThd"))
        return fail(reason, QStringLiteral("Die Datei %1 ist keine MIDI-Datei.").arg(midiPath));
    const QString font = soundFontPath();
    if (font.isEmpty())
        return fail(reason, QStringLiteral("Keine General-MIDI-Klangdatei installiert."));

    quietFluidSynth();
    FluidObjects f;
    f.settings = new_fluid_settings();
    if (!f.settings)
        return fail(reason, QStringLiteral("FluidSynth kann nicht gestartet werden."));
    // The player advances with the rendered samples, not with the wall clock.
    fluid_settings_setstr(f.settings, "player.timing-source", "sample");
    fluid_settings_setint(f.settings, "synth.lock-memory", 0);
    fluid_settings_setnum(f.settings, "synth.sample-rate", kSampleRate);
    // FluidSynth's default leaves room for dense arrangements; ringtones have few voices
    // and would preview far quieter than WAV and MP3 files.
    fluid_settings_setnum(f.settings, "synth.gain", 0.5);
    // The synth takes its sample rate from the settings when it is created, so they have to be
    // complete by now.
    f.synth = new_fluid_synth(f.settings);
    if (!f.synth)
        return fail(reason, QStringLiteral("FluidSynth kann nicht gestartet werden."));
    if (fluid_synth_sfload(f.synth, QFile::encodeName(font).constData(), 1) == FLUID_FAILED)
        return fail(reason,
                    QStringLiteral("Die Klangdatei %1 kann nicht geladen werden.").arg(font));
    f.player = new_fluid_player(f.synth);
    if (!f.player || fluid_player_add_mem(f.player, midi.constData(), midi.size()) != FLUID_OK ||
        fluid_player_play(f.player) != FLUID_OK)
        return fail(reason, QStringLiteral("Die Datei %1 ist keine MIDI-Datei.").arg(midiPath));

    QFile out(wavPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(reason,
                    QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(wavPath));
    // A placeholder that reserves the 44 bytes: the data size is known only after rendering, and
    // the header is then overwritten in place.
    out.write(wavHeader(0));

    constexpr int kBlock = 1024;
    // Interleaved stereo: left samples start at index 0 and right ones at 1, both with a step of
    // 2. A block is 1024 frames, 2048 samples or 4096 bytes.
    qint16 buffer[kBlock * 2];
    qint64 frames = 0;
    int tail = 0;
    bool loaded = false;
    while (frames < kMaxRenderFrames && tail < kTailFrames) {
        if (fluid_synth_write_s16(f.synth, kBlock, buffer, 0, 2, buffer, 1, 2) != FLUID_OK)
            break;
        if (out.write(reinterpret_cast<const char*>(buffer), sizeof buffer) !=
            qint64(sizeof buffer))
            return fail(reason,
                        QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(wavPath));
        frames += kBlock;
        // The player loads the file on the first block; its length in ticks is known from
        // then on. It would idle on for seconds after the last event, so the music is over
        // once the last tick has passed.
        const int total = fluid_player_get_total_ticks(f.player);
        // Remembers that the player once reported a length. Data that begins like MIDI but yields
        // no ticks leaves this false and is refused after the loop.
        loaded = loaded || total > 0;
        // From the end of the music on, each block counts towards the tail. 44100 frames are
        // reached after 44 blocks (45056 frames), so about one second of ringing out is kept.
        if (fluid_player_get_status(f.player) != FLUID_PLAYER_PLAYING ||
            (total > 0 && fluid_player_get_current_tick(f.player) >= total))
            tail += kBlock;
    }
    if (!loaded)
        return fail(reason, QStringLiteral("Die Datei %1 ist keine MIDI-Datei.").arg(midiPath));

    // The frame limit keeps this well inside 32 bits: 600 seconds are 26460000 frames, or
    // 105840000 bytes, plus less than one block.
    const qint64 dataBytes = frames * 4;
    if (!out.seek(0) || out.write(wavHeader(static_cast<quint32>(dataBytes))) != 44 || !out.flush())
        return fail(reason,
                    QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(wavPath));
    return true;
}

} // namespace soundplayer_detail

namespace {

enum class Kind { Unsupported, Wav, Mp3, Midi };

// A known suffix decides alone, in any letter case, so "ring.MID" is MIDI without a look inside.
// Only other names are judged by content.
Kind kindOf(const QFileInfo& fi) {
    const QString ext = fi.suffix().toLower();
    if (ext == QLatin1String("wav"))
        return Kind::Wav;
    if (ext == QLatin1String("mp3"))
        return Kind::Mp3;
    if (ext == QLatin1String("mid") || ext == QLatin1String("midi"))
        return Kind::Midi;
    const QString type = QMimeDatabase().mimeTypeForFile(fi, QMimeDatabase::MatchContent).name();
    if (type == QLatin1String("audio/x-wav") || type == QLatin1String("audio/wav"))
        return Kind::Wav;
    if (type == QLatin1String("audio/mpeg"))
        return Kind::Mp3;
    if (type == QLatin1String("audio/midi") || type == QLatin1String("audio/x-midi"))
        return Kind::Midi;
    return Kind::Unsupported;
}

// Reads just the first 12 bytes, so the size cap is left open. Bytes 4 to 7 hold the RIFF size and
// are not compared.
bool looksLikeWav(const QString& path) {
    QFile f;
    if (RegularFile::Open(path, std::numeric_limits<qint64>::max(), f) != RegularFile::Result::Ok)
        return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

class RealSoundPlayer : public SoundPlayer {
public:
    // With the application as parent the player is deleted along with it, and the QPointer that
    // refers to it becomes null.
    RealSoundPlayer() {
        if (QCoreApplication::instance())
            setParent(QCoreApplication::instance());
    }

    bool play(const QString& path) override {
        // Comes first, so even a call that is then rejected ends the previous preview.
        stop();
        const QFileInfo fi(path);
        if (!fi.isFile())
            return reject(QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(path));
        if (fi.size() == 0)
            return reject(QStringLiteral("Die Datei %1 ist leer.").arg(path));
        QString source = fi.absoluteFilePath();
        switch (kindOf(fi)) {
        case Kind::Unsupported:
            return reject(
                QStringLiteral("Das Format der Datei %1 kann nicht abgespielt werden.").arg(path));
        case Kind::Wav:
            if (!looksLikeWav(source))
                return reject(QStringLiteral("Die Datei %1 ist keine WAV-Datei.").arg(path));
            break;
        case Kind::Mp3:
            break;
        case Kind::Midi: {
            m_renderDir = std::make_unique<QTemporaryDir>();
            if (!m_renderDir->isValid())
                return reject(QStringLiteral("Kein Platz für die Wiedergabe der MIDI-Datei."));
            const QString wav = m_renderDir->filePath(QStringLiteral("preview.wav"));
            QString reason;
            if (!soundplayer_detail::renderMidiToWav(source, wav, &reason)) {
                m_renderDir.reset();
                return reject(reason);
            }
            source = wav;
            break;
        }
        }
        if (QMediaDevices::defaultAudioOutput().isNull())
            return reject(QStringLiteral("Es ist kein Audioausgabegerät vorhanden."));
        ensurePlayer();
        // Set before the source, because the handlers ignore signals while it is false. A failure
        // reported during the next two calls clears it again, and so becomes the return value.
        m_playing = true;
        m_player->setSource(QUrl::fromLocalFile(source));
        m_player->play();
        return m_playing;
    }

    void stop() override {
        // Cleared first, so that status changes caused by stopping and by dropping the source emit
        // neither finished() nor failed().
        m_playing = false;
        if (m_player) {
            m_player->stop();
            // Releases the file so that the caller may delete or replace it.
            m_player->setSource(QUrl());
        }
        // Deletes the directory with the rendered WAV, so it has to follow the release of the
        // source above.
        m_renderDir.reset();
    }

    bool isPlaying() const override { return m_playing; }

private:
    // Emits failed() before play() returns, so a listener hears of the error ahead of the caller.
    bool reject(const QString& reason) {
        m_playing = false;
        emit failed(reason);
        return false;
    }

    void ensurePlayer() {
        if (m_player)
            return;
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
        // Both handlers clear the flag before they emit. An error that arrives as a signal and as
        // InvalidMedia is thus reported once, and a listener may call play() from its slot without
        // its new state being overwritten.
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) {
                    if (!m_playing)
                        return;
                    m_playing = false;
                    emit failed(text);
                });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (!m_playing)
                        return;
                    if (status == QMediaPlayer::EndOfMedia) {
                        m_playing = false;
                        emit finished();
                    } else if (status == QMediaPlayer::InvalidMedia) {
                        m_playing = false;
                        emit failed(QStringLiteral("Die Datei kann nicht abgespielt werden."));
                    }
                });
    }

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    std::unique_ptr<QTemporaryDir> m_renderDir;
    bool m_playing = false;
};

// Both pointers become null by themselves when their object is destroyed. Neither owns it.
QPointer<RealSoundPlayer> g_real;
QPointer<SoundPlayer> g_current;

} // namespace

// A player set through setInstance() has precedence. The real one is created at the first call
// that needs it, and again should it have been destroyed.
SoundPlayer& SoundPlayer::instance() {
    if (g_current)
        return *g_current;
    if (!g_real)
        g_real = new RealSoundPlayer;
    return *g_real;
}

void SoundPlayer::setInstance(SoundPlayer* p) {
    g_current = p;
}

FakeSoundPlayer::FakeSoundPlayer() {
    setInstance(this);
}

FakeSoundPlayer::~FakeSoundPlayer() {
    // Only the current fake unregisters itself: if B was created after A, destroying A leaves B in
    // place. Destroying B leads back to the real player, not to A.
    if (g_current == this)
        setInstance(nullptr);
}

// The path is recorded even when the call is set to fail. finished() is never emitted from here,
// so the fake counts as playing until stop() or a failing play().
bool FakeSoundPlayer::play(const QString& path) {
    played << path;
    m_playing = succeed;
    if (!succeed)
        emit failed(QStringLiteral("Die Datei %1 kann nicht abgespielt werden.").arg(path));
    return succeed;
}

void FakeSoundPlayer::stop() {
    ++stops;
    m_playing = false;
}
