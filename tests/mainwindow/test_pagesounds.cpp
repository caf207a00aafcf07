// The ringtone page alone: reading the melody list and the assignments, a user's choice
// sent on the wire, and the replies and faults that must not send or select anything.

#include "mainwindowfixture.h"

#include "pages/pagesounds.h"
#include "settings/resstrings.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

namespace {

// Rows follow the order of the reads: 0 external calls (^WREX), 1 internal calls (^WRIN), 2
// appointments (^WRAP), 3 alarm (^WRAL). The volume combos use the same rows.
QComboBox* melody(PageSounds& p, int row) {
    return p.controls().cmbID[row];
}
QComboBox* volume(PageSounds& p, int row) {
    return p.controls().cmbVol[row];
}

// Picks an entry with the keyboard, as a user does: the combo reports the choice.
void choose(QComboBox* combo, const QString& text) {
    // findText gives -1 for a text the combo lacks. QVERIFY2 then fails the test but returns from
    // this helper alone, so the calling test still runs on.
    const int target = combo->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    combo->setFocus();
    // setCurrentIndex does not emit the signal for a user's choice. So the combo is put beside the
    // target and one key press makes the last step: for index 10 it is set to 9 and Down moves it
    // to 10.
    if (target > 0) {
        combo->setCurrentIndex(target - 1);
        QTest::keyClick(combo, Qt::Key_Down);
    } else {
        // Index 0 has no entry above it to start from, so the step begins at 1 and goes up. This
        // needs a combo with at least two entries.
        combo->setCurrentIndex(1);
        QTest::keyClick(combo, Qt::Key_Up);
    }
}

QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

struct Page {
    explicit Page(const SimConfig& cfg) : env(cfg) {
        // The volume texts are filled in here, ahead of the Refresh() after which the tests expect
        // one of them to be selected.
        page.FillVolumeCombos();
        page.show();
        MainWindowEnv::settle(&page);
    }
    // Members are built in this order and destroyed in reverse, so the environment exists before
    // the page and outlives it.
    MainWindowEnv env;
    PageSounds page;
};

} // namespace

// A test sets up the simulated handset through SimConfig, builds a Page on it and calls Refresh().
// It then compares two sides: the commands the handset received, in order, and what the combos,
// the tree and the global Sy hold. Where only the commands of a later action matter, the handset's
// records are cleared after the read.
class TestPageSounds : public QObject {
    Q_OBJECT

private slots:
    void readsListAndAssignments() {
        Page p(SimOfType(3));
        p.page.Refresh();
        // The melody list is read before the assignments because these carry only numbers: the 12
        // in ^WRAP can be shown as Jingle once the list has given that id its name.
        QCOMPARE(p.env.commands(),
                 QStringList({"AT^WFFO=\"0\"", "AT^WREX?", "AT^WRIN?", "AT^WRAP?", "AT^WRAL?"}));
        // The global list has one element more than the tree has rows: Glocken, the last of the
        // three listed melodies, stands at index 3.
        QCOMPARE(Sy.Sounds.size(), 4);
        QCOMPARE(Sy.Sounds[3].Name, QStringLiteral("Glocken"));
        QCOMPARE(Sy.Sounds[3].Item3, QStringLiteral("WAV"));
        QCOMPARE(Sy.Sounds[3].Item4, 1);
        QCOMPARE(Sy.Sounds[3].Id, 21);
        QCOMPARE(p.page.LvwSounds->topLevelItemCount(), 3);
        QTreeWidgetItem* row = p.page.LvwSounds->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("Jingle"));
        QCOMPARE(row->text(1), QStringLiteral("MEL"));
        // The row keeps its melody id behind the visible text: "A12" for the 12 that ^WRAP names.
        QCOMPARE(row->data(0, Qt::UserRole + 1).toString(), QStringLiteral("A12"));
        // Ten built-in melodies, "Melodie 1" to "Melodie 10", plus the handset's three own ones.
        for (int r = 0; r < 4; ++r)
            QCOMPARE(items(melody(p.page, r)).size(), 13);
        // ^WREX: 3,2  ^WRIN: 4,1  ^WRAP: 12,6  ^WRAL: 10,3
        QCOMPARE(melody(p.page, 0)->currentText(), QStringLiteral("Melodie 3"));
        QCOMPARE(volume(p.page, 0)->currentText(), QStringLiteral("2"));
        QCOMPARE(melody(p.page, 1)->currentText(), QStringLiteral("Melodie 4"));
        QCOMPARE(volume(p.page, 1)->currentText(), QStringLiteral("1"));
        QCOMPARE(melody(p.page, 2)->currentText(), QStringLiteral("Jingle"));
        // Volume 6 has no digit in the combo: it is shown as "ansteigend", while 1 to 5 appear as
        // numbers.
        QCOMPARE(volume(p.page, 2)->currentText(), QStringLiteral("ansteigend"));
        QCOMPARE(Sy.Wrap.ID, 12);
        QCOMPARE(Sy.Wrap.Vol, 6);
        QCOMPARE(p.env.violations, QStringList());
    }

    void assignment_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("melodyName");
        QTest::addColumn<QString>("volumeText");
        QTest::addColumn<bool>("byVolume"); // the user changes the volume, not the melody
        // The wire carries ids, not combo positions: Sonate goes out as 13 and Glocken as 21, and
        // "ansteigend" as 6.
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("alarm, Melodie 10 rising")
            << 3 << "Melodie 10"
            << "ansteigend" << true << QByteArray("AT^WRAL=10,6\r");
        QTest::newRow("external, Melodie 2 rising")
            << 0 << "Melodie 2"
            << "ansteigend" << false << QByteArray("AT^WREX=2,6\r");
        QTest::newRow("internal, own melody") << 1 << "Sonate"
                                              << "1" << false << QByteArray("AT^WRIN=13,1\r");
        QTest::newRow("appointments, own melody by volume")
            << 2 << "Glocken"
            << "5" << true << QByteArray("AT^WRAP=21,5\r");
        QTest::newRow("alarm, Melodie 1") << 3 << "Melodie 1"
                                          << "3" << false << QByteArray("AT^WRAL=1,3\r");
    }
    void assignment() {
        QFETCH(int, row);
        QFETCH(QString, melodyName);
        QFETCH(QString, volumeText);
        QFETCH(bool, byVolume);
        QFETCH(QByteArray, sent);
        Page p(SimOfType(3));
        p.page.Refresh();
        // Drops the commands of Refresh(), so that the received bytes begin with the assignment
        // itself.
        p.env.handset.clearRecords();
        // The combo set by setCurrentIndex sends nothing; the one changed through choose()
        // triggers the command, which takes both values. In the first alarm row the melody is put
        // on Melodie 10, then picking the volume sends 10,6.
        if (byVolume) {
            melody(p.page, row)->setCurrentIndex(melody(p.page, row)->findText(melodyName));
            choose(volume(p.page, row), volumeText);
        } else {
            volume(p.page, row)->setCurrentIndex(volume(p.page, row)->findText(volumeText));
            choose(melody(p.page, row), melodyName);
        }
        const QByteArray wire = p.env.handset.receivedBytes();
        // Only the start is compared because the four read-back commands follow in the same bytes.
        QVERIFY2(wire.startsWith(sent), wire.constData());
        // Read back: the combos show what the handset now holds.
        QCOMPARE(p.env.commands().mid(1),
                 QStringList({"AT^WREX?", "AT^WRIN?", "AT^WRAP?", "AT^WRAL?"}));
        QCOMPARE(melody(p.page, row)->currentText(), melodyName);
        QCOMPARE(volume(p.page, row)->currentText(), volumeText);
        QCOMPARE(p.env.violations, QStringList());
    }

    // An assignment the lists cannot show leaves the melody unselected, and half a choice
    // sends nothing (it would send melody "0" or replace an unknown melody).
    void noSelectionSendsNothing_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("vol");
        QTest::addColumn<bool>("changeVolume");
        // Neither 99 nor 0 belongs to an entry of the combo, so its index stays below 0. Picking
        // volume 5 must then not produce a command without a real melody.
        QTest::newRow("unknown melody id, volume changed") << 99 << 3 << true;
        QTest::newRow("melody 0, volume changed") << 0 << 3 << true;
        QTest::newRow("volume 0, melody changed") << 4 << 0 << false;
    }
    void noSelectionSendsNothing() {
        QFETCH(int, id);
        QFETCH(int, vol);
        QFETCH(bool, changeVolume);
        SimConfig cfg = SimOfType(2);
        // Index 0 is the external calls row, the one the test looks at and changes.
        cfg.ringtones.assignments[0] = {id, vol};
        Page p(cfg);
        p.page.Refresh();
        QCOMPARE(melody(p.page, 0)->currentIndex() < 0, id == 0 || id == 99);
        QCOMPARE(volume(p.page, 0)->currentIndex() < 0, vol == 0);
        p.env.handset.clearRecords();
        if (changeVolume)
            choose(volume(p.page, 0), QStringLiteral("5"));
        else
            choose(melody(p.page, 0), QStringLiteral("Melodie 7"));
        QCOMPARE(p.env.commands(), QStringList());
    }

    void setFailureKeepsTheSettings_data() {
        QTest::addColumn<int>("fault");
        // The enum travels through the data table as an int and is cast back in the test, which
        // spares it a metatype declaration.
        QTest::newRow("ERROR") << int(SimRingtoneConfig::Fault::Error);
        QTest::newRow("+CME ERROR") << int(SimRingtoneConfig::Fault::Cme);
    }
    void setFailureKeepsTheSettings() {
        QFETCH(int, fault);
        SimConfig cfg = SimOfType(3);
        cfg.ringtones.fault = SimRingtoneConfig::Fault(fault);
        // The "=" limits the fault to setting the alarm. The query AT^WRAL? still works, so
        // Refresh() can load 10,3 first.
        cfg.ringtones.faultCommand = "AT^WRAL=";
        Page p(cfg);
        p.page.Refresh();
        p.env.boxes.answer(MsgBox::Result::Ok);
        choose(melody(p.page, 3), QStringLiteral("Melodie 5"));
        QCOMPARE(p.env.boxes.shown().size(), size_t(1));
        // The message quotes the failed command with its closing carriage return: the new melody 5
        // with the unchanged volume 3.
        QCOMPARE(p.env.boxes.shown()[0].text, GetResString(2002) + QStringLiteral("AT^WRAL=5,3\r"));
        QCOMPARE(p.env.boxes.shown()[0].icon, MsgBox::Icon::Exclamation);
        QCOMPARE(p.env.boxes.shown()[0].title, QStringLiteral("Korvo"));
        // Sent once only, nothing read back: the combo shows the handset's melody again.
        QCOMPARE(p.env.commands(QStringLiteral("AT^WRAL=")).size(), 1);
        // The records were not cleared, so this single query is the one from Refresh().
        QCOMPARE(p.env.commands(QStringLiteral("AT^WRAL?")).size(), 1);
        QCOMPARE(melody(p.page, 3)->currentText(), QStringLiteral("Melodie 10"));
        QVERIFY(p.page.isEnabled());
    }

    void readFailures_data() {
        QTest::addColumn<QByteArray>("faultCommand");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("failedCommand");
        QTest::addColumn<QStringList>("wire");
        // The number of combo entries afterwards: 0 where the list was never filled, 13 where it
        // was read before the failure.
        QTest::addColumn<int>("melodies");
        QTest::addColumn<QString>("status");
        const QString ready = QStringLiteral("Bereit.");
        const QString failed = QStringLiteral("Fehler beim Einlesen der Klingeltöne");
        const QStringList all = {"AT^WFFO=\"0\"", "AT^WREX?", "AT^WRIN?", "AT^WRAP?", "AT^WRAL?"};
        // A failed melody list leaves the combos as they were and still reads the assignments.
        QTest::newRow("melody list ERROR")
            << QByteArray("AT^WFFO") << false << "AT^WFFO=\"0\"\r" << all << 0 << ready;
        QTest::newRow("malformed melody line")
            << QByteArray() << true << "AT^WFFO=\"0\"\r" << all << 0 << ready;
        // The error comes at the third command, so the appointments and alarm queries are never
        // sent, and the status reports the failure instead of "Bereit.".
        QTest::newRow("internal calls ERROR stops the reads")
            << QByteArray("AT^WRIN?") << false << "AT^WRIN?\r"
            << QStringList({"AT^WFFO=\"0\"", "AT^WREX?", "AT^WRIN?"}) << 13 << failed;
    }
    void readFailures() {
        QFETCH(QByteArray, faultCommand);
        QFETCH(bool, malformed);
        QFETCH(QString, failedCommand);
        SimConfig cfg = SimOfType(3);
        cfg.ringtones.malformedList = malformed;
        // The malformed row names no fault command: its list is answered, only with a line that
        // cannot be read.
        if (!faultCommand.isEmpty()) {
            cfg.ringtones.fault = SimRingtoneConfig::Fault::Error;
            cfg.ringtones.faultCommand = faultCommand;
        }
        Page p(cfg);
        QLabel sta;
        bool noChange = false;
        p.page.setServices(nullptr, &sta, nullptr, &noChange);
        p.env.boxes.answer(MsgBox::Result::Ok);
        p.page.Refresh();
        QCOMPARE(p.env.boxes.shown().size(), size_t(1));
        QCOMPARE(p.env.boxes.shown()[0].text, GetResString(2002) + failedCommand);
        // The link repeats a failed read itself.
        QStringList wire = p.env.commands();
        // Keeps the first occurrence of each command, so the order of the reads can be compared
        // however often the failed one was repeated.
        wire.removeDuplicates();
        QTEST(wire, "wire");
        QTEST(melody(p.page, 0)->count(), "melodies");
        QTEST(sta.text(), "status");
        QVERIFY(!noChange);
        QVERIFY(p.page.isEnabled());
        // Half the assignments are none: the one read before the failure is not shown either.
        if (melody(p.page, 0)->count() == 13)
            QVERIFY(melody(p.page, 0)->currentText() != QStringLiteral("Melodie 3"));
    }

    // An empty list is not an error: no message appears, the ten built-in melodies remain, and
    // assignment 7,2 still finds Melodie 7.
    void emptyMelodyList() {
        SimConfig cfg = SimOfType(4);
        cfg.ringtones.melodies.clear();
        cfg.ringtones.assignments[2] = {7, 2};
        Page p(cfg);
        p.page.Refresh();
        QCOMPARE(p.env.boxes.shown().size(), size_t(0));
        QCOMPARE(items(melody(p.page, 2)).size(), 10);
        QCOMPARE(p.page.LvwSounds->topLevelItemCount(), 0);
        QCOMPARE(melody(p.page, 2)->currentText(), QStringLiteral("Melodie 7"));
    }

    // With type 1 Refresh() must leave the line silent; the other tests use types 2, 3 and 4,
    // which do read.
    void otherTypesReadNothing() {
        Page p(SimOfType(1));
        p.page.Refresh();
        QCOMPARE(p.env.commands(), QStringList());
    }
};

QTEST_MAIN(TestPageSounds)
#include "test_pagesounds.moc"
