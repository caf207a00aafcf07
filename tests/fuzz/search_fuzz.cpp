// Replies of whatever answers on the chosen port, as the search uses them: the product
// name read from them, the model page's link made of them and the [Alias] key that maps
// them to a phone type. The link holds both texts whole (controls dropped) and nothing
// else; an alias stored under a reply's key is found again.
#include "link/mdlsearch.h"
#include "link/phonereplies.h"
#include "settings/settingsstore.h"
#include "text/cp1252.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// The scratch INI lives in memory where there is room and goes when the fuzzer ends.
struct ScratchFile {
    QString path = (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath()) +
                   QStringLiteral("/korvo_search_fuzz_%1.ini").arg(getpid());
    ~ScratchFile() { QFile::remove(path); }
};

void checkLink(const QString& productName, const QString& reply) {
    const QUrl url = ModelInfoUrl(productName, reply);
    if (!url.isValid() || url.scheme() != QLatin1String("https") ||
        url.host() != QUrl(kWebSite).host() || url.path() != QLatin1String("/modell.php"))
        std::abort();
    const QUrlQuery query(url);
    if (query.queryItems().size() != 2 ||
        query.queryItemValue(QStringLiteral("Modell"), QUrl::FullyDecoded) !=
            QLatin1Char('[') + AliasKey(productName) + QLatin1Char(']') ||
        query.queryItemValue(QStringLiteral("Details"), QUrl::FullyDecoded) !=
            QLatin1Char('[') + AliasKey(reply) + QLatin1Char(']'))
        std::abort();
    for (const char c : url.toEncoded()) {
        if (uint8_t(c) <= 0x20 || uint8_t(c) >= 0x7F)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const QString reply = cp1252::toUnicode(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QString productName;
    ParseWPPN(reply, productName);
    checkLink(productName, reply);

    // An alias of the reply reads back as its phone type, where an INI key can hold the
    // reply at all ("=" ends a key, blanks around it are not part of it, ";" and "#" begin
    // a comment, "[" a section).
    const QString key = AliasKey(reply.left(200));
    QFile::remove(scratch.path);
    const bool keyable = !key.contains(u'=') && key == key.trimmed() && !key.startsWith(u';') &&
                         !key.startsWith(u'#') && !key.startsWith(u'[');
    if (WriteIniNum(QStringLiteral("Alias"), key, 7, scratch.path) && keyable &&
        AliasPhoneType(ReadIniNum(QStringLiteral("Alias"), key, 0, scratch.path)) != 7)
        std::abort();
    return 0;
}
