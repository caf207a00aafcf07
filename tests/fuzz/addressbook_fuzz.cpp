// vCard files as the address book reads them: any bytes give entries whose texts fit the
// buffer, and every birthday is a whole day.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "addressbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QList<AddressBook::Entry> entries = AddressBook::ParseVcards(bytes);
    if (entries.size() > AddressBook::kMaxEntries)
        std::abort();
    for (const AddressBook::Entry& entry : entries) {
        for (const AddressBook::Property& p : entry) {
            for (const QString& t : p.texts) {
                if (t.size() > AddressBook::kMaxText)
                    std::abort();
            }
            if (p.tag == AddressBook::Tag::Birthday && p.fileTime % (86400ULL * 10000000ULL) != 0)
                std::abort();
        }
    }
    return 0;
}
