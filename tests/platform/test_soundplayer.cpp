/*
 * Checks that SoundPlayer rejects unusable files with a reason, that MIDI is rendered into a
 * well-formed WAV file, and that a fake can take the player's place. Nothing here needs an audio
 * device: the files given to the real player fail beforehand, and the rendering is judged by its
 * bytes. Input files are built from byte strings in a temporary folder that lives as long as the
 * test object.
 */
#include "soundplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace soundplayer_detail {
// Declared here by hand, so the signature must match the definition exactly or the test will not
// link.
bool renderMidiToWav(const QString& midiPath, const QString& wavPath, QString* reason);
}

// One track, 96 ticks per quarter note at the default 120 bpm: middle C for half a second.
static QByteArray oneNoteMidi() {
    // The length is given because the data contains zero bytes, and a plain C string would end at
    // the first one.
    const QByteArray track("\x00\x90\x3c\x64"
                           "\x60\x80\x3c\x40"
                           "\x00\xff\x2f\x00",
                           12);
    QByteArray m("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    m += "MTrk";
    // The track length takes four bytes with the highest first. Three zeros and one char are
    // enough as long as the track stays below 256 bytes; the 12 bytes here give 0, 0, 0, 12.
    m += QByteArray("\0\0\0", 3) + char(track.size());
    m += track;
    return m;
}

class TestSoundPlayer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Returns the path even if the file could not be written.
    QString makeFile(const QString& name, const QByteArray& content) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

private slots:
    // Decided before any audio device is involved, so these hold on machines without one.
    void unplayableFilesFail_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // a null array: the file is not created
        // A null array and an empty one are different things here: this row leaves the file out,
        // while the next one creates a file of zero bytes.
        QTest::newRow("missing") << "fehlt.wav" << QByteArray();
        QTest::newRow("empty") << "leer.mp3" << QByteArray("");
        QTest::newRow("text named WAV") << "text.wav" << QByteArray("kein Klang\n");
        QTest::newRow("RIFF that is no WAV")
            << "avi.wav" << QByteArray("RIFF\x10\0\0\0AVI LIST", 16);
        QTest::newRow("text named MIDI") << "text.mid" << QByteArray("kein Klang\n");
        QTest::newRow("MIDI header only") << "kurz.mid" << QByteArray("MThd\0\0\0\x06", 8);
        QTest::newRow("unknown format") << "notiz.txt" << QByteArray("Hallo\n");
    }
    void unplayableFilesFail() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = content.isNull() ? m_dir.filePath(name) : makeFile(name, content);
        SoundPlayer& player = SoundPlayer::instance();
        // Connected before play(), since the failure has to be reported by the time play()
        // returns.
        QSignalSpy failed(&player, &SoundPlayer::failed);
        QVERIFY(!player.play(path));
        // Exactly one report for each failed call, with a text that can be shown to the user.
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
        QVERIFY(!player.isPlaying());
    }

    void midiRendersToWav() {
        const QString midi = makeFile("ton.mid", oneNoteMidi());
        const QString wav = m_dir.filePath("ton.wav");
        QString reason;
        QVERIFY2(soundplayer_detail::renderMidiToWav(midi, wav, &reason), qPrintable(reason));
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // The header fields read below take up 44 bytes, so a larger file has samples and the
        // fixed offsets are within the data.
        QVERIFY(data.size() > 44);
        QCOMPARE(data.left(4), QByteArray("RIFF"));
        // The size in a RIFF header leaves out the first 8 bytes, the tag and the size field
        // itself.
        QCOMPARE(qFromLittleEndian<quint32>(data.constData() + 4), quint32(data.size() - 8));
        QCOMPARE(data.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint16>(data.constData() + 20), quint16(1)); // PCM
        QCOMPARE(qFromLittleEndian<quint16>(data.constData() + 22), quint16(2));
        const quint32 rate = qFromLittleEndian<quint32>(data.constData() + 24);
        QCOMPARE(qFromLittleEndian<quint16>(data.constData() + 34), quint16(16));
        QCOMPARE(data.mid(36, 4), QByteArray("data"));
        const quint32 bytes = qFromLittleEndian<quint32>(data.constData() + 40);
        QCOMPARE(bytes, quint32(data.size() - 44));
        // Half a second of note plus the ring-out, not an endless or empty rendering.
        const double seconds = double(bytes) / (rate * 4);
        QVERIFY2(seconds >= 0.5 && seconds < 3.0, qPrintable(QString::number(seconds)));
        int loudest = 0;
        // Steps through 16-bit samples of both channels and stops before an incomplete last one.
        // Widening to int first keeps the absolute value of -32768 in range.
        for (qsizetype i = 44; i + 1 < data.size(); i += 2)
            loudest = qMax(loudest, qAbs(int(qFromLittleEndian<qint16>(data.constData() + i))));
        // A file of the right length could still be silent, so some sample has to stand out
        // clearly from zero.
        QVERIFY2(loudest > 100, qPrintable(QString::number(loudest)));
    }

    void brokenMidiDoesNotRender_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not MIDI") << QByteArray("RIFF1234WAVE");
        QTest::newRow("header without tracks") << QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
        QTest::newRow("garbage after the header")
            << QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + QByteArray(64, '\xee');
    }
    void brokenMidiDoesNotRender() {
        QFETCH(QByteArray, content);
        const QString midi = makeFile("kaputt.mid", content);
        QString reason;
        // A failure must come with a reason, because the caller has nothing else to show.
        QVERIFY(!soundplayer_detail::renderMidiToWav(midi, m_dir.filePath("k.wav"), &reason));
        QVERIFY(!reason.isEmpty());
    }

    void fakeRecordsAndFailsOnRequest() {
        // Remembered before the fake exists, to compare with at the end.
        SoundPlayer* real = &SoundPlayer::instance();
        {
            // Takes over as the instance for as long as it lives; the end of the block brings the
            // real player back.
            FakeSoundPlayer fake;
            QCOMPARE(&SoundPlayer::instance(), &fake);
            QSignalSpy failed(&fake, &SoundPlayer::failed);
            QVERIFY(SoundPlayer::instance().play("/a.wav"));
            QVERIFY(fake.isPlaying());
            SoundPlayer::instance().stop();
            QVERIFY(!fake.isPlaying());
            fake.succeed = false;
            QVERIFY(!SoundPlayer::instance().play("/b.mid"));
            QCOMPARE(failed.size(), 1);
            // The refused call is recorded too, so tests can see what was asked for even when
            // playing fails.
            QCOMPARE(fake.played, (QStringList{"/a.wav", "/b.mid"}));
            QCOMPARE(fake.stops, 1);
        }
        QCOMPARE(&SoundPlayer::instance(), real);
    }
};

// Provides a main() with an application object that needs no display.
QTEST_GUILESS_MAIN(TestSoundPlayer)
#include "test_soundplayer.moc"
