/*
 * Reads, checks and sets the dialling prefixes with one AT command in its query and set forms. A
 * reply is split into four fields, edited fields pass VorwahlCheckFields, and VorwahlCommand
 * builds from them the text that VorwahlSend transmits.
 */
#include "vorwahl.h"

#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"

bool CheckVorwahlSettings(QString& strReply) {
    StatusSink* status = LinkOperation::sinks().status;
    SetStatus(status, QStringLiteral("Prüfe Vorwahl Einstellungen..."));
    const QString cmd = QStringLiteral("AT^SACO?\r");
    Tx(cmd);
    QString reply;
    // The command is passed along with the reply buffer; VorwahlSend does the same.
    if (!Rx(reply, cmd, 1.0, false)) {
        if (const auto text = FailureText(QStringLiteral(
                "Die Vorwahleinstellungen konnten nicht ermittelt werden. Bitte starten Sie "
                "Telefon und Programm neu.\r\nBleibt das Problem bestehen, wenden Sie sich "
                "bitte an den Programmautor.")))
            MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        if (PortLost())
            SetStatus(status, kConnectionLostText);
        strReply.clear();
        return false;
    }
    strReply = reply;
    SetStatus(status, QStringLiteral("Bereit."));
    // The reply is handed over in both cases; the return value only says whether it differs from
    // the two unset forms.
    return reply != QLatin1String("0,0,0,0") && reply != QLatin1String("00,49,0,");
}

bool VorwahlSplitReply(const QString& reply, QStringList& fields) {
    const QStringList parts = reply.split(QLatin1Char(','));
    // ",,,", the switched-off form, has four empty fields and passes. On any other number `fields`
    // stays untouched.
    if (parts.size() != 4)
        return false;
    fields = parts;
    return true;
}

bool VorwahlSwitchedOff(const QString& reply) {
    return reply == QLatin1String(",,,");
}

QString VorwahlCheckFields(const QStringList& fields, bool useVw, int* refused) {
    if (!useVw)
        return QString();
    // Empty fields are looked for in all four before digits are checked: with "0", "4x", "" and
    // "30" the message is about index 2, not 1.
    for (int i = 0; i < 4; ++i) {
        if (fields.value(i).trimmed().isEmpty()) {
            if (refused)
                *refused = i;
            return QStringLiteral(
                "Mindestens eines der Eingabefelder A-D ist leer. Diese Eingabe macht keinen "
                "Sinn. Bitte prüfen Sie Ihre Eingabe oder schalten Sie die Verwendung von "
                "Vorwalen aus.");
        }
    }
    for (int i = 0; i < 4; ++i) {
        const QString v = fields.value(i).trimmed();
        // A value that is too long gets the same message as one with other characters.
        bool digits = v.size() <= kVorwahlMaxLen[i];
        for (const QChar c : v)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits) {
            if (refused)
                *refused = i;
            return QStringLiteral("Bitte geben Sie nur Ziffern ein.");
        }
    }
    return QString();
}

QString VorwahlCommand(const QStringList& fields, bool useVw) {
    QStringList v;
    // Switched off, the four empty values give "AT^SACO=,,,", which reads back as the form
    // VorwahlSwitchedOff knows.
    for (int i = 0; i < 4; ++i)
        v << (useVw ? fields.value(i).trimmed() : QString());
    return QStringLiteral("AT^SACO=") + v.join(QLatin1Char(','));
}

bool VorwahlSend(const QString& command) {
    const QString cmd = command + QLatin1Char('\r');
    Tx(cmd);
    QString reply;
    return Rx(reply, cmd, 1.0, false, false);
}
