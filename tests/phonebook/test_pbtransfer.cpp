// Reading and writing both lists against the simulated handset, on the wire: framings,
// the erase-first order, the type-3 preparation, failures at the k-th entry, lost replies,
// capacity and rows that must not leave.

#include "link/mdlkommunikation.h"
#include "pbfixture.h"

#include "mdlpb.h"

#include <QtTest>
#include <optional>

using Row = PhoneBookEntry;
using Tail = SimConfig::Tail;
using Kind = SimListFault::Kind;
// These types are used as data columns below, which QtTest can only store and fetch once they are
// declared as meta-types.
Q_DECLARE_METATYPE(SimConfig::Tail)
Q_DECLARE_METATYPE(SimListFault::Kind)
Q_DECLARE_METATYPE(PhoneBookEntry)

namespace {

// Cases that don't look at the reply framing leave the tail at its default; roundTrip() sets it.
SimConfig config(int type, Tail tail = Tail::PerCommand) {
    SimConfig cfg;
    cfg.phoneType = type;
    cfg.tail = tail;
    return cfg;
}

// Row i is named N followed by i and has the number 100 + i, so rows(3) gives N1 with 101 up to N3
// with 103. The expected commands below spell out these values and their lengths, such as
// "AT^WSWE=2,N1,3,101,0,", so a change here breaks them.
QVector<Row> rows(int n) {
    QVector<Row> out;
    for (int i = 1; i <= n; ++i)
        out << Row{QStringLiteral("N%1").arg(i), QStringLiteral("%1").arg(100 + i), {}, {}, {}, {}};
    return out;
}

} // namespace

// Each case sets up a PbEnv for a phone type, then a PbLine with the simulated handset, and runs
// the real read and write functions with RecordingSinks in place of the window. Results are
// checked on three sides: the rows or return value, the lists and commands the handset saw, and
// the busy, progress and status records. Faults and capacity are set in the SimConfig before the
// line is built from it.
class TestPbTransfer : public QObject {
    Q_OBJECT
    std::optional<LinkOperation> m_op;

private slots:
    // These cases talk to the link without a window: each case is one operation.
    void init() { m_op.emplace(); }
    // QtTest calls this after a failed case too, so the operation ends even when a QVERIFY
    // returned early.
    void cleanup() { m_op.reset(); }
    // Read and written back unchanged, the handset ends up with exactly what it had.
    void roundTrip_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<SimConfig::Tail>("tail");
        // Four phone types with two reply framings give eight rows, each starting from a new
        // handset.
        for (int type = 1; type <= 4; ++type) {
            QTest::addRow("type %d short tail", type) << type << Tail::Short;
            QTest::addRow("type %d long tail", type) << type << Tail::Long;
        }
    }
    void roundTrip() {
        QFETCH(int, type);
        QFETCH(SimConfig::Tail, tail);
        PbEnv env(type);
        PbLine line(config(type, tail));
        // Copies are taken before anything is written, because writing erases the handset's lists
        // first. The comparison at the end is on the handset's own entries, so a field that
        // parsing dropped would show.
        const QVector<SimPbEntry> tbBefore = line.handset.phoneBook().list("TB");
        const QVector<SimPbEntry> neBefore = line.handset.phoneBook().list("NE");

        RecordingSinks r;
        QVector<Row> tb;
        bool complete = false;
        QVERIFY(ReadPB_TB(tb, r, &complete));
        QVERIFY(complete);
        QCOMPARE(tb.size(), tbBefore.size());
        QCOMPARE(tb[0].name, QStringLiteral("Meier, Hans"));
        QCOMPARE(tb[0].anniversary, QStringLiteral("24.12  18:30"));
        QVector<ProviderEntry> ne;
        QVERIFY(ReadPB_NE(ne, r));
        QCOMPARE(ne.size(), neBefore.size());
        QCOMPARE(ne[1].name, QStringLiteral("Tarif, billig"));

        QVERIFY(WritePB_TB(tb, r));
        QVERIFY(WritePB_NE(ne, r));
        QCOMPARE(line.handset.phoneBook().list("TB"), tbBefore);
        QCOMPARE(line.handset.phoneBook().list("NE"), neBefore);
        // Each busy start must have been matched by an end, over two reads and two writes.
        QCOMPARE(r.busy.depth, 0);
        QVERIFY(r.progress.isHidden());
        // The provider list was written last, so the gauge shows its row count and not that of the
        // phone book.
        QCOMPARE(r.progress.value(), int(ne.size()));
        QVERIFY(line.violations.isEmpty());

        // Phone book entries end with CR LF, provider entries with CR alone.
        const QByteArray wire = line.handset.receivedBytes();
        QVERIFY(wire.contains("AT^WSWE=11,Meier, Hans,"));
        // The A behind the CR is the first letter of the next command, which proves that no LF was
        // sent in between.
        QVERIFY(wire.contains("AT^WSWE=13,Tarif, billig,5,01088\rA"));
        QVERIFY(!wire.contains("01088\r\n"));
    }

    void statusTexts() {
        PbEnv env(3);
        PbLine line(config(3));
        RecordingSinks r;
        QVERIFY(WritePB_TB(rows(1), r));
        QVERIFY(r.status.texts.contains(
            QStringLiteral("Schließe Telefonbuch...(Dauer: 3,5 Sekunden)")));
        QVERIFY(r.status.texts.contains(
            QStringLiteral("Lösche Telefonbuch...(Dauer: bis zu 180 Sekunden)")));
        QVERIFY(r.status.texts.contains(QStringLiteral("Schreibe Telefonbuch...(1 von 1)")));
        QCOMPARE(r.status.texts.last(), QStringLiteral("Fertig"));
        // The gauge's range is the number of rows to write, here one.
        QCOMPARE(r.progress.maximum(), 1);
    }

    // Erase first; phone type 3 with more than two rows stores a throw-away entry and
    // erases again; the close command depends on the phone type.
    void writeOrder_data() {
        // The commands are listed without their line ends.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("commands");
        const QString sel = QStringLiteral("AT^WSSL=\"TB\""),
                      del = QStringLiteral("AT^WSEL=\"TB\"");
        // Two rows are the most that type 3 takes without the extra entry, and three in the next
        // case are the fewest that need it; the pair pins the limit from both sides.
        QTest::newRow("type 3, two rows")
            << 3 << 2
            << QStringList{
                   del,      "AT^WSSL", sel, "AT^WSWE=2,N1,3,101,0,", "AT^WSWE=2,N2,3,102,0,",
                   "AT^WSSL"};
        QTest::newRow("type 3, three rows: dummy and second erase")
            << 3 << 3
            << QStringList{del,
                           "AT^WSSL",
                           sel,
                           "AT^WSWE=1,A,1,1,0,",
                           "AT^WSSL",
                           del,
                           "AT^WSSL",
                           sel,
                           "AT^WSWE=2,N1,3,101,0,",
                           "AT^WSWE=2,N2,3,102,0,",
                           "AT^WSWE=2,N3,3,103,0,",
                           "AT^WSSL"};
        // The row count is the same as in the case before, so the phone type alone makes the
        // difference.
        QTest::newRow("type 4, three rows: no dummy")
            << 4 << 3 << QStringList{del,
                                     "AT^WSSL",
                                     sel,
                                     "AT^WSWE=2,N1,3,101,0,",
                                     "AT^WSWE=2,N2,3,102,0,",
                                     "AT^WSWE=2,N3,3,103,0,",
                                     "AT^WSSL"};
        // With no rows the list is still selected and closed after the erase. Type 2 closes with a
        // plain AT where types 3 and 4 send AT^WSSL.
        QTest::newRow("type 2, empty list erases only")
            << 2 << 0 << QStringList{del, "AT", sel, "AT"};
    }
    void writeOrder() {
        QFETCH(int, type);
        QFETCH(int, count);
        PbEnv env(type);
        PbLine line(config(type));
        RecordingSinks r;
        QVERIFY(WritePB_TB(rows(count), r));
        // The whole sequence is compared, so an extra, missing or moved command fails the case.
        QTEST(line.listCommands(), "commands");
        // The throw-away entry must be gone at the end: three rows on type 3 leave three entries,
        // not four.
        QCOMPARE(line.handset.phoneBook().list("TB").size(), count);
    }

    void readEmpty() {
        PbEnv env(3);
        SimConfig cfg = config(3);
        cfg.phoneBook.empty = true;
        PbLine line(cfg);
        RecordingSinks r;
        // The vector starts with two rows, so finding it empty shows that a successful read
        // replaces the old content.
        QVector<Row> tb = rows(2);
        bool complete = false;
        QVERIFY(ReadPB_TB(tb, r, &complete));
        QVERIFY(tb.isEmpty());
        QVERIFY(complete);
        // The first AT^WSRE already reports the end of the list, and the list is closed after
        // that.
        QCOMPARE(line.listCommands(), (QStringList{"AT^WSSL=\"TB\"", "AT^WSRE", "AT^WSSL"}));
    }

    // A read that breaks off keeps the list it had; every entry command went out once.
    void readFailsAtEntry_data() {
        QTest::addColumn<SimListFault::Kind>("kind");
        QTest::newRow("ERROR") << Kind::Error;
        QTest::newRow("CME error") << Kind::CmeError;
        QTest::newRow("silence") << Kind::Silence;
        QTest::newRow("reply lost") << Kind::LostReply;
        QTest::newRow("malformed entry") << Kind::Malformed;
    }
    void readFailsAtEntry() {
        QFETCH(SimListFault::Kind, kind);
        PbEnv env(3);
        SimConfig cfg = config(3);
        SimListFault f;
        f.command = "AT^WSRE";
        // The first two entries are answered normally and the third request fails, so the read has
        // already collected rows when it breaks off.
        f.at = 3;
        f.kind = kind;
        // The name length says 9 but "kurz" has four characters, which the parser must refuse.
        // This reply matters for the malformed row of the table.
        f.reply = "^WSRE: 9,kurz";
        cfg.phoneBook.faults << f;
        PbLine line(cfg);
        RecordingSinks r;
        QVector<Row> tb = rows(1);
        bool complete = false;
        QVERIFY(!ReadPB_TB(tb, r, &complete));
        // The two entries read before the fault are thrown away with the attempt; the caller's
        // single row is still there.
        QCOMPARE(tb, rows(1));
        QVERIFY(!complete);
        QCOMPARE(r.busy.depth, 0);
        // Two good requests and the failing one make three; a fourth would mean that the request
        // was repeated.
        QCOMPARE(line.handset.commands().count(QStringLiteral("AT^WSRE")), 3);
        // The list is closed after a failure as well.
        QCOMPARE(line.listCommands().last(), QStringLiteral("AT^WSSL"));
    }

    // A write that breaks off at entry k leaves k-1 entries on the handset, the gauge at row
    // k, and never sends an entry twice.
    void writeFailsAtEntry_data() {
        QTest::addColumn<SimListFault::Kind>("kind");
        QTest::addColumn<int>("stored");
        QTest::newRow("ERROR") << Kind::Error << 2;
        QTest::newRow("CME error") << Kind::CmeError << 2;
        QTest::newRow("silence") << Kind::Silence << 2;
        // Here the handset stores the third entry and only its answer is missing, so three are
        // left although the write reports failure.
        QTest::newRow("reply lost, entry stored") << Kind::LostReply << 3;
    }
    void writeFailsAtEntry() {
        QFETCH(SimListFault::Kind, kind);
        // Type 4 sends no throw-away entry, so the third AT^WSWE is row 3. On type 3 with five
        // rows that entry would be counted first and the fault would hit N2.
        PbEnv env(4);
        SimConfig cfg = config(4);
        SimListFault f;
        f.command = "AT^WSWE";
        f.at = 3;
        f.kind = kind;
        cfg.phoneBook.faults << f;
        PbLine line(cfg);
        RecordingSinks r;
        QVERIFY(!WritePB_TB(rows(5), r));
        QTEST(int(line.handset.phoneBook().list("TB").size()), "stored");
        // The gauge stands at the row being sent, not at the last one confirmed.
        QCOMPARE(r.progress.value(), 3);
        QCOMPARE(r.busy.depth, 0);
        QVERIFY(r.progress.isHidden());
        // Sending N3 again after a lost reply would store it twice, so silence is a failure and no
        // reason to repeat.
        QCOMPARE(line.handset.commands().count(QStringLiteral("AT^WSWE=2,N3,3,103,0,")), 1);
        QCOMPARE(line.listCommands().last(), QStringLiteral("AT^WSSL"));
    }

    void eraseFails() {
        PbEnv env(3);
        SimConfig cfg = config(3);
        cfg.phoneBook.faults << SimListFault{"AT^WSEL", 1, Kind::LostReply, 20, {}};
        PbLine line(cfg);
        RecordingSinks r;
        // Without a confirmed erase no entry may follow, or new rows could be added to old ones.
        // Two rows on type 3 need a single erase, so the count of 1 below also rules out a repeat.
        QVERIFY(!WritePB_TB(rows(2), r));
        QCOMPARE(line.handset.commands().count(QStringLiteral("AT^WSEL=\"TB\"")), 1);
        QCOMPARE(line.handset.commands().filter(QStringLiteral("AT^WSWE")).size(), 0);
    }

    void capacity() {
        PbEnv env(3);
        SimConfig cfg = config(3);
        // The handset takes A and B and refuses C. The write fails with the gauge at 3, and the
        // two stored entries are not taken back.
        cfg.phoneBook.capacityNE = 2;
        PbLine line(cfg);
        RecordingSinks r;
        const QVector<ProviderEntry> ne = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
        QVERIFY(!WritePB_NE(ne, r));
        QCOMPARE(line.handset.phoneBook().list("NE").size(), 2);
        QCOMPARE(r.progress.value(), 3);
    }

    // Names holding "%" go back byte for byte: nothing in them is substituted.
    void percentNamesRoundTrip_data() {
        QTest::addColumn<int>("type");
        for (int type = 1; type <= 4; ++type)
            QTest::addRow("type %d", type) << type;
    }
    void percentNamesRoundTrip() {
        QFETCH(int, type);
        PbEnv env(type);
        PbLine line(config(type));
        // Type 1 stores nine characters, the other types put 00 in front. Both stand for 24.12
        // 18:30; the melody is 5 in the first and 3 in the second.
        const QByteArray anniversary = type == 1 ? "122418305" : "00122418303";
        // The entries are put straight into the handset's list, past the serial line, so the names
        // reach the read code exactly as written here.
        line.handset.phoneBook().list("TB") = {{"%1", "123", {}, false, {}},
                                               {"A%9%1", "0301", anniversary, false, {}},
                                               {"50%2 Rabatt", "089", {}, false, {}}};
        line.handset.phoneBook().list("NE") = {{"%1", "01013", {}, false, {}},
                                               {"50%2 Rabatt", "01088", {}, false, {}}};
        const QVector<SimPbEntry> tbBefore = line.handset.phoneBook().list("TB");
        const QVector<SimPbEntry> neBefore = line.handset.phoneBook().list("NE");

        RecordingSinks r;
        QVector<Row> tb;
        QVector<ProviderEntry> ne;
        QVERIFY(ReadPB_TB(tb, r));
        QVERIFY(ReadPB_NE(ne, r));
        QCOMPARE(tb[1].name, QStringLiteral("A%9%1"));
        QVERIFY(WritePB_TB(tb, r));
        QVERIFY(WritePB_NE(ne, r));
        QCOMPARE(line.handset.phoneBook().list("TB"), tbBefore);
        QCOMPARE(line.handset.phoneBook().list("NE"), neBefore);
        const QByteArray wire = line.handset.receivedBytes();
        QVERIFY(wire.contains("AT^WSWE=2,%1,3,123,0,"));
        // The check stops behind the number because the anniversary that follows differs between
        // phone types. The entries without one can be checked up to their ",0,".
        QVERIFY(wire.contains("AT^WSWE=5,A%9%1,4,0301,"));
        QVERIFY(wire.contains("AT^WSWE=11,50%2 Rabatt,3,089,0,"));
        QVERIFY(wire.contains("AT^WSWE=11,50%2 Rabatt,5,01088\r"));

        // The second read compares rows, after the handset's own entries were compared above.
        QVector<Row> again;
        QVector<ProviderEntry> neAgain;
        QVERIFY(ReadPB_TB(again, r));
        QVERIFY(ReadPB_NE(neAgain, r));
        QCOMPARE(again, tb);
        QCOMPARE(neAgain, ne);
        QVERIFY(line.violations.isEmpty());
    }

    // A list holding a row the handset cannot take is refused before a single byte goes out
    // (the page selects the row).
    void badRowSendsNothing_data() {
        QTest::addColumn<PhoneBookEntry>("bad");
        // If this name went out, its CR would end the entry command and the rest would arrive as a
        // command that erases the provider list.
        QTest::newRow("CR in the name") << Row{"A\rAT^WSEL=\"NE\"", "1", {}, {}, {}, {}};
        // April has 30 days, so the text has the right form but names no real date.
        QTest::newRow("31.04") << Row{"A", "1", "31.04  10:00", "Melodie 1", {}, {}};
    }
    void badRowSendsNothing() {
        QFETCH(PhoneBookEntry, bad);
        PbEnv env(3);
        PbLine line(config(3));
        RecordingSinks r;
        QVector<Row> list = rows(3);
        // The bad row stands behind a good one. Checking row by row while sending would already
        // have erased the list and written N1.
        list.insert(1, bad);
        QVERIFY(!WritePB_TB(list, r));
        QVERIFY(line.handset.receivedBytes().isEmpty());
        // The check comes before the busy state and the first status text, so a refusal leaves no
        // trace in the window either.
        QVERIFY(r.busy.changes.isEmpty());
        QVERIFY(r.status.texts.isEmpty());
        QVector<ProviderEntry> ne = {{"A", "1"}, {bad.name, bad.number}};
        // Only the row with the CR is bad as a provider too. The row with 31.04 has a usable name
        // and number, so this part is skipped for it.
        if (FirstUnwritableRow(ne) >= 0) {
            QVERIFY(!WritePB_NE(ne, r));
            QVERIFY(line.handset.receivedBytes().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestPbTransfer)
#include "test_pbtransfer.moc"
