#include "debuglog.h"

#include "atomicfile.h"
#include "paths.h"
#include "settings/sy.h"
#include "text/cp1252.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTime>

QString DebugLogFile;

namespace {

constexpr int kDesktopFolder = 16;
constexpr int kTagWidth = 20;

QString desktopFolder() {
    const QString desktop = Paths::specialFolder(kDesktopFolder);
    if (!desktop.isEmpty() && QDir(desktop).exists())
        return desktop;
    return QDir::homePath();
}

void decideLogFile() {
    if (!DebugLogFile.isEmpty())
        return;
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy  HH-mm-ss"));
    DebugLogFile =
        desktopFolder() + QStringLiteral("/Korvo_debugFile_") + stamp + QStringLiteral(".log");
}

// The header last written and its length in bytes: what follows it in the file is the trace.
QString g_headerFile;
qint64 g_headerBytes = 0;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Handset replies reach the log: a control character written as it is could replay as a
// terminal command when the log is shown (ESC [ 2 J). `keep` names the ones that stay.
QString markControls(const QString& text, const QString& keep) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (control && !keep.contains(c))
            out += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// The log holds handset data: readable by its owner only. Each write opens and closes
// the file so that the log survives a crash up to its last line.
void append(const QString& text) {
    QFile f(DebugLogFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly))
        return;
    f.write(cp1252::fromUnicode(text));
}

QString boolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

QString headerBlock() {
    const QString tab = QStringLiteral("\t");
    const QString nl = QStringLiteral("\r\n");
    QString h;
    auto line = [&](const QString& text) { h += text + nl; };
    auto field = [&](const char* label, const QString& value) {
        line(QLatin1String(label) + tab + value);
    };
    line(QStringLiteral("----------------- Korvo! - Debug Log ---------------------"));
    field("           Date:", Sy.Date);
    field("     PrgVersion:", Sy.PrgVersion);
    line(QStringLiteral("   Sy.Paths.Exe:") + Sy.Paths.Exe);
    line(QStringLiteral("  Paths.Storage:") + Sy.Paths.Storage);
    line(QStringLiteral(".DefUserExpRoot:") + Sy.Paths.DefUserExpRoot);
    line(QString());
    line(QStringLiteral("----------------- OS Info -----------------------------------"));
    field("    OS Platform:", QString::number(Sy.OS.dwPlatformId));
    field("OS MajorVersion:", QString::number(Sy.OS.dwMajorVersion));
    field("OS MinorVersion:", QString::number(Sy.OS.dwMinorVersion));
    field("       OS Build:", QString::number(Sy.OS.dwBuildNumber));
    line(QString());
    line(QStringLiteral("----------------- Screen Info -------------------------------"));
    field("        ScreenX:", QString::number(Sy.ScreenX));
    field("        ScreenY:", QString::number(Sy.ScreenY));
    field("         PixelX:", QString::number(Sy.PixelX));
    field("         PixelY:", QString::number(Sy.PixelY));
    line(QString());
    line(QStringLiteral("----------------- COM ---------------------------------------"));
    field("          ComNo:", QString::number(Sy.ComNo));
    field("    ComSettings:", Sy.ComSettings);
    line(QString());
    line(QStringLiteral("------------------- Program Startup ------------------------"));
    field("        PhoneID:", Sy.PhoneID);
    field("     PhoneIDHex:",
          QString::fromLatin1(cp1252::fromUnicode(Sy.PhoneID).toHex().toUpper()));
    field("      PhoneType:", QString::number(Sy.PhoneType));
    field("       PhoneSVN:", Sy.PhoneSVN);
    field(" blnTxLfTermina:", boolText(Sy.blnTxLfTermina));
    field("       StrStCom:", Sy.StrStCom);
    line(QString());
    line(QStringLiteral("------------------- Program --------------------------------"));
    return h;
}

// "@0034567,89" with the user's decimal separator.
QString timeOfDay() {
    const int centis = QTime::currentTime().msecsSinceStartOfDay() / 10;
    return QLatin1Char('@') + QString::number(centis / 100).rightJustified(7, QLatin1Char('0')) +
           QLocale().decimalPoint() +
           QString::number(centis % 100).rightJustified(2, QLatin1Char('0'));
}

} // namespace

void WriteDebugHeader() {
    if (!DebugMode)
        return;
    decideLogFile();
    // One header at the top, always the current one; the trace written so far stays below
    // it. The file is replaced whole, so a crash leaves the old or the new one.
    QByteArray trace;
    QFile old(DebugLogFile);
    if (old.open(QIODevice::ReadOnly)) {
        trace = old.readAll();
        if (g_headerFile == DebugLogFile)
            trace.remove(0, g_headerBytes);
        old.close();
    }
    const QByteArray header =
        cp1252::fromUnicode(markControls(headerBlock(), QStringLiteral("\t\r\n")));
    if (!WriteFileAtomic(DebugLogFile, header + trace, FileAccess::OwnerOnly).ok())
        return;
    g_headerFile = DebugLogFile;
    g_headerBytes = header.size();
}

void AppendStartLog(const QString& entry) {
    Sy.StrStCom += entry + QStringLiteral("\r\n");
    WriteDebugHeader();
}

void DebugTrace(const QString& tag, const QString& text, bool raw) {
    if (!DebugMode)
        return;
    decideLogFile();
    QString body = text;
    if (!raw) {
        body.replace(QStringLiteral("\r\n"), QStringLiteral(" #vbCRLF# "));
        body.replace(QLatin1Char('\r'), QStringLiteral(" #vbCR# "));
        body.replace(QLatin1Char('\n'), QStringLiteral(" #vblf# "));
    }
    body = markControls(body, raw ? QStringLiteral("\t\r\n") : QStringLiteral("\t"));
    const QString shownTag = markControls(tag, QString());
    const QString paddedTag = shownTag.size() > kTagWidth
                                  ? shownTag.right(kTagWidth)
                                  : shownTag.rightJustified(kTagWidth, QLatin1Char(' '));
    append(timeOfDay() + QStringLiteral(": ") + paddedTag + QStringLiteral(":\t") + body +
           QStringLiteral("\r\n"));
}
