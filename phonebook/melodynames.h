#pragma once
// Melody names as the lists show them and the codes the handset takes (phone types 1-4).
// "Melodie 1" to "Melodie 10" are the handset's built-in melodies; higher ids name melodies
// of the handset's own list (Sy.Sounds).

#include <QString>

// "Melodie <n>" for 1-10, else the name of the Sy.Sounds entry with that id (id 0: the
// placeholder, empty). A number nobody knows keeps its number.
QString GetSoundName(long number);
// The code to send for a melody name; empty when the name has none. Case counts.
QString GetSoundCode(const QString& name);
// The name a melody code read from the handset stands for (the inverse of GetSoundCode).
QString SoundNameFromCode(const QString& code);
