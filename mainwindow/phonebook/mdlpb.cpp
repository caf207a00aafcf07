/*
 * Drives the handset's phone book and provider list with AT commands. Reads and writes share one
 * pattern: the window goes busy, the list is opened, entries pass one per command, and the list is
 * closed again. A read repeats AT^WSRE until an empty reply ends it; a write erases the list
 * first, so the rows passed in must be the whole list, not just the changes. The phone type in the
 * shared Sy decides the close command and the form of the TB entries, while progress goes to the
 * caller's PbReporter.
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

// The window is busy for the whole transfer and ready again on every way out.
class BusyScope {
public:
    explicit BusyScope(PbReporter& r) : m_r(r) { m_r.busy(true); }
    ~BusyScope() { m_r.busy(false); }
    // A copy would report busy(false) a second time and break the pairing PbReporter asks for.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    PbReporter& m_r;
};

// Sends an entry command once: a lost reply must not store or skip an entry.
bool exchangeOnce(const QString& command, double timeout, QString& reply) {
    Tx(command);
    return Rx(reply, command, timeout, true, false);
}

} // namespace

bool OpenPB(int list, PbReporter& reporter) {
    reporter.status(QStringLiteral("Öffne Telefonbuch...(Dauer: 3 Sekunden)"));
    const QString command = QStringLiteral("AT^WSSL=") + listName(list) + QLatin1Char('\r');
    Tx(command);
    QString reply;
    const bool ok = Rx(reply, command, 3.0, false);
    // Shown after a failed open as well, so callers go by the result, not by the text.
    reporter.status(kFertig);
    return ok;
}

bool ClosePB(PbReporter& reporter) {
    // Nothing to close on a port that went away.
    if (PortGone())
        return false;
    QString command;
    // Types 1 and 2 are closed with a bare AT, types 3 and 4 with AT^WSSL without a list name. Any
    // other type sends nothing and gives false, which the read, erase and write functions then
    // pass on as their own result.
    if (Sy.PhoneType == 1 || Sy.PhoneType == 2)
        command = QStringLiteral("AT\r");
    else if (Sy.PhoneType == 3 || Sy.PhoneType == 4)
        command = QStringLiteral("AT^WSSL\r");
    else
        return false;
    reporter.status(QStringLiteral("Schließe Telefonbuch...(Dauer: ") + QLocale().toString(3.5) +
                    QStringLiteral(" Sekunden)"));
    Tx(command);
    Pause(3.5);
    QString reply;
    return Rx(reply, command, 3.5, false);
}

bool DeletePB(int list, PbReporter& reporter) {
    Pause(0.5);
    reporter.status(QStringLiteral("Lösche Telefonbuch...(Dauer: bis zu 180 Sekunden)"));
    const QString command = QStringLiteral("AT^WSEL=") + listName(list) + QLatin1Char('\r');
    QString reply;
    Tx(command);
    if (!Rx(reply, command, 180.0, false, false)) {
        ClosePB(reporter);
        return false;
    }
    // Erasing ends with the list closed, so a write has to open it again before the first entry.
    const bool ok = ClosePB(reporter);
    reporter.status(kFertig);
    return ok;
}

namespace {

// The read loop both lists share; `parse` turns one reply into a row.
template <typename Row, typename Parse>
bool readList(int list, QVector<Row>& rows, PbReporter& reporter, const QString& what,
              const QString& traceTag, Parse parse) {
    // Only the phone book read writes its steps to the debug log.
    const auto trace = [&](const QString& tag, const QString& text) {
        if (list == PbListTB)
            DebugTrace(tag, text);
    };
    BusyScope busy(reporter);
    if (!OpenPB(list, reporter))
        return false;
    reporter.status(what);
    Pause(0.5);
    // Entries gather here first, so that a break at entry 40 of 100 leaves the caller's rows
    // untouched.
    QVector<Row> read;
    const QString command = QStringLiteral("AT^WSRE\r");
    for (;;) {
        QString reply;
        if (!exchangeOnce(command, 8.0, reply)) {
            trace(traceTag, QStringLiteral("RxPreExit"));
            ClosePB(reporter);
            return false;
        }
        trace(QStringLiteral("ReadPB_TB_Data="), reply);
        // A successful but empty reply marks the end of the list; an empty list gives it on the
        // first pass and yields no rows.
        if (reply.isEmpty()) {
            trace(traceTag, QStringLiteral("EmptyEntrySkipped"));
            Pause(list == PbListTB ? 0.1 : 0.2);
            break;
        }
        Row row;
        if (!parse(reply, row)) {
            trace(traceTag, QStringLiteral("BadEntry ") + reply);
            ClosePB(reporter);
            return false;
        }
        read.push_back(row);
        trace(traceTag, QStringLiteral("EntryDone"));
        Pause(0.1);
    }
    // From here on the caller has the new rows even if the close fails and the result is false;
    // listComplete() tells that case from a broken read.
    rows = read;
    reporter.listComplete();
    const bool ok = ClosePB(reporter);
    reporter.status(kFertig);
    return ok;
}

// Sends one entry per row; false ends the write with the list closed.
template <typename Row, typename Command>
bool writeEntries(const QVector<Row>& rows, PbReporter& reporter, const QString& statusText,
                  double pauseBeforeClose, Command command) {
    // With no rows the gauge stays hidden and the caller closes the list, so writing an empty list
    // amounts to erasing it.
    if (rows.isEmpty())
        return true;
    reporter.progressShow(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        // The gauge and the text count from 1, the row index from 0: for three rows the last pass
        // reports 3 and selects row 2.
        reporter.progressValue(i + 1);
        reporter.status(statusText.arg(QString::number(i + 1), QString::number(rows.size())));
        reporter.rowSelected(i);
        QString reply;
        if (!exchangeOnce(command(rows[i]), 15.0, reply)) {
            if (!PortGone())
                Pause(pauseBeforeClose);
            ClosePB(reporter);
            reporter.status(kFertig);
            reporter.progressHide();
            return false;
        }
        Pause(0.2);
    }
    // On success the list stays open and the gauge visible; the caller closes the one and hides
    // the other.
    return true;
}

} // namespace

bool ReadPB_TB(QVector<PhoneBookEntry>& rows, PbReporter& reporter) {
    const int type = Sy.PhoneType;
    return readList(PbListTB, rows, reporter, QStringLiteral("Lese Telefonbuch..."),
                    QStringLiteral("ReadPB_TB"), [type](const QString& reply, PhoneBookEntry& row) {
                        return ParseWsreTB(reply, type, row);
                    });
}

bool ReadPB_NE(QVector<ProviderEntry>& rows, PbReporter& reporter) {
    return readList(PbListNE, rows, reporter, QStringLiteral("Lese Provider..."),
                    QStringLiteral("ReadPB_NE"), ParseWsreNE);
}

bool WritePB_TB(const QVector<PhoneBookEntry>& rows, PbReporter& reporter) {
    // Must come before DeletePB: once that has run, the handset's old entries are gone.
    const int bad = FirstUnwritableRow(rows);
    if (bad >= 0) {
        reporter.rowSelected(bad);
        return false;
    }
    BusyScope busy(reporter);
    if (!DeletePB(PbListTB, reporter) || !OpenPB(PbListTB, reporter))
        return false;
    Pause(1.0);
    if (Sy.PhoneType == 3 && rows.size() > 2 && !PortGone()) {
        // This handset needs an entry in the list before a longer list goes in: store a
        // throw-away one and erase the list again.
        const QString dummy = QStringLiteral("AT^WSWE=1,A,1,1,0,\r");
        reporter.status(QStringLiteral("Bereite Telefonbuch vor..."));
        QString reply;
        // The reply is ignored; the erase and open that follow decide whether the write goes on.
        exchangeOnce(dummy, 15.0, reply);
        ClosePB(reporter);
        if (!DeletePB(PbListTB, reporter) || !OpenPB(PbListTB, reporter))
            return false;
        Pause(1.0);
    }
    const int type = Sy.PhoneType;
    if (!writeEntries(rows, reporter, QStringLiteral("Schreibe Telefonbuch...(%1 von %2)"), 0.5,
                      [type](const PhoneBookEntry& r) { return WsweCommandTB(r, type); }))
        return false;
    Pause(1.0);
    const bool ok = ClosePB(reporter);
    reporter.status(kFertig);
    reporter.progressHide();
    return ok;
}

bool WritePB_NE(const QVector<ProviderEntry>& rows, PbReporter& reporter) {
    const int bad = FirstUnwritableRow(rows);
    if (bad >= 0) {
        reporter.rowSelected(bad);
        return false;
    }
    BusyScope busy(reporter);
    if (!DeletePB(PbListNE, reporter))
        return false;
    const bool opened = OpenPB(PbListNE, reporter);
    Pause(0.5);
    if (!opened)
        return false;
    if (!writeEntries(rows, reporter, QStringLiteral("Schreibe Provider...(%1 von %2)"), 0.0,
                      WsweCommandNE))
        return false;
    Pause(0.5);
    const bool ok = ClosePB(reporter);
    reporter.progressHide();
    return ok;
}
