// The vCard page with its entry and prefix dialogs, driven by keys and clicks against the
// in-process handset.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "atomicfile.h"
#include "controls/uccalendar.h"
#include "filedialogs.h"
#include "fixtures/queued.h"
#include "fixtures/typing.h"
#include "frmvcfneu.h"
#include "frmvorwahl.h"
#include "link/mdlkommunikation.h"
#include "pages/pagevcf.h"
#include "phonebook/vcffixture.h"
#include "settings/settingsstore.h"
#include "text/mdldiv.h"
#include "vcfread.h"
#include "vcfwrite.h"

namespace {

// A minimal card with first name "Vor" and one mobile number. Extra lines land just before
// END:VCARD and must bring their own line ends, as in "TEL;HOME:0301\r\n".
QByteArray cardOf(const QByteArray& last, const QByteArray& more = {}) {
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + last + ";Vor\r\nTEL;CELL:0170\r\n" + more +
           "END:VCARD\r\n";
}

// The entry dialog as the page shows it, taking the keys.
bool onScreen(QDialog& d) {
    // Key presses reach a field reliably only in the active window, so the dialog is shown,
    // activated and waited for. False means that it did not become active in time.
    d.show();
    QApplication::setActiveWindow(&d);
    return QTest::qWaitForWindowActive(&d);
}

// A click on a check box's square, wherever the box's label ends.
void clickBox(QCheckBox* box) {
    // By default mouseClick aims at the centre of the widget. In a box wider than its text that
    // point can lie beyond the label, where a click does not toggle, so this one aims 6 pixels
    // from the left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// A new entry of a last name and a mobile number, saved by a click.
void typeNewEntry(frmVCFneu& d, const QString& lastName) {
    // The number is needed because the dialog refuses to save an entry without any telephone
    // number.
    QVERIFY(onScreen(d));
    typeInto(d.txtNachName, lastName);
    typeInto(d.txtTelHandy, QStringLiteral("1"));
    QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
}

// Puts a PageVCF into a real main window on top of the simulated session. The page, label and
// progress bar are children of main and are deleted with it, so nothing here deletes them. As a
// member, main goes before the VcfSession base, so the mmc object handed to the page outlives the
// page.
struct PageSession : VcfSession {
    QWidget main;
    PageVCF* page;
    QLabel* sta;
    QProgressBar* prg;
    QStringList prefixDialogs; // the fields each prefix dialog showed
    explicit PageSession(int phoneType = 8, ObexSimConfig oc = {}, SimConfig sc = {})
        : VcfSession(phoneType, oc, sc), page(new PageVCF(&main)), sta(new QLabel(&main)),
          prg(new QProgressBar(&main)) {
        page->setMmc(&mmc);
        page->setMainWindow(&main);
        page->setStatusPanel(sta);
        page->setProgressBar(prg);
        // Takes the place of showing the prefix dialog: it notes the four fields as one text, such
        // as "00,49,0,30", with " off" added when the box is unticked, and returns without saving.
        // Tests compare prefixDialogs to see whether, and with which values, the dialog was
        // opened.
        page->showPrefixDialog = [this](frmVorwahl& d) {
            QStringList f;
            for (QLineEdit* t : d.txtVw)
                f << t->text();
            prefixDialogs << f.join(QLatin1Char(',')) +
                                 (d.chkUseVw->isChecked() ? QString() : QStringLiteral(" off"));
            // The page hides the main window while the dialog is up; tests check afterwards that
            // it is visible again.
            QVERIFY(!main.isVisible());
        };
        main.show();
    }
    // Column 0 from top to bottom, so the result shows the sort order as well as the content.
    QStringList lastNames() const {
        QStringList n;
        for (int i = 0; i < page->lvwVCF->topLevelItemCount(); ++i)
            n << page->lvwVCF->topLevelItem(i)->text(0);
        return n;
    }
    // Clicks the real header, so sorting runs by the same route as for a user. The section's
    // viewport position allows for horizontal scrolling, and 5 pixels more lands inside the
    // section.
    void clickHeader(int column) {
        QHeaderView* header = page->lvwVCF->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    void select(const QList<int>& rows) {
        page->lvwVCF->clearSelection();
        for (int r : rows)
            page->lvwVCF->topLevelItem(r)->setSelected(true);
        // The first given row also becomes the current one. NoUpdate keeps setCurrentItem from
        // changing the selection just made, so {0, 2} stays two rows. An empty list is skipped
        // because first() needs an element.
        if (!rows.isEmpty())
            page->lvwVCF->setCurrentItem(page->lvwVCF->topLevelItem(rows.first()), 0,
                                         QItemSelectionModel::NoUpdate);
    }
};

} // namespace

// Each test builds a PageSession, fills the simulated store, queues the answers to the message
// boxes it expects and then calls or clicks the page. Answers must be queued beforehand, since a
// box is shown and answered inside the call under test. The entry dialog is driven from the
// showEntryDialog hook while the page waits for it. Results are checked in up to three places that
// must agree: the visible list, the page's book and the handset's store.
class TestPageVcf : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of the first test, so the locale holds for every dialog
    // created later.
    void initTestCase() {
        // The date box and the picker agree on the German short date.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void captionAndFreeSlots() {
        PageSession s(5);
        QCOMPARE(s.page->title(), QStringLiteral("Telefonbuch"));
        s.boxes.answer(MsgBox::Result::Ok);
        // Nothing has been read yet, so no free slot is known and the page refuses before opening
        // a dialog.
        s.page->newEntry();
        QCOMPARE(s.boxes.texts(),
                 QStringList{QStringLiteral("Es ist kein freier Speicherplatz vorhanden.")});
        QCOMPARE(s.boxes.shown().front().title, QStringLiteral("Korvo - neuer Eintrag"));
        s.store().capacity = 250;
        for (int i = 0; i < 17; ++i)
            s.store().addEntry(cardOf("N" + QByteArray::number(i)));
        // The read brings the capacity and the number of entries, which then appear in the caption
        // and the label: 250 slots, 17 in use.
        s.page->refresh();
        QCOMPARE(s.page->title(), QStringLiteral("Telefonbuch - 250 Speicherplätze, 17 belegt"));
        QCOMPARE(s.page->lvwVCF->topLevelItemCount(), 17);
        QCOMPARE(s.page->lblVCFkap->text(), QStringLiteral("250"));
        QVERIFY(s.page->blnTBEverRead);
        // Types 5..7 know no prefixes.
        QVERIFY(s.handset->commands().filter(QStringLiteral("SACO")).isEmpty());
    }

    void newEntryAtTheLastSlot_data() {
        QTest::addColumn<int>("inUse");
        QTest::addColumn<bool>("opens");
        // The boundary on both sides: with 249 of 250 in use one slot is left and the dialog
        // opens, with 250 none is.
        QTest::newRow("249 of 250") << 249 << true;
        QTest::newRow("250 of 250") << 250 << false;
    }
    void newEntryAtTheLastSlot() {
        QFETCH(int, inUse);
        QFETCH(bool, opens);
        PageSession s(5);
        // The counts go straight into the book, which spares storing hundreds of entries;
        // newEntry() decides by them.
        s.page->book().setCounts(QStringLiteral("250"), QString::number(inUse));
        bool opened = false;
        // Only records that the dialog was opened and returns unsaved. A new entry has no slot
        // number yet, so the label is empty; an existing one shows it, as editShowsTheRow checks.
        s.page->showEntryDialog = [&](frmVCFneu& d) {
            opened = true;
            QVERIFY(d.lblSpNr->text().isEmpty());
        };
        if (!opens)
            s.boxes.answer(MsgBox::Result::Ok);
        s.page->newEntry();
        QCOMPARE(opened, opens);
    }

    void refreshChecksPrefixes_data() {
        QTest::addColumn<QByteArray>("prefixes");
        QTest::addColumn<QByteArray>("numbers");
        // 1 stands for Yes and 2 for No.
        QTest::addColumn<int>("answer"); // 0: no faulty-number question
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("set") << QByteArray("00,49,0,30") << QByteArray("0301") << 0
                             << QStringList{};
        // Prefixes count as not set when a part is missing, here the area code, or when all four
        // are zero as in the next row. The dialog then opens without a question.
        QTest::newRow("not set: dialog before the read")
            << QByteArray("00,49,0,") << QByteArray("0301") << 0 << QStringList{"00,49,0,"};
        QTest::newRow("all zero") << QByteArray("0,0,0,0") << QByteArray("0301") << 0
                                  << QStringList{"0,0,0,0"};
        QTest::newRow("faulty number, No")
            << QByteArray("00,49,0,30") << QByteArray("0f30") << 2 << QStringList{};
        // Yes makes the page query the prefixes a second time. They are complete, so still no
        // dialog opens.
        QTest::newRow("faulty number, Yes, prefixes look set")
            << QByteArray("00,49,0,30") << QByteArray("0f30") << 1 << QStringList{};
    }
    void refreshChecksPrefixes() {
        QFETCH(QByteArray, prefixes);
        QFETCH(QByteArray, numbers);
        QFETCH(int, answer);
        QFETCH(QStringList, dialogs);
        PageSession s(12);
        s.handset->config().prefixes.value = prefixes;
        // The number under test goes in as an extra home number; the mobile number of the card is
        // plain digits, so "0f30" is the only one that can raise the question.
        s.store().addEntry(cardOf("A", "TEL;HOME:" + numbers + "\r\n"));
        if (answer)
            s.boxes.answer(answer == 1 ? MsgBox::Result::Yes : MsgBox::Result::No);
        s.page->refresh();
        QCOMPARE(s.prefixDialogs, dialogs);
        // The entry is listed in every row: neither incomplete prefixes nor a faulty number stops
        // the read.
        QCOMPARE(s.page->lvwVCF->topLevelItemCount(), 1);
        // One query belongs to the start of the refresh, the second follows only after Yes.
        QCOMPARE(s.handset->commands().filter(QStringLiteral("AT^SACO?")).size(),
                 answer == 1 ? 2 : 1);
        if (answer) {
            QCOMPARE(s.boxes.shown().front().defaultButton, 1);
            QVERIFY(s.boxes.texts().first().endsWith(
                QStringLiteral("Möchten Sie die Vorwahl-Einstellungen bearbeiten?")));
        }
        // Covers the rows in which the dialog had hidden the window, as well as those without a
        // dialog.
        QVERIFY(s.main.isVisible());
        QVERIFY(s.main.isEnabled());
    }

    void refreshFails_data() {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The two refusals strike at different requests, yet the user reads the same reason for
        // both.
        QTest::newRow("book not found") << 0x83 << "pb.vcf"
                                        << "ReCode: 404 Data Not Found";
        QTest::newRow("session refused") << 0x80 << ""
                                         << "ReCode: 404 Data Not Found";
    }
    void refreshFails() {
        QFETCH(int, opcode);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        ObexSimConfig oc;
        // Refuses the first matching request, once, with 0xC4, which reaches the user as "404 Data
        // Not Found".
        oc.refusals << ObexRefusal{opcode, name, 1, 1, 0xC4};
        PageSession s(8, oc);
        s.store().addEntry(cardOf("A"));
        // One message: the client's error, not the page's after it.
        s.boxes.answer(MsgBox::Result::Ok);
        s.page->refresh();
        QCOMPARE(s.boxes.texts(),
                 QStringList{QStringLiteral("Beim Zugriff auf das Telefon ist folgender Fehler "
                                            "aufgetaucht:\r\n\r\n") +
                             reason});
        // The flag is set by the attempt, not by its success. That is why activated() below does
        // not start another read and the count of messages stays at one.
        QVERIFY(s.page->blnTBEverRead);
        // The window must accept input again after a failure too.
        QVERIFY(s.main.isEnabled());
        s.page->activated(); // no retry by itself
        QCOMPARE(s.boxes.shown().size(), size_t(1));
    }

    // Opens the dialog from the navigation node with what the simulated handset holds by default,
    // and brings the main window back afterwards.
    void vorwahlenNodeOpensTheDialog() {
        PageSession s(9);
        s.page->vorwahlenNode();
        QCOMPARE(s.prefixDialogs, QStringList{QStringLiteral("00,49,0,30")});
        QVERIFY(s.main.isVisible());
    }

    void listKeys() {
        PageSession s(5);
        for (const char* n : {"A", "B", "C"})
            s.store().addEntry(cardOf(n));
        // F5 on the list reads the phonebook; no refresh() call comes before it.
        QTest::keyClick(s.page->lvwVCF, Qt::Key_F5);
        QCOMPARE(s.lastNames(), (QStringList{"A", "B", "C"}));
        // A alone only searches the list; Ctrl+Shift+A does nothing.
        QTest::keyClick(s.page->lvwVCF, Qt::Key_A);
        // The list's own keyboard search may select the row that starts with A, so the test only
        // rules out that all three are selected.
        QVERIFY(s.page->lvwVCF->selectedItems().size() < 3);
        s.page->lvwVCF->clearSelection();
        // The shortcut needs exactly Ctrl: with Shift held as well, the selection stays empty.
        QTest::keyClick(s.page->lvwVCF, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.page->lvwVCF->selectedItems().size(), 0);
        QTest::keyClick(s.page->lvwVCF, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(s.page->lvwVCF->selectedItems().size(), 3);
        // Rows 0 and 2 are A and C, so a deletion of only the current row or of a whole range
        // would show up: B has to survive in the list, on the handset and in the count.
        s.select({0, 2});
        s.boxes.answer(MsgBox::Result::Yes);
        QTest::keyClick(s.page->lvwVCF, Qt::Key_Delete);
        QCOMPARE(s.lastNames(), QStringList{QStringLiteral("B")});
        QCOMPARE(s.store().entries().size(), 1);
        QCOMPARE(s.page->lblVCFbelegt->text(), QStringLiteral("1"));
    }

    void sortingKeepsTheRowsWritten() {
        PageSession s(5);
        // Stored out of order, so that a sort in either direction has to move rows.
        for (const char* n : {"B", "C", "A"})
            s.store().addEntry(cardOf(n));
        s.page->refresh();
        // The header click is aimed by coordinates, so the window must have been laid out and
        // exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&s.main));
        // The first click sorts descending, each further click flips the order.
        const QList<QStringList> shown = {
            {"C", "B", "A"}, {"A", "B", "C"}, {"C", "B", "A"}, {"A", "B", "C"}};
        for (const QStringList& names : shown) {
            s.clickHeader(0);
            QCOMPARE(s.lastNames(), names);
        }
        // The fourth click left the list ascending, so "Aa" has to appear between A and B and not
        // at the end.
        s.page->showEntryDialog = [](frmVCFneu& d) { typeNewEntry(d, QStringLiteral("Aa")); };
        s.page->newEntry();
        QCOMPARE(s.lastNames(), (QStringList{"A", "Aa", "B", "C"}));
        // The backup follows the list as shown.
        const QString file = s.dir.filePath(QStringLiteral("tb.csv"));
        // Answers the page's file dialogs with the queued path and keeps each call, so the
        // dialog's title can be checked below.
        ScriptedFileDialogs files;
        files.answer({file});
        s.boxes.answer(MsgBox::Result::Ok);
        s.page->saveBackup();
        QCOMPARE(s.boxes.texts().last(), QStringLiteral("Datei gespeichert."));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The entries start at the second line, so lines[1] belongs to the first row of the list.
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines[1].startsWith("\"A\",") && lines[2].startsWith("\"Aa\","));
        QCOMPARE(files.calls.front().title, QStringLiteral("Korvo - Telefonbuch Backup erstellen"));
    }

    // The book keeps the order and selection the list shows: each click reaches it at once,
    // so the routes that read the book (delete, backup) work on what the user sees.
    void clicksReachTheBook() {
        // The steps build on each other: selection, sorting, a new entry and deletion all act on
        // the state left by the step before, and the book is compared after each.
        PageSession s(5);
        for (const char* n : {"B", "C", "A", "D"})
            s.store().addEntry(cardOf(n));
        s.page->refresh();
        QVERIFY(QTest::qWaitForWindowExposed(&s.main));
        QTreeWidget* list = s.page->lvwVCF;
        // Finds the row by last name, because its position changes with every sort, and clicks 5
        // pixels from the left at the row's mid-height.
        const auto clickRow = [&](const QString& name, Qt::KeyboardModifiers modifiers = {}) {
            const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly, 0);
            QCOMPARE(found.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                              QPoint(5, list->visualItemRect(found.first()).center().y()));
        };
        // The book's rows in its order, a selected one marked "*".
        const auto book = [&] {
            QStringList names;
            for (const VcfListRow& r : s.page->book().rows())
                names << r.Col[VcfNachname] + (r.Selected ? QStringLiteral("*") : QString());
            return names;
        };
        clickRow(QStringLiteral("B"));
        QCOMPARE(book(), (QStringList{"B*", "C", "A", "D"}));
        // Ctrl adds A to the selection; the plain click before it had selected B alone.
        clickRow(QStringLiteral("A"), Qt::ControlModifier);
        QCOMPARE(book(), (QStringList{"B*", "C", "A*", "D"}));
        // Selection belongs to the entry and not to the row number: B and A stay marked when they
        // move to the third and fourth place.
        s.clickHeader(0);
        QCOMPARE(book(), (QStringList{"D", "C", "B*", "A*"}));
        s.clickHeader(0);
        QCOMPARE(book(), (QStringList{"A*", "B*", "C", "D"}));
        // A written entry takes its sorted place in the book as in the list.
        s.page->showEntryDialog = [](frmVCFneu& d) { typeNewEntry(d, QStringLiteral("Aa")); };
        // The new entry arrives unselected and leaves the marks of A and B as they were.
        s.page->newEntry();
        QCOMPARE(book(), (QStringList{"A*", "Aa", "B*", "C", "D"}));
        // Ctrl on the selected B takes it out, and on D adds it, so A and D remain marked for the
        // deletion below.
        clickRow(QStringLiteral("B"), Qt::ControlModifier);
        clickRow(QStringLiteral("D"), Qt::ControlModifier);
        s.clickHeader(0);
        QCOMPARE(s.lastNames(), (QStringList{"D", "C", "B", "Aa", "A"}));
        QCOMPARE(book(), (QStringList{"D*", "C", "B", "Aa", "A*"}));

        s.boxes.answer(MsgBox::Result::Yes);
        // Removes A and D, which stand at opposite ends of the list at this point. Deleting by an
        // outdated order or selection would take other entries.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(s.lastNames(), (QStringList{"C", "B", "Aa"}));
        QStringList onHandset;
        for (const IrmcEntry& e : s.store().entries()) {
            // The line break in the search text matters: "VERSION:2.1" also contains "N:". Adding
            // 3 skips the break, the N and the colon, and the name runs to the semicolon, so
            // "N:B;Vor" gives "B".
            const qsizetype at = e.object.indexOf("\nN:") + 3;
            onHandset << QString::fromLatin1(e.object.mid(at, e.object.indexOf(';', at) - at));
        }
        // The order of the store need not be that of the list, so only the set of names is
        // compared.
        onHandset.sort();
        QCOMPARE(onHandset, (QStringList{"Aa", "B", "C"}));

        const QString file = s.dir.filePath(QStringLiteral("tb.csv"));
        ScriptedFileDialogs files;
        files.answer({file});
        s.boxes.answer(MsgBox::Result::Ok);
        s.page->saveBackup();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Checked first because lines[3] is read next.
        QVERIFY(lines.size() > 3);
        // The backup follows the descending list, not the order in which the handset stores the
        // entries.
        QVERIFY(lines[1].startsWith("\"C\",") && lines[2].startsWith("\"B\",") &&
                lines[3].startsWith("\"Aa\","));
    }

    // An empty list is told before the file dialog; a failed write keeps the old file and
    // says so.
    void saveBackupRefusals() {
        PageSession s(5);
        ScriptedFileDialogs files; // no answer queued: a dialog would end the test
        s.boxes.answer(MsgBox::Result::Ok);
        s.page->saveBackup();
        QCOMPARE(s.boxes.texts(), QStringList{QStringLiteral(
                                      "Die Liste ist leer, es wurde keine Datei gespeichert.")});
        QVERIFY(files.calls.empty());

        s.store().addEntry(cardOf("A"));
        s.page->refresh();
        const QString file = s.dir.filePath(QStringLiteral("tb.csv"));
        // Stands for an earlier backup under the chosen name; its content is compared at the end.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old backup");
        old.close();
        files.answer({file});
        s.boxes.clear();
        // Two boxes are expected, one for the settings file and one for the backup, and each needs
        // its own answer.
        s.boxes.answer(MsgBox::Result::Ok);
        s.boxes.answer(MsgBox::Result::Ok);
        {
            // The failure holds only while this object lives, so the braces confine it to the one
            // saveBackup() call.
            FailingFileWriter full(FailingFileWriter::Fault::Byte, 10);
            s.page->saveBackup();
        }
        // The dialog's folder goes into the INI first, and fails as well.
        QCOMPARE(s.boxes.texts(),
                 (QStringList{QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben "
                                             "werden:\r\n") +
                                  DefaultIniFile() +
                                  QStringLiteral("\r\n\r\nBitte prüfen Sie, ob Korvo in diesem "
                                                 "Ordner schreiben darf."),
                              QStringLiteral("Fehler beim Schreiben der Datei ") + file}));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The old content has to be complete after the failed write, so the target must not be
        // emptied before the new data has been written.
        QCOMPARE(old.readAll(), QByteArray("old backup"));
    }

    void editRefusedForMarkerRows() {
        PageSession s(5);
        VcfListRow m;
        // The row is put straight into the book and not onto the handset. Its key is "i" followed
        // by the id text, which here begins with NOVALIDLUID.
        m.Key = QStringLiteral("iNOVALIDLUID_x");
        m.Col[VcfLuid] = QStringLiteral("NOVALIDLUID_x");
        s.page->book().add(m);
        s.select({0});
        // Fails the test if editEntry() opens the dialog instead of showing the message.
        s.page->showEntryDialog = [](frmVCFneu&) { QFAIL("no dialog for a marker row"); };
        s.boxes.answer(MsgBox::Result::Ok);
        s.page->editEntry();
        QCOMPARE(s.boxes.texts(), QStringList{VcfNoValidLuidText(false)});
    }

    void editShowsTheRow_data() {
        QTest::addColumn<QByteArray>("bday");
        // Says whether the birthday could be read as a date. If not, the box stays unticked and
        // the stored text has to survive the save unchanged.
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("date and time") << QByteArray("1970-05-17T08:30") << true << "17.05.1970"
                                       << "08:30" << QByteArray("BDAY:1970-05-17T08:30\r\n");
        // Without a time in the card the time box stays empty, and the save must not add one:
        // 1970-05-17 goes back without a "T" part.
        QTest::newRow("date only stays a date") << QByteArray("1970-05-17") << true << "17.05.1970"
                                                << "" << QByteArray("BDAY:1970-05-17\r\n");
        QTest::newRow("text kept") << QByteArray("im Mai") << false << ""
                                   << "" << QByteArray("BDAY:im Mai\r\n");
    }
    void editShowsTheRow() {
        QFETCH(QByteArray, bday);
        QFETCH(bool, ticked);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QByteArray, written);
        PageSession s(5);
        s.store().addEntry(cardOf("Meier", "EMAIL;INTERNET:m@x.de\r\nBDAY:" + bday + "\r\n"));
        s.store().addEntry(cardOf("Zweit"));
        s.page->refresh();
        s.select({0});
        // The checks in the hook would be skipped without notice if the dialog never opened, so
        // this flag is verified afterwards.
        bool shown = false;
        s.page->showEntryDialog = [&](frmVCFneu& d) {
            shown = true;
            QCOMPARE(d.txtNachName->text(), QStringLiteral("Meier"));
            QCOMPARE(d.txtEmail->text(), QStringLiteral("m@x.de"));
            QCOMPARE(d.lblSpNr->text(), QStringLiteral("1"));
            QCOMPARE(d.chkGebu->isChecked(), ticked);
            // Date and time are compared only for a ticked box; for "im Mai" there is no date to
            // show.
            if (ticked) {
                QCOMPARE(d.calGebu->Value(), QDate(1970, 5, 17));
                QCOMPARE(d.cmbGebuTime->currentText(), time);
            }
            QVERIFY(onScreen(d));
            // Only the first name is changed, so every other difference in the stored card would
            // come from the dialog itself.
            typeInto(d.txtVorname, QStringLiteral("Neu"));
            // Ctrl+Return in a field saves, just like a click on the button.
            QTest::keyClick(d.txtVorname, Qt::Key_Return, Qt::ControlModifier);
        };
        s.page->editEntry();
        QVERIFY(shown);
        QVERIFY(s.page->pblnVCFneuSuccess);
        // The edited entry moves to the end of the unsorted list, which is why the checks below
        // use index 1.
        QCOMPARE(s.lastNames(), (QStringList{"Zweit", "Meier"}));
        // Two rows and two stored entries: the edit replaces the entry under its id "1" and does
        // not add another.
        QCOMPARE(s.page->book().rows().size(), 2);
        QCOMPARE(s.page->lvwVCF->topLevelItem(1)->text(VcfVorname), QStringLiteral("Neu"));
        QCOMPARE(s.store().entries().size(), 2);
        const QByteArray stored = s.store().entry("1")->object;
        QVERIFY(stored.contains("N:Meier;Neu\r\n"));
        QVERIFY(stored.contains("EMAIL;INTERNET:m@x.de\r\n"));
        QVERIFY2(stored.contains(written), stored.constData());
        QCOMPARE(s.page->lvwVCF->topLevelItem(1)->text(VcfJahrestag),
                 s.page->book().rows()[1].Col[VcfJahrestag]);
    }

    // A save that failed after the handset took the entry, then a retry: one entry.
    void retryAfterAFailedSave_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new entry") << false;
        QTest::newRow("edit") << true;
    }
    void retryAfterAFailedSave() {
        QFETCH(bool, edit);
        // Starts at -1 and is set to 0 only after the trial write has succeeded.
        int setPathsBefore = -1;
        // Count the SETPATHs of one write to refuse the last (the return to the root).
        {
            // A trial run in a session of its own, with the same phone type and the same kind of
            // write as the real one, so the number of SETPATHs carries over.
            VcfSession dry(8);
            RecordingSinks w;
            VcfRecord r;
            r.LastName = QStringLiteral("x");
            // A record with an id replaces that entry; one without an id is written as new.
            r.Luid = edit ? QStringLiteral("1") : QString();
            dry.store().addEntry(cardOf("x"));
            LinkOperation op;
            QVERIFY(VcfWriteEntries({r}, w, dry.book, dry.mmc));
            setPathsBefore = 0;
            // The first byte of a packet is its opcode, and 0x85 marks a SETPATH.
            for (const QByteArray& p : dry.server.packets())
                setPathsBefore += quint8(p[0]) == 0x85 ? 1 : 0;
        }
        PageSession s(8);
        s.store().addEntry(cardOf("Alt"));
        s.page->refresh();
        s.server.clearRecords();
        // Both clicks happen in one dialog, as for a user who tries again after the error message.
        s.page->showEntryDialog = [&](frmVCFneu& d) {
            QVERIFY(onScreen(d));
            typeInto(d.txtNachName, QStringLiteral("Neu"));
            typeInto(d.txtTelPrivat, QStringLiteral("030"));
            // The CdRoot behind the write fails once.
            QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
            QVERIFY(d.isVisible());
            QCOMPARE(d.success(), false);
            // The first attempt has already reached the store: two entries for a new one, still
            // one for an edit. Yet the dialog stays open and reports no success.
            QCOMPARE(s.store().entries().size(), 2 - (edit ? 1 : 0));
            // The second attempt must recognise what the first one stored. Otherwise a new entry
            // would end up on the handset twice.
            QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
            QVERIFY(d.success());
        };
        // Refuses one SETPATH, at the position the trial run counted. With a count of 4 the fourth
        // one fails, and the retry goes through because the refusal applies only once.
        s.server.config().refusals << ObexRefusal{0x85, QString(), setPathsBefore, 1, 0xC3};
        s.boxes.answer(MsgBox::Result::Ok); // the client's error
        s.boxes.answer(MsgBox::Result::Ok); // "Fehler beim Schreiben des Adressbucheintrags."
        if (edit) {
            s.select({0});
            s.page->editEntry();
        } else {
            s.page->newEntry();
        }
        QCOMPARE(s.boxes.texts().last(),
                 QStringLiteral("Fehler beim Schreiben des Adressbucheintrags."));
        QCOMPARE(s.store().entries().size(), edit ? 1 : 2);
        // The list must not keep a trace of the failed attempt either: one row per entry on the
        // handset.
        QCOMPARE(s.lastNames(), edit ? QStringList{"Neu"} : (QStringList{"Alt", "Neu"}));
        QCOMPARE(s.page->book().rows().size(), edit ? 1 : 2);
    }

    void entryDialogChecks_data() {
        QTest::addColumn<QString>("field");
        // Typed characters are filtered one by one as they arrive. Pasted text enters the field
        // whole and is checked at the save, so the same character can have two different outcomes.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message"); // "" none at save
        const QString noNumber = QStringLiteral("Bitte geben Sie mindestens eine Telefonnummer "
                                                "ein.");
        const QString cut = QStringLiteral("Die eingegebene Telefonnummer enthielt unzulässige "
                                           "Zeichen und wurde gekürzt. Bitte überprüfen Sie Ihre "
                                           "Eingabe.");
        const QString charset = QStringLiteral("Der Eintrag enthält Zeichen, die das Telefon "
                                               "nicht speichern kann.");
        QTest::newRow("only an e-mail") << "txtEmail"
                                        << "a@b"
                                        << ""
                                        << "a@b" << noNumber;
        // Blank and dash are swallowed while the digits around them stay, so "0171 123-45" becomes
        // "017112345".
        QTest::newRow("blank and dash dropped while typing") << "txtTelHandy"
                                                             << "0171 123-45"
                                                             << ""
                                                             << "017112345"
                                                             << "";
        QTest::newRow("question mark and plus kept") << "txtTelPrivat"
                                                     << "+49 30 1234?"
                                                     << ""
                                                     << "+49301234?"
                                                     << "";
        // The paste leaves "0171 ABC" in the field. The save cuts it to "0171", tells the user and
        // stops, so that the shortened number can be looked at first.
        QTest::newRow("pasted text cut at save") << "txtTelHandy"
                                                 << ""
                                                 << "0171 ABC"
                                                 << "0171" << cut;
        QTest::newRow("pasted character outside the code page")
            << "txtEmail"
            << "" << QStringLiteral("\u0141@x") << QStringLiteral("\u0141@x") << charset;
        // The character never enters the field, so no complaint about it follows; the save is
        // refused for the missing number instead.
        QTest::newRow("typed character outside the code page dropped")
            << "txtNachName" << QStringLiteral("A\u0141B") << ""
            << "AB" << noNumber;
    }
    void entryDialogChecks() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        PageSession s(5);
        VcfBook book;
        frmVCFneu d(book, &s.mmc);
        QVERIFY(onScreen(d));
        // The field names in the data are the object names of the widgets.
        auto* box = d.findChild<QLineEdit*>(field);
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
        for (const QChar c : typed) {
            if (c.unicode() < 128) {
                QTest::keyClick(box, c.toLatin1());
            } else {
                // keyClick takes plain characters only, so others are sent as a key event that
                // carries the text without a key of its own.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(box, &press);
            }
        }
        if (!pasted.isEmpty())
            pasteInto(box, pasted);
        if (field == QLatin1String("txtEmail") || field == QLatin1String("txtNachName")) {
            // A number is supplied here so that a missing one cannot be the reason for the
            // refusal, and the check of the characters is what answers.
            if (!message.isEmpty() && message.startsWith(QLatin1String("Der Eintrag")))
                typeInto(d.txtTelHandy, QStringLiteral("1"));
        }
        if (!message.isEmpty())
            s.boxes.answer(MsgBox::Result::Ok);
        // Rows without a message test the filtering alone and end before any save.
        if (message.isEmpty()) {
            QCOMPARE(box->text(), shown);
            return;
        }
        QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
        // Lets work the dialog has put into the event queue finish before the boxes and the field
        // are read.
        QVERIFY(queuedWorkDone());
        QCOMPARE(s.boxes.texts(), QStringList{message});
        QCOMPARE(box->text(), shown);
        // Each refusal comes before the link is used, so the handset has received nothing.
        QVERIFY(s.server.packets().isEmpty());
        QVERIFY(!d.success());
    }

    void escapeCancels() {
        PageSession s(5);
        VcfBook book;
        frmVCFneu d(book, &s.mmc);
        QVERIFY(onScreen(d));
        // With a number the entry could be saved, so it is Escape that keeps it from the handset.
        typeInto(d.txtTelHandy, QStringLiteral("1"));
        QTest::keyClick(d.txtTelHandy, Qt::Key_Escape);
        QVERIFY(!d.success());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(s.server.packets().isEmpty());
    }

    void birthdayTickedOnToday() {
        PageSession s(5);
        VcfBook book;
        frmVCFneu d(book, &s.mmc);
        QVERIFY(onScreen(d));
        QVERIFY(!d.txtGebu->isEnabled());
        clickBox(d.chkGebu);
        // Ticking the box enables date and time together and fills them with today and a valid
        // time, so the fields never start out empty.
        QVERIFY(d.txtGebu->isEnabled() && d.cmbGebuTime->isEnabled());
        QCOMPARE(d.calGebu->Value(), QDate::currentDate());
        QCOMPARE(d.txtGebu->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QVERIFY(IsValidTimeText(d.cmbGebuTime->currentText()));
        // As many entries as a day has half hours.
        QCOMPARE(d.cmbGebuTime->count(), 48);
        typeInto(d.txtGebu, QStringLiteral("5.3.1970"));
        typeInto(d.cmbGebuTime->lineEdit(), QStringLiteral("12:00"));
        // The short form is completed once the date field is left for the time box: 5.3.1970
        // becomes 05.03.1970.
        QCOMPARE(d.txtGebu->text(), QStringLiteral("05.03.1970"));
        typeInto(d.txtTelHandy, QStringLiteral("1"));
        QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
        QVERIFY(d.success());
        // The card stores the date in year-month-day order, with the time after a "T".
        QVERIFY(s.store().entries().first().object.contains("BDAY:1970-03-05T12:00\r\n"));
        // The successful save has closed the dialog, so it is shown again before the box can be
        // unticked.
        QVERIFY(onScreen(d));
        clickBox(d.chkGebu);
        QVERIFY(!d.txtGebu->isEnabled());
    }

    void prefixDialog_data() {
        // The comma-separated prefix values as the handset reports them, one part for each of the
        // four fields.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("edits"); // field values to set before saving
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sent"); // "" nothing sent
        QTest::newRow("set values saved") << "00,49,0,30" << QStringList{} << true << ""
                                          << "AT^SACO=00,49,0,30";
        // With the prefixes in use all four fields must be filled; the empty area code stops the
        // save and nothing is sent.
        QTest::newRow("area code missing")
            << "00,49,0," << QStringList{} << true
            << "Mindestens eines der Eingabefelder A-D ist leer. Diese Eingabe macht keinen "
               "Sinn. Bitte prüfen Sie Ihre Eingabe oder schalten Sie die Verwendung von "
               "Vorwalen aus."
            << "";
        // Four empty parts mean that prefixes are off. Saving in this state skips the check for
        // empty fields and sends the empty parts back.
        QTest::newRow("switched off") << ",,," << QStringList{} << false << ""
                                      << "AT^SACO=,,,";
        // A blank can get in by pasting, and the save strips it: " 521" goes out as 521.
        QTest::newRow("blank pasted before the area code")
            << "00,49,0,30" << QStringList{"00", "49", "0", " 521"} << true << ""
            << "AT^SACO=00,49,0,521";
        // A reply of two parts is not spread over the fields: the first one stays empty although
        // the reply begins with 00.
        QTest::newRow("three parts leave the fields")
            << "00,49" << QStringList{} << true << QString() << QString();
    }
    void prefixDialog() {
        QFETCH(QString, reply);
        QFETCH(QStringList, edits);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        QFETCH(QString, sent);
        PageSession s(12);
        frmVorwahl d;
        // Fills the dialog from the given text without a query to the handset, so any AT^SACO
        // command found later comes from the save.
        d.Form_Present(reply);
        QCOMPARE(d.chkUseVw->checkState(), ticked ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(d.txtVw[0]->isEnabled(), ticked);
        QCOMPARE(d.windowTitle(), QStringLiteral("Korvo - Vorwahlnummern"));
        // setText bypasses the key filter, as a paste would.
        for (int i = 0; i < edits.size(); ++i)
            d.txtVw[i]->setText(edits[i]);
        if (reply == QLatin1String("00,49")) {
            QCOMPARE(d.txtVw[0]->text(), QString());
            return;
        }
        if (!message.isEmpty())
            s.boxes.answer(MsgBox::Result::Ok);
        d.cmdSpeicher->click();
        // Read after the click, so the list shows what the save sent or that it sent nothing.
        const QStringList saco = s.handset->commands().filter(QStringLiteral("AT^SACO"));
        QCOMPARE(saco, sent.isEmpty() ? QStringList{} : QStringList{sent});
        if (!message.isEmpty())
            QCOMPARE(s.boxes.texts(), QStringList{message});
        // A QDialog's result is Rejected until it is accepted, so a refused save leaves it at that
        // value.
        QCOMPARE(d.result(), int(sent.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
    }

    void prefixFieldChecks() {
        PageSession s(12);
        frmVorwahl d;
        d.Form_Present(QStringLiteral("00,49,0,30"));
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The letters are dropped key by key and the digits stay, so "4a9x" gives "49".
        typeInto(d.txtVw[1], QStringLiteral("4a9x"));
        QCOMPARE(d.txtVw[1]->text(), QStringLiteral("49"));
        // The paste gets past the key filter; the letter is noticed only when the field is left,
        // which the click on the next field does.
        pasteInto(d.txtVw[1], QStringLiteral("4a9"));
        s.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(d.txtVw[2], Qt::LeftButton);
        // The message and the return of the focus may come through the event loop, so both are
        // waited for instead of checked at once.
        QTRY_COMPARE(s.boxes.texts(), QStringList{QStringLiteral("Bitte geben Sie nur Ziffern "
                                                                 "ein.")});
        // The focus goes back to the field with the fault, not to the one that was clicked.
        QTRY_VERIFY(d.txtVw[1]->hasFocus());
        QCOMPARE(d.txtVw[3]->maxLength(), 6);
        // A save refused by the handset keeps the dialog open.
        typeInto(d.txtVw[1], QStringLiteral("49"));
        // Set well above one, so that the error does not end with the first command.
        s.handset->config().errorTimes = 10;
        s.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(d.cmdSpeicher, Qt::LeftButton);
        QCOMPARE(s.boxes.texts().last(), QStringLiteral("Die Vorwahleinstellungen konnten nicht "
                                                        "gesetzt werden. Bitte prüfen Sie Ihre "
                                                        "Eingaben."));
        QVERIFY(d.isVisible());
        // The fields must be usable again so that the user can correct the values and retry.
        QVERIFY(d.isEnabled());
    }

    void openAndExport() {
        PageSession s(5);
        s.boxes.answer(MsgBox::Result::Ok);
        // For this phone type the function only points the user to the import; no file dialog is
        // scripted here.
        s.page->openBackup();
        QVERIFY(s.boxes.texts().first().startsWith(
            QStringLiteral("Diese Funktion wird für das angeschlossene Telefon nicht "
                           "unterstützt.\r\nBitte benutzen Sie den Import")));
        QList<int> hidden;
        QString name;
        // The page does not export by itself but asks for it by signal, passing its list, a name
        // and the columns to leave out. The lambda stores the name and the columns so they can be
        // compared after the call.
        QObject::connect(s.page, &PageVCF::exportRequested, s.page,
                         [&](QTreeWidget*, const QString& n, const QList<int>& h, int) {
                             name = n;
                             hidden = h;
                         });
        s.page->exportList();
        QCOMPARE(name, QStringLiteral("Telefonbuch"));
        // Just one column, number 8, is left out of the export.
        QCOMPARE(hidden, QList<int>{8});
    }
};

QTEST_MAIN(TestPageVcf)
#include "test_pagevcf.moc"
