/*
 * Moves the phone book and provider list between the handset and row vectors, reporting through
 * the status, gauge and busy sinks of OperationSinks. A read opens the list, requests entries
 * until an empty reply, hands over the rows and closes. A write checks the rows, erases and
 * reopens the list, sends one command per entry and closes. FreshStep objects cover the closing
 * steps and the restart inside a write for as long as they live, so their scope and place matter.
 */
#include "mdlpb.h"

#include "link/mdlkommunikation.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QLocale>

namespace {

const QString kFertig = QStringLiteral("Fertig");

QString listName(int list) {
    return list == PbListNE ? QStringLiteral("\"NE\"") : QStringLiteral("\"TB\"");
}

void status(StatusSink* sink, const QString& text) {
    SetStatus(sink, StatusText(text));
}

// Sends an entry command once: a lost reply must not store or skip an entry.
bool exchangeOnce(const QString& command, double timeout, QString& reply) {
    Tx(command);
    return Rx(reply, command, timeout, true, false);
}

} // namespace

bool OpenPB(int list, StatusSink* sta) {
    status(sta, QStringLiteral("Öffne Telefonbuch...(Dauer: 3 Sekunden)"));
    const QString command = QStringLiteral("AT^WSSL=") + listName(list) + QLatin1Char('\r');
    Tx(command);
    QString reply;
    const bool ok = Rx(reply, command, 3.0, false);
    status(sta, kFertig);
    return ok;
}

bool ClosePB(StatusSink* sta) {
    // Nothing to close on a port that went away.
    if (PortGone())
        return false;
    // A type outside 1 to 4 has no close command here: false comes back with nothing sent, and a
    // read then returns false although its rows came in.
    QString command;
    if (Sy.PhoneType == 1 || Sy.PhoneType == 2)
        command = QStringLiteral("AT\r");
    else if (Sy.PhoneType == 3 || Sy.PhoneType == 4)
        command = QStringLiteral("AT^WSSL\r");
    else
        return false;
    status(sta, QStringLiteral("Schließe Telefonbuch...(Dauer: ") + QLocale().toString(3.5) +
                    QStringLiteral(" Sekunden)"));
    // Stands before Tx and lives to the end of the function, so the command, the wait and the
    // reply all fall under it.
    const FreshStep closing(FreshStep::Closing);
    Tx(command);
    // The wait comes before the reply is collected, so a close takes at least 3.5 seconds even
    // when the handset answers at once.
    LinkPause(3.5);
    QString reply;
    return Rx(reply, command, 3.5, false);
}

bool DeletePB(int list, StatusSink* sta) {
    LinkPause(0.5);
    status(sta, QStringLiteral("Lösche Telefonbuch...(Dauer: bis zu 180 Sekunden)"));
    const QString command = QStringLiteral("AT^WSEL=") + listName(list) + QLatin1Char('\r');
    QString reply;
    Tx(command);
    // A failed erase still closes the list, and the result is false whatever the close gives.
    if (!Rx(reply, command, 180.0, false, false)) {
        ClosePB(sta);
        return false;
    }
    const bool ok = ClosePB(sta);
    status(sta, kFertig);
    return ok;
}

namespace {

// The read loop both lists share; `parse` turns one reply into a row.
template <typename Row, typename Parse>
bool readList(int list, QVector<Row>& rows, const OperationSinks& ui, bool* complete,
              const QString& what, const QString& traceTag, Parse parse) {
    // Only the phone book read writes its steps to the debug log.
    const auto trace = [&](const QString& tag, const QString& text) {
        if (list == PbListTB)
            DebugTrace(tag, text);
    };
    BusyScope busy(ui.busy);
    if (!OpenPB(list, ui.status))
        return false;
    status(ui.status, what);
    LinkPause(0.5);
    QVector<Row> read;
    const QString command = QStringLiteral("AT^WSRE\r");
    for (;;) {
        QString reply;
        if (!exchangeOnce(command, 8.0, reply)) {
            trace(traceTag, QStringLiteral("RxPreExit"));
            ClosePB(ui.status);
            return false;
        }
        trace(QStringLiteral("ReadPB_TB_Data="), reply);
        if (reply.isEmpty()) {
            trace(traceTag, QStringLiteral("EmptyEntrySkipped"));
            LinkPause(list == PbListTB ? 0.1 : 0.2);
            break;
        }
        Row row;
        // One reply that cannot be parsed ends the whole read. A list with a gap would lose that
        // entry on the handset when written back, because a write erases first.
        if (!parse(reply, row)) {
            trace(traceTag, QStringLiteral("BadEntry ") + reply);
            ClosePB(ui.status);
            return false;
        }
        read.push_back(row);
        trace(traceTag, QStringLiteral("EntryDone"));
        LinkPause(0.1);
    }
    rows = read;
    // Optional and set only to true, so the caller clears it beforehand. It is set ahead of the
    // close: a false result with the flag set means that the rows are all there and just the close
    // failed.
    if (complete)
        *complete = true;
    const bool ok = ClosePB(ui.status);
    status(ui.status, kFertig);
    return ok;
}

// Sends one entry per row; false ends the write with the list closed.
template <typename Row, typename Command>
bool writeEntries(const QVector<Row>& rows, const OperationSinks& ui, const QString& statusText,
                  double pauseBeforeClose, Command command) {
    if (rows.isEmpty())
        return true;
    SetGauge(ui.progress, 0, int(rows.size()), true);
    for (int i = 0; i < rows.size(); ++i) {
        // Moved before the entry is sent, so it shows the entry under way: with five rows it runs
        // from 1 to 5 on a range of 0 to 5.
        MoveGauge(ui.progress, i + 1);
        status(ui.status, statusText.arg(QString::number(i + 1), QString::number(rows.size())));
        QString reply;
        if (!exchangeOnce(command(rows[i]), 15.0, reply)) {
            {
                // The silence the handset needs before the close command.
                const FreshStep closing(FreshStep::Closing);
                if (!PortGone())
                    LinkPause(pauseBeforeClose);
            }
            // The FreshStep of the block above has ended by now; ClosePB sets up its own.
            ClosePB(ui.status);
            status(ui.status, kFertig);
            HideGauge(ui.progress);
            return false;
        }
        LinkPause(0.2);
    }
    // The list is still open and the gauge still shown here; both are left to the caller.
    return true;
}

} // namespace

bool ReadPB_TB(QVector<PhoneBookEntry>& rows, const OperationSinks& ui, bool* complete) {
    // Taken once, so that all entries of one read are parsed for the same phone type.
    const int type = Sy.PhoneType;
    return readList(PbListTB, rows, ui, complete, QStringLiteral("Lese Telefonbuch..."),
                    QStringLiteral("ReadPB_TB"), [type](const QString& reply, PhoneBookEntry& row) {
                        return ParseWsreTB(reply, type, row);
                    });
}

bool ReadPB_NE(QVector<ProviderEntry>& rows, const OperationSinks& ui, bool* complete) {
    return readList(PbListNE, rows, ui, complete, QStringLiteral("Lese Provider..."),
                    QStringLiteral("ReadPB_NE"), ParseWsreNE);
}

bool WritePB_TB(const QVector<PhoneBookEntry>& rows, const OperationSinks& ui) {
    // A bad row ends the write before the busy state and before the erase, so the handset keeps
    // its list.
    if (FirstUnwritableRow(rows) >= 0)
        return false;
    BusyScope busy(ui.busy);
    // DeletePB leaves the list closed, hence the open; it is not tried when the erase failed.
    if (!DeletePB(PbListTB, ui.status) || !OpenPB(PbListTB, ui.status))
        return false;
    LinkPause(1.0);
    // Three rows take this detour, two go straight to the write.
    if (Sy.PhoneType == 3 && rows.size() > 2 && !PortGone()) {
        // This handset needs an entry in the list before a longer list goes in: store a
        // throw-away one and erase the list again.
        const QString dummy = QStringLiteral("AT^WSWE=1,A,1,1,0,\r");
        status(ui.status, QStringLiteral("Bereite Telefonbuch vor..."));
        QString reply;
        exchangeOnce(dummy, 15.0, reply);
        // Its outcome does not matter: the write goes on afresh.
        const FreshStep goesOn(FreshStep::GoesOn);
        ClosePB(ui.status);
        if (!DeletePB(PbListTB, ui.status) || !OpenPB(PbListTB, ui.status))
            return false;
        LinkPause(1.0);
    }
    const int type = Sy.PhoneType;
    // A false result needs no tidying here: writeEntries has already closed the list and hidden
    // the gauge.
    if (!writeEntries(rows, ui, QStringLiteral("Schreibe Telefonbuch...(%1 von %2)"), 0.5,
                      [type](const PhoneBookEntry& r) { return WsweCommandTB(r, type); }))
        return false;
    LinkPause(1.0);
    const bool ok = ClosePB(ui.status);
    status(ui.status, kFertig);
    HideGauge(ui.progress);
    return ok;
}

bool WritePB_NE(const QVector<ProviderEntry>& rows, const OperationSinks& ui) {
    if (FirstUnwritableRow(rows) >= 0)
        return false;
    BusyScope busy(ui.busy);
    if (!DeletePB(PbListNE, ui.status))
        return false;
    const bool opened = OpenPB(PbListNE, ui.status);
    LinkPause(0.5);
    if (!opened)
        return false;
    // With 0.0 a failed provider entry is followed by the close without the half second the phone
    // book gets.
    if (!writeEntries(rows, ui, QStringLiteral("Schreibe Provider...(%1 von %2)"), 0.0,
                      WsweCommandNE))
        return false;
    LinkPause(0.5);
    // The result is that of the close, so false can come back although every entry was accepted.
    const bool ok = ClosePB(ui.status);
    HideGauge(ui.progress);
    return ok;
}
