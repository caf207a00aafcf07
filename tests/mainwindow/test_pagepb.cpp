// The phone book and provider pages alone, against the simulated handset: each toolbar
// route, the list keys, the backup menu and file, the questions before a write, and the
// changed flags with the save reminder through a whole sequence of actions.

#include "fixtures/typing.h"
#include "phonebook/pbfixture.h"

#include "changedflags.h"
#include "controls/mdlkonverter_windows.h"
#include "filedialogs.h"
#include "frmneentry.h"
#include "frmtbentry.h"
#include "msgbox.h"
#include "pages/pagepbne.h"
#include "pages/pagepbtb.h"
#include "pbbackup.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using Row = PhoneBookEntry;
using R = MsgBox::Result;

namespace {

const QString kRead = QStringLiteral("Es wurden Änderungen am Telefonbuch vorgenommen, diese "
                                     "wurden jedoch noch nicht durch die Funktion \"Schreiben\" "
                                     "übernommen.\r\n\r\nTrotzdem fortfahren?");
// Write puts this question while everRead is false, so tests about something else call
// setEverRead(true) first and need no answer for it.
const QString kUnread = QStringLiteral(
    "Die Liste wurde bisher nicht vom Telefon eingelesen. \"Schreiben\" ersetzt alle Einträge "
    "im Telefon durch die angezeigte Liste.\r\n\r\nTrotzdem fortfahren?");
// Comes instead of kUnread when the list counts as read but has no rows. The texts are compared
// whole, down to the \r\n pairs, so a change of wording in the page must be repeated here.
const QString kEmpty = QStringLiteral("Die angezeigte Liste ist leer. \"Schreiben\" löscht alle "
                                      "Einträge im Telefon.\r\n\r\nTrotzdem fortfahren?");
const QString kAccess = QStringLiteral("Fehler beim Zugriff auf das Telefon");

// Builds predictable rows: rows(3) gives N1/101, N2/102 and N3/103 with the other four fields
// empty. Two calls with the same n compare equal, so a test can call it again to state what it
// expects.
QVector<Row> rows(int n) {
    QVector<Row> out;
    for (int i = 1; i <= n; ++i)
        out << Row{QStringLiteral("N%1").arg(i), QStringLiteral("%1").arg(100 + i), {}, {}, {}, {}};
    return out;
}

// Works on the entry dialog once it is open and takes the keys.
template <typename F> void whenModal(F f) {
    // The zero timer fires only once an event loop runs, which is the dialog's own loop. Call this
    // before the action that opens the dialog, because that action does not return until the
    // dialog is closed.
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        // QVERIFY returns from the lambda alone. The test is marked as failed, but the function
        // that armed the timer carries on.
        QVERIFY(w);
        // Key events go by focus, and focus needs an active window, so the dialog is activated
        // before f types into it.
        QApplication::setActiveWindow(w);
        f(w);
    });
}

// A folder that does not exist gives an empty list as well, so an empty result covers both "no
// folder made" and "no file written".
QStringList backups(const QString& storage) {
    return QDir(storage + QStringLiteral("/Backup")).entryList(QDir::Files);
}

} // namespace

// Drives real pages against three scripted surroundings: PbEnv for storage and settings, PbLine
// for the handset, and queued answers for message boxes and file dialogs. Answers are queued
// before the action that uses them, in the order in which the questions appear. PbEnv is the first
// of these objects built in a test, so it is destroyed last, after the pages and the line that may
// still use it.
class TestPagePB : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and before each data row. The flags are globals that outlive the
    // pages, so without this reset a row could start with the changes of the one before it.
    void init() { blnTBChanged = blnNEChanged = false; }

    void deleteRows_data() {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("answer"); // 1 yes, 0 no, -1 no question
        QTest::addColumn<int>("left");
        // Context 1 is the phone book page and 2 the provider page; both must behave alike.
        for (int context : {1, 2}) {
            QTest::addRow("%d: three of five, yes", context) << context << "button" << 3 << 1 << 2;
            QTest::addRow("%d: three of five, no", context) << context << "button" << 3 << 0 << 5;
            QTest::addRow("%d: none selected", context) << context << "button" << 0 << -1 << 5;
            QTest::addRow("%d: Delete key", context) << context << "key" << 3 << 1 << 2;
        }
    }
    void deleteRows() {
        QFETCH(int, context);
        QFETCH(QString, how);
        QFETCH(int, selected);
        QFETCH(int, answer);
        PbEnv env(3);
        MsgBox::Scripted boxes;
        // An answer is queued only where a question is due. With -1 the list of texts must stay
        // empty.
        if (answer >= 0)
            boxes.answer(answer ? R::Yes : R::No);
        PagePBTB tb;
        PagePBNE ne;
        // The two pages are unrelated pointer types to the conditional operator, so one side is
        // cast to the common base and the other then converts by itself.
        PageList* page = context == 1 ? static_cast<PageList*>(&tb) : &ne;
        QTreeWidget* list = context == 1 ? tb.lvwTB : ne.lvwNE;
        tb.setRows(rows(5));
        ne.setRows({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}});
        bool reminder = false;
        connect(page, &PageList::reminderRequested, this, [&](bool on) { reminder = on; });
        // Picks rows 0, 2 and 4 when three are wanted. The gaps matter: a deletion that walks
        // upwards by index while the rows shift would remove the wrong ones. What remains is N2
        // and N4, or B and D.
        for (int i = 0; i < selected; ++i)
            list->topLevelItem(i * 2)->setSelected(true);
        // Only the release is sent, since that is the event the list acts on; a press is not
        // needed.
        if (how == QLatin1String("key"))
            QTest::keyRelease(list, Qt::Key_Delete);
        else
            page->Delete();
        QTEST(int(list->topLevelItemCount()), "left");
        // The number in the question is the count of selected rows, not of rows in the list: "3
        // Einträge wirklich löschen?" for three of five.
        QCOMPARE(boxes.texts(), answer >= 0 ? QStringList{QString::number(selected) +
                                                          " Einträge wirklich löschen?"}
                                            : QStringList{});
        // Flag and reminder follow a deletion that took place, not the attempt. Answering No, or
        // having nothing selected, leaves both off.
        const bool deleted = answer == 1;
        QCOMPARE(context == 1 ? blnTBChanged : blnNEChanged, deleted);
        QCOMPARE(reminder, deleted);
        if (deleted)
            QCOMPARE(list->topLevelItem(0)->text(0), context == 1 ? "N2" : "B");
    }

    void keyASelectsAll() {
        PbEnv env(3);
        PagePBNE page;
        page.setRows({{"A", "1"}, {"B", "2"}});
        QTest::keyRelease(page.lvwNE, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(LvwCountSelectedItems(page.lvwNE), 2);
    }

    // The handset's order until the first header click; then every click flips the order
    // (the first one sorts descending), and rows read or added later follow it. The header
    // takes clicks after every read.
    void sorting() {
        PbEnv env(3);
        PagePBNE page;
        // The header has usable section positions only once the page is laid out and on screen,
        // and the clicks below are aimed by those positions.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Joins the first column from top to bottom, so that one short string such as "BCA" states
        // the whole order.
        auto names = [&] {
            QString s;
            for (int i = 0; i < page.lvwNE->topLevelItemCount(); ++i)
                s += page.lvwNE->topLevelItem(i)->text(0);
            return s;
        };
        // The header is a scroll area, so mouse events must go to its viewport and the point must
        // be in viewport coordinates. Five pixels in from the section's left edge, at half height,
        // lies inside the wanted column.
        auto click = [&](int column) {
            QHeaderView* header = page.lvwNE->header();
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        page.setRows({{"B", "2"}, {"C", "3"}, {"A", "1"}});
        QCOMPARE(names(), QStringLiteral("BCA"));
        click(0);
        QCOMPARE(names(), QStringLiteral("CBA"));
        click(0);
        QCOMPARE(names(), QStringLiteral("ABC"));
        click(0);
        QCOMPARE(names(), QStringLiteral("CBA"));
        // Three clicks have left the order descending, so the new rows E, F, D must appear as F,
        // E, D without another click.
        page.setRows({{"E", "5"}, {"F", "6"}, {"D", "4"}});
        QCOMPARE(names(), QStringLiteral("FED"));
        // Changing the column does not restart the direction: the order was descending, so this
        // click makes it ascending. Names and numbers rank alike in this data, so the check is
        // about the direction and not about which column is compared.
        click(1);
        QCOMPARE(names(), QStringLiteral("DEF"));
        click(1);
        QCOMPARE(names(), QStringLiteral("FED"));
        // The list as shown is the list the page hands on.
        QCOMPARE(page.rows().front().name, QStringLiteral("F"));
    }

    // A double click edits the row in its dialog; saving puts the changed row last.
    void doubleClickEdits() {
        PbEnv env(3);
        MsgBox::Scripted boxes;
        PagePBTB page;
        page.setRows(rows(3));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeWidgetItem* row = page.lvwTB->topLevelItem(0);
        bool reminder = false;
        connect(&page, &PageList::reminderRequested, this, [&](bool on) { reminder = on; });
        // Armed before the double click, which blocks while the dialog is open. The dialog must be
        // in edit mode and already hold the row's name, which tells this route from that of a new
        // entry.
        whenModal([](QWidget* w) {
            auto* d = qobject_cast<frmTBentry*>(w);
            QVERIFY(d);
            QVERIFY(d->editMode());
            QCOMPARE(d->txtName->text(), QStringLiteral("N1"));
            typeInto(d->txtName, QStringLiteral("Neu"));
            QTest::mouseClick(d->cmdSpeicher, Qt::LeftButton);
        });
        // A widget's double click in QTest is the second press alone.
        const QPoint at(5, page.lvwTB->visualItemRect(row).center().y());
        QTest::mouseClick(page.lvwTB->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(page.lvwTB->viewport(), Qt::LeftButton, {}, at);
        // The count stays at three because the edited row is replaced, not added: N1, N2, N3
        // becomes N2, N3, Neu.
        QCOMPARE(page.rows().size(), 3);
        QCOMPARE(page.rows().last().name, QStringLiteral("Neu"));
        QCOMPARE(page.rows().first().name, QStringLiteral("N2"));
        QVERIFY(blnTBChanged);
        QVERIFY(reminder);
    }

    void newProviderCancelled() {
        PbEnv env(3);
        PagePBNE page;
        whenModal([](QWidget* w) {
            auto* d = qobject_cast<frmNEentry*>(w);
            QVERIFY(d);
            // New opens the dialog outside edit mode. Leaving with Escape must add no row and set
            // no flag.
            QVERIFY(!d->editMode());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        page.New();
        QCOMPARE(page.rows().size(), 0);
        QVERIFY(!blnNEChanged);
    }

    // Before the write: "AutoBackup" decides the backup, which is written even when the
    // handset then does not answer.
    void autoBackup_data() {
        QTest::addColumn<QString>("value"); // "-" = key missing
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("backup");
        // Among the values tried, only "0" turns the backup off; a missing key and an empty value
        // both count as on.
        QTest::newRow("missing") << "-" << false << true;
        QTest::newRow("0") << "0" << false << false;
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("missing, handset silent") << "-" << true << true;
    }
    void autoBackup() {
        QFETCH(QString, value);
        QFETCH(bool, silent);
        QFETCH(bool, backup);
        PbEnv env(3);
        // "-" stands for a key that is not written at all, which keeps that case apart from a key
        // with an empty value.
        if (value != QLatin1String("-"))
            QVERIFY(WriteIniStr(QStringLiteral("frmEinstellungen"), QStringLiteral("AutoBackup"),
                                value));
        SimConfig cfg;
        cfg.phoneType = 3;
        // The handset is mute from the first command on, so a backup found afterwards must have
        // been written without any reply from it.
        if (silent)
            cfg.silentFromCommand = 1;
        PbLine line(cfg);
        MsgBox::Scripted boxes;
        PagePBTB page;
        page.setEverRead(true);
        page.setRows(rows(2));
        if (silent)
            boxes.answer(R::Ok);
        page.Write();
        const QStringList files = backups(env.path());
        QCOMPARE(files.size(), backup ? 1 : 0);
        if (backup) {
            // The time in the name comes from the clock, so only its shape can be checked. Date
            // and time are separated by two spaces.
            QVERIFY2(
                QRegularExpression(
                    QStringLiteral("^Backup von \\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d\\.tel$"))
                    .match(files[0])
                    .hasMatch(),
                qPrintable(files[0]));
            const QString path = env.path() + QStringLiteral("/Backup/") + files[0];
            // Loading the file again proves that it can be restored, not merely that it exists.
            QVector<Row> saved;
            QVERIFY(LoadPB_TB(path, saved));
            QCOMPARE(saved, rows(2));
            // The backup holds personal entries, so neither the group nor others may have read
            // access.
            QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther),
                     QFile::Permissions());
        }
        if (silent) {
            // One time-out, one message: the step's, the operation's own then keeps quiet.
            QCOMPARE(boxes.texts().size(), 1);
            QVERIFY2(boxes.texts().first().startsWith(GetResString(2002)),
                     qPrintable(boxes.texts().first()));
            // A completed write would leave exactly the two rows of the page, so more than two
            // means that the handset kept its old list.
            QVERIFY(line.handset.phoneBook().list("TB").size() > 2);
        } else {
            QVERIFY(boxes.texts().isEmpty());
            QCOMPARE(line.handset.phoneBook().list("TB").size(), 2);
        }
    }

    void backupFails_data() {
        QTest::addColumn<bool>("readOnly"); // else "Backup" is a file
        QTest::addColumn<bool>("goOn");
        QTest::newRow("read-only folder, no: handset untouched") << true << false;
        QTest::newRow("read-only folder, yes: written") << true << true;
        QTest::newRow("Backup is a file, no") << false << false;
    }
    void backupFails() {
        QFETCH(bool, readOnly);
        QFETCH(bool, goOn);
        PbEnv env(3);
        const QString folder = env.path() + QStringLiteral("/Backup");
        if (readOnly) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            // Some users, such as root, can write in spite of the permission bits. The backup
            // would then succeed and the case could not be tested, so it is skipped.
            if (QFileInfo(folder).isWritable())
                QSKIP("permissions do not bind this user");
        } else {
            // Opening for writing creates an ordinary file named "Backup", so no folder of that
            // name can be made in its place.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        PbLine line(SimConfig{});
        MsgBox::Scripted boxes;
        // Two boxes follow each other: the file error, which is only acknowledged, and then the
        // question whether to write without a backup.
        boxes.answer(R::Ok);
        boxes.answer(goOn ? R::Yes : R::No);
        PagePBNE page;
        page.setEverRead(true);
        page.setRows({{"A", "1"}});
        page.Write();
        // Write access comes back before the first check, because a failing check returns at once
        // and would leave the folder read-only.
        if (readOnly)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY(boxes.texts()[0].startsWith(QStringLiteral("Fehler beim Schreiben der Datei ")));
        QCOMPARE(boxes.texts()[1],
                 QStringLiteral("Die automatische Sicherung konnte nicht angelegt "
                                "werden. Trotzdem ins Telefon schreiben?"));
        QCOMPARE(boxes.shown()[1].defaultButton, 2);
        // The handset starts with two providers. Going on replaces them with the one row of the
        // page; No leaves both.
        QCOMPARE(line.handset.phoneBook().list("NE").size(), goOn ? 1 : 2);
        if (!goOn)
            QVERIFY(line.handset.receivedBytes().isEmpty());
    }

    // A failed read leaves the list unread: the write asks first, and No sends nothing.
    void failedReadThenWrite_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void failedReadThenWrite() {
        QFETCH(bool, goOn);
        PbEnv env(3);
        SimConfig cfg;
        cfg.phoneBook.faults << SimListFault{"AT^WSRE", 2, SimListFault::Kind::Error, 20, {}};
        PbLine line(cfg);
        MsgBox::Scripted boxes;
        // Ok acknowledges the read error, and the second answer goes to the question that Write
        // then asks.
        boxes.answer(R::Ok);
        boxes.answer(goOn ? R::Yes : R::No);
        PagePBTB page;
        page.setRows(rows(2));
        page.Read();
        // The failed read must not clear the page: the rows set before it are still there, and the
        // list still counts as unread.
        QCOMPARE(page.rows(), rows(2));
        QVERIFY(!page.everRead());
        // The failed read has sent bytes too. They are cleared here so that receivedBytes below
        // speaks for the write alone.
        line.handset.clearRecords();
        const QVector<SimPbEntry> before = line.handset.phoneBook().list("TB");
        page.Write();
        QCOMPARE(boxes.texts(), (QStringList{kAccess, kUnread}));
        QCOMPARE(boxes.shown()[1].defaultButton, 2);
        if (goOn) {
            QCOMPARE(line.handset.phoneBook().list("TB").size(), 2);
        } else {
            QVERIFY(line.handset.receivedBytes().isEmpty());
            QCOMPARE(line.handset.phoneBook().list("TB"), before);
            // The question comes before the automatic backup, so No leaves no file behind either.
            QVERIFY(backups(env.path()).isEmpty());
        }
    }

    void emptyListWriteAsks() {
        PbEnv env(3);
        PbLine line(SimConfig{});
        MsgBox::Scripted boxes;
        boxes.answer(R::No);
        // A new page has no rows, so marking it as read is all it takes to reach the question
        // about the empty list.
        PagePBTB page;
        page.setEverRead(true);
        page.Write();
        QCOMPARE(boxes.texts(), QStringList{kEmpty});
        QVERIFY(line.handset.receivedBytes().isEmpty());
    }

    void badRowSelectedNothingSent() {
        PbEnv env(3);
        PbLine line(SimConfig{});
        MsgBox::Scripted boxes;
        boxes.answer(R::Ok);
        PagePBTB page;
        page.setEverRead(true);
        QVector<Row> list = rows(3);
        // November has 30 days, so this date cannot exist. It sits in the last row to show that
        // the whole list is checked before the first byte is sent and before a backup is made.
        list[2].anniversary = QStringLiteral("31.11  10:00");
        page.setRows(list);
        page.Write();
        QCOMPARE(boxes.texts(),
                 QStringList{"Der markierte Eintrag kann so nicht ins Telefon geschrieben werden. "
                             "Bitte korrigieren Sie ihn; das Telefon wurde nicht verändert."});
        QCOMPARE(page.lvwTB->currentItem(), page.lvwTB->topLevelItem(2));
        QVERIFY(page.lvwTB->topLevelItem(2)->isSelected());
        QVERIFY(line.handset.receivedBytes().isEmpty());
        QVERIFY(backups(env.path()).isEmpty());
    }

    // A write that breaks off leaves the list, the flag and the backup; row k is selected.
    void writeFailsAtEntry() {
        PbEnv env(3);
        SimConfig cfg;
        cfg.phoneType = 4;
        // Program and simulated handset must agree on the type. PbEnv was built with 3, so both
        // sides are moved to 4 here.
        Sy.PhoneType = 4;
        cfg.phoneBook.faults << SimListFault{"AT^WSWE", 2, SimListFault::Kind::Error, 20, {}};
        PbLine line(cfg);
        MsgBox::Scripted boxes;
        boxes.answer(R::Ok);
        PagePBTB page;
        page.setEverRead(true);
        page.setRows(rows(3));
        // setRows does not touch the flag, so the unsaved change is set by hand.
        blnTBChanged = true;
        page.Write();
        QCOMPARE(boxes.texts(), QStringList{kAccess});
        QCOMPARE(page.rows(), rows(3));
        QVERIFY(blnTBChanged);
        QCOMPARE(backups(env.path()).size(), 1);
        // The second entry is refused, so row index 1 is selected and the handset is left with the
        // first entry only. That is why the page must keep its rows and the flag must stay set:
        // the user can correct the row and write again.
        QCOMPARE(page.lvwTB->currentItem(), page.lvwTB->topLevelItem(1));
        QCOMPARE(line.handset.phoneBook().list("TB").size(), 1);
        // The window must be usable again after a failed write as well.
        QVERIFY(page.isEnabled());
    }

    void readAsksWhenChanged() {
        PbEnv env(3);
        PbLine line(SimConfig{});
        MsgBox::Scripted boxes;
        boxes.answer(R::No);
        PagePBTB page;
        page.setRows(rows(1));
        blnTBChanged = true;
        page.Read();
        // The question comes before any command, so No leaves the handset unasked and both rows
        // and flag as they were.
        QCOMPARE(boxes.texts(), QStringList{kRead});
        QCOMPARE(boxes.shown()[0].defaultButton, 2);
        QVERIFY(line.handset.receivedBytes().isEmpty());
        QCOMPARE(page.rows(), rows(1));
        QVERIFY(blnTBChanged);
    }

    void openBackup_data() {
        QTest::addColumn<int>("context");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("folder"); // relative to the storage folder; "-" no dialog
        // Index 0 starts the dialog in the storage folder and 1 in its Backup folder, while 3 must
        // open no dialog.
        QTest::newRow("1 free choice") << 1 << 0 << "";
        QTest::newRow("1 automatic backup") << 1 << 1 << "/Backup";
        QTest::newRow("2 automatic backup") << 2 << 1 << "/Backup";
        QTest::newRow("1 abbrechen") << 1 << 3 << "-";
    }
    void openBackup() {
        QFETCH(int, context);
        QFETCH(int, index);
        QFETCH(QString, folder);
        PbEnv env(3);
        ScriptedFileDialogs dialogs;
        // The scripted dialog returns this path whichever folder it is started in, so the file
        // need not lie in Backup; the start folder is checked separately.
        const QString path = env.path() + (context == 1 ? "/x.tel" : "/x.prv");
        QVERIFY(context == 1 ? SavePB_TB(rows(2), path)
                             : SavePB_NE({{"A", "1"}, {"B", "2"}}, path));
        if (folder != QLatin1String("-"))
            dialogs.answer({path});
        PagePBTB tb;
        PagePBNE ne;
        PageList* page = context == 1 ? static_cast<PageList*>(&tb) : &ne;
        bool reminder = false;
        connect(page, &PageList::reminderRequested, this, [&](bool on) { reminder = on; });
        page->mnuOpen_Sel_Click(index);
        if (folder == QLatin1String("-")) {
            QVERIFY(dialogs.calls.empty());
            QVERIFY(!reminder);
            return;
        }
        QCOMPARE(dialogs.calls.size(), size_t(1));
        QCOMPARE(dialogs.calls[0].dir, env.path() + folder);
        const QString title = context == 1 ? QStringLiteral("Korvo - Telefonbuch öffnen")
                                           : QStringLiteral("Korvo - Provider Liste öffnen");
        const QString filter = context == 1 ? QStringLiteral("Telefonbuch (*.tel)")
                                            : QStringLiteral("Provider (*.prv)");
        QCOMPARE(dialogs.calls[0].title, title);
        QCOMPARE(dialogs.calls[0].filter, filter);
        QCOMPARE(context == 1 ? int(tb.rows().size()) : int(ne.rows().size()), 2);
        // A loaded list has not been sent to the handset, so it counts as a change although nobody
        // edited a row.
        QVERIFY(context == 1 ? blnTBChanged : blnNEChanged);
        QVERIFY(reminder);
    }

    void saveBackup_data() {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("answer"); // file dialog: "" cancelled
        QTest::addColumn<QStringList>("texts");
        const QString changedQ = QStringLiteral(
            "Das Telefonbuch wurde verändert, d.h. die aktuell angezeigte Liste entspricht nicht "
            "dem Inhalt des Telefons.\r\n\r\nTrotzdem speichern?");
        QTest::newRow("saved") << false << 2 << "s.tel" << QStringList{"Datei gespeichert."};
        QTest::newRow("cancelled: no message") << false << 2 << "" << QStringList{};
        QTest::newRow("changed, asked")
            << true << 2 << "s.tel" << QStringList{changedQ, "Datei gespeichert."};
        QTest::newRow("empty list")
            << false << 0 << "-"
            << QStringList{"Die Liste ist leer, es wurde keine Datei gespeichert."};
    }
    void saveBackup() {
        QFETCH(bool, changed);
        QFETCH(int, count);
        QFETCH(QString, answer);
        PbEnv env(3);
        MsgBox::Scripted boxes;
        ScriptedFileDialogs dialogs;
        // The answers are queued in the order of the boxes: first the question about changes, then
        // the closing message. A cancelled dialog shows no message, so nothing is queued for it
        // below.
        if (changed)
            boxes.answer(R::Yes);
        if (answer != QLatin1String("-"))
            dialogs.answer({answer.isEmpty() ? QString() : env.path() + "/" + answer});
        if (answer == QLatin1String("s.tel") || answer == QLatin1String("-"))
            boxes.answer(R::Ok);
        blnTBChanged = changed;
        PagePBTB page;
        page.setRows(rows(count));
        page.Save();
        QTEST(boxes.texts(), "texts");
        QCOMPARE(QFile::exists(env.path() + "/s.tel"), answer == QLatin1String("s.tel"));
        // Saving to a file must not clear the flag, which tells whether the list differs from the
        // handset.
        QCOMPARE(blnTBChanged, changed);
        if (!dialogs.calls.empty())
            QCOMPARE(dialogs.calls[0].title,
                     QStringLiteral("Korvo - Telefonbuch Backup erstellen"));
    }

    // Flags and reminder through one sequence of actions on both pages.
    void flagsAndReminder() {
        PbEnv env(3);
        SimConfig cfg;
        cfg.phoneBook.faults << SimListFault{"AT^WSRE", 7, SimListFault::Kind::Error, 20, {}};
        PbLine line(cfg);
        MsgBox::Scripted boxes;
        ScriptedFileDialogs dialogs;
        PagePBTB tb;
        PagePBNE ne;
        bool reminder = false;
        int everRead = 0;
        // Both pages report to the same variable, as there is one reminder for the two of them.
        for (PageList* p : {static_cast<PageList*>(&tb), static_cast<PageList*>(&ne)}) {
            connect(p, &PageList::reminderRequested, this, [&](bool on) { reminder = on; });
            connect(p, &PageList::listRead, this, [&] { ++everRead; });
        }
        const QString missing = env.path() + "/fehlt.tel";
        // What to do, followed by the state expected afterwards. The steps build on each other, so
        // moving one changes what the later ones must expect.
        struct Step {
            const char* name;
            std::function<void()> run;
            bool tb, ne, reminder;
            int rowsTB;
        };
        // The injected fault spares the first phone book read and hits the second. That failure
        // must not undo the earlier success, so the later write needs no answer about an unread
        // list. The two writes differ: the phone book's turns the reminder off, while the
        // providers' clears its own flag and leaves the reminder on.
        const Step steps[] = {
            {"read phone book", [&] { tb.Read(); }, false, false, false, 4},
            {"new entry",
             [&] {
                 whenModal([](QWidget* w) {
                     auto* d = static_cast<frmTBentry*>(w);
                     typeInto(d->txtName, "Neu");
                     QTest::keyClick(d->txtName, Qt::Key_Tab);
                     QTest::keyClicks(d->txtNr, "1");
                     QTest::keyClick(d->txtNr, Qt::Key_Return);
                 });
                 tb.New();
             },
             true, false, true, 5},
            {"failed read keeps everything",
             [&] {
                 // Yes accepts the loss of the new entry and Ok acknowledges the error. As the
                 // read fails, the entry is still there: five rows, still flagged.
                 boxes.answer(R::Yes);
                 boxes.answer(R::Ok);
                 tb.Read();
             },
             true, false, true, 5},
            {"failed load keeps everything",
             [&] {
                 dialogs.answer({missing});
                 boxes.answer(R::Ok);
                 tb.mnuOpen_Sel_Click(0);
             },
             true, false, true, 5},
            {"write", [&] { tb.Write(); }, false, false, false, 5},
            {"read providers", [&] { ne.Read(); }, false, false, false, 5},
            {"delete a provider",
             [&] {
                 ne.lvwNE->topLevelItem(0)->setSelected(true);
                 boxes.answer(R::Yes);
                 ne.Delete();
             },
             false, true, true, 5},
            {"provider write keeps the reminder", [&] { ne.Write(); }, false, false, true, 5},
            {"load",
             [&] {
                 const QString path = env.path() + "/l.tel";
                 SavePB_TB(rows(2), path);
                 dialogs.answer({path});
                 tb.mnuOpen_Sel_Click(0);
             },
             true, false, true, 2},
            {"read after load asks, then clears",
             [&] {
                 // The read returns five rows: the four of the first read and "Neu", which the
                 // write step stored in the handset. The two loaded rows are gone.
                 boxes.answer(R::Yes);
                 tb.Read();
             },
             false, false, false, 5},
        };
        for (const Step& s : steps) {
            s.run();
            QVERIFY2(blnTBChanged == s.tb, s.name);
            QVERIFY2(blnNEChanged == s.ne, s.name);
            QVERIFY2(reminder == s.reminder, s.name);
            QVERIFY2(tb.rows().size() == s.rowsTB, s.name);
            // An answer left over means that an expected question did not appear. Checked here, it
            // cannot slip into the next step and hide the cause.
            QVERIFY2(boxes.pending() == 0, s.name);
        }
        // Three reads succeed in this sequence, two on the phone book page and one on the provider
        // page, yet listRead is expected twice: it does not come with every successful read.
        QCOMPARE(everRead, 2);
        QVERIFY(tb.everRead());
        QVERIFY(line.violations.isEmpty());
    }

    // The whole write through the page, on the wire, with the window disabled meanwhile.
    void writeDisablesWindow() {
        PbEnv env(3);
        PbLine line(SimConfig{});
        PagePBNE page;
        page.setEverRead(true);
        page.setRows({{"A", "1"}});
        QStringList statuses;
        // Whether the window is enabled has to be noted while the signal is delivered, because it
        // is enabled again by the time Write returns. The suffix stores that moment together with
        // the text.
        connect(&page, &PageList::statusText, this, [&](const QString& s) {
            if (statuses.isEmpty() || statuses.last() != s)
                statuses << s + (page.isEnabled() ? "" : " (busy)");
        });
        page.Write();
        QVERIFY(page.isEnabled());
        QVERIFY(statuses.contains("Schreibe Provider...(1 von 1) (busy)"));
        // The page's one row has replaced the providers that the handset held before.
        QCOMPARE(line.handset.phoneBook().list("NE"),
                 (QVector<SimPbEntry>{{"A", "1", {}, false, {}}}));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPagePB)
#include "test_pagepb.moc"
