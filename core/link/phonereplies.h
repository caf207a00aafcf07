#pragma once
// The handset's identification tables and the parsers of the identification and status
// replies. Pure functions: the queries of mdlphone use them, and so does the fuzzer.

#include <QDateTime>
#include <QString>
#include <cstdint>

// The signal reading: level 0..99 for the standard range and a text "-- <magnitude> dBm".
struct SignalReading {
    int16_t Level = 0;
    QString Text;
};

// Phone type of a model reply (AT+CGMM): 1..4; kAskProductName for the families that
// need the product-name reply; 0 for any other reply.
inline constexpr int kAskProductName = -1;
int PhoneTypeOfModel(const QString& modelReply);
// Phone type of a whole product-name reply (AT^WPPN); 0 when the table lacks it.
int PhoneTypeOfProductName(const QString& productReply);
// The families whose model text the product name completes.
bool ModelTextNeedsProductName(const QString& modelReply);

// Splits "^WPPN: <n>,<name>" and checks that the name is n characters long.
bool ParseWPPN(QString reply, QString& name);

// An [Alias] key made from a handset reply: control characters cannot be part of a key.
QString AliasKey(const QString& reply);
// A stored alias value counts only when it is exactly one of 1..13; else 0.
int AliasPhoneType(double value);

// "+CSQ: <rssi>,<ber>". rssi 99 (not known) reads as level 0 with the text "--".
SignalReading ParseSignalReply(const QString& reply);
// "+CBC: <status>,<charge>"; 0 when the reply cannot be read.
int16_t ParseBatteryReply(const QString& reply);

enum class ClockParse { Ok, NoComma, Bad };
// "+CCLK: "yy/MM/dd,hh:mm:ss[+-zz]"": the time-zone suffix is read and ignored.
ClockParse ParseClockReply(const QString& reply, QDateTime& date);
