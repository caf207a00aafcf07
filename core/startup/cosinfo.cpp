/*
 * Turns the version record of the running system, or one handed in, into a version code, a name,
 * an edition and a Windows language id. Both constructors end in the one that takes a record,
 * which sets the extended fields to 0 where they do not count, and the getters work from that
 * adjusted record alone. Name follows from Version's code, and Edition from fields that this step
 * may have set to 0.
 */
#include "cosinfo.h"

#include "osinfo.h"

namespace {

// LangIdOf takes the first row that fits, so a language's AnyTerritory row must stand after its
// rows with a territory; placed before them, it would hide them.
struct LangRow {
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's default
    uint16_t id;
};

// Windows language ids: primary language in the low ten bits, sub-language above.
const LangRow kLangIds[] = {
    {QLocale::German, QLocale::Germany, 0x0407},
    {QLocale::German, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::Austria, 0x0C07},
    {QLocale::German, QLocale::Luxembourg, 0x1007},
    {QLocale::German, QLocale::Liechtenstein, 0x1407},
    {QLocale::German, QLocale::AnyTerritory, 0x0407},
    {QLocale::English, QLocale::UnitedStates, 0x0409},
    {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::Australia, 0x0C09},
    {QLocale::English, QLocale::Canada, 0x1009},
    {QLocale::English, QLocale::NewZealand, 0x1409},
    {QLocale::English, QLocale::Ireland, 0x1809},
    {QLocale::English, QLocale::AnyTerritory, 0x0409},
    {QLocale::French, QLocale::France, 0x040C},
    {QLocale::French, QLocale::Belgium, 0x080C},
    {QLocale::French, QLocale::Canada, 0x0C0C},
    {QLocale::French, QLocale::Switzerland, 0x100C},
    {QLocale::French, QLocale::Luxembourg, 0x140C},
    {QLocale::French, QLocale::AnyTerritory, 0x040C},
    {QLocale::Italian, QLocale::Switzerland, 0x0810},
    {QLocale::Italian, QLocale::AnyTerritory, 0x0410},
    {QLocale::Spanish, QLocale::Mexico, 0x080A},
    {QLocale::Spanish, QLocale::AnyTerritory, 0x0C0A},
    {QLocale::Dutch, QLocale::Belgium, 0x0813},
    {QLocale::Dutch, QLocale::AnyTerritory, 0x0413},
    {QLocale::Portuguese, QLocale::Portugal, 0x0816},
    {QLocale::Portuguese, QLocale::AnyTerritory, 0x0416},
    {QLocale::Danish, QLocale::AnyTerritory, 0x0406},
    {QLocale::Swedish, QLocale::AnyTerritory, 0x041D},
    {QLocale::NorwegianBokmal, QLocale::AnyTerritory, 0x0414},
    {QLocale::Finnish, QLocale::AnyTerritory, 0x040B},
    {QLocale::Polish, QLocale::AnyTerritory, 0x0415},
    {QLocale::Czech, QLocale::AnyTerritory, 0x0405},
    {QLocale::Hungarian, QLocale::AnyTerritory, 0x040E},
    {QLocale::Greek, QLocale::AnyTerritory, 0x0408},
    {QLocale::Turkish, QLocale::AnyTerritory, 0x041F},
    {QLocale::Russian, QLocale::AnyTerritory, 0x0419},
};

// "Service Pack 6": its 14th character is the number.
int servicePackDigit(const QString& csd) {
    // Shorter text, such as an empty one, has no 14th character to read and counts as service pack
    // 0. So does text with something other than a digit there.
    if (csd.size() < 14)
        return 0;
    const QChar c = csd.at(13);
    return c.isDigit() ? c.digitValue() : 0;
}

} // namespace

uint16_t cOsInfo::LangIdOf(const QLocale& locale) {
    // German in Switzerland stops at 0x0807. German in Belgium has no row of its own and falls
    // through to the AnyTerritory row, 0x0407. A language without rows ends at 0.
    for (const LangRow& row : kLangIds) {
        if (row.language == locale.language() &&
            (row.territory == QLocale::AnyTerritory || row.territory == locale.territory()))
            return row.id;
    }
    return 0;
}

QString cOsInfo::LanguageNameOf(const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return QString();
    const QString language = locale.nativeLanguageName();
    const QString territory = locale.nativeTerritoryName();
    // With no territory name the language stands alone, so no empty brackets appear.
    if (language.isEmpty() || territory.isEmpty())
        return language;
    return language + QStringLiteral(" (") + territory + QLatin1Char(')');
}

cOsInfo::cOsInfo() {
    const OsInfo::Version v = OsInfo::query();
    // The values go into a plain record and then through the other constructor, so the rule for
    // the extended fields stands in one place.
    Record r;
    r.Major = v.major;
    r.Minor = v.minor;
    r.Build = v.build;
    r.PlatformId = v.platformId;
    r.CSDVersion = v.csd.left(128);
    // Linux answers no extended fields: they stay 0.
    const QLocale system = QLocale::system();
    r.LangID = LangIdOf(system);
    r.Language = LanguageNameOf(system);
    *this = cOsInfo(r);
}

cOsInfo::cOsInfo(const Record& record) : m_rec(record) {
    // Platform 2 with version 4 and "Service Pack 6" keeps the four fields; with "Service Pack 5"
    // they become 0, as they do on platform 1 whatever its version.
    const bool extended =
        m_rec.PlatformId == 2 &&
        (m_rec.Major >= 5 || (m_rec.Major == 4 && servicePackDigit(m_rec.CSDVersion) >= 6));
    if (!extended) {
        m_rec.ServicePackMajor = 0;
        m_rec.ServicePackMinor = 0;
        m_rec.SuiteMask = 0;
        m_rec.ProductType = 0;
    }
}

int32_t cOsInfo::Version() const {
    const int32_t major = m_rec.Major;
    const int32_t minor = m_rec.Minor;
    if (m_rec.PlatformId == 1 && major == 4) {
        switch (minor) {
        case 0:
            return 1;
        case 10:
            return 2;
        case 90:
            return 3;
        default:
            return 0;
        }
    }
    if (m_rec.PlatformId == 2) {
        if (major == 3 && minor == 51)
            return 4;
        if (major == 4)
            return 5;
        // 5.0, 5.1 and 5.2 give 6, 7 and 8. The bounds keep other minor numbers from running into
        // a neighbour's code: 5.3 would otherwise give 9.
        if (major == 5 && minor >= 0 && minor <= 2)
            return 6 + minor;
        if (major == 6)
            return 9;
    }
    return 0;
}

QString cOsInfo::Name() const {
    switch (Version()) {
    case 1:
        return QStringLiteral("Windows 95");
    case 2:
        return QStringLiteral("Windows 98");
    case 3:
        return QStringLiteral("Windows Me");
    case 4:
        return QStringLiteral("Windows NT 3.51");
    case 5:
        return QStringLiteral("Windows NT 4.0");
    case 6:
        return QStringLiteral("Windows 2000");
    case 7:
        return QStringLiteral("Windows XP");
    case 8:
        return QStringLiteral("Windows Server 2003");
    case 9:
        return QStringLiteral("Windows Code Name \"Longhorn\"");
    default:
        return QString();
    }
}

int32_t cOsInfo::Revision() const {
    // On platform 1 only the low 16 bits count as the build: 0x040A08AE gives 0x08AE, which is
    // 2222.
    return m_rec.PlatformId == 1 ? (m_rec.Build & 0xFFFF) : m_rec.Build;
}

QString cOsInfo::ServicePack() const {
    // Text taken from a fixed-size buffer can hold a NUL with leftovers behind it; the result ends
    // before the first one.
    const int nul = m_rec.CSDVersion.indexOf(QChar(0));
    return nul < 0 ? m_rec.CSDVersion : m_rec.CSDVersion.left(nul);
}

// An object built from the running system gives 0 here, because its product type stays 0.
int32_t cOsInfo::Edition() const {
    switch (m_rec.ProductType) {
    case 1:
        return (m_rec.SuiteMask & 0x200) ? 1 : 2;
    case 2:
    case 3:
        // The bits are tried in this order and the first one set decides: a mask of 0x82 gives 4,
        // not 5.
        if (m_rec.SuiteMask & 0x2)
            return 4;
        if (m_rec.SuiteMask & 0x80)
            return 5;
        if (m_rec.SuiteMask & 0x400)
            return 6;
        return 3;
    default:
        return 0;
    }
}
