#pragma once
// A handset that may still be in data mode: the crash marker stays set from the moment the
// data channel is switched on until it is switched off again.

#include <QString>

// The start-up check's request to unplug and plug in the handset, and what to do when it is
// still not found.
QString UnplugText();
bool DataChannelLeftOpen();
// The handset and line settings whose data channel is on. A marker that cannot be written
// (set or cleared) is noted in the debug log.
void SetCrashMarker(const QString& device, const QString& comSettings);
// Which key is cleared first: the client's close clears the device key first, the start
// window's check the COM key.
enum class MarkerKeyFirst { Device, Com };
// False when the INI file could not be written.
bool ClearCrashMarker(MarkerKeyFirst first);
// On a port opened again with the marker set: the data-channel close sequence before any AT
// command. True when the handset answers (the marker is cleared); false after the unplug
// text, told once for the operation.
bool EndLeftDataMode();
