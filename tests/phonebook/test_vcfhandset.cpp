// The vCard read, write and delete against the in-process handset: the count check, the
// free-slot boundary, edits under kept and new LUIDs, entries without a usable LUID,
// failures part way, the delete order and counter re-reads, and the automatic backup.

#include <QFile>
#include <QProcess>
#include <QTest>
#include <optional>

#include "link/mdlkommunikation.h"
#include "obexpacket.h"
#include "settings/settingsstore.h"
#include "vcffixture.h"
#include "vcfread.h"
#include "vcfwrite.h"

namespace {

// For cases where only the number of entries matters; where they have to be told apart, cardOf
// gives each its own last name.
const QByteArray kCard =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Muster;Max\r\nTEL;HOME:030\r\nEND:VCARD\r\n";

// The first name stays empty and the number is a mobile one, so a card differs from the next by
// its last name only.
QByteArray cardOf(const QByteArray& last) {
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + last + ";\r\nTEL;CELL:0170\r\nEND:VCARD\r\n";
}

// The LUID decides what a write does: empty means a new entry that takes a slot, a given one means
// an edit of that entry.
VcfRecord record(const QString& last, const QString& luid = QString()) {
    VcfRecord r;
    r.LastName = last;
    r.FirstName = QStringLiteral("Vor");
    r.MobilePhone = QStringLiteral("0171");
    r.Luid = luid;
    return r;
}

// A row with nothing but a key, used to fill the book before a call and see what becomes of the
// old content.
VcfListRow keyRow(const QString& key) {
    VcfListRow r;
    r.Key = key;
    return r;
}

// Looks for the encoded Name header in each recorded packet. Refused requests are recorded as
// well, so repeated attempts are counted too.
int requestsNaming(const ObexServer& server, const QString& name) {
    int n = 0;
    for (const QByteArray& p : server.packets())
        n += p.contains(obex::NameHeader(name)) ? 1 : 0;
    return n;
}

// The opcode is the first byte of an OBEX packet.
int opcodeCount(const ObexServer& server, quint8 op) {
    int n = 0;
    for (const QByteArray& p : server.packets())
        n += quint8(p[0]) == op ? 1 : 0;
    return n;
}

// Keeps the order of the book, so a comparison checks the position of the rows as well as their
// names.
QStringList lastNames(const VcfBook& book) {
    QStringList names;
    for (const VcfListRow& r : book.rows())
        names << r.Col[VcfNachname];
    return names;
}

} // namespace

// Nearly all state lives in the VcfSession that each case builds for itself: simulated handset and
// server, entry store, book, window and scripted message boxes. Between the cases only the link
// operation is renewed.
class TestVcfHandset : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // Qt Test calls this after a failed check too, so the next case doesn't start inside an old
    // operation. The session, being local to the case, is already gone by then.
    void cleanup() { m_op.reset(); }
    void read_data() {
        QTest::addColumn<int>("entries");
        // -1 leaves the reported number to the store, which then matches its entries; other values
        // force a mismatch.
        QTest::addColumn<int>("totalRecords");
        QTest::addColumn<bool>("ownerCard");
        QTest::addColumn<int>("unavailable");
        QTest::addColumn<int>("answer"); // 0 no question expected, 1 Yes, 2 No
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("belegt");
        QTest::newRow("count matches") << 2 << -1 << true << 0 << 0 << true << 2 << "2";
        // After Yes the two cards are shown, but the used count keeps the 3 the handset reported
        // and is not corrected to the number of rows.
        QTest::newRow("more reported, shown anyway")
            << 2 << 3 << true << 0 << 1 << true << 2 << "3";
        // After No nothing of the read is kept: no rows, and "?" for both counts.
        QTest::newRow("fewer reported, declined") << 2 << 1 << true << 0 << 2 << false << 0 << "?";
        // The owner's card is part of the text but not an entry, so it makes no row and doesn't
        // set off the question about the count.
        QTest::newRow("only the owner card") << 0 << -1 << true << 0 << 0 << true << 0 << "0";
        QTest::newRow("empty text") << 0 << -1 << false << 0 << 0 << true << 0 << "0";
        // The read is repeated while the service is unavailable: two refusals, then success on the
        // third request, without troubling the user.
        QTest::newRow("service unavailable twice") << 2 << -1 << true << 2 << 0 << true << 2 << "2";
    }
    void read() {
        QFETCH(int, entries);
        QFETCH(int, totalRecords);
        QFETCH(bool, ownerCard);
        QFETCH(int, unavailable);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(int, rows);
        QFETCH(QString, belegt);
        ObexSimConfig oc;
        if (unavailable)
            oc.refusals << ObexSimConfig::serviceUnavailable(unavailable);
        VcfSession s(8, oc);
        for (int i = 0; i < entries; ++i)
            s.store().addEntry(cardOf("Name" + QByteArray::number(i)));
        s.store().vcard.totalRecords = totalRecords;
        s.store().vcard.ownerCard = ownerCard;
        // This old row must be gone in each case, also when the user declines, where the expected
        // number of rows is 0.
        s.book.add(keyRow(QStringLiteral("iold")));
        // An answer is queued only where a question is expected; in the other cases the list of
        // shown boxes must stay empty.
        if (answer)
            s.boxes.answer(answer == 1 ? MsgBox::Result::Yes : MsgBox::Result::No);
        QCOMPARE(VcfReadAll(s.book, s.mmc, s.window), result);
        QCOMPARE(s.book.rows().size(), rows);
        QCOMPARE(s.book.belegt(), belegt);
        // 500 is the capacity the store reports unless a test changes it.
        QCOMPARE(s.book.kap(), answer == 2 ? QStringLiteral("?") : QStringLiteral("500"));
        if (answer) {
            QCOMPARE(s.boxes.shown().size(), size_t(1));
            const MsgBox::Request& q = s.boxes.shown().front();
            QCOMPARE(q.title, QStringLiteral("Korvo - Lesefehler"));
            QCOMPARE(q.defaultButton, 2);
            // The reported number comes first and the number of cards read second, for example 3
            // and 2; swapped, the message would say the opposite.
            QVERIFY(q.text.contains(QStringLiteral("daß es %1 Einträge im Telefonbuch gibt. Beim "
                                                   "Auslesen wurden aber nur %2 Einträge")
                                        .arg(totalRecords)
                                        .arg(entries)));
        } else {
            QVERIFY(s.boxes.shown().empty());
        }
        // Each refusal costs exactly one more request: with two refusals pb.vcf is asked for three
        // times.
        QCOMPARE(requestsNaming(s.server, QStringLiteral("pb.vcf")), 1 + unavailable);
        // Has to hold after success and after a declined read alike: the link has left data mode
        // and each busy state begun has been ended.
        QVERIFY(!s.handset->inDataMode());
        QCOMPARE(s.window.busy.depth, 0);
        QVERIFY(s.handset->violations().isEmpty());
    }

    // The failure is set in the handset's SimConfig while the OBEX settings keep their defaults,
    // so it is the link that lets the read down, not the phone book request.
    void readOpenFails() {
        SimConfig sc;
        sc.errorTimes = 100;
        VcfSession s(8, {}, sc);
        s.boxes.answer(MsgBox::Result::Cancel);
        s.book.add(keyRow(QStringLiteral("iold")));
        QVERIFY(!VcfReadAll(s.book, s.mmc, s.window));
        QCOMPARE(s.window.busy.depth, 0);
        // Even a read that got nothing clears the book. Old rows next to unknown counts would look
        // like the current content of the handset.
        QCOMPARE(s.book.kap(), QStringLiteral("?"));
        QVERIFY(s.book.rows().isEmpty());
    }

    // With a capacity of 3: 2 + 1 just fits, 2 + 2 and 3 + 1 don't. The first and second rows
    // catch a comparison that is off by one.
    void newEntryAtTheFreeSlotBoundary_data() {
        QTest::addColumn<int>("inUse");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("written");
        QTest::newRow("last free slot") << 2 << 1 << true;
        QTest::newRow("two into the last slot") << 2 << 2 << false;
        QTest::newRow("full") << 3 << 1 << false;
    }
    void newEntryAtTheFreeSlotBoundary() {
        QFETCH(int, inUse);
        QFETCH(int, records);
        QFETCH(bool, written);
        VcfSession s;
        // Set before the write, which asks the handset for its capacity and used slots before it
        // sends a new entry.
        s.store().capacity = 3;
        for (int i = 0; i < inUse; ++i)
            s.store().addEntry(kCard);
        if (!written)
            s.boxes.answer(MsgBox::Result::Ok);
        QList<VcfRecord> recs;
        for (int i = 0; i < records; ++i)
            recs << record(QStringLiteral("Neu%1").arg(i));
        QStringList luids;
        // All or nothing: with one free slot and two records, not even the first is written, so
        // the store keeps its old size.
        QCOMPARE(VcfWriteEntries(recs, s.window, s.book, s.mmc, &luids), written);
        QCOMPARE(s.store().entries().size(), written ? inUse + records : inUse);
        // Known in the refused case as well, because the counts were fetched before the decision.
        QCOMPARE(s.book.kap(), QStringLiteral("3"));
        if (written) {
            // The store already holds entries 1 and 2, so the new one gets LUID 3.
            QCOMPARE(luids, QStringList{QStringLiteral("3")});
            QCOMPARE(s.book.belegt(), QStringLiteral("3"));
            // The two older entries are missing because this book was never read; a write adds
            // only its own row.
            QCOMPARE(s.book.rows().size(), 1);
            QCOMPARE(s.book.rows()[0].Key, QStringLiteral("i3"));
            QCOMPARE(s.book.rows()[0].Col[VcfMobil], QStringLiteral("0171"));
            // The counter was read from cc.log and sent with the entry.
            QCOMPARE(s.store().changes().last().sentCounter, QByteArray("0"));
        } else {
            // The message names the number of records asked for, not the number of free slots.
            QCOMPARE(s.boxes.texts(),
                     QStringList{QStringLiteral("Es stehen nicht genügend freie Speicherplätze "
                                                "zur Verfügung, um %1 Einträge zu speichern.")
                                     .arg(records)});
            QVERIFY(s.book.rows().isEmpty());
        }
        // Both outcomes must leave the link out of data mode, the busy count at zero and the
        // progress display hidden.
        QVERIFY(!s.handset->inDataMode());
        QCOMPARE(s.window.busy.depth, 0);
        QVERIFY(s.window.progress.isHidden());
    }

    // A handset may keep the LUID of a replaced entry or give it a new one. The write has to take
    // the LUID from the answer and not from its own request.
    void editKeepsOrChangesTheLuid_data() {
        QTest::addColumn<bool>("newLuid");
        QTest::addColumn<QString>("expectedLuid");
        QTest::newRow("handset keeps the LUID") << false << "1";
        QTest::newRow("handset gives a new LUID") << true << "3";
    }
    void editKeepsOrChangesTheLuid() {
        QFETCH(bool, newLuid);
        QFETCH(QString, expectedLuid);
        VcfSession s;
        s.store().addEntry(kCard);
        s.store().addEntry(kCard);
        s.store().vcard.newLuidOnReplace = newLuid;
        // Set by hand, as no read comes before this write; the edit must leave the 2 as it is.
        s.book.setCounts(QStringLiteral("500"), QStringLiteral("2"));
        QStringList luids;
        // The record carries LUID 1, which makes this an edit of the first entry.
        QVERIFY(VcfWriteEntries({record(QStringLiteral("Geändert"), QStringLiteral("1"))}, s.window,
                                s.book, s.mmc, &luids));
        QCOMPARE(luids, QStringList{expectedLuid});
        // Replaced, not added: there are still two entries, even where the changed one now goes by
        // LUID 3.
        QCOMPARE(s.store().entries().size(), 2);
        // The session's default phone type writes names in the code page, where ä is the single
        // byte E4.
        QVERIFY(s.store().entry(expectedLuid.toLatin1())->object.contains("N:Ge\xe4ndert;Vor"));
        // The request names the old LUID in both cases; only the answer differs.
        QCOMPARE(s.store().changes().last().requestedLuid, QByteArray("1"));
        // An edit takes no slot: no store information, no count change.
        QCOMPARE(requestsNaming(s.server, QStringLiteral("info.log")), 0);
        QCOMPARE(s.book.belegt(), QStringLiteral("2"));
        // Key and LUID move together, otherwise the next edit or delete of this row would address
        // an entry that no longer exists.
        QCOMPARE(s.book.rows()[0].Key, "i" + expectedLuid);
    }

    // Without application parameters the answer carries no LUID. What happens then depends on the
    // change counter: at 0 the row gets a marker, at 17 the write ends with an error.
    void entryWithoutUsableLuid_data() {
        QTest::addColumn<quint32>("counter");
        QTest::addColumn<bool>("written");
        QTest::newRow("counter 0: marker") << 0u << true;
        QTest::newRow("counter 17: refused") << 17u << false;
    }
    void entryWithoutUsableLuid() {
        QFETCH(quint32, counter);
        QFETCH(bool, written);
        ObexSimConfig oc;
        oc.noAppParams = true;
        VcfSession s(8, oc);
        s.store().changeCounter = counter;
        if (!written)
            s.boxes.answer(MsgBox::Result::Ok);
        QCOMPARE(VcfWriteEntries({record(QStringLiteral("A"))}, s.window, s.book, s.mmc), written);
        // The handset has stored the entry in both cases, so the error comes up only after the PUT
        // and doesn't undo it.
        QCOMPARE(s.store().entries().size(), 1);
        if (written) {
            QCOMPARE(s.book.rows().size(), 1);
            // The marker takes the place of the LUID and also forms the key, so the row can be
            // shown; VcfDelSelected refuses a selection that contains one.
            QVERIFY(s.book.rows()[0].Col[VcfLuid].startsWith(QStringLiteral("NOVALIDLUID_")));
            QCOMPARE(s.book.rows()[0].Key, "i" + s.book.rows()[0].Col[VcfLuid]);
        } else {
            QVERIFY(s.boxes.texts().first().startsWith(
                QStringLiteral("LUID konnte beim Schreiben nicht berechnet werden.")));
            // No row is added here although the handset holds the entry, so book and handset
            // differ until the next read.
            QVERIFY(s.book.rows().isEmpty());
        }
    }

    // The refusal is placed so that the first of three records goes through and the second does
    // not.
    void writeFailsAtTheSecondPut() {
        ObexSimConfig oc;
        oc.refusals << ObexRefusal{0x82, QString(), 2, 1, 0xC3};
        VcfSession s(8, oc);
        s.boxes.answer(MsgBox::Result::Ok);
        QStringList luids;
        QVERIFY(!VcfWriteEntries({record("A"), record("B"), record("C")}, s.window, s.book, s.mmc,
                                 &luids));
        // The list holds only confirmed entries, so the caller can tell from a failed call how far
        // it got: A is done, B and C are not.
        QCOMPARE(luids, QStringList{QStringLiteral("1")});
        QCOMPARE(lastNames(s.book), QStringList{QStringLiteral("A")});
        QCOMPARE(s.store().entries().size(), 1);
        // The used count covers the one entry that was stored, in step with the row and the store.
        QCOMPARE(s.book.belegt(), QStringLiteral("1"));
        QVERIFY(!s.handset->inDataMode());
        QCOMPARE(s.window.busy.depth, 0);
    }

    // The handset confirmed the entry; the step after it failed: the row and the LUID are
    // there for the caller to continue as an edit.
    void writeFailsAfterTheConfirmation() {
        VcfSession s;
        // This write must succeed; it gives the session a normal history from which the SetPath
        // requests can be counted.
        QVERIFY(VcfWriteEntries({record("A")}, s.window, s.book, s.mmc));
        // Counts the SetPath requests so far. Using that number as the position of the refusal
        // lets those pass and hits one in the second write, however many the first one needed.
        const int setPaths = opcodeCount(s.server, 0x85);
        s.server.config().refusals << ObexRefusal{0x85, QString(), setPaths, 1, 0xC3};
        s.boxes.answer(MsgBox::Result::Ok);
        QStringList luids;
        // False does not mean "not stored" here: LUID 2 is in the list and B is in the book.
        QVERIFY(!VcfWriteEntries({record("B")}, s.window, s.book, s.mmc, &luids));
        QCOMPARE(luids, QStringList{QStringLiteral("2")});
        QCOMPARE(lastNames(s.book), (QStringList{"A", "B"}));
        // The retry as an edit of that LUID replaces it.
        QVERIFY(VcfWriteEntries({record("B2", luids.first())}, s.window, s.book, s.mmc));
        // Passing the LUID keeps this at two entries; a retry without it would have stored B a
        // second time.
        QCOMPARE(s.store().entries().size(), 2);
        QCOMPARE(lastNames(s.book), (QStringList{"A", "B2"}));
    }

    // With the counter in the answer, one read of cc.log serves all three deletions. Without it
    // the counter has to be fetched again for each one, which makes three reads.
    void deleteLastToFirst_data() {
        QTest::addColumn<bool>("noAppParams");
        QTest::addColumn<int>("ccReads");
        QTest::newRow("counter returned") << false << 1;
        QTest::newRow("no counter: cc.log read again") << true << 3;
    }
    void deleteLastToFirst() {
        QFETCH(bool, noAppParams);
        QFETCH(int, ccReads);
        VcfSession s;
        for (const char* n : {"A", "B", "C", "D"})
            s.store().addEntry(cardOf(n));
        QVERIFY(VcfReadAll(s.book, s.mmc, s.window));
        // The selection is changed in a copy of the rows and takes effect only through setRows.
        QList<VcfListRow> rows = s.book.rows();
        // The third row stays out, so the selection has a gap: LUIDs 1, 2 and 4 are to go, 3 has
        // to stay.
        rows[0].Selected = rows[1].Selected = rows[3].Selected = true;
        s.book.setRows(rows);
        // Changed only after the read, so that it affects nothing but the deletion.
        s.server.config().noAppParams = noAppParams;
        // Drops the packets of the read; otherwise its requests would be counted with those of the
        // deletion.
        s.server.clearRecords();
        s.store().clearChanges();
        s.boxes.answer(MsgBox::Result::Yes);
        VcfDelSelected(s.book, s.window, s.mmc);
        // The number in the question is the number of selected rows, not the size of the book.
        QCOMPARE(s.boxes.shown().front().text,
                 QStringLiteral("3 gewählte(n) Kontakt(e) wirklich löschen ?"));
        QCOMPARE(s.boxes.shown().front().title, QStringLiteral("Korvo  -  Kontakt löschen"));
        QCOMPARE(s.boxes.shown().front().defaultButton, 2);
        QStringList order;
        for (const IrmcChange& c : s.store().changes())
            order << QString::fromLatin1(c.luid);
        // Rows are worked off from the end, 4 before 2 before 1, so removing one doesn't shift
        // those still to come.
        QCOMPARE(order, (QStringList{"4", "2", "1"}));
        QCOMPARE(lastNames(s.book), QStringList{QStringLiteral("C")});
        // Four entries less three deleted ones.
        QCOMPARE(s.book.belegt(), QStringLiteral("1"));
        QCOMPARE(requestsNaming(s.server, QStringLiteral("cc.log")), ccReads);
        QVERIFY(!s.handset->inDataMode());
        QCOMPARE(s.window.busy.depth, 0);
        QVERIFY(s.window.status.texts.contains(QStringLiteral("Einträge werden gelöscht...")));
    }

    // Both cases have to end before any contact with the handset: the first by a notice, the
    // second by the user's answer.
    void deleteRefusedOrDeclined_data() {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<int>("answer"); // 0 none asked
        QTest::newRow("a marker row in the selection") << true << 0;
        QTest::newRow("user says No") << false << int(MsgBox::Result::No);
    }
    void deleteRefusedOrDeclined() {
        QFETCH(bool, marker);
        QFETCH(int, answer);
        VcfSession s;
        s.store().addEntry(cardOf("A"));
        QVERIFY(VcfReadAll(s.book, s.mmc, s.window));
        // Built by hand, since the read gives only real LUIDs.
        VcfListRow m;
        m.Key = QStringLiteral("iNOVALIDLUID_1");
        m.Col[VcfLuid] = QStringLiteral("NOVALIDLUID_1");
        // Selected only in the first case. In the second the marker row is in the book but not
        // chosen, and it must not keep the question from being asked.
        m.Selected = marker;
        s.book.add(m);
        QList<VcfListRow> rows = s.book.rows();
        rows[0].Selected = true;
        s.book.setRows(rows);
        s.boxes.answer(answer ? MsgBox::Result(answer) : MsgBox::Result::Ok);
        // Emptied right before the call, so one single packet from the deletion would show up
        // below.
        s.server.clearRecords();
        VcfDelSelected(s.book, s.window, s.mmc);
        if (marker)
            QCOMPARE(s.boxes.texts(), QStringList{VcfNoValidLuidText(true)});
        QVERIFY(s.server.packets().isEmpty());
        QCOMPARE(s.store().entries().size(), 1);
        // The real entry and the marker row are both still there.
        QCOMPARE(s.book.rows().size(), 2);
    }

    void deleteFinalCountFails() {
        VcfSession s;
        s.store().addEntry(cardOf("A"));
        s.store().addEntry(cardOf("B"));
        QVERIFY(VcfReadAll(s.book, s.mmc, s.window));
        QList<VcfListRow> rows = s.book.rows();
        rows[1].Selected = true;
        s.book.setRows(rows);
        // Set after the read and tied to info.log, so the deletion itself goes through and only
        // the request for the new counts is refused.
        s.server.config().refusals << ObexRefusal{0x83, QStringLiteral("info.log"), 1, 1, 0xC3};
        // The answers are used in the order of the boxes: the question whether to delete, the
        // client's error, then the advice to read again.
        s.boxes.answer(MsgBox::Result::Yes);
        s.boxes.answer(MsgBox::Result::Ok); // the client's error
        s.boxes.answer(MsgBox::Result::Ok);
        VcfDelSelected(s.book, s.window, s.mmc);
        // The entry is gone from the handset although the call ends with an error.
        QCOMPARE(s.store().entries().size(), 1);
        QCOMPARE(s.boxes.texts().last(),
                 QStringLiteral("Beim Löschen ist ein Fehler aufgetreten. Bitte lesen Sie das "
                                "Telefonbuch erneut ein, um Inkonsistenzen zu vermeiden."));
        // The book is emptied instead of keeping the remaining row, because without the counts it
        // can't be said to match the handset. The "?" marks it as unread.
        QVERIFY(s.book.rows().isEmpty());
        QCOMPARE(s.book.kap(), QStringLiteral("?"));
        QCOMPARE(s.book.belegt(), QStringLiteral("?"));
    }

    // A missing key counts as switched on; only an explicit "0" turns the backup off.
    void automaticBackup_data() {
        QTest::addColumn<QString>("setting"); // "" = key missing
        QTest::addColumn<int>("files");
        QTest::newRow("setting missing") << "" << 1;
        QTest::newRow("on") << "1" << 1;
        QTest::newRow("off") << "0" << 0;
    }
    void automaticBackup() {
        QFETCH(QString, setting);
        QFETCH(int, files);
        VcfSession s;
        // For the empty setting nothing is written at all, which is the case "missing" and not
        // "present but empty".
        if (!setting.isEmpty())
            QVERIFY(WriteIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("AutoBackup"),
                                setting));
        // Gives the book some content from before the write.
        s.book.add(keyRow(QStringLiteral("i9")));
        // The write alone triggers the backup; the test never asks for one.
        QVERIFY(VcfWriteEntries({record("A")}, s.window, s.book, s.mmc));
        QCOMPARE(s.backups().size(), files);
        // The name has two blanks between date and time, and hyphens in the time, since a colon is
        // not allowed in file names on some systems.
        if (files)
            QVERIFY(
                QRegularExpression(
                    QStringLiteral("^Backup von \\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d\\.csv$"))
                    .match(s.backups().first())
                    .hasMatch());
    }

    // A failed backup doesn't end the deletion by itself: the user decides, and No must leave
    // handset and book as they were.
    void deleteWithoutBackupAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("No keeps the entries") << int(MsgBox::Result::No) << 1;
        QTest::newRow("Yes deletes anyway") << int(MsgBox::Result::Yes) << 0;
    }
    void deleteWithoutBackupAsks() {
        QFETCH(int, answer);
        QFETCH(int, left);
        VcfSession s;
        s.store().addEntry(cardOf("A"));
        QVERIFY(VcfReadAll(s.book, s.mmc, s.window));
        // A file in place of the backup folder makes creating it fail.
        QFile blocker(s.dir.filePath(QStringLiteral("Backup")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QList<VcfListRow> rows = s.book.rows();
        rows[0].Selected = true;
        s.book.setRows(rows);
        // Three boxes follow one another: the question whether to delete, the notice that the
        // folder could not be created, and the question whether to go on without a backup. Only
        // the last answer differs between the rows.
        s.boxes.answer(MsgBox::Result::Yes);
        s.boxes.answer(MsgBox::Result::Ok);
        s.boxes.answer(MsgBox::Result(answer));
        VcfDelSelected(s.book, s.window, s.mmc);
        QCOMPARE(s.boxes.texts().last(), QStringLiteral("Das automatische Backup konnte nicht "
                                                        "angelegt werden.\r\nTrotzdem löschen?"));
        QCOMPARE(s.boxes.shown().back().defaultButton, 2);
        // Handset and book must agree after either answer: both keep the entry, or both lose it.
        QCOMPARE(s.store().entries().size(), left);
        QCOMPARE(s.book.rows().size(), left);
    }

    // Cards the handset stored from Korvo's writes are vCards another parser accepts.
    void storedCardsParseElsewhere_data() {
        QTest::addColumn<int>("phoneType");
        QTest::newRow("code page") << 8;
        QTest::newRow("UTF-8 names") << 12;
    }
    void storedCardsParseElsewhere() {
        QFETCH(int, phoneType);
        // The type is passed to the session, so the name is written in the code page for 8 and in
        // UTF-8 for 12.
        VcfSession s(phoneType);
        // Equals sign, semicolon, umlauts and € test the escaping and the encoding. The last field
        // is the LUID; it is empty, so this is a new entry.
        VcfRecord r{QStringLiteral("a=b@c.de"),
                    QStringLiteral("Müller;Süß"),
                    QStringLiteral("089"),
                    QStringLiteral("0171"),
                    QStringLiteral("030"),
                    QStringLiteral("Jörg €"),
                    QStringLiteral("1970-05-17T08:30"),
                    QString()};
        QVERIFY(VcfWriteEntries({r}, s.window, s.book, s.mmc));
        const QString path = s.dir.filePath(QStringLiteral("stored.vcf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The stored bytes go out unchanged; turning them into text first could hide a wrong
        // encoding.
        f.write(s.store().entries().first().object);
        f.close();
        QProcess py;
        // The script decodes the file as code page 1252. If the name has an ENCODING parameter,
        // its characters are turned back into bytes and read as UTF-8. Phone kinds are accepted as
        // TYPE=HOME or as a bare HOME. It needs the Python module vobject.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import sys,vobject,quopri\n"
                      "raw=open(sys.argv[1],'rb').read().decode('cp1252')\n"
                      "c=vobject.readOne(raw)\n"
                      "n=c.n\n"
                      "fam,giv=n.value.family,n.value.given\n"
                      "if 'ENCODING' in n.params:\n"
                      "  fam=fam.encode('latin-1').decode('utf-8')\n"
                      "  giv=giv.encode('latin-1').decode('utf-8')\n"
                      "tels={t.params.get('TYPE',[''])[0] or list(t.singletonparams)[0]:t.value "
                      "for t in c.contents['tel']}\n"
                      "print(fam);print(giv);print(tels['HOME'],tels['CELL'],tels['WORK'])\n"
                      "print(c.email.value);print(c.bday.value);print(c.x_irmc_luid.value)\n"),
                  path});
        QVERIFY(py.waitForFinished(30000));
        // Checked before the output, so that a Python error appears with its text in the test log.
        QCOMPARE(QString::fromUtf8(py.readAllStandardError()), QString());
        // The 1 is the LUID given by the handset, as the record had none. The empty string at the
        // end comes from splitting after the last line break.
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n')),
                 (QStringList{"Müller;Süß", "Jörg €", "030 0171 089", "a=b@c.de",
                              "1970-05-17T08:30", "1", ""}));
    }
};

// Without a GUI application no real widget could be created, so the session's window and message
// boxes have to work without widgets.
QTEST_GUILESS_MAIN(TestVcfHandset)
#include "test_vcfhandset.moc"
