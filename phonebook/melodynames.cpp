/*
 * Translates both ways between the melody names shown in a list and the codes the handset uses.
 * SoundNameFromCode settles the special codes itself and passes other numbers to GetSoundName;
 * GetSoundCode goes back from name to code. Both directions depend on the shared Sy.PhoneType and
 * Sy.Sounds, so a name finds its way back to the same code only while these two stay as they were.
 */
#include "melodynames.h"

#include "settings/debuglog.h"
#include "settings/sy.h"

namespace {

const QString kMelodie = QStringLiteral("Melodie ");

bool isAlnumText(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return false;
    }
    return true;
}

} // namespace

QString GetSoundName(long number) {
    // The numbers 1 to 10 are answered before the table is searched, so an entry of Sy.Sounds with
    // such an id does not change their names.
    if (number >= 1 && number <= 10)
        return kMelodie + QString::number(number);
    for (const SoundTableEntry& entry : Sy.Sounds) {
        if (entry.Id == number)
            return entry.Name;
    }
    // Keeping the number lets an unknown melody survive a read and write unchanged.
    DebugTrace(QStringLiteral("Warning:"), QStringLiteral("GetSoundName(") +
                                               QString::number(number) +
                                               QStringLiteral(") Element not found"));
    return kMelodie + QString::number(number);
}

QString GetSoundCode(const QString& name) {
    const int type = Sy.PhoneType;
    if (type < 1 || type > 4)
        return {};
    if (name == QLatin1String("Optisch"))
        return QStringLiteral("S");
    if (name.startsWith(kMelodie)) {
        const QString rest = name.mid(kMelodie.size());
        bool ok = false;
        const int n = rest.toInt(&ok);
        // Comparing the number's own text with the rest turns away spellings such as "05" or "+5".
        // "Melodie 10" becomes "0" on type 1 and "10" on the others.
        if (ok && QString::number(n) == rest && n >= 1 && n <= 10)
            return n == 10 ? (type == 1 ? QStringLiteral("0") : QStringLiteral("10")) : rest;
    }
    if (type >= 2) {
        for (const SoundTableEntry& entry : Sy.Sounds) {
            if (entry.Name == name)
                return QString::number(entry.Id);
        }
    }
    // "Melodie <x>" that came from an unknown code goes back as that code.
    if (name.startsWith(kMelodie)) {
        const QString rest = name.mid(kMelodie.size());
        // Type 1 has room for one character only: "Melodie A" gives "A" there, while "Melodie 12"
        // gives no code.
        if (isAlnumText(rest) && (type != 1 || rest.size() == 1))
            return rest;
    }
    return {};
}

QString SoundNameFromCode(const QString& code) {
    if (code == QLatin1String("S"))
        return QStringLiteral("Optisch");
    if (code == QLatin1String("0"))
        return kMelodie + QStringLiteral("10");
    if (Sy.PhoneType == 1)
        return kMelodie + code;
    bool ok = false;
    const long number = code.toLong(&ok);
    if (!ok)
        return kMelodie + code;
    const QString name = GetSoundName(number);
    return name.isEmpty() ? kMelodie + code : name;
}
