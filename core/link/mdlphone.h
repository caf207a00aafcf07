#pragma once
// Identifying the connected handset and the small status queries of the main window.
// Each sends one AT command and reads the reply; a failed exchange shows its message.

#include "link/phonereplies.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// Decides Sy.PhoneType's value from AT+CGMM, AT^WPPN and the [Alias] section. `reply` is
// the last identification reply.
bool IdentifyPhone(int32_t& phoneType, QString& reply);
bool GetPhoneModelText(QString& text);
bool GetPhoneManufacturer(QString& text);
bool GetPhoneRevision(QString& text);
bool GetPhoneSerial(QString& text);
SignalReading GetSignalLevel();
int16_t GetBatteryLevel();
// As GetBatteryLevel, but a failed exchange is told apart from an empty battery.
bool TryGetBatteryLevel(int16_t& level);
bool GetPhoneClock(QDateTime& date);
