#pragma once
// What the simulator program and obexcli take when no --phone-type is given, so that the
// one meets the other at its default line speed: a handset that speaks OBEX and answers
// at 115200 baud.

inline constexpr int kToolPhoneType = 8;
