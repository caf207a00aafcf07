#pragma once
// Preview rows from the address book's contacts: one row per chosen kind of number with a
// name built by the user's rule (one-number preview), or one row per contact (vCard
// preview). Names and e-mails pass the name filter like file cells.

#include "clswab.h"
#include "importrules.h"
#include "text/statussink.h"

#include <array>

struct WabNameRule {
    bool process = true;
    uint32_t field1 = AddressBook::Tag::Surname; // -1 (0xFFFFFFFF): not used
    uint32_t field2 = AddressBook::Tag::GivenName;
    QString count1 = "15";
    QString count2 = "01";
    QString middle = ", ";
    QString end;
};

struct WabOptions {
    std::array<WabNameRule, 5> rules; // home, mobile, home fax, business, business fax
    bool birthdays = true;
    QString birthdayTime = "10:00";
    std::array<uint32_t, 6> vcfFields{
        AddressBook::Tag::Surname,       AddressBook::Tag::GivenName,
        AddressBook::Tag::HomePhone,     AddressBook::Tag::MobilePhone,
        AddressBook::Tag::BusinessPhone, AddressBook::Tag::ContactEmails};
    bool vcfBirthdays = true;
    QString vcfBirthdayTime = "10:00";
};

inline constexpr uint32_t kNoField = 0xFFFFFFFFu;

// The field a tag names; the two e-mail tags pick the first (0x3A56101E) and the second
// (0x3003001E) address.
QString GetWabFieldByTag(const WabContact& contact, uint32_t tag);
QString BuildNameFromWab(const WabContact& contact, const WabNameRule& rule);
// Both builders report "Einträge werden erzeugt..." to `status` (may be null) before the
// first row.
QList<PreviewRow> FillPreviewFromWab(const QList<WabContact>& contacts, const WabOptions& options,
                                     StatusSink* status = nullptr);
QList<PreviewRow> FillVcfListFromWab(const QList<WabContact>& contacts, const WabOptions& options,
                                     StatusSink* status = nullptr);
