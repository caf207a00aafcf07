#pragma once
// The melody list and ringtone assignment replies of phone types 2-4, and the commands that
// ask for and set them. Pure functions: the ringtone page and the fuzzer both use them.

#include "settings/sy.h"

#include <QString>
#include <QVector>

// The four events a melody and a volume are assigned to, in the order they are read.
enum class RingtoneEvent { Wrex, Wrin, Wrap, Wral };
inline constexpr int kRingtoneEvents = 4;

// "WREX", "WRIN", "WRAP", "WRAL".
QString RingtoneEventName(RingtoneEvent event);
// The melody-list command of a phone type, with its CR; "" for types other than 2-4.
QString SoundListCommand(int phoneType);
// "AT^WREX?" and twins, with CR.
QString RingtoneQueryCommand(RingtoneEvent event);
// "AT^WRAL=<code>,<volume>" and twins, with CR.
QString RingtoneSetCommand(RingtoneEvent event, const QString& code, int volume);

// Reads every "^WFFO:" line of a melody-list reply into entries 1..n (the caller's vector
// gets the placeholder first). False when a line has under six items or items 4 and 5 are
// no numbers: such a list is not taken at all.
bool ParseSoundList(const QString& reply, QVector<SoundTableEntry>& entries);
// "^WREX: <id>,<vol>" for the event: false without two numbers or with a volume outside 0-6.
bool ParseRingtoneSetting(const QString& reply, RingtoneEvent event, RingtoneSetting& setting);
