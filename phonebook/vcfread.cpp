/*
 * Fills the book from the handset in one session: counts first, then the whole phone book as one
 * text, which is split into cards and parsed into rows. The book is emptied before the session
 * opens, and a copy taken earlier brings it back if the link fails.
 */
#include "vcfread.h"

#include "clsmmc.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "timebase.h"
#include "vcfcoders.h"
#include "vcfwrite.h"

bool VcfReadAll(VcfBook& book, clsMmc& Mmc, const OperationSinks& ui) {
    // The client reports to the operation's sinks.
    const OperationReports reports(ui);
    const VcfBook before = book;
    book.clear();
    if (!Mmc.Online(0)) {
        VcfKeepAfterLoss(book, before);
        return false;
    }
    bool result = false;
    // The lambda lets an early return skip the remaining steps and still reach the shared ending:
    // restore, pause, Offline.
    [&] {
        VcfInfo info;
        if (!Mmc.VcfGetInfo(info))
            return;
        book.setCounts(QString::number(info.intKap), QString::number(info.intBelegt));
        QString text;
        if (!Mmc.VcxRead(0, text))
            return;
        if (text.isEmpty()) {
            result = true;
            return;
        }
        int k = 0;
        // With 100 entries reported, 101 separators pass, since 101 - 1 = 100; 99 separators give
        // 98 and bring up the question.
        const QStringList pieces = VcfSplitCards(text, &k);
        // The text begins with the owner's own card, which the handset does not count.
        if (k >= 1 && k - 1 != info.intBelegt) {
            const MsgBox::Result answer = MsgBox::show(
                QStringLiteral("Warnung!\r\nDas Telefon meldet, daß es %1 Einträge im "
                               "Telefonbuch gibt. Beim Auslesen wurden aber nur %2 Einträge "
                               "übermittelt. Es wird empfohlen, den Einlesevorgang zu "
                               "wiederholen.\r\n\r\nSollen die eingelesenen Einträge trotzdem "
                               "angezeigt werden?")
                    .arg(QString::number(info.intBelegt), QString::number(k - 1)),
                MsgBox::Buttons::YesNo, MsgBox::Icon::Question,
                QStringLiteral("Korvo - Lesefehler"), 2);
            if (answer != MsgBox::Result::Yes) {
                // The rows are still empty here, so the counts are made unknown to match.
                book.setCounts(QStringLiteral("?"), QStringLiteral("?"));
                return;
            }
        }
        for (const QString& piece : pieces) {
            if (!piece.isEmpty() && piece.contains(QLatin1String("X-IRMC-LUID")))
                VcfParseCard(piece, 0, book);
        }
        result = true;
    }();
    // The old rows return only after a link failure; a refused question leaves the book empty.
    if (!result)
        VcfKeepAfterLoss(book, before);
    if (!PortGone())
        LinkPause(1.0);
    Mmc.Offline();
    return result;
}
