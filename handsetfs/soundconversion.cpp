/*
 * Converts a sound file in two stages by running external programs, SoX and then the encoder, and
 * writes a thinned copy of the encoder's output to the destination. The stages hand over through
 * two working files named after the destination, so two conversions with the same base name and
 * folder must not overlap. Inputs and helpers are checked before the gauge appears; after that,
 * every outcome passes through the same cleanup. Failures in the stages go to the debug trace,
 * while a missing source or helper is reported in a message box.
 */
#include "soundconversion.h"

#include "msgbox.h"
#include "paths.h"
#include "processrunner.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void status(StatusSink* pn, const QString& text) {
    // Callers may pass no status sink; the gauge is tested for null in the same way below.
    if (pn) {
        pn->setText(text);
    }
}

void missingHelper(const QString& what, const QString& path) {
    MsgBox::show(QStringLiteral("Der ") + what + QStringLiteral(" Konverter ") + path +
                     QStringLiteral(" wurde nicht gefunden.") + kCrLf +
                     QStringLiteral("Installieren Sie Korvo als Vollinstallation neu."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
}

void traceChild(const QString& program, const ProcessResult& r) {
    DebugTrace(QStringLiteral("ConvertSoundG722"),
               QStringLiteral("%1: started=%2 timedOut=%3 crashed=%4 exit=%5 %6")
                   .arg(program, QString::number(r.started), QString::number(r.timedOut),
                        QString::number(r.crashed), QString::number(r.exitCode),
                        QString::fromLocal8Bit(r.stdErr.left(300)).trimmed()));
}

} // namespace

SoundHelpers& soundHelpers() {
    // Built on first use and returned by reference, so a path assigned by the caller holds for all
    // later conversions in the process.
    static SoundHelpers helpers;
    return helpers;
}

QString SoxProgram() {
    const QString& p = soundHelpers().sox;
    return p.isEmpty() ? QStringLiteral("/usr/bin/sox") : p;
}

QString G722EncoderProgram() {
    const QString& p = soundHelpers().encoder;
    if (!p.isEmpty())
        return p;
    const QString folder = Sy.Paths.Exe.isEmpty() ? Paths::programFolder() : Sy.Paths.Exe;
    return QDir(folder).filePath(QStringLiteral("g722enc"));
}

bool ConvertSoundG722(const QString& source, const QString& destination, const OperationSinks& ui,
                      int16_t trimSeconds, const QString& workDir) {
    StatusSink* pn = ui.status;
    ProgressSink* prg = ui.progress;
    if (!FileExists(source)) {
        MsgBox::show(QStringLiteral("Datei ") + source + QStringLiteral(" existiert nicht."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
        return false;
    }
    const QString sox = SoxProgram();
    if (!QFileInfo(sox).isExecutable() || !QFileInfo(sox).isFile()) {
        missingHelper(QStringLiteral("sox"), sox);
        return false;
    }
    const QString encoder = G722EncoderProgram();
    if (!QFileInfo(encoder).isExecutable() || !QFileInfo(encoder).isFile()) {
        missingHelper(QStringLiteral("g722"), encoder);
        return false;
    }

    if (prg) {
        prg->setValue(1);
        prg->setMaximum(4);
        prg->setVisible(true);
    }
    status(pn, QStringLiteral("Konvertiere Datei..."));

    const QString base = GetFileNameOfPath(destination, false);
    const QDir work(workDir);
    const QString rawName = base + QStringLiteral(".raw");
    const QString codeName = base + QStringLiteral(".722");
    const QString rawPath = work.filePath(rawName);
    const QString codePath = work.filePath(codeName);

    bool ok = false;
    // The stages run in a lambda called on the spot: a `return` inside leaves only the lambda, so
    // the status and gauge are still reset below. `ok` is set by the last step alone and stays
    // false on each early exit.
    [&] {
        // A raw file left from an earlier run would otherwise pass the size check below even if
        // SoX wrote nothing.
        KillFileQuiet(rawPath);
        QStringList soxArgs{source,
                            QStringLiteral("-r"),
                            QStringLiteral("32k"),
                            QStringLiteral("-e"),
                            QStringLiteral("signed"),
                            QStringLiteral("-b"),
                            QStringLiteral("8"),
                            QStringLiteral("-c"),
                            QStringLiteral("1"),
                            rawPath};
        // SoX takes effects after the output file, so these must be appended last. A value of 5
        // adds "trim 0 5", which keeps the first five seconds.
        if (trimSeconds != 0)
            soxArgs << QStringLiteral("trim") << QStringLiteral("0")
                    << QString::number(trimSeconds);
        const ProcessResult soxRun =
            ProcessRunner::instance().run(sox, soxArgs, workDir, kChildTimeLimit);
        // Exit status alone is not enough: an empty raw file counts as a failure too.
        if (!soxRun.ok() || FileSizeByFind(rawPath) <= 0) {
            traceChild(sox, soxRun);
            return;
        }

        status(pn, QStringLiteral("Konvertiere Datei..."));
        if (prg)
            prg->setValue(2);
        // Removed for the same reason as the raw file: the read below must not pick up old output.
        KillFileQuiet(codePath);
        // The encoder must not take input from the window while it runs.
        BusyScope busy(ui.busy);
        // The encoder gets bare file names, which only lead to the working files because workDir
        // is passed along as well.
        const ProcessResult encRun = ProcessRunner::instance().run(
            encoder, {QStringLiteral("-enc"), rawName, codeName}, workDir, kChildTimeLimit);
        // Ended by hand so that the busy state covers the encoder run and not the reading and
        // writing that follow.
        busy.end();
        if (!encRun.ok()) {
            traceChild(encoder, encRun);
            return;
        }

        if (prg)
            prg->setValue(3);
        status(pn, QStringLiteral("Lese Datei..."));
        QByteArray encoded;
        QFile in(codePath);
        if (in.open(QIODevice::ReadOnly))
            encoded = in.readAll();
        // A file that could not be opened ends here too, since `encoded` is then still empty. The
        // even length guarantees whole pairs for the loop below.
        if (encoded.isEmpty() || encoded.size() % 2 != 0) {
            DebugTrace(QStringLiteral("ConvertSoundG722"),
                       QStringLiteral("encoder output of %1 bytes refused").arg(encoded.size()));
            return;
        }

        status(pn, QStringLiteral("Konvertiere Datei...3/3"));
        QByteArray codes;
        codes.reserve(encoded.size() / 2);
        // Keeps the first byte of each pair: 11 22 33 44 becomes 11 33, half the length.
        for (qsizetype i = 0; i < encoded.size(); i += 2)
            codes.append(encoded[i]);

        status(pn, QStringLiteral("Schreibe Datei..."));
        // WriteStringToFile is handed text, so the binary codes travel as code page characters; a
        // change of coding on either side would alter the sound data.
        ok = WriteStringToFile(destination, cp1252::toUnicode(codes));
    }();

    // Reached after success and failure alike. The working files stay in workDir until a later run
    // with the same base name replaces them.
    status(pn, QString());
    if (prg)
        prg->setVisible(false);
    return ok;
}
