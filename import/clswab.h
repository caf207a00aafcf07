#pragma once
// Reads every contact of the address book into memory (through the AddressBook library),
// keeping the fields the import uses, and reports its progress by signals.

#include "addressbook.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

struct WabContact {
    int32_t Index = 0;
    QString GivenName;
    QString MiddleName;
    QString Surname;
    QString DisplayName;
    QString NickName;
    QDate Birthday;
    bool HasBirthday = false;
    QString Email1;
    QString Email2;
    QString HomeStreet;
    QString HomeCity;
    QString HomePostalCode;
    QString HomeCountry;
    QString HomePhone;
    QString HomeFax;
    QString MobilePhone;
    QString HomePage;
    QString Company;
    QString BusinessStreet;
    QString BusinessCity;
    QString BusinessPostalCode;
    QString BusinessCountry;
    QString BusinessPhone;
    QString BusinessFax;
    QString BusinessHomePage;
};

// One property value: a text, a date, or a failed read.
struct PropValue {
    enum class Kind { Failed, Text, Date };
    Kind kind = Kind::Failed;
    QString text;
    QDate date;
};

// Calendar date (UTC) of a FILETIME; false beyond the year 9999.
bool FileTimeToDate(uint64_t fileTime, QDate& date);
QString TrimTrailingNulls(const QString& text);

class clsWab : public QObject {
    Q_OBJECT
public:
    explicit clsWab(QObject* parent = nullptr);
    ~clsWab() override;

    int16_t ContactCount() const;
    bool OpenWab();
    void CloseWap();
    bool LoadContacts(int32_t& count);
    bool GetContact(int32_t index, WabContact& contact) const;

    // The value of one property of contact `contact` (its Index picks the entry).
    PropValue PropValueToString(const WabContact& contact, uint32_t tag);

signals:
    void BusyStart();
    void Busy(int32_t lngMax, int32_t lngAct);
    void BusyEnd();

private:
    void ReadContactProps(WabContact& contact);
    void freeEntries();

    bool m_open = false;
    bool m_entriesHeld = false;
    int32_t m_handle = 0;
    QList<WabContact> m_contacts;
};
