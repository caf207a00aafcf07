#pragma once
// The running system's version: platform, version numbers, a version code and name,
// service pack, product type, suite mask, edition and the default language. Read-only,
// filled when the object is created.

#include <QLocale>
#include <QString>
#include <cstdint>

class cOsInfo {
public:
    // The version record (the extended form) and the language, as the system reports them.
    struct Record {
        int32_t Major = 0;
        int32_t Minor = 0;
        int32_t Build = 0;
        int32_t PlatformId = 0;
        QString CSDVersion; // service-pack text, at most 128 characters
        uint16_t ServicePackMajor = 0;
        uint16_t ServicePackMinor = 0;
        uint16_t SuiteMask = 0;
        uint8_t ProductType = 0;
        uint16_t LangID = 0;
        QString Language;
    };

    // Reads the running system.
    cOsInfo();
    // Takes a record as given; the extended fields count only where the system would have
    // answered them.
    explicit cOsInfo(const Record& record);

    uint16_t LangID() const { return m_rec.LangID; }
    QString Language() const { return m_rec.Language; }
    int32_t Platform() const { return m_rec.PlatformId; }
    int32_t Version() const;
    QString Name() const;
    int32_t Major() const { return m_rec.Major; }
    int32_t Minor() const { return m_rec.Minor; }
    int32_t Revision() const;
    QString ServicePack() const;
    uint16_t ServicePackMajor() const { return m_rec.ServicePackMajor; }
    uint16_t ServicePackMinor() const { return m_rec.ServicePackMinor; }
    int32_t ProductType() const { return m_rec.ProductType; }
    int32_t SuiteMask() const { return m_rec.SuiteMask; }
    int32_t Edition() const;

    // The Windows language id of a locale (0 when it has none) and its name.
    static uint16_t LangIdOf(const QLocale& locale);
    static QString LanguageNameOf(const QLocale& locale);

private:
    Record m_rec;
};
