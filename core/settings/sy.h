#pragma once
// The system record: paths, platform data, port settings and the handset's identity for
// the whole run. One global, filled by the start-up steps and the handset search.

#include <QString>
#include <QVector>
#include <cstdint>

struct SyPaths {
    QString Exe;            // program folder, no trailing separator
    QString Storage;        // storage folder, no trailing separator
    QString DefUserExpRoot; // default folder of the file dialogs
};

// The version record as the platform's version query fills it.
struct OsVersionRecord {
    int32_t dwOSVersionInfoSize = 0;
    int32_t dwMajorVersion = 0;
    int32_t dwMinorVersion = 0;
    int32_t dwBuildNumber = 0;
    int32_t dwPlatformId = 0;
    QString szCSDVersion; // at most 128 characters
};

struct SoundTableEntry {
    QString Name;
    QString Item3;
    int32_t Item4 = 0;
    int32_t Id = 0;
};

struct RingtoneSetting {
    int32_t ID = 0;
    int32_t Vol = 0;
};

struct SystemRecord {
    SyPaths Paths;
    QString Date;
    OsVersionRecord OS;
    int32_t OSClass = 0;
    int32_t ScreenX = 0;
    int32_t ScreenY = 0;
    int32_t PixelX = 0;
    int32_t PixelY = 0;
    QString PrgVersion;
    int16_t ComNo = 0;
    QString ComSettings;
    int32_t PhoneType = 0;
    QString PhoneID;
    QString PhoneSVN;
    QVector<SoundTableEntry> Sounds{SoundTableEntry{}}; // element 0 is a placeholder
    RingtoneSetting Wrex;
    RingtoneSetting Wrin;
    RingtoneSetting Wrap;
    RingtoneSetting Wral;
    bool blnTxLfTermina = false;
    QString StrStCom;
};

extern SystemRecord Sy;
extern bool DebugMode;

// The program version the INI's "Version" key is compared with.
inline constexpr const char* kPrgVersion = "1.9.5";
inline constexpr const char* kBuildDate = "12.01.2024";
inline constexpr const char* kAppName = "Korvo";
