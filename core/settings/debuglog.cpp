#include "debuglog.h"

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

// The log holds handset data: readable by its owner only. Each write opens and closes
// the file so that the log survives a crash up to its last line.
void append(const QString& text) {
    QFile f(DebugLogFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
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
    return QStringLiteral("@%1%2%3")
        .arg(centis / 100, 7, 10, QLatin1Char('0'))
        .arg(QLocale().decimalPoint())
        .arg(centis % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

void WriteDebugHeader() {
    if (!DebugMode)
        return;
    decideLogFile();
    // Appended, never rewritten: a later header must not wipe the trace before it.
    append(headerBlock());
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
    const QString shownTag = tag.size() > kTagWidth
                                 ? tag.right(kTagWidth)
                                 : tag.rightJustified(kTagWidth, QLatin1Char(' '));
    append(timeOfDay() + QStringLiteral(": ") + shownTag + QStringLiteral(":\t") + body +
           QStringLiteral("\r\n"));
}
