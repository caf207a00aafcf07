/*
 * Copies the address book entries into a list of WabContact, so that contacts can be fetched
 * without going back to the library. OpenWab has to succeed before LoadContacts, which walks the
 * entries and lets ReadContactProps sort each property into its field; PropValueToString does the
 * reading by property type. The handle and the entries held by the library are given back by
 * CloseWap, while the loaded contacts stay available through GetContact.
 */
#include "clswab.h"

#include <QDateTime>

namespace {

// The pointer leads into the given contact, so it is valid only as long as that contact is. Null
// means the tag is no plain text field; birthday and e-mail tags are handled by ReadContactProps.
QString* textField(WabContact& c, uint32_t tag) {
    using namespace AddressBook::Tag;
    switch (tag) {
    case GivenName:
        return &c.GivenName;
    case MiddleName:
        return &c.MiddleName;
    case Surname:
        return &c.Surname;
    case DisplayName:
        return &c.DisplayName;
    case NickName:
        return &c.NickName;
    case HomeStreet:
        return &c.HomeStreet;
    case HomeCity:
        return &c.HomeCity;
    case HomePostalCode:
        return &c.HomePostalCode;
    case HomeCountry:
        return &c.HomeCountry;
    case HomePhone:
        return &c.HomePhone;
    case HomeFax:
        return &c.HomeFax;
    case MobilePhone:
        return &c.MobilePhone;
    case HomePage:
        return &c.HomePage;
    case Company:
        return &c.Company;
    case BusinessStreet:
        return &c.BusinessStreet;
    case BusinessCity:
        return &c.BusinessCity;
    case BusinessPostalCode:
        return &c.BusinessPostalCode;
    case BusinessCountry:
        return &c.BusinessCountry;
    case BusinessPhone:
        return &c.BusinessPhone;
    case BusinessFax:
        return &c.BusinessFax;
    case BusinessHomePage:
        return &c.BusinessHomePage;
    default:
        return nullptr;
    }
}

} // namespace

// A FILETIME counts steps of 100 nanoseconds from 1601, so dividing by ten million gives seconds,
// and 11644473600 is the distance to 1970. 116444736000000000 thus becomes second 0, 1 January
// 1970. The date is left untouched on failure.
bool FileTimeToDate(uint64_t fileTime, QDate& date) {
    const qint64 seconds = qint64(fileTime / 10000000ULL) - 11644473600LL;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!utc.isValid() || utc.date().year() > 9999)
        return false;
    date = utc.date();
    return true;
}

// Only nulls at the end go; one inside the text stays.
QString TrimTrailingNulls(const QString& text) {
    QString out = text;
    while (!out.isEmpty() && out.back() == QChar(0))
        out.chop(1);
    return out;
}

clsWab::clsWab(QObject* parent) : QObject(parent) {}

clsWab::~clsWab() = default;

// The cap is applied before the count is narrowed to 16 bits.
int16_t clsWab::ContactCount() const {
    return int16_t(std::min<qsizetype>(m_contacts.size(), AddressBook::kMaxEntries));
}

// A second call while open returns false and keeps the present handle.
bool clsWab::OpenWab() {
    if (m_open)
        return false;
    m_open = AddressBook::Library::instance().open(m_handle);
    return m_open;
}

// The flag makes repeated calls harmless, so both reloading and closing can call this.
void clsWab::freeEntries() {
    if (m_entriesHeld) {
        AddressBook::Library::instance().freeEntries(m_handle);
        m_entriesHeld = false;
    }
}

void clsWab::CloseWap() {
    if (!m_open)
        return;
    // The entries must go first, because freeing them needs the open handle.
    freeEntries();
    AddressBook::Library::instance().close(m_handle);
    m_open = false;
}

// Once BusyStart is out, both ways of returning emit BusyEnd. When the book has no entries, the
// contacts loaded earlier and the caller's count stay unchanged.
bool clsWab::LoadContacts(int32_t& count) {
    if (!m_open)
        return false;
    AddressBook::Library& lib = AddressBook::Library::instance();
    emit BusyStart();
    freeEntries();
    const int32_t n = lib.numEntries(m_handle);
    if (n < 1) {
        emit BusyEnd();
        return false;
    }
    m_entriesHeld = true;
    const int32_t m = std::min(lib.getEntries(m_handle, n), n);
    QList<WabContact> contacts(std::max(m, 0));
    for (int32_t i = 1; i <= m; ++i) {
        // The maximum is one more than the number of contacts: with three, the steps are 1, 2 and
        // 3 of 4, each sent before its contact is read.
        emit Busy(m + 1, i);
        // Must be set before the properties are read, since it selects the library entry.
        contacts[i - 1].Index = i;
        ReadContactProps(contacts[i - 1]);
    }
    // Replaced only after the loop, so a slot connected to Busy still sees the previous list.
    m_contacts = contacts;
    count = m;
    emit BusyEnd();
    return true;
}

// The index counts from 1. Outside the list the caller gets an empty contact, not its old content.
bool clsWab::GetContact(int32_t index, WabContact& contact) const {
    contact = WabContact();
    if (index < 1 || index > m_contacts.size())
        return false;
    contact = m_contacts.at(index - 1);
    return true;
}

void clsWab::ReadContactProps(WabContact& contact) {
    using namespace AddressBook::Tag;
    AddressBook::Library& lib = AddressBook::Library::instance();
    contact.HasBirthday = false;
    const int32_t count = lib.numProps(m_handle, contact.Index);
    for (int32_t p = 0; p < count; ++p) {
        const uint32_t tag = lib.propTag(m_handle, contact.Index, p);
        QString* field = textField(contact, tag);
        const bool email = tag == EmailAddress || tag == ContactEmails;
        // Unused tags are skipped before their value is fetched.
        if (!field && !email && tag != Birthday)
            continue;
        const PropValue value = PropValueToString(contact, tag);
        if (tag == Birthday) {
            contact.HasBirthday = value.kind == PropValue::Kind::Date;
            if (contact.HasBirthday)
                contact.Birthday = value.date;
            continue;
        }
        // A failed read leaves the field as it was.
        if (value.kind != PropValue::Kind::Text)
            continue;
        if (field) {
            *field = value.text;
            continue;
        }
        // Several addresses arrive joined by a bar: "a|b|c" sets Email1 to a and Email2 to b, and
        // c is dropped. A single address leaves Email2 alone.
        if (!value.text.contains(u'|')) {
            contact.Email1 = value.text;
        } else {
            const QStringList parts = value.text.split(u'|');
            contact.Email1 = parts.value(0);
            contact.Email2 = parts.value(1);
        }
    }
}

// The type is taken from the tag itself. The result starts as Failed, so each early return reports
// a failed read, as does a type not listed here.
PropValue clsWab::PropValueToString(const WabContact& contact, uint32_t tag) {
    AddressBook::Library& lib = AddressBook::Library::instance();
    const int32_t entry = contact.Index;
    PropValue result;
    switch (AddressBook::Library::propType(tag)) {
    case AddressBook::PT_STRING8: {
        QString text;
        if (!lib.getString(m_handle, entry, tag, text))
            return result;
        result.kind = PropValue::Kind::Text;
        result.text = TrimTrailingNulls(text);
        return result;
    }
    case AddressBook::PT_MV_STRING8: {
        int32_t count = 0;
        if (!lib.mvCount(m_handle, entry, tag, count))
            return result;
        QString gathered;
        for (int32_t k = 1; k <= count; ++k) {
            QString value;
            // One unreadable value discards those already gathered.
            if (!lib.mvData(m_handle, entry, tag, k - 1, value))
                return PropValue();
            gathered += u'|' + TrimTrailingNulls(value);
        }
        result.kind = PropValue::Kind::Text;
        // Drops the bar in front of the first value; with no values the result is an empty text,
        // not a failure.
        result.text = gathered.mid(1);
        return result;
    }
    case AddressBook::PT_SYSTIME: {
        uint64_t fileTime = 0;
        if (!lib.sysTime(m_handle, entry, tag, fileTime))
            return result;
        if (!FileTimeToDate(fileTime, result.date))
            return result;
        result.kind = PropValue::Kind::Date;
        return result;
    }
    default:
        return result;
    }
}
