/*
 * Questions the handset with AT commands and turns the replies into a phone type, display texts,
 * or signal, battery and clock readings. Every request goes through query(), which pairs one Tx
 * with one Rx, so callers must be inside a LinkOperation. Failed queries are reported through
 * FailureText, which can hold a message back after a loss. Identification also leaves the
 * handset's name in Sy.PhoneID and rewrites the debug header, while the other readers only fill
 * their result.
 */
#include "mdlphone.h"

#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "settings/debuglog.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"

namespace {

const QString kAlias = QStringLiteral("Alias");

void tell(const QString& text) {
    if (const auto shown = FailureText(text))
        MsgBox::show(*shown, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                     QString::fromLatin1(kAppName));
}

void transferError(const QString& command) {
    tell(GetResString(2002) + command);
}

// A plain box with the handset's error text, or the transfer error when the link handed
// back none: an empty box tells nothing.
void queryFailed(const QString& reply, const QString& command) {
    const QString text = reply.isEmpty() ? GetResString(2002) + command + QLatin1Char('\r') : reply;
    if (const auto shown = FailureText(text))
        MsgBox::show(*shown, MsgBox::Buttons::Ok, MsgBox::Icon::None,
                     QString::fromLatin1(kAppName));
}

// Sends `command` + CR and reads the reply with the long tail.
bool query(const QString& command, QString& reply, double timeout = 1.0) {
    // Tx and Rx get the same string, CR included, because Rx checks the reply against the command.
    // Rx's default `repeatable` stays in force, so only commands that may be sent twice belong
    // here.
    const QString sent = command + QLatin1Char('\r');
    Tx(sent);
    return Rx(reply, sent, timeout, false);
}

bool queryOrMessage(const QString& command, QString& reply, double timeout = 1.0) {
    if (query(command, reply, timeout))
        return true;
    transferError(command + QLatin1Char('\r'));
    return false;
}

// Looks up a type stored in the settings for a name the built-in tables don't settle; a missing
// entry reads as 0.
int aliasOf(const QString& key) {
    const float value = ReadIniNum(kAlias, AliasKey(key), 0);
    return AliasPhoneType(value);
}

// `text` is written only on success, so after a failure the caller still has its old value.
bool simpleQuery(const QString& command, QString& text) {
    QString reply;
    if (!queryOrMessage(command, reply))
        return false;
    text = reply;
    return true;
}

} // namespace

// False means either a failed query or a name without a type. The second case shows no message
// here, and `reply` then holds the name that was not recognised.
bool IdentifyPhone(int32_t& phoneType, QString& reply) {
    reply.clear();
    phoneType = 0;
    QString model;
    if (!queryOrMessage(QStringLiteral("AT+CGMM"), model))
        return false;
    Sy.PhoneID = model;
    WriteDebugHeader();
    reply = model;

    const int modelType = PhoneTypeOfModel(model);
    if (modelType > 0) {
        phoneType = modelType;
        return true;
    }
    // Any other non-positive result goes straight to the alias for the model; only kAskProductName
    // costs a second query.
    if (modelType != kAskProductName) {
        phoneType = aliasOf(model);
        return phoneType != 0;
    }

    // Rx leaves the model reply in place when the handset answers with an error code.
    QString product = model;
    if (!query(QStringLiteral("AT^WPPN"), product)) {
        transferError(QStringLiteral("AT^WPPN\r"));
        reply = product;
        return false;
    }
    Sy.PhoneID = product;
    WriteDebugHeader();
    reply = product;
    const int productType = PhoneTypeOfProductName(product);
    if (productType > 0) {
        phoneType = productType;
        return true;
    }
    // The prefix keeps product names apart from models in the alias section: product "X" is looked
    // up as "BRUSSELS:X", model "X" as "X".
    phoneType = aliasOf(QStringLiteral("BRUSSELS:") + product);
    return phoneType != 0;
}

bool GetPhoneModelText(QString& text) {
    QString model;
    if (!queryOrMessage(QStringLiteral("AT+CGMM"), model))
        return false;
    text = model;
    if (!ModelTextNeedsProductName(model))
        return true;
    QString product;
    if (!queryOrMessage(QStringLiteral("AT^WPPN"), product))
        return false;
    // Model "A" with product "B" gives "A [B]". If the second query fails, `text` stays untouched
    // although the model is known.
    text = model + QStringLiteral(" [") + product + QLatin1Char(']');
    return true;
}

bool GetPhoneManufacturer(QString& text) {
    return simpleQuery(QStringLiteral("AT+CGMI"), text);
}
bool GetPhoneRevision(QString& text) {
    return simpleQuery(QStringLiteral("AT+CGMR"), text);
}
bool GetPhoneSerial(QString& text) {
    return simpleQuery(QStringLiteral("AT+CGSN"), text);
}

SignalReading GetSignalLevel() {
    QString reply;
    if (!query(QStringLiteral("AT+CSQ"), reply)) {
        queryFailed(reply, QStringLiteral("AT+CSQ"));
        return SignalReading{};
    }
    return ParseSignalReply(reply);
}

// A failed query also gives 0; callers that must tell the two apart use TryGetBatteryLevel.
int16_t GetBatteryLevel() {
    int16_t level = 0;
    TryGetBatteryLevel(level);
    return level;
}

bool TryGetBatteryLevel(int16_t& level) {
    QString reply;
    if (!query(QStringLiteral("AT+CBC"), reply)) {
        queryFailed(reply, QStringLiteral("AT+CBC"));
        level = 0;
        return false;
    }
    level = ParseBatteryReply(reply);
    return true;
}

bool GetPhoneClock(QDateTime& date) {
    QString reply;
    if (!query(QStringLiteral("AT+CCLK?"), reply, 2.0)) {
        queryFailed(reply, QStringLiteral("AT+CCLK?"));
        return false;
    }
    switch (ParseClockReply(reply, date)) {
    case ClockParse::Ok:
        return true;
    case ClockParse::NoComma:
        // The query itself succeeded here, so the box is shown directly instead of through
        // FailureText.
        MsgBox::show(QStringLiteral("Uhrzeit des Telefon konnte nicht ermittelt werden."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information, QString::fromLatin1(kAppName));
        return false;
    // An unusable reply of this kind returns false without a message.
    case ClockParse::Bad:
        break;
    }
    return false;
}
