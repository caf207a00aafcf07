/*
 * Fills a simulated file system with demo files built in memory, so no sample files are needed on
 * disk. AddFileSystemDemo creates the folders first and then adds the files: gradients run through
 * Qt's image writers, a WAV and a MIDI file assembled byte by byte, and short literals. The
 * helpers share no state and only return bytes or an image.
 */
#include "simffs.h"

#include "simfs.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <cmath>

namespace {

// The buffer writes straight into `bytes`; when Qt has no writer for the format, the result stays
// empty.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Red grows to the right and green downwards. The integer division stays below 255: at width 128
// the last column gets 255 * 127 / 128 = 253.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(255 * x / w, 255 * y / h, 160));
    return image;
}

// Half a second of a 440 Hz tone, 8 kHz 16-bit mono.
QByteArray toneWav() {
    const int rate = 8000;
    const int samples = rate / 2;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)),
                                pcm.data() + 2 * i);
    QByteArray h(44, '\0');
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    h.replace(0, 4, "RIFF");
    // RIFF counts what follows its first 8 bytes: the other 36 header bytes plus 8000 bytes of
    // samples, 8036 here.
    put32(4, quint32(36 + pcm.size()));
    h.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    h.replace(36, 4, "data");
    put32(40, quint32(pcm.size()));
    return h + pcm;
}

// One track: tempo, a note on and off, end of track.
QByteArray melody() {
    // The length is passed because the literal holds zero bytes, at which the array would
    // otherwise end. It must match the three rows: 7 + 8 + 4 = 19.
    const QByteArray track("\x00\xFF\x51\x03\x07\xA1\x20"
                           "\x00\x90\x3C\x64\x60\x80\x3C\x40"
                           "\x00\xFF\x2F\x00",
                           19);
    QByteArray m("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk", 18);
    QByteArray len(4, '\0');
    // MIDI stores the track length big-endian, unlike the WAV fields above.
    qToBigEndian<quint32>(quint32(track.size()), len.data());
    return m + len + track;
}

} // namespace

void AddFileSystemDemo(SimFs& fs, const QDateTime& t) {
    // The folders are made first so that they carry `t`; addFile would create a missing one with
    // the current time.
    fs.mkdirs(QStringLiteral("Pictures"), t);
    fs.mkdirs(QStringLiteral("Clip Pictures"), t);
    fs.mkdirs(QStringLiteral("Sounds"), t);
    fs.addFile(QStringLiteral("Pictures"), QStringLiteral("Sonne.bmp"),
               encoded(gradient(128, 160), "BMP"), t);
    fs.addFile(QStringLiteral("Pictures"), QStringLiteral("Garten.jpg"),
               encoded(gradient(240, 320), "JPG"), t);
    fs.addFile(QStringLiteral("Pictures"), QStringLiteral("Logo.png"),
               encoded(gradient(64, 64), "PNG"), t);
    // The smallest GIF: one white pixel.
    fs.addFile(QStringLiteral("Pictures"), QStringLiteral("Punkt.gif"),
               QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                          "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                          "\x00\x02\x02\x44\x01\x00;",
                          43),
               t);
    // Starts like a JPEG but goes on with filler, so its type is recognised and decoding fails.
    fs.addFile(QStringLiteral("Pictures"), QStringLiteral("kaputt.jpg"),
               QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + QByteArray(300, '\x5A'), t);
    fs.addFile(QStringLiteral("Pictures"), QStringLiteral("quaver"), QByteArray("#!/bin/sh\n"), t);
    fs.addFile(QStringLiteral("Clip Pictures"), QStringLiteral("Clip.bmp"),
               encoded(gradient(128, 86), "BMP"), t);
    fs.addFile(QStringLiteral("Sounds"), QStringLiteral("Ton.wav"), toneWav(), t);
    fs.addFile(QStringLiteral("Sounds"), QStringLiteral("Melodie.mid"), melody(), t);
    fs.addFile(QStringLiteral("Sounds"), QStringLiteral("Lied.mp3"),
               QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10), t);
    fs.addFile(QStringLiteral("Sounds"), QStringLiteral("Klang.722"), QByteArray(800, '\x42'), t);
    // The literal is split because the E would otherwise be read as another hex digit of \x7F.
    fs.addFile(QStringLiteral("Sounds"), QStringLiteral("g722enc"),
               QByteArray("\x7F"
                          "ELF",
                          4),
               t);
    fs.addFile(QStringLiteral(""), QStringLiteral("Liesmich.txt"),
               QByteArray("Gigaset Demo\r\nZweite Zeile\r\n"), t);
}
