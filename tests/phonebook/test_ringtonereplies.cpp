// The melody list and assignment replies, and the commands of the four events.

#include "ringtonereplies.h"

#include <QtTest>

// The parsers and command builders are called directly with texts, without a link or a simulated
// handset. soundList() and setting() start from known values so that a refused reply can be seen
// to leave them alone, and commands() compares complete command texts with their CR.
class TestRingtoneReplies : public QObject {
    Q_OBJECT
private slots:
    void soundList_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("ids");
        // The second item of a line is the name and the sixth the id: "1,Jingle,0,MEL,0,12" gives
        // Jingle with 12. The first item is not the id.
        QTest::newRow("three lines in reply order")
            << "^WFFO: 1,Jingle,0,MEL,0,12\r\n^WFFO: 2,Sonate,0,MEL,0,13\r\n"
               "^WFFO: 3,Glocken,0,WAV,1,21"
            << true << QStringList({"Jingle", "Sonate", "Glocken"}) << QList<int>({12, 13, 21});
        QTest::newRow("other lines skipped") << "Start\r\n^WFFO: 1,A,0,MEL,0,11\r\nEnde" << true
                                             << QStringList({"A"}) << QList<int>({11});
        // An empty reply is a success with no melodies, unlike a broken line, which is a failure.
        QTest::newRow("no line is an empty list") << "" << true << QStringList() << QList<int>();
        QTest::newRow("under six items")
            << "^WFFO: 1,A,0,MEL,0" << false << QStringList() << QList<int>();
        QTest::newRow("id no number")
            << "^WFFO: 1,A,0,MEL,0,x" << false << QStringList() << QList<int>();
        // Items count from 0 here, so item 4 is the one just before the id. It must be a number
        // although the test compares only name and id.
        QTest::newRow("item 4 no number")
            << "^WFFO: 1,A,0,MEL,-,12" << false << QStringList() << QList<int>();
        // The first line is good, but its entry must not be kept either: a list is taken whole or
        // not at all.
        QTest::newRow("a bad line spoils the list")
            << "^WFFO: 1,A,0,MEL,0,11\r\n^WFFO: 2,B" << false << QStringList() << QList<int>();
        QTest::newRow("id beyond 32 bits")
            << "^WFFO: 1,A,0,MEL,0,99999999999" << false << QStringList() << QList<int>();
    }
    void soundList() {
        QFETCH(QString, reply);
        // Entry 0 is there before the parse and stays. The melodies follow from index 1, hence the
        // + 1 in the size and in the loop; after a failure entry 0 is all that is left.
        QVector<SoundTableEntry> entries{SoundTableEntry{}};
        QTEST(ParseSoundList(reply, entries), "ok");
        QFETCH(QStringList, names);
        QFETCH(QList<int>, ids);
        QCOMPARE(entries.size(), names.size() + 1);
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(entries[i + 1].Name, names[i]);
            QCOMPARE(int(entries[i + 1].Id), ids[i]);
        }
    }

    void setting_data() {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("vol");
        // Volume 6 is the highest accepted and 0 the lowest; 7 and -1 are refused below.
        QTest::newRow("external 12 rising") << 0 << "^WREX: 12,6" << true << 12 << 6;
        QTest::newRow("internal 4,1") << 1 << "^WRIN: 4,1" << true << 4 << 1;
        QTest::newRow("volume 0") << 3 << "^WRAL: 3,0" << true << 3 << 0;
        QTest::newRow("volume 7") << 2 << "^WRAP: 3,7" << false << -1 << -1;
        QTest::newRow("negative volume") << 2 << "^WRAP: 3,-1" << false << -1 << -1;
        QTest::newRow("one number") << 0 << "^WREX: 3" << false << -1 << -1;
        QTest::newRow("no number") << 0 << "^WREX: a,b" << false << -1 << -1;
        // The prefix must match the event asked for: event 0 expects ^WREX, and a well-formed
        // ^WRIN reply is refused.
        QTest::newRow("another event's prefix") << 0 << "^WRIN: 3,2" << false << -1 << -1;
    }
    void setting() {
        QFETCH(int, event);
        QFETCH(QString, reply);
        // The -1 values are expected back for each refused reply, so a setting must not be half
        // filled in.
        RingtoneSetting s{-1, -1};
        QTEST(ParseRingtoneSetting(reply, RingtoneEvent(event), s), "ok");
        QTEST(int(s.ID), "id");
        QTEST(int(s.Vol), "vol");
    }

    void commands_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("list");
        QTest::newRow("type 2") << 2 << "AT^WFFO=\"MEL\"\r";
        QTest::newRow("type 3") << 3 << "AT^WFFO=\"0\"\r";
        QTest::newRow("type 4") << 4 << "AT^WFFO=\"3\"\r";
        // An empty command means that the phone type has no melody list to ask for.
        QTest::newRow("type 1 has none") << 1 << "";
        QTest::newRow("type 12 has none") << 12 << "";
    }
    void commands() {
        QFETCH(int, type);
        QTEST(SoundListCommand(type), "list");
        // The query and set commands take no phone type, so they are the same for each row.
        QCOMPARE(RingtoneQueryCommand(RingtoneEvent::Wrap), QStringLiteral("AT^WRAP?\r"));
        QCOMPARE(RingtoneSetCommand(RingtoneEvent::Wral, QStringLiteral("10"), 6),
                 QStringLiteral("AT^WRAL=10,6\r"));
    }
};

QTEST_MAIN(TestRingtoneReplies)
#include "test_ringtonereplies.moc"
