/*
 * Saves the two lists to backup files and loads them again. Saving turns the rows into text and
 * hands it to WriteStringToFile; loading goes through readText, which decodes the bytes or tells
 * the user why it could not, and then through the matching parser. The phone book's format also
 * depends on Sy.PhoneType at the moment of the call, the provider list's does not.
 */
#include "pbbackup.h"

#include "msgbox.h"
#include "regularfile.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QFile>

namespace {

bool save(const QString& text, const QString& path, bool ownerOnly) {
    return WriteStringToFile(path, text, ownerOnly ? FileAccess::OwnerOnly : FileAccess::Default);
}

// The file as one character per byte; false when it cannot be read.
bool readText(const QString& path, QString& text) {
    QByteArray bytes;
    QString refused;
    // Only Ok sets `text`; the other results choose a message and meet at the one box below.
    switch (RegularFile::Read(path, kMaxBackupBytes, bytes)) {
    case RegularFile::Result::Ok:
        text = cp1252::toUnicode(bytes);
        return true;
    case RegularFile::Result::NotRegular:
        refused = path + QStringLiteral(" ist keine normale Datei und kann nicht gelesen werden.");
        break;
    case RegularFile::Result::TooLarge:
        refused = QStringLiteral("Die Datei ") + path +
                  QStringLiteral(" ist zu groß für eine Sicherung (höchstens 16 MB).");
        break;
    case RegularFile::Result::Missing:
    case RegularFile::Result::Unreadable:
        refused = QStringLiteral("Fehler beim Lesen der Datei ") + path;
        break;
    }
    MsgBox::show(refused, MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
    return false;
}

} // namespace

bool SavePB_TB(const QVector<PhoneBookEntry>& rows, const QString& path, bool ownerOnly) {
    // Returning before the path is touched keeps an earlier backup there from being replaced by an
    // empty file.
    if (rows.isEmpty())
        return false;
    return save(TelText(rows, Sy.PhoneType), path, ownerOnly);
}

bool SavePB_NE(const QVector<ProviderEntry>& rows, const QString& path, bool ownerOnly) {
    if (rows.isEmpty())
        return false;
    return save(PrvText(rows), path, ownerOnly);
}

bool LoadPB_TB(const QString& path, QVector<PhoneBookEntry>& rows) {
    QString text;
    if (!readText(path, text))
        return false;
    // Parsing has no failure result: a readable file without one usable line empties `rows` and
    // still returns true.
    rows = ParseTelText(text, Sy.PhoneType);
    return true;
}

bool LoadPB_NE(const QString& path, QVector<ProviderEntry>& rows) {
    QString text;
    if (!readText(path, text))
        return false;
    rows = ParsePrvText(text);
    return true;
}
