#pragma once
// The address book as the import reads it: open, list the entries, and hand out each
// entry's properties by MAPI tag (texts, multi-texts, dates). Served from vCard files (a
// folder of .vcf files or one .vcf file); tests install the fake.
//
// Texts cross at most 499 characters long, as through the original 500-character buffers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace AddressBook {

inline constexpr uint32_t PT_STRING8 = 0x001E;
inline constexpr uint32_t PT_SYSTIME = 0x0040;
inline constexpr uint32_t PT_MV_STRING8 = 0x101E;
inline constexpr int kMaxText = 499;
inline constexpr int kMaxEntries = 32767;
inline constexpr qint64 kMaxVcardFileBytes = 256LL * 1024 * 1024;

// MAPI tags the vCard reader produces.
namespace Tag {
inline constexpr uint32_t DisplayName = 0x3001001E;
inline constexpr uint32_t EmailAddress = 0x3003001E;
inline constexpr uint32_t GivenName = 0x3A06001E;
inline constexpr uint32_t BusinessPhone = 0x3A08001E;
inline constexpr uint32_t HomePhone = 0x3A09001E;
inline constexpr uint32_t Surname = 0x3A11001E;
inline constexpr uint32_t Company = 0x3A16001E;
inline constexpr uint32_t MobilePhone = 0x3A1C001E;
inline constexpr uint32_t BusinessFax = 0x3A24001E;
inline constexpr uint32_t HomeFax = 0x3A25001E;
inline constexpr uint32_t BusinessCountry = 0x3A26001E;
inline constexpr uint32_t BusinessCity = 0x3A27001E;
inline constexpr uint32_t BusinessStreet = 0x3A29001E;
inline constexpr uint32_t BusinessPostalCode = 0x3A2A001E;
inline constexpr uint32_t Birthday = 0x3A420040;
inline constexpr uint32_t MiddleName = 0x3A44001E;
inline constexpr uint32_t NickName = 0x3A4F001E;
inline constexpr uint32_t HomePage = 0x3A50001E;
inline constexpr uint32_t BusinessHomePage = 0x3A51001E;
inline constexpr uint32_t ContactEmails = 0x3A56101E;
inline constexpr uint32_t HomeCity = 0x3A59001E;
inline constexpr uint32_t HomeCountry = 0x3A5A001E;
inline constexpr uint32_t HomePostalCode = 0x3A5B001E;
inline constexpr uint32_t HomeStreet = 0x3A5D001E;
} // namespace Tag

// One property of an entry: texts (one, or several for a multi-text) or a FILETIME.
struct Property {
    uint32_t tag = 0;
    QStringList texts;
    uint64_t fileTime = 0;
    bool failRead = false;   // the fake's switch: every read of it fails
    int failValueIndex = -1; // the fake's switch: this value of a multi-text fails
};
using Entry = QList<Property>;

// The contacts of vCard text (2.1 with QUOTED-PRINTABLE and CHARSET, 3.0, 4.0; UTF-8 or
// UTF-16 with a byte-order mark; values without CHARSET as UTF-8 when valid, else
// Windows-1252).
QList<Entry> ParseVcards(const QByteArray& bytes);
// The .vcf files of a folder and its sub-folders (links to folders not followed), sorted by
// path; a path that is not a folder stands for itself.
QStringList VcardFiles(const QString& path);
// Whether any of those files holds a card.
bool HoldsCard(const QString& path);
// 00:00 UTC of a date as a FILETIME.
uint64_t FileTimeOfDate(int year, int month, int day);

// The operations the import calls, in the shape of the address-book library it was made for.
class Library {
public:
    virtual ~Library() = default;
    virtual bool open(int32_t& handle) = 0;
    virtual void close(int32_t handle) = 0;
    virtual int32_t numEntries(int32_t handle) = 0;
    // Fills up to n entry records (their numbers 1..m) and returns m.
    virtual int32_t getEntries(int32_t handle, int32_t n) = 0;
    virtual void freeEntries(int32_t handle) = 0;
    virtual int32_t numProps(int32_t handle, int32_t entry) = 0;
    virtual uint32_t propTag(int32_t handle, int32_t entry, int32_t index) = 0;
    static uint32_t propType(uint32_t tag) { return tag & 0xFFFF; }
    virtual bool getString(int32_t handle, int32_t entry, uint32_t tag, QString& value) = 0;
    virtual bool mvCount(int32_t handle, int32_t entry, uint32_t tag, int32_t& count) = 0;
    virtual bool mvData(int32_t handle, int32_t entry, uint32_t tag, int32_t index,
                        QString& value) = 0;
    virtual bool sysTime(int32_t handle, int32_t entry, uint32_t tag, uint64_t& fileTime) = 0;

    // The library in use; the vCard one unless a test installed another.
    static Library& instance();
    static void setInstance(Library* library); // not owned; nullptr restores the real one
};

// Entries held in memory: the vCard library fills it from files, tests fill it directly.
class MemoryLibrary : public Library {
public:
    bool open(int32_t& handle) override;
    void close(int32_t handle) override;
    int32_t numEntries(int32_t handle) override;
    int32_t getEntries(int32_t handle, int32_t n) override;
    void freeEntries(int32_t handle) override;
    int32_t numProps(int32_t handle, int32_t entry) override;
    uint32_t propTag(int32_t handle, int32_t entry, int32_t index) override;
    bool getString(int32_t handle, int32_t entry, uint32_t tag, QString& value) override;
    bool mvCount(int32_t handle, int32_t entry, uint32_t tag, int32_t& count) override;
    bool mvData(int32_t handle, int32_t entry, uint32_t tag, int32_t index,
                QString& value) override;
    bool sysTime(int32_t handle, int32_t entry, uint32_t tag, uint64_t& fileTime) override;

    QList<Entry> entries;
    bool openSucceeds = true;
    int opens = 0;
    int closes = 0;
    int frees = 0;

protected:
    // Called by open() before it answers; false fails the open.
    virtual bool load() { return openSucceeds; }

private:
    const Property* find(int32_t entry, uint32_t tag) const;
    int32_t m_filled = 0;
};

// The vCard files: a folder (see VcardFiles) or one .vcf file.
class VcardLibrary : public MemoryLibrary {
public:
    void setPath(const QString& path) { m_path = path; }
    QString path() const { return m_path; }
    // The files the last open could not read (not regular, over the cap, unreadable).
    QStringList skipped() const { return m_skipped; }

protected:
    bool load() override;

private:
    QString m_path;
    QStringList m_skipped;
};

// The real library (its path is set by the import before it opens the book).
VcardLibrary& Vcards();

} // namespace AddressBook
