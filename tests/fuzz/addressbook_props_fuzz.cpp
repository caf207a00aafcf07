// Address-book contacts whose properties hold anything: texts with NULs, characters outside
// the code page, '|', over-long values, failing reads, any date. The import reads them into
// contacts and preview rows; texts come out within their buffers, the vCard rows in the code
// page, and every cell in its layout.
#include "clswab.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"
#include "wabrows.h"

#include <QByteArray>
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace AddressBook::Tag;
const uint32_t kTags[] = {DisplayName,     EmailAddress, GivenName,      BusinessPhone, HomePhone,
                          Surname,         Company,      MobilePhone,    BusinessFax,   HomeFax,
                          BusinessCountry, BusinessCity, BusinessStreet, Birthday,      MiddleName,
                          NickName,        HomePage,     ContactEmails,  HomeCity,      HomeStreet,
                          0x3A56001E,      0x3A420003,   0x0037101E,     0x00000040};

// Records: a flag byte (tag, new entry, failing read, several values), a length, the bytes.
QList<AddressBook::Entry> entriesOf(const QByteArray& in) {
    QList<AddressBook::Entry> entries{{}};
    qsizetype i = 0;
    while (i + 2 <= in.size()) {
        const uint8_t flags = uint8_t(in[i]);
        const int length = uint8_t(in[i + 1]) * (flags & 0x80 ? 4 : 1);
        const QByteArray value = in.mid(i + 2, length);
        i += 2 + length;
        if (flags & 0x20)
            entries.append(AddressBook::Entry());
        AddressBook::Property p;
        p.tag = kTags[(flags & 0x1F) % std::size(kTags)];
        p.failRead = (flags & 0x60) == 0x60;
        const QString text = QString::fromUtf8(value);
        p.texts = flags & 0x40 ? text.split(u',') : QStringList{text};
        if (p.texts.size() > 2 && (flags & 0x10))
            p.failValueIndex = 1;
        std::memcpy(&p.fileTime, value.leftJustified(8, '\0').constData(), 8);
        entries.last().append(p);
    }
    return entries;
}

// Texts stay as the book holds them (the rows' name filter drops what the handset lacks
// later, as for file cells); only their length is capped.
void checkText(const QString& text) {
    if (text.size() > AddressBook::kMaxText)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    const QByteArray options(reinterpret_cast<const char*>(data), 6);
    AddressBook::MemoryLibrary library;
    library.entries =
        entriesOf(QByteArray(reinterpret_cast<const char*>(data + 6), qsizetype(size - 6)));
    AddressBook::Library::setInstance(&library);

    clsWab wab;
    int32_t count = 0;
    QList<WabContact> contacts;
    if (wab.OpenWab() && wab.LoadContacts(count)) {
        for (int32_t k = 1; k <= count; ++k) {
            WabContact c;
            if (!wab.GetContact(k, c))
                std::abort();
            for (const QString* t : {&c.GivenName, &c.Surname, &c.DisplayName, &c.NickName,
                                     &c.Company, &c.HomePhone, &c.MobilePhone, &c.BusinessPhone,
                                     &c.HomeFax, &c.BusinessFax, &c.HomeStreet, &c.HomePage})
                checkText(*t);
            if (c.HasBirthday && (!c.Birthday.isValid() || c.Birthday.year() > 9999))
                std::abort();
            contacts << c;
        }
    }
    wab.CloseWap();
    AddressBook::Library::setInstance(nullptr);

    WabOptions o;
    const QString time = QString::fromLatin1(options.left(5));
    o.birthdayTime = time;
    o.vcfBirthdayTime = QStringLiteral("10:00");
    for (int k = 0; k < 5; ++k) {
        o.rules[k].process = options[5] & (1 << k);
        o.rules[k].count1 = QString::number(int8_t(options[k]));
        o.rules[k].count2 = time.mid(k, 2);
        o.rules[k].field1 = kTags[uint8_t(options[k]) % std::size(kTags)];
        o.rules[k].field2 = k == 4 ? kNoField : kTags[uint8_t(options[k] >> 3) % std::size(kTags)];
    }
    static const QRegularExpression anniversary(QStringLiteral("^\\d\\d\\.\\d\\d  \\d\\d:\\d\\d$"));
    for (const PreviewRow& row : FillPreviewFromWab(contacts, o)) {
        if (FilterNumberText(row.cells[1]) != row.cells[1])
            std::abort();
        if (!row.cells[2].isEmpty() && !anniversary.match(row.cells[2]).hasMatch())
            std::abort();
    }
    const QList<PreviewRow> vcf = FillVcfListFromWab(contacts, o);
    if (vcf.size() != contacts.size())
        std::abort();
    for (const PreviewRow& row : vcf) {
        for (int i = 0; i < 6; ++i) {
            if (!cp1252::fits(row.cells[i]))
                std::abort();
        }
    }
    return 0;
}
