/*
 * Turns address book contacts into preview rows for the two kinds of import. The one-number
 * builder makes a row for each switched-on, non-empty number of a contact and composes its name by
 * that number's own rule; the vCard builder makes exactly one row per contact from six chosen
 * fields. Both go through GetWabFieldByTag, where an unknown or unused tag yields an empty text,
 * and both filter names and numbers before storing them.
 */
#include "wabrows.h"

#include "text/mdlkonverter.h"

namespace {

bool isNameTag(uint32_t tag) {
    using namespace AddressBook::Tag;
    return tag == Surname || tag == GivenName || tag == MiddleName || tag == DisplayName ||
           tag == NickName || tag == Company;
}

// A count that is no whole number >= 1 counts as its default.
int countOf(const QString& text, int fallback) {
    // "01" counts as 1.
    return IsPositiveInteger(text) ? text.toInt() : fallback;
}

// The numeric value of the characters at [from, from + length) (0 when none).
int partValue(const QString& text, int from, int length) {
    bool ok = false;
    const int v = text.mid(from, length).trimmed().toInt(&ok);
    return ok ? v : 0;
}

void reportBuilding(StatusSink* status) {
    SetStatus(status, QStringLiteral("Einträge werden erzeugt..."));
}

} // namespace

QString GetWabFieldByTag(const WabContact& c, uint32_t tag) {
    using namespace AddressBook::Tag;
    switch (tag) {
    case Surname:
        return c.Surname;
    case GivenName:
        return c.GivenName;
    case MiddleName:
        return c.MiddleName;
    case DisplayName:
        return c.DisplayName;
    case NickName:
        return c.NickName;
    case Company:
        return c.Company;
    case HomePhone:
        return c.HomePhone;
    case MobilePhone:
        return c.MobilePhone;
    case BusinessPhone:
        return c.BusinessPhone;
    case ContactEmails:
        return c.Email1;
    case EmailAddress:
        return c.Email2;
    default:
        return QString();
    }
}

QString BuildNameFromWab(const WabContact& contact, const WabNameRule& rule) {
    // Just the six name tags count here. A number tag, an e-mail tag or kNoField leaves its part
    // of the name empty.
    const QString f1 = isNameTag(rule.field1) ? GetWabFieldByTag(contact, rule.field1) : QString();
    const QString f2 = isNameTag(rule.field2) ? GetWabFieldByTag(contact, rule.field2) : QString();
    // Filtering comes before cutting, so dropped characters do not use up the count. With counts
    // "15" and "01", middle ", " and end " P", Meier and Eva become "Meier, E P". The middle and
    // end texts are added as they are, even when a field is empty.
    return FilterNameText(f1).left(countOf(rule.count1, 15)) + rule.middle +
           FilterNameText(f2).left(countOf(rule.count2, 1)) + rule.end;
}

QList<PreviewRow> FillPreviewFromWab(const QList<WabContact>& contacts, const WabOptions& options,
                                     StatusSink* status) {
    reportBuilding(status);
    QList<PreviewRow> rows;
    for (const WabContact& c : contacts) {
        const QString numbers[5] = {c.HomePhone, c.MobilePhone, c.HomeFax, c.BusinessPhone,
                                    c.BusinessFax};
        // Index of the contact's newest row, or -1 while it has none. The birthday goes on that
        // one row, so a contact with three numbers gets one anniversary instead of three, and a
        // contact without rows gets none.
        int last = -1;
        for (int k = 0; k < 5; ++k) {
            if (!options.rules[k].process || numbers[k].isEmpty())
                continue;
            PreviewRow row;
            row.cells[0] = BuildNameFromWab(c, options.rules[k]);
            row.cells[1] = FilterNumberText(numbers[k]);
            rows << row;
            last = int(rows.size()) - 1;
        }
        if (options.birthdays && c.HasBirthday && last >= 0) {
            const QDateTime at(c.Birthday, QTime(0, 0));
            // Hours are read at position 0 and minutes at position 3: "10:30" adds 36000 + 1800
            // seconds to midnight. An unreadable part adds nothing.
            const QDateTime when = at.addSecs(qint64(partValue(options.birthdayTime, 0, 2)) * 3600 +
                                              qint64(partValue(options.birthdayTime, 3, 2)) * 60);
            rows[last].cells[2] = when.toString(QStringLiteral("dd.MM  HH:mm"));
        }
    }
    return rows;
}

QList<PreviewRow> FillVcfListFromWab(const QList<WabContact>& contacts, const WabOptions& options,
                                     StatusSink* status) {
    reportBuilding(status);
    QList<PreviewRow> rows;
    rows.reserve(contacts.size());
    for (const WabContact& c : contacts) {
        PreviewRow row;
        // Cells 0 to 5 match vcfFields one to one. A contact gets its row even when fields are
        // empty.
        row.cells[0] = FilterNameText(GetWabFieldByTag(c, options.vcfFields[0]));
        row.cells[1] = FilterNameText(GetWabFieldByTag(c, options.vcfFields[1]));
        for (int i = 2; i <= 4; ++i)
            row.cells[i] = FilterNumberText(GetWabFieldByTag(c, options.vcfFields[i]));
        row.cells[5] = FilterNameText(GetWabFieldByTag(c, options.vcfFields[5]));
        if (options.vcfBirthdays && c.HasBirthday)
            row.cells[6] = c.Birthday.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1String("  ") +
                           options.vcfBirthdayTime;
        rows << row;
    }
    return rows;
}
