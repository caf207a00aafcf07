#pragma once
// Sound conversion for upload: a WAV or MP3 file becomes the handset's G.722 sound file.
// SoX makes raw 32 kHz mono 8-bit signed samples, the encoder g722enc encodes them, and the
// first byte of every byte pair of its output becomes the destination.

#include "text/statussink.h"

#include <QString>
#include <cstdint>

// The helper programs, by absolute path. Tests may point them elsewhere.
struct SoundHelpers {
    QString sox;     // "" = /usr/bin/sox
    QString encoder; // "" = g722enc in the program folder (Sy.Paths.Exe)
};
SoundHelpers& soundHelpers();
QString SoxProgram();
QString G722EncoderProgram();

// `workDir` holds the working files (<base>.raw, <base>.722; base = the destination's name
// cut before its first "."). `trimSeconds` 0 keeps the whole sound. True only when both
// helpers ended with status 0, the raw file is not empty, the encoder's output is not
// empty and of even length, and the destination was written. Steps go to `ui`'s status and
// gauge; the window is busy while the encoder runs.
bool ConvertSoundG722(const QString& source, const QString& destination, const OperationSinks& ui,
                      int16_t trimSeconds, const QString& workDir);
