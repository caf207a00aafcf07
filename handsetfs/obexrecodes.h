#pragma once
// Result codes of the OBEX client and their German texts.

#include <QString>
#include <cstdint>

namespace recode {
// 0-255 are the handset's response byte; the program's own codes are negative.
inline constexpr int16_t TimeOut = -1;
inline constexpr int16_t Cancelled = -3;
inline constexpr int16_t LocalDeleteFailed = -4;
inline constexpr int16_t ProviderUnknown = -5;
// An answer that breaks the frame or header rules, or a number that is no number.
inline constexpr int16_t ProtocolError = -6;
// An object, listing or frame chain beyond the size limit.
inline constexpr int16_t TooLarge = -7;
// A local file could not be read or written.
inline constexpr int16_t LocalFileError = -8;
// A name that cannot go into a packet (too long for the packet size, or not allowed).
inline constexpr int16_t NameRefused = -9;
// The raw send failed; the serial layer has already told the user.
inline constexpr int16_t SendFailed = -11;
// The port went away while the client waited.
inline constexpr int16_t LinkLost = -13;
inline constexpr int16_t NoSwitchBack = -1212;
} // namespace recode

// The text of a result code.
QString ObexReCodeText(int16_t code);

// A status panel's text once the client has received `count` bytes of an answer: the count
// replaces the one a status ending in "..." showed before, or is appended; a closed channel's
// text stays. Both windows that show the client's progress take it from here.
QString BytesReceivedText(const QString& shown, qint64 count);
