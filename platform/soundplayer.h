#pragma once
// Plays a sound file for preview: WAV and MP3 through Qt Multimedia, MIDI through
// FluidSynth with the installed General MIDI sound font.

#include <QObject>
#include <QString>
#include <memory>

class SoundPlayer : public QObject {
    Q_OBJECT
public:
    ~SoundPlayer() override = default;
    // False (and failed()) when the file cannot be played.
    virtual bool play(const QString& path) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    static SoundPlayer& instance();
    static void setInstance(SoundPlayer* p); // nullptr restores the real one

signals:
    void finished();
    void failed(const QString& reason);
};

class FakeSoundPlayer : public SoundPlayer {
    Q_OBJECT
public:
    FakeSoundPlayer();
    ~FakeSoundPlayer() override;
    bool play(const QString& path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    QStringList played;
    int stops = 0;
    bool succeed = true;

private:
    bool m_playing = false;
};
