/*
 * Takes the chosen files one by one through conversion, a check of the handset's free memory, a
 * question before replacing, and the send. MIDI files pass through the external program quaver and
 * WAV or MP3 files through the host's convertSound; other files go as they are. The path that
 * comes out is what the later steps measure, name and send. A file that cannot be converted or
 * that the user declines is skipped, while a handset failure, too little memory or a missing
 * quaver ends the whole run.
 */
#include "ffsupload.h"

#include "filefilter.h"
#include "memreserve.h"
#include "msgbox.h"
#include "processrunner.h"
#include "settings/debuglog.h"
#include "text/mdlkonverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

const QString kTitle = QStringLiteral("Korvo");
const QString kCrLf = QStringLiteral("\r\n");

void info(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, kTitle);
}

// Shown both when the copy into the work folder fails and when quaver fails; the debug log tells
// the two apart.
void quaverFailed(const QString& path) {
    info(QStringLiteral("Die Konvertierung von ") + path +
         QStringLiteral(" ist gescheitert. Vermutlich haben Sie eine ungeeignete oder "
                        "beschädigte Mididatei ausgewählt."));
}

// 242 is quaver's -14 as an exit status: a note still sounding, the file complete.
constexpr int kQuaverNoteStillOn = 242;

} // namespace

UploadFolderRule UploadFolderRuleFor(const QString& dirAct, int phoneType) {
    UploadFolderRule rule;
    // Compared in upper case, so the letter case of the handset's path does not matter. The whole
    // path has to match: a folder below one of these takes no uploads.
    const QString dir = dirAct.toUpper();
    const QString pictures =
        AnyCaseFilter(QStringLiteral("Bilder"),
                      {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpg")});
    if (dir == QLatin1String("MOBILE:\\CLIP PICTURES")) {
        rule = {true, pictures, 3};
    } else if (dir == QLatin1String("MOBILE:\\PICTURES")) {
        rule = {true, pictures, 1};
    } else if (dir == QLatin1String("MOBILE:\\SOUNDS")) {
        rule.accepted = true;
        // Types 8 to 13, both included, take audio files; all others take MIDI ringtones. logoMode
        // stays 0 for sounds.
        rule.filter = phoneType >= 8 && phoneType <= 13
                          ? AnyCaseFilter(QStringLiteral("Audio"),
                                          {QStringLiteral("wav"), QStringLiteral("mp3"),
                                           QStringLiteral("L22"), QStringLiteral("722")})
                          : AnyCaseFilter(QStringLiteral("Klingeltöne"), {QStringLiteral("mid")});
    }
    return rule;
}

QString NoUploadFolderText() {
    return QStringLiteral("In den gewählten Ordner können keine Dateien übertragen werden. "
                          "Verwenden Sie folgende Ordner als Ziele:") +
           kCrLf + kCrLf + QStringLiteral("- Clip Pictures oder Pictures für Bilder") + kCrLf +
           QStringLiteral("- Sounds für Klingeltöne");
}

bool IsValidQuaverOutput(const QByteArray& bytes) {
    // The 8-byte chunk head and 12 header bytes put "MTrk" at offset 20, its length at 24 and its
    // data at 28. The least usable file is 32 bytes, enough for the four bytes compared with the
    // tempo event below.
    if (bytes.size() < 28 + 4 || !bytes.startsWith("MThd"))
        return false;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromBigEndian<quint32>(b + 4) != 12 || qFromBigEndian<quint16>(b + 10) != 1)
        return false;
    if (bytes.mid(20, 4) != "MTrk")
        return false;
    // Held in 64 bits so that adding 28 to a length near the 32-bit limit cannot wrap and pass the
    // check. A length of 100 needs a file of at least 128 bytes; a shorter one was cut off.
    const qint64 length = qFromBigEndian<quint32>(b + 24);
    if (length < 4 || 28 + length > bytes.size())
        return false;
    // The explicit size is needed because the first byte is zero, where a plain C string would
    // end.
    static const QByteArray tempo("\x00\xFF\x51\x03", 4);
    if (bytes.mid(28, 4) != tempo)
        return false;
    // mid() past the end gives an empty array, so a file that ends with its track passes; a second
    // track fails.
    return bytes.mid(28 + length, 4) != "MTrk";
}

bool QuaverSucceeded(const ProcessResult& run, const QString& outputPath) {
    // The exit code means something only for a run that started and ended by itself.
    if (!run.started || run.timedOut || run.crashed)
        return false;
    if (run.exitCode != 0 && run.exitCode != kQuaverNoteStillOn)
        return false;
    QFile f(outputPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 1048576 bytes, so a track reaching beyond that fails the length check.
    return IsValidQuaverOutput(f.read(1 << 20));
}

QString MidiUploadName(const QString& path) {
    // "Morgenstimmung.mid" becomes "Morgenstimmu.mid".
    return GetFileNameOfPath(path, false).left(12) + QStringLiteral(".mid");
}

QString HandsetNameOf(const QString& path) {
    QString name = GetFileNameOfPath(path, true);
    name.remove(QLatin1Char(','));
    name.remove(QLatin1Char(';'));
    return name;
}

FfsUploadEnd FfsUploadFiles(const QStringList& files, FfsUploadHost& host,
                            const FfsUploadOptions& options) {
    const QDir work(options.workDir);
    for (const QString& path : files) {
        const QString ext = GetFileExtension(path).toUpper();
        QString toSend = path;
        if (ext == QLatin1String("MID")) {
            // A file of exactly 32000 bytes still goes; 32001 is refused.
            if (FileSizeByFind(path) > kMaxMidiUploadBytes) {
                info(QStringLiteral("Die gewählte Datei ") + path +
                     QStringLiteral(" ist größer als 32kB und kann nicht übertragen werden."));
                continue;
            }
            const QString quaver = QDir(options.programFolder).filePath(QStringLiteral("quaver"));
            // Looked for only when a MIDI file comes up, so a batch of pictures does without
            // quaver. Files sent before this point stay on the handset.
            if (!QFileInfo(quaver).isFile() || !QFileInfo(quaver).isExecutable()) {
                MsgBox::show(QStringLiteral("Klingetonkonverter ") + quaver +
                                 QStringLiteral(" nicht gefunden. Bitte installieren Sie die "
                                                "Vollversion neu."),
                             MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, kTitle);
                return FfsUploadEnd::MissingHelper;
            }
            const QString in = work.filePath(QStringLiteral("i"));
            const QString out = work.filePath(QStringLiteral("o"));
            // Both names are reused for each MIDI file. QFile::copy does not overwrite an existing
            // "i", and a left-over "o" could pass for the result of a run that wrote nothing.
            KillFileQuiet(in);
            KillFileQuiet(out);
            if (!QFile::copy(path, in)) {
                DebugTrace(QStringLiteral("FfsUpload"), QStringLiteral("copy failed ") + path);
                quaverFailed(path);
                continue;
            }
            const ProcessResult run = ProcessRunner::instance().run(
                quaver, {in, QStringLiteral("t"), out}, options.workDir, kQuaverTimeLimit);
            DebugTrace(QStringLiteral("FfsUpload"),
                       QStringLiteral("quaver started=%1 timedOut=%2 exit=%3")
                           .arg(QString::number(run.started), QString::number(run.timedOut),
                                QString::number(run.exitCode)));
            if (!QuaverSucceeded(run, out)) {
                quaverFailed(path);
                continue;
            }
            const QString target = work.filePath(MidiUploadName(path));
            KillFileQuiet(target);
            RenameFileOrFolder(out, target);
            // Whether the target exists decides if the rename worked.
            if (!FileExists(target))
                continue;
            toSend = target;
        } else if (ext == QLatin1String("WAV") || ext == QLatin1String("MP3")) {
            const QString destination =
                work.filePath(GetFileNameOfPath(path, false).left(16) + QStringLiteral(".722"));
            if (!host.convertSound(path, destination, options.trimSeconds)) {
                MsgBox::show(QStringLiteral("Die Umwandlung in eine telefongerechte "
                                            "722-Audio-Datei ist gescheitert."),
                             MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, kTitle);
                continue;
            }
            toSend = destination;
        }

        // Measured after conversion, since the size of the original says nothing about what will
        // be sent.
        const int64_t size = FileSizeByFind(toSend);
        int64_t freeBytes = 0;
        // Asked again for each file, because the ones sent before it have used up memory.
        if (!host.querySpaceFree(freeBytes)) {
            host.memAct();
            host.listRefresh();
            return FfsUploadEnd::Stopped;
        }
        if (size > freeBytes) {
            info(QStringLiteral("Im Telefon ist zu wenig Speicher frei, um den Vorgang ausfürhen "
                                "zu können."));
            return FfsUploadEnd::NoMemory;
        }
        if (FfsMemWouldBeLow(freeBytes - size, host.spaceTotal())) {
            const auto answer = MsgBox::show(
                QStringLiteral("Nach der Übertragung blieben im Telefon weniger als ") +
                    FormatSizeKB(kFfsMemReserveBytes, false) +
                    QStringLiteral(" bzw. 5% Speicher frei.") + kCrLf +
                    QStringLiteral("Trotzdem übertragen?"),
                MsgBox::Buttons::YesNo, MsgBox::Icon::Question, kTitle, 2);
            if (answer != MsgBox::Result::Yes)
                continue;
        }

        // The stored name differs from the local one when it holds "," or ";": "a,b.jpg" is looked
        // up and deleted as "ab.jpg", while putFile gets the local path.
        const QString handsetName = HandsetNameOf(toSend);
        if (host.isFileInActDir(handsetName)) {
            const auto answer =
                MsgBox::show(QStringLiteral("Die Datei \"") + handsetName +
                                 QStringLiteral("\" befindet sich bereits auf dem Mobiltelefon.") +
                                 kCrLf + QStringLiteral("Datei überschreiben?"),
                             MsgBox::Buttons::YesNoCancel, MsgBox::Icon::Question, kTitle, 2);
            // Cancel ends the run for the remaining files too; No skips just this one.
            if (answer == MsgBox::Result::Cancel) {
                host.listRefresh();
                return FfsUploadEnd::Stopped;
            }
            if (answer != MsgBox::Result::Yes)
                continue;
            if (!host.del(handsetName)) {
                host.listRefresh();
                return FfsUploadEnd::Stopped;
            }
        }
        if (!host.putFile(toSend)) {
            host.memAct();
            host.listRefresh();
            return FfsUploadEnd::Stopped;
        }
    }
    // Also reached when every file was skipped, so Finished does not mean that something was sent.
    host.memAct();
    host.listRefresh();
    return FfsUploadEnd::Finished;
}
