#pragma once
// Uploads into the handset's current folder: which folders take uploads, the conversion of
// each chosen file (MIDI through quaver, WAV and MP3 to G.722), the memory check, the
// question before replacing a handset file, and the send. The handset side comes through
// FfsUploadHost, so the procedure runs without widgets.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

struct ProcessResult;

// What the current handset folder takes.
struct UploadFolderRule {
    bool accepted = false;
    QString filter;   // Qt form, extensions in any letter case
    int logoMode = 0; // 1 picture size, 3 clip size, 0 no pictures
};
UploadFolderRule UploadFolderRuleFor(const QString& dirAct, int phoneType);

// The message for a folder that takes no uploads.
QString NoUploadFolderText();

// A MIDI file as quaver writes it: "MThd" of length 12, one track, and a single "MTrk"
// that starts with the tempo event and fits the file.
bool IsValidQuaverOutput(const QByteArray& bytes);
// Whether a quaver run produced a usable output: exit 0, or 242 (a note still sounding at
// the end, the file complete), with a valid output file.
bool QuaverSucceeded(const ProcessResult& run, const QString& outputPath);
// The name a converted MIDI file is sent under: the first 12 characters of the name cut
// before its first ".", then ".mid".
QString MidiUploadName(const QString& path);
// The name a file is stored under on the handset (no "," or ";").
QString HandsetNameOf(const QString& path);

class FfsUploadHost {
public:
    virtual ~FfsUploadHost() = default;
    virtual bool isFileInActDir(const QString& handsetName) = 0;
    virtual bool del(const QString& handsetName) = 0;
    virtual bool putFile(const QString& path) = 0;
    // Free bytes asked from the handset just now (the gauge shows them); false on failure.
    virtual bool querySpaceFree(int64_t& freeBytes) = 0;
    virtual int64_t spaceTotal() const = 0;
    virtual bool convertSound(const QString& source, const QString& destination,
                              int16_t trimSeconds) = 0;
    virtual void listRefresh() = 0; // reads the listing again
    virtual void memAct() = 0;      // reads the gauge again
};

struct FfsUploadOptions {
    QString programFolder; // where quaver lives
    QString workDir;       // private to this upload
    int16_t trimSeconds = 0;
};

// MIDI files larger than this are not sent.
inline constexpr int64_t kMaxMidiUploadBytes = 32000;
// Seconds quaver may run.
inline constexpr double kQuaverTimeLimit = 30.0;

enum class FfsUploadEnd {
    Finished,      // all files handled; gauge and listing read again
    Stopped,       // ended after a failure or Cancel; what had to be read again was
    NoMemory,      // a file did not fit; nothing read again
    MissingHelper, // quaver missing; nothing read again
};

// Uploads `files` (as the panel returned them) one after the other.
FfsUploadEnd FfsUploadFiles(const QStringList& files, FfsUploadHost& host,
                            const FfsUploadOptions& options);
