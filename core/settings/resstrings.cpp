/*
 * Looks up the program's German texts by number in a constant in-memory table.
 */
#include "resstrings.h"

#include <QHash>

namespace {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid between calls.
const QHash<int, QString>& stringTable() {
    static const QHash<int, QString> table{
        {1011, QStringLiteral("Einstellungen")},
        {1036, QStringLiteral("Suche Telefon an")},
        {2002, QStringLiteral("Es ist ein Übertragungsfehler aufgetreten. Bitte Überprüfen Sie, ob "
                              "das Datenkabel richtig angeschlossen ist. Wenn Sie Bluetooth "
                              "verwenden, zeigt das Telefon 'Übertragung läuft', während Korvo "
                              "aktiv ist. Aktionen am Telefon sind während dieser Zeit nicht "
                              "möglich und führen zum Abbruch der Verbindung. In diesem Fall muß "
                              "Korvo beendet und neu gestartet werden. Fehlercode: ")},
        {2010, QStringLiteral("Möchten Sie die Schnittstelleneinstellungen ändern?")},
        {3004, QStringLiteral("Abbruch")},
        {3005, QStringLiteral("Speichern")},
    };
    return table;
}

} // namespace

// 1011 gives "Einstellungen"; 1012 is not in the table and gives the fallback text, so testing for
// an empty result does not detect an unknown id.
QString GetResString(int id) {
    return stringTable().value(id, QStringLiteral("unknow ID"));
}
