/*
 * Turns the client's result codes into German texts for the user and builds the progress text
 * shown while an answer comes in. A code passes through two tables in turn: first the program's
 * own negative codes, then the handset's response byte without its top bit. What neither table
 * knows ends in a text with the code in hex, so a lookup always yields something to show. The
 * progress function is independent of the tables and takes its own earlier output as input again.
 * Nothing is kept between calls.
 */
#include "obexrecodes.h"

#include "settings/sy.h"

// One int16_t carries both kinds of code: negative for the program's own, 0 to 255 for the
// handset's byte. The two ranges cannot overlap, so a new own code has to stay negative to keep
// clear of the response bytes.
QString ObexReCodeText(int16_t code) {
    // Three texts below put the program name in the middle of a sentence, so it is fetched once
    // here. It is read as Latin-1, one character per byte.
    const QString app = QString::fromLatin1(kAppName);
    switch (code) {
    case recode::TimeOut:
        return QStringLiteral("TimeOut - Das Telefon hat in der vorgegebenen Zeit nicht "
                              "geantwortet. Bitte wiederholen Sie die letzte Aktion.\r\n\r\n"
                              "Sollte dieser Fehler sofort wieder auftauchen, muß das aktuelle "
                              "Programmfenster geschlossen und wieder aufgerufen werden, um die "
                              "Kommunikation mit dem Telefon erneut aufzubauen. Taucht der Fehler "
                              "danach immer noch sofort wieder auf, muß das Telefon einmal aus- "
                              "und wieder eingeschaltet und ") +
               app + QStringLiteral(" neu gestartet werden.");
    case recode::Cancelled:
        return QStringLiteral("Vorzeitiger Abbruch durch den Benutzer.");
    case recode::LocalDeleteFailed:
        return QStringLiteral("Löschen einer Datei fehlgeschlagen.");
    case recode::ProviderUnknown:
        return QStringLiteral("Der aktuelle Provider für den das Providerlogo zugewiesen werden "
                              "soll ist Pellora! nocht nicht bekannt. Bitte schließen Sie dieses "
                              "Programmfester, stellen Sie sicher, daß das Handy im Netz "
                              "eingebucht ist und rufen Sie die Funktion noch einmal auf.");
    case recode::ProtocolError:
        return QStringLiteral("Protokollfehler - Die Antwort des Telefons ist ungültig. Bitte "
                              "wiederholen Sie die letzte Aktion.");
    case recode::TooLarge:
        return QStringLiteral("Die Daten vom Telefon überschreiten die zulässige Größe. Die "
                              "Übertragung wurde abgebrochen.");
    case recode::LocalFileError:
        return QStringLiteral("Die lokale Datei konnte nicht gelesen oder geschrieben werden.");
    case recode::NameRefused:
        return QStringLiteral("Der Name ist für die Übertragung zum Telefon zu lang oder nicht "
                              "zulässig.");
    case recode::SendFailed:
        return QStringLiteral("Obex Sendefehler.");
    case recode::NoSwitchBack:
        return QStringLiteral("Das Telefon reagiert nicht mehr auf Fernsteuerbefehle. Das Telefon "
                              "MUSS einmal aus- und wieder eingeschaltet und ") +
               app +
               QStringLiteral(" neu gestartet werden.\r\nHäufigster Grund für diesen Fehler ist "
                              "eine Unterbrechnung während der Kommunikation (Kabel Abziehen, "
                              "IrDA / Bluetooth Verbindungsabbrüche) - Bitte vermeiden Sie diese "
                              "Unterbrechnungen.");
    // No own code matched; the value may still be a response byte or end in the hex text at the
    // bottom.
    default:
        break;
    }
    // The range has to be tested before the mask below. Without it, -96 (0xFFA0) would be cut to
    // 0x20 and shown as "200 OK", and so would 0x120.
    if (code >= 0 && code <= 0xFF) {
        // Bit 7 is the OBEX final bit, which marks the last packet of a message and does not
        // change the meaning of the code. 0xA0 and 0x20 therefore both give "200 OK", and 0xC4
        // becomes 0x44, "404 Data Not Found".
        switch (code & 0x7F) {
        case 0x10:
            return QStringLiteral("ReCode: 100 Continue");
        // From here to 0x55 the byte mirrors an HTTP status: the high digit picks the class (0x2_
        // is 2xx, 0x3_ is 3xx, 0x4_ is 4xx, 0x5_ is 5xx) and the low digit is the number within
        // it. 0x10 stands for 100.
        case 0x20:
            return QStringLiteral("ReCode: 200 OK, Success");
        case 0x21:
            return QStringLiteral("ReCode: 201 Created");
        case 0x22:
            return QStringLiteral("ReCode: 202 Accepted");
        case 0x23:
            return QStringLiteral("ReCode: 203 Non-Authoritative Information");
        case 0x24:
            return QStringLiteral("ReCode: 204 No Content");
        case 0x25:
            return QStringLiteral("ReCode: 205 Reset Content");
        case 0x26:
            return QStringLiteral("ReCode: 206 Partial Content");
        case 0x30:
            return QStringLiteral("ReCode: 300 Multiple Choices");
        case 0x31:
            return QStringLiteral("ReCode: 301 Moved Permanently");
        case 0x32:
            return QStringLiteral("ReCode: 302 Moved temporarily");
        case 0x33:
            return QStringLiteral("ReCode: 303 See Other");
        case 0x34:
            return QStringLiteral("ReCode: 304 Not modified");
        case 0x35:
            return QStringLiteral("ReCode: 305 Use Proxy");
        case 0x40:
            return QStringLiteral(
                "ReCode: 400 Bad Request - server couldn\u2019t understand request");
        case 0x41:
            return QStringLiteral("ReCode: 401 Unauthorized");
        case 0x42:
            return QStringLiteral("ReCode: 402 Payment required");
        case 0x43:
            return QStringLiteral("ReCode: 403 Forbidden - operation is understood but refused");
        case 0x44:
            return QStringLiteral("ReCode: 404 Data Not Found");
        case 0x45:
            return QStringLiteral("ReCode: 405 Method not allowed");
        case 0x46:
            return QStringLiteral("ReCode: 406 Not Acceptable");
        case 0x47:
            return QStringLiteral("ReCode: 407 Proxy Authentication required");
        case 0x48:
            return QStringLiteral("ReCode: 408 Request Time Out");
        case 0x49:
            return QStringLiteral("ReCode: 409 Conflict");
        // The low digit counts in hex while the HTTP number is decimal: 0x4A is 400 + 10 = 410,
        // and 0x4F further down is 415.
        case 0x4A:
            return QStringLiteral("ReCode: 410 Gone");
        case 0x4B:
            return QStringLiteral("ReCode: 411 Length Required");
        // This status gets advice on top of its name, because deleting a folder that still holds
        // files is a case the user can solve. The text quotes a menu entry, so it has to change
        // along with that entry's label.
        case 0x4C:
            return QStringLiteral("ReCode: 412 Precondition failed\r\n\r\nWenn diese Meldung beim "
                                  "Löschen eines Ordners auftaucht, stellen Sie bitte sicher, daß "
                                  "der Ordner keine Dateien mehr enthält, bevor er gelöscht wird. "
                                  "Lässt sich eine einzelne Datei oder ein leerer Ordner auf "
                                  "normalem Weg nicht löschen, machen Sie einen Rechtsklick auf "
                                  "die Datei und wählen Sie \"Löschen erzwingen\".");
        case 0x4D:
            return QStringLiteral("ReCode: 413 Requested entity too large");
        case 0x4E:
            return QStringLiteral("ReCode: 414 Request URL too large");
        case 0x4F:
            return QStringLiteral("ReCode: 415 Unsupported media type");
        case 0x50:
            return QStringLiteral("ReCode: 500 Internal Server Error\r\n\r\nBitte wiederholen Sie "
                                  "die letzte Aktion.");
        case 0x51:
            return QStringLiteral("ReCode: 501 Not Implemented");
        case 0x52:
            return QStringLiteral("ReCode: 502 Bad Gateway");
        case 0x53:
            return QStringLiteral("ReCode: 503 Service Unavailable");
        case 0x54:
            return QStringLiteral("ReCode: 504 Gateway Timeout");
        case 0x55:
            return QStringLiteral("ReCode: 505 HTTP version not supported");
        // The two database codes belong to OBEX alone and have no HTTP counterpart, so their texts
        // carry a name but no number.
        case 0x60:
            return QStringLiteral(
                "ReCode: Database Full - Es steht kein weiterer Speicherplatz zur "
                "Verfügung. Die Aktion wurde abgebrochen");
        case 0x61:
            return QStringLiteral("ReCode: Database Locked\r\n\r\nBitte wiederholen Sie die letzte "
                                  "Aktion. Sollte dieser Fehler sofort wieder auftreten, muß das "
                                  "Telefon einmal aus- und wieder eingeschaltet sowie ") +
                   app + QStringLiteral(" neu gestartet werden.");
        // A response byte without an entry, such as 0x36, also goes on to the hex text.
        default:
            break;
        }
    }
    // The cast makes a negative code appear as its 16-bit pattern: -2 is shown as "&HFFFE". The
    // unmasked code is printed, so an unlisted 0xB6 appears as "B6" with its final bit, not as
    // "36".
    return QStringLiteral("ReCode: unknown ReCode - &H") +
           QString::number(static_cast<uint16_t>(code), 16).toUpper();
}

// The caller passes the text currently on the panel and shows the result, so the function must
// recognize and cut off the count it added last time.
QString BytesReceivedText(const QString& shown, qint64 count) {
    // The comparison covers the whole text, so the wording must stay identical to the one the
    // panel is given when the channel closes. That text has no "...", so without this return a
    // count would be appended to it.
    if (shown == QLatin1String("Datenkanal geschlossen."))
        return shown;
    QString text = shown;
    // The first "..." marks the end of the status proper; without one, indexOf gives -1 and the
    // text is kept whole.
    const qsizetype dots = text.indexOf(QLatin1String("..."));
    // Keeps the three dots and one character after them. "Lese Datei..." with 512 becomes "Lese
    // Datei...   512 Bytes empfangen"; the next call cuts this back to "Lese Datei... " and adds
    // the new count, so old counts do not pile up.
    if (dots >= 0)
        text = text.left(dots + 4);
    return text + QStringLiteral("   ") + QString::number(count) +
           QStringLiteral(" Bytes empfangen");
}
