// The export window offscreen: what formPresent offers for the three lists, the
// destination panels, the refusals of Export, the focus-out checks, closing, and what a
// successful export saves and opens.

#include "controls/listview.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "controls/ucheadline.h"
#include "exportfixture.h"
#include "exportsettings.h"
#include "filelock.h"
#include "fixtures/flockas.h"
#include "fixtures/queued.h"
#include "fixtures/typing.h"
#include "fixtures/useraction.h"
#include "frmexport.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <sys/file.h>

namespace {

// Operates frmExport through its controls, as a user would, and checks what it shows, writes and
// stores. A WindowFixture builds the list widget, lets a hook store settings or sort the list, and
// then calls formPresent, because the window takes its starting state from both. Tests queue the
// answers for message boxes and file dialogs before the click or key that brings them up.
// Afterwards they compare box texts, INI entries, file contents and the files passed to the
// launcher. Tests that depend on the focus must first have the window shown and active.
const QStringList kVcfHeaders{QStringLiteral("Nachname"),    QStringLiteral("Vorname"),
                              QStringLiteral("Telefon"),     QStringLiteral("Tel. (Mobil)"),
                              QStringLiteral("Tel. (Büro)"), QStringLiteral("Email"),
                              QStringLiteral("Jahrestag"),   QStringLiteral("LUID")};
const QStringList kTbHeaders{QStringLiteral("Name"),      QStringLiteral("Nummer"),
                             QStringLiteral("Jahrestag"), QStringLiteral("Erinnerung"),
                             QStringLiteral("VIP"),       QStringLiteral("Sound")};
const QStringList kNeHeaders{QStringLiteral("Name"), QStringLiteral("Nummer")};

// A list view as the main window keeps it; rows whose first cell starts with "*" are marked.
std::unique_ptr<QTreeWidget> makeListView(const QString& name, const QStringList& headers,
                                          const QList<QStringList>& rows) {
    auto lvw = std::make_unique<QTreeWidget>();
    lvw->setObjectName(name);
    // Several rows have to be selected at once, since the selection is what the window counts and
    // exports as marked.
    lvw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvw->setHeaderLabels(headers);
    // Each row is taken by value because the star is cut from it, while the caller's list stays as
    // it was.
    for (QStringList cells : rows) {
        // value(0) gives an empty string for a row without cells, which then counts as unmarked.
        const bool mark = cells.value(0).startsWith(QLatin1Char('*'));
        if (mark)
            cells[0].remove(0, 1);
        // The tree owns the item and appends it on construction. It must belong to the tree before
        // setSelected is called, because selection is kept by the view.
        auto* item = new QTreeWidgetItem(lvw.get(), cells);
        item->setSelected(mark);
    }
    return lvw;
}

// Flattens the column list into texts such as "Col_4=Erinnerung [x]", so that key, caption and
// check mark are compared in one go. The key carries the column number in the source list, which
// differs from the position here once a column is left out.
QStringList entries(const QTreeWidget* cols) {
    QStringList out;
    for (int i = 0; i < cols->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* e = cols->topLevelItem(i);
        out << e->data(0, ListView::KeyRole).toString() + QLatin1Char('=') + e->text(0) +
                   (e->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QString());
    }
    return out;
}

// The panel called "status" has to be a QLabel, as its text is read through a cast to that type.
QString statusText(const frmExport& w) {
    return qobject_cast<QLabel*>(StatusPanel(w.sta, QStringLiteral("status")))->text();
}

// The list a WindowFixture presents: by default the provider list with one row.
struct Listing {
    // Each field has a default, so a test names just the ones it changes. Designated initialisers
    // must follow the order of declaration, so moving a field here means changing the tests that
    // name it. The default row has one cell for two headers and thereby also covers a short row.
    QString name = QStringLiteral("lvwNE");
    QStringList headers = kNeHeaders;
    QList<QStringList> rows = {{QStringLiteral("a")}};
    QString display = QStringLiteral("Providerliste");
    QList<int> ignore = {};
    QList<int> grey = {};
};

// The window presented on a list as the main window keeps it, in the fixture's private
// folders with its scripted boxes, dialogs and launcher. `before` runs ahead of
// formPresent: stored settings, a sort of the list.
struct WindowFixture : ExportFixture {
    // The order of the members matters: the window is declared after the list and destroyed before
    // it, so the list outlives the window presented on it. The ExportFixture base is built before
    // both, which puts the private folders in place before the window exists.
    std::unique_ptr<QTreeWidget> lvw;
    frmExport w;

    explicit WindowFixture(const Listing& list = {},
                           const std::function<void(QTreeWidget&)>& before = {})
        : lvw(makeListView(list.name, list.headers, list.rows)) {
        // An empty function is allowed and skipped. The hook may change the list too, which is why
        // it receives the widget itself.
        if (before)
            before(*lvw);
        w.formPresent(lvw.get(), list.display, list.ignore, list.grey);
    }
    // Shown and active, as the user meets it.
    [[nodiscard]] bool showActive() {
        // The application has no focus widget until one of its windows is active, so merely
        // showing the window would not be enough for the focus checks.
        w.show();
        return QTest::qWaitForWindowActive(&w);
    }
};

} // namespace

class TestFrmExport : public QObject {
    Q_OBJECT

private slots:
    void presentTheThreeLists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<int>>("ignore");
        QTest::addColumn<QStringList>("offered");
        // LUID is the eighth header and the ignored column 8, so seven entries remain. They keep
        // the numbers Col_1 to Col_7 because the gap is at the end.
        QTest::newRow("vCard phone book: LUID never listed")
            << QStringLiteral("lvwVCF") << QStringLiteral("Telefonbuch") << kVcfHeaders
            << QList<int>{8} << QStringList{QStringLiteral("Col_1=Nachname [x]"),
                                            QStringLiteral("Col_2=Vorname [x]"),
                                            QStringLiteral("Col_3=Telefon [x]"),
                                            QStringLiteral("Col_4=Tel. (Mobil) [x]"),
                                            QStringLiteral("Col_5=Tel. (Büro) [x]"),
                                            QStringLiteral("Col_6=Email [x]"),
                                            QStringLiteral("Col_7=Jahrestag [x]")};
        QTest::newRow("phone book")
            << QStringLiteral("lvwTB") << QStringLiteral("Telefonbuch") << kTbHeaders
            << QList<int>{}
            << QStringList{
                   QStringLiteral("Col_1=Name [x]"),      QStringLiteral("Col_2=Nummer [x]"),
                   QStringLiteral("Col_3=Jahrestag [x]"), QStringLiteral("Col_4=Erinnerung [x]"),
                   QStringLiteral("Col_5=VIP [x]"),       QStringLiteral("Col_6=Sound [x]")};
        QTest::newRow("provider list")
            << QStringLiteral("lvwNE") << QStringLiteral("Providerliste") << kNeHeaders
            << QList<int>{}
            << QStringList{QStringLiteral("Col_1=Name [x]"), QStringLiteral("Col_2=Nummer [x]")};
    }

    // The same checks run for all three lists. Two of the three rows carry a star, so the row
    // options must read 3 and 2.
    void presentTheThreeLists() {
        QFETCH(QString, name);
        QFETCH(QString, display);
        QFETCH(QStringList, headers);
        QFETCH(QList<int>, ignore);
        // Stored settings cannot bring an ignored column back.
        WindowFixture f(
            {.name = name,
             .headers = headers,
             .rows = {{QStringLiteral("*a")}, {QStringLiteral("b")}, {QStringLiteral("*c")}},
             .display = display,
             .ignore = ignore},
            [&](QTreeWidget&) {
                // A stored check for column 8 is written for each list. For the vCard list it
                // names the ignored column; the other two lists have fewer columns, so it matches
                // nothing there and must not add an entry.
                QVERIFY(WriteIniStr(kExportSection, name + QStringLiteral("_lvwCols_Col_8"),
                                    QStringLiteral("-1")));
            });
        frmExport& w = f.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Korvo - Export"));
        QCOMPARE(w.ucHeadline1->Caption(), QStringLiteral("Export: ") + display);
        QTEST(entries(w.lvwCols), "offered");
        QCOMPARE(w.optRows[0]->text(), QStringLiteral("Alle 3 Einträge exportieren"));
        QCOMPARE(w.optRows[1]->text(), QStringLiteral("Nur die markierten 2 Einträge exportieren"));
        QVERIFY(w.optRows[0]->isChecked());
        QVERIFY(w.optDest[2]->isChecked());
        // With nothing stored for the separator, the combo box starts on the comma, and
        // strCsvSep() returns the character itself, not the caption.
        QCOMPARE(w.cmbCsvSep->currentText(), QStringLiteral("Komma"));
        QCOMPARE(w.strCsvSep(), QStringLiteral(","));
        QCOMPARE(w.txtCsvPath->text(), Sy.Paths.DefUserExpRoot + QStringLiteral("/Export/") +
                                           display + QStringLiteral(".csv"));
        QCOMPARE(w.lblStaticComment[1]->text(),
                 QStringLiteral("Die Sortierreihenfolge der Zeilen im Export entspricht immer der "
                                "aktuellen Sortierreihenfolge in der ursprünglichen Tabelle.\r\n"
                                "Durch Mausklick auf einen Spaltenkopf in der ursprünglichen "
                                "Tabelle können Sie die Sortierreihenfolge ändern."));
        // Five separators give the valid indexes 0 to 4, the range that stored values are held to
        // when settings are loaded.
        QCOMPARE(w.cmbCsvSep->count(), 5);
    }

    // Column 3 is both ignored and grey and must vanish completely. Column 5 is only grey: it
    // stays in the list but starts unchecked.
    void greyColumns() {
        WindowFixture f({.name = QStringLiteral("lvwTB"),
                         .headers = kTbHeaders,
                         .display = QStringLiteral("Telefonbuch"),
                         .ignore = {3},
                         .grey = {3, 5}});
        frmExport& w = f.w;
        QCOMPARE(entries(w.lvwCols),
                 (QStringList{QStringLiteral("Col_1=Name [x]"), QStringLiteral("Col_2=Nummer [x]"),
                              QStringLiteral("Col_4=Erinnerung [x]"), QStringLiteral("Col_5=VIP"),
                              QStringLiteral("Col_6=Sound [x]")}));
        // Position 3 holds column 5, since the entries are columns 1, 2, 4, 5 and 6. Position and
        // column number must not be confused.
        const QTreeWidgetItem* grey = w.lvwCols->topLevelItem(3);
        QCOMPARE(grey->foreground(0).color(),
                 w.palette().color(QPalette::Disabled, QPalette::Text));
        QCOMPARE(w.GetColExportState(5), 1);
        // Grey is a default, not a lock: selecting all checks the grey column as well, giving 5 of
        // 5.
        QTest::mouseClick(w.cmdSelAllCols, Qt::LeftButton);
        QCOMPARE(LvwCountChecked(w.lvwCols), 5);
    }

    // Destinations are numbered 0 for the spreadsheet, 1 for the document, 2 for CSV and 3 for
    // HTML. Fitting the column width belongs to the first two. The HTML row expects the CSV boxes
    // to be enabled, although the HTML panel lies over them.
    void destinationPanels_data() {
        QTest::addColumn<int>("dest");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("csvEnabled");
        QTest::addColumn<bool>("fitEnabled");
        QTest::newRow("spreadsheet") << 0 << false << false << true;
        QTest::newRow("document") << 1 << false << false << true;
        QTest::newRow("CSV") << 2 << false << true << false;
        QTest::newRow("HTML") << 3 << true << true << false;
    }

    void destinationPanels() {
        QFETCH(int, dest);
        QFETCH(bool, html);
        QFETCH(bool, csvEnabled);
        QFETCH(bool, fitEnabled);
        WindowFixture f;
        frmExport& w = f.w;
        // isVisible() is false for every child of a hidden window, so the panel check below needs
        // the window shown.
        w.show();
        // HTML comes after a spreadsheet, so "unchanged" means disabled there.
        if (dest == 3)
            QTest::mouseClick(w.optDest[2], Qt::LeftButton);
        // The picture beside a destination selects it as well.
        QTest::mouseClick(w.imgOptDest[dest], Qt::LeftButton);
        QVERIFY(w.optDest[dest]->isChecked());
        QCOMPARE(w.picDestHtml->isVisible(), html);
        QCOMPARE(w.txtCsvPath->isEnabled(), csvEnabled);
        QCOMPARE(w.cmbCsvSep->isEnabled(), csvEnabled);
        QCOMPARE(w.cmdPathSet->isEnabled(), csvEnabled);
        QCOMPARE(w.chkOptimizeColWidth->isEnabled(), fitEnabled);
        // Opening the file and closing the window can be chosen for every destination.
        QVERIFY(w.chkAutoOpenExportFile->isEnabled());
        QVERIFY(w.chkCloseAfterExport->isEnabled());
        // The HTML panel has to cover the place of the CSV boxes. The two rectangles are
        // comparable as long as both widgets share the same parent, because geometry() is relative
        // to it.
        if (html)
            QVERIFY(w.picDestHtml->geometry().contains(
                w.txtCsvPath->parentWidget()->geometry().topLeft()));
    }

    // By the keys alone: the window opens on the stored destination, an arrow key moves the
    // choice with the focus, and Return exports where the focus is.
    void keysChooseTheDestination_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("opened"); // after Up and Return; empty: not exported
        // Up moves one destination back: from the stored document (1) to the spreadsheet (0),
        // which ends as .xlsx. From CSV it goes to the document and ends as .docx.
        QTest::newRow("document") << 1 << QStringLiteral(".xlsx");
        QTest::newRow("CSV") << 2 << QStringLiteral(".docx");
        QTest::newRow("HTML") << 3 << QString();
    }

    void keysChooseTheDestination() {
        QFETCH(int, stored);
        QFETCH(QString, opened);
        WindowFixture f({}, [stored](QTreeWidget&) {
            // All four keys are written, one as -1 and the others as 0, so that exactly one radio
            // button is stored as selected, as after a save.
            for (int i = 0; i < 4; ++i)
                QVERIFY(WriteIniNum(kExportSection, QStringLiteral("lvwNE_optDest%1").arg(i),
                                    i == stored ? -1 : 0));
        });
        frmExport& w = f.w;
        QVERIFY(w.optDest[stored]->isChecked());
        QVERIFY(f.showActive());
        // The window opens with the focus on the selected destination, so that the keyboard works
        // at once without a click or Tab.
        QCOMPARE(QApplication::focusWidget(), w.optDest[stored]);
        // The key goes to whichever widget has the focus, as from a real keyboard. Naming the
        // radio button directly would hide a wrong focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), w.optDest[stored - 1]);
        QVERIFY(w.optDest[stored - 1]->isChecked());
        // From HTML, Up leads to CSV, whose export ends with a message box, and no answer is
        // queued here. This row therefore ends after the check of focus and selection.
        if (opened.isEmpty())
            return;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The launcher is polled because the file need not have been opened by the time the key
        // press returns.
        QTRY_COMPARE(int(f.launcher.openedFiles.size()), 1);
        QVERIFY2(f.launcher.openedFiles.back().endsWith(opened),
                 qPrintable(f.launcher.openedFiles.back()));
    }

    // The empty line makes sense only below a header. The stored "off" must disable its box on
    // opening, and clicking the header box must enable it again straight away.
    void headerSwitchesEmptyLine() {
        WindowFixture f({}, [](QTreeWidget&) {
            QVERIFY(WriteIniNum(kExportSection, QStringLiteral("lvwNE_chkUseHeader"), 0));
        });
        frmExport& w = f.w;
        QVERIFY(!w.chkAddEmptyCol->isEnabled());
        w.chkUseHeader->click();
        QVERIFY(w.chkAddEmptyCol->isEnabled());
    }

    // Each row breaks one condition and leaves the others met, so the message shows which check
    // refused. An empty list, no marked row, no offered column and no checked column each have
    // their own text.
    void exportRefusals_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QList<int>>("ignore");
        QTest::addColumn<bool>("uncheckAll");
        QTest::addColumn<QString>("message");
        QTest::newRow("all rows of an empty list")
            << 0 << false << QList<int>{} << false
            << QStringLiteral("Sie haben die Exportoption \"Alle Einträge exportieren\" "
                              "gewählt.\r\nDie ausgewählte Liste enthält jedoch keine Einträge "
                              "für den Export.");
        QTest::newRow("marked rows, none marked")
            << 3 << true << QList<int>{} << false
            << QStringLiteral("Sie haben die Exportoption \"Nur die markierten Einträge "
                              "exportieren\" gewählt.\r\nEs wurden jedoch keine Einträge markiert, "
                              "die exportiert werden könnten.");
        // Ignoring 1 and 2 removes both columns of the provider list. That is a different case
        // from columns that are offered but unchecked.
        QTest::newRow("no column offered")
            << 3 << false << QList<int>{1, 2} << false
            << QStringLiteral("Es wurden keine Spalten gefunden, die exportiert werden könnten.");
        QTest::newRow("no column checked")
            << 3 << false << QList<int>{} << true
            << QStringLiteral("Es wurden keine Spalten zum Export ausgewählt. Bitte wählen Sie "
                              "mindestens eine Spalte aus.");
    }

    void exportRefusals() {
        QFETCH(int, rows);
        QFETCH(bool, marked);
        QFETCH(QList<int>, ignore);
        QFETCH(bool, uncheckAll);
        QList<QStringList> cells;
        // No name starts with a star, so no row is selected and the option for marked rows finds
        // nothing.
        for (int i = 0; i < rows; ++i)
            cells << QStringList{QStringLiteral("n%1").arg(i)};
        WindowFixture f({.rows = cells, .ignore = ignore});
        frmExport& w = f.w;
        w.optRows[marked ? 1 : 0]->setChecked(true);
        // Closing after the export is switched on deliberately: the window must still stay open
        // after a refusal, because nothing was exported.
        w.chkCloseAfterExport->setChecked(true);
        if (uncheckAll)
            for (int i = 0; i < w.lvwCols->topLevelItemCount(); ++i)
                w.lvwCols->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        w.show();
        // The answer has to be queued first, as the box comes up while the click is still being
        // handled.
        f.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        // value(0) yields an empty text if no box appeared, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QTEST(f.boxes.texts().value(0), "message");
        QCOMPARE(f.boxes.shown().size(), size_t(1));
        QCOMPARE(f.boxes.shown().front().icon, MsgBox::Icon::Information);
        QVERIFY(w.isVisible());
        // The path box still holds the default file, which a refused export must not create.
        QVERIFY(!QFile::exists(w.txtCsvPath->text()));
    }

    // A box of the destination with an invalid text keeps the focus, left for the Export
    // button or with Return, which runs Export from inside it: its own message comes, once.
    void pathCheckKeepsTheFocus_data() {
        // "box" is the object name of the edit field and "destination" the radio button that makes
        // it visible. The last two columns say how the field is left and which message must
        // follow.
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");     // "Export clicked", "Return", "Tab"
        QTest::addColumn<QString>("message"); // "" accepted
        const QString comma = QStringLiteral("Als Trennzeichen ist Komma gewählt. Das Feld für "
                                             "die Ersatzzeichen darf kein Komma enthalten.");
        QTest::newRow("relative") << 2 << "txtCsvPath"
                                  << "Liste.csv"
                                  << "Export clicked" << kPathTextMessage;
        QTest::newRow("empty") << 2 << "txtCsvPath" << QString() << "Export clicked"
                               << kPathTextMessage;
        // The character \x01 is invisible in the field but makes the path invalid. The hex escape
        // ends at the dot, as a dot is no hex digit.
        QTest::newRow("control character") << 2 << "txtCsvPath" << QStringLiteral("/tmp/a\x01.csv")
                                           << "Export clicked" << kPathTextMessage;
        // Colon and bar are ordinary characters in the file names of this platform. This is the
        // one row whose text is accepted.
        QTest::newRow("colon and bar are fine") << 2 << "txtCsvPath"
                                                << "/tmp/a:b|c.csv"
                                                << "Tab" << QString();
        QTest::newRow("CSV file relative, Return") << 2 << "txtCsvPath"
                                                   << "relativ.csv"
                                                   << "Return" << kPathTextMessage;
        QTest::newRow("CSV file empty, Return")
            << 2 << "txtCsvPath" << QString() << "Return" << kPathTextMessage;
        // The comma is the separator of a fresh window, so a comma as replacement would bring back
        // the very character it should replace.
        QTest::newRow("CSV replacement with the separator, Return") << 2 << "txtCsvReplace"
                                                                    << ","
                                                                    << "Return" << comma;
        QTest::newRow("HTML template relative, Return") << 3 << "txtHtmlTemplatePath"
                                                        << "vorlage.html"
                                                        << "Return" << kPathTextMessage;
        QTest::newRow("HTML file relative, Return") << 3 << "txtHtmlDestPath"
                                                    << "relativ.html"
                                                    << "Return" << kPathTextMessage;
    }

    void pathCheckKeepsTheFocus() {
        QFETCH(int, destination);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QString, message);
        WindowFixture f;
        frmExport& w = f.w;
        QVERIFY(f.showActive());
        QRadioButton* dest = w.optDest[destination];
        // The click goes to the left edge, 6 pixels in and at half height, where the round button
        // is. The middle of a wide radio button can lie beside its text, where a click has no
        // effect.
        QTest::mouseClick(dest, Qt::LeftButton, {}, QPoint(6, dest->height() / 2));
        QVERIFY(dest->isChecked());
        // The field is looked up by its object name and must be visible, which proves that the
        // destination chosen before shows the right panel.
        auto* edit = w.findChild<QLineEdit*>(box);
        QVERIFY(edit && edit->isVisible());
        pasteInto(edit, text);
        // Makes sure the field took the text unchanged, control character included; otherwise the
        // check would run on something else.
        QCOMPARE(edit->text(), text);
        if (message.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Tab);
            // Lets queued work finish first, so that a message arriving late is still seen by the
            // next line.
            QVERIFY(queuedWorkDone());
            QVERIFY(f.boxes.texts().isEmpty());
            QVERIFY(QApplication::focusWidget() != edit);
            return;
        }
        // One answer is queued and one message expected. Leaving the field and running Export both
        // have reason to object to the same text, so a second box would show that the two checks
        // are not coordinated.
        f.boxes.answer(MsgBox::Result::Ok);
        if (how == QLatin1String("Return"))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        QVERIFY(queuedWorkDone());
        QCOMPARE(f.boxes.texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), edit);
        // The whole text comes back selected, ready to be typed over. For the empty text both
        // sides are empty.
        QCOMPARE(edit->selectedText(), text);
        QVERIFY(w.isVisible());
    }

    // The check depends on the chosen separator: with "Komma" selected, ";" is accepted and "," is
    // refused. Both are tried in the same window, so an accepted text must not switch off the
    // check for the next one.
    void replacementCheckKeepsTheFocus() {
        WindowFixture f;
        frmExport& w = f.w;
        QVERIFY(f.showActive());
        w.txtCsvReplace->setFocus();
        w.txtCsvReplace->setText(QStringLiteral(";"));
        QTest::keyClick(w.txtCsvReplace, Qt::Key_Tab); // accepted with "Komma"
        QVERIFY(queuedWorkDone());
        QVERIFY(f.boxes.texts().isEmpty());
        w.txtCsvReplace->setFocus();
        w.txtCsvReplace->setText(QStringLiteral(","));
        f.boxes.answer(MsgBox::Result::Ok);
        QTest::keyClick(w.txtCsvReplace, Qt::Key_Tab);
        QTRY_COMPARE(f.boxes.texts(),
                     QStringList{QStringLiteral("Als Trennzeichen ist Komma gewählt. Das Feld für "
                                                "die Ersatzzeichen darf kein Komma enthalten.")});
        QCOMPARE(QApplication::focusWidget(), w.txtCsvReplace);
    }

    // Clicking Cancel takes the focus from a field with an invalid path, which would normally
    // bring the message and hold the focus. Cancel must get through without any box, or the user
    // could not leave the window before correcting the path.
    void cancelWithAnInvalidPathCloses() {
        WindowFixture f;
        frmExport& w = f.w;
        QVERIFY(f.showActive());
        w.txtHtmlDestPath->setText(QStringLiteral("x"));
        w.optDest[3]->setChecked(true);
        w.txtHtmlDestPath->setFocus();
        QTest::mouseClick(w.cmdAbbruch, Qt::LeftButton);
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(queuedWorkDone());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(f.boxes.texts().isEmpty());
        // Destination 3 was selected but must not be stored, because settings are saved after a
        // successful export and not on cancel.
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwNE_optDest3")), kNoValue);
    }

    // The same rule with the keyboard: Escape from inside the invalid field closes the window
    // without a message.
    void escapeCloses() {
        WindowFixture f;
        frmExport& w = f.w;
        QVERIFY(f.showActive());
        w.txtCsvPath->setText(QStringLiteral("kaputt"));
        w.txtCsvPath->setFocus();
        QTest::keyClick(w.txtCsvPath, Qt::Key_Escape);
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(queuedWorkDone());
        QVERIFY(f.boxes.texts().isEmpty());
    }

    // Return inside a field with a valid path runs the export directly. The file is compared right
    // after the key press, so it must be complete when the key handler returns.
    void enterRunsTheExport() {
        WindowFixture f;
        frmExport& w = f.w;
        QVERIFY(f.showActive());
        w.chkAutoOpenExportFile->setChecked(false);
        w.txtCsvPath->setText(f.path(QStringLiteral("enter.csv")));
        w.txtCsvPath->setFocus();
        f.boxes.answer(MsgBox::Result::Ok);
        QTest::keyClick(w.txtCsvPath, Qt::Key_Return);
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Export erfolgreich abgeschlossen.")});
        // The row "a" has one cell but two columns are exported, so it becomes "a," with an empty
        // second value. Lines end in CR LF, and with the comma the values stand without quotes.
        QCOMPARE(ExportFixture::read(f.path(QStringLiteral("enter.csv"))),
                 QByteArray("Name,Nummer\r\na,\r\n"));
    }

    void pickers() {
        WindowFixture f;
        frmExport& w = f.w;
        w.show();
        const QString before = w.txtCsvPath->text();
        // An empty answer is a cancelled dialog, which must leave the path as it was.
        f.dialogs.answer({});
        QTest::mouseClick(w.cmdPathSet, Qt::LeftButton);
        QCOMPARE(w.txtCsvPath->text(), before);
        QCOMPARE(f.dialogs.calls.back().kind, QStringLiteral("save"));
        QCOMPARE(f.dialogs.calls.back().title, QStringLiteral("Korvo - Exportdatei wählen"));
        // The first start folder is the default dirPath that LoadExportSettings delivers when no
        // folder is stored yet.
        QCOMPARE(f.dialogs.calls.back().dir, Sy.Paths.Storage + QStringLiteral("/Export"));

        // A doubled extension is reduced to one: "t.html.html" from the dialog arrives in the
        // field as "t.html".
        const QString chosen = f.path(QStringLiteral("t.html.html"));
        f.dialogs.answer({chosen});
        QTest::mouseClick(w.cmdSelHtmlTemplate, Qt::LeftButton);
        QCOMPARE(f.dialogs.calls.back().kind, QStringLiteral("open"));
        QCOMPARE(f.dialogs.calls.back().title,
                 QStringLiteral("Korvo - html Vorlage für Export wählen"));
        QCOMPARE(w.txtHtmlTemplatePath->text(), f.path(QStringLiteral("t.html")));

        // The box's own folder is the start folder when it exists.
        w.txtHtmlDestPath->setText(f.path(QStringLiteral("o.html")));
        // The file o.html does not exist, but its folder does, and that is what counts. The dialog
        // must therefore start in the fixture's folder, given with a trailing slash.
        f.dialogs.answer({f.path(QStringLiteral("p.html"))});
        QTest::mouseClick(w.cmdSelHtmlDestPath, Qt::LeftButton);
        QCOMPARE(f.dialogs.calls.back().title,
                 QStringLiteral("Korvo - html Datei für Export wählen"));
        QCOMPARE(f.dialogs.calls.back().dir, f.dir.path() + QLatin1Char('/'));
        QCOMPARE(w.txtHtmlDestPath->text(), f.path(QStringLiteral("p.html")));
    }

    // A successful export saves the settings and opens the file only when asked to; the
    // office files are always opened by their exporter.
    void afterAnExport_data() {
        // "opened" is the number of files the launcher must have received at the end.
        QTest::addColumn<int>("dest");
        QTest::addColumn<bool>("autoOpen");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("opened");
        QTest::newRow("CSV, open") << 2 << true << false << 1;
        QTest::newRow("CSV, do not open, close") << 2 << false << true << 0;
        QTest::newRow("HTML, open, close") << 3 << true << true << 1;
        QTest::newRow("HTML, do not open") << 3 << false << false << 0;
        // The option to open the file is off in this row and the next, yet one file is expected,
        // since the office exporters do not follow it.
        QTest::newRow("spreadsheet, option off") << 0 << false << false << 1;
        QTest::newRow("document, option off") << 1 << false << true << 1;
    }

    void afterAnExport() {
        QFETCH(int, dest);
        QFETCH(bool, autoOpen);
        QFETCH(bool, close);
        QFETCH(int, opened);
        WindowFixture f({.name = QStringLiteral("lvwTB"),
                         .headers = kTbHeaders,
                         .rows = {{QStringLiteral("Anna"), QStringLiteral("089")},
                                  {QStringLiteral("Bert"), QStringLiteral("0171")}},
                         .display = QStringLiteral("Telefonbuch")});
        frmExport& w = f.w;
        w.show();
        w.optDest[dest]->setChecked(true);
        // Index 3 is the semicolon, which also puts every value in quotes, as the expected file
        // below shows.
        w.cmbCsvSep->setCurrentIndex(3);
        // Position 2 is column 3, "Jahrestag", as no column is ignored here.
        w.lvwCols->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        w.chkAutoOpenExportFile->setChecked(autoOpen);
        w.chkCloseAfterExport->setChecked(close);
        // Of the four destinations, CSV is the one that reports success in a message box. The
        // others leave their message in the status bar.
        if (dest == 2)
            f.boxes.answer(MsgBox::Result::Ok); // "Export erfolgreich abgeschlossen."
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        // Polling stops at the first match, so the rows that expect 0 pass at once, while the
        // others wait for the launcher.
        QTRY_COMPARE(int(f.launcher.openedFiles.size()), opened);
        QCOMPARE(w.isVisible(), !close);
        QCOMPARE(statusText(w),
                 QString(dest == 3 ? QStringLiteral("Export beendet.")
                                   : QStringLiteral("Export erfolgreich abgeschlossen.")));
        // Once the export is over the progress bar must be gone and the window must accept input
        // again, whether or not it stays open.
        QVERIFY(!w.prg->isVisible());
        QVERIFY(w.isEnabled());
        // The two replacements complete the literal to five columns: "Erinnerung" is inserted
        // before "VIP", and each row gets a third empty value. Anna's line becomes
        // "Anna";"089";"";"";"". "Jahrestag" is missing because it was unchecked.
        if (dest == 2)
            QCOMPARE(ExportFixture::read(w.txtCsvPath->text()),
                     QByteArray("\"Name\";\"Nummer\";\"VIP\";\"Sound\"\r\n"
                                "\"Anna\";\"089\";\"\";\"\"\r\n\"Bert\";\"0171\";\"\";\"\"\r\n")
                         .replace("\"VIP\"", "\"Erinnerung\";\"VIP\"")
                         .replace("\"\";\"\"\r\n", "\"\";\"\";\"\"\r\n"));
        // Saved: the destination, the separator and the unchecked column.
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwTB_optDest%1").arg(dest)),
                 QStringLiteral("-1"));
        // The separator is stored as its index, not as the character.
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwTB_cmbCsvSep")),
                 QStringLiteral("3"));
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwTB_lvwCols_Col_3")),
                 QStringLiteral("0"));
        // The next opening for the same list starts from there.
        frmExport again;
        // A second window on the same list takes its state from the INI file alone, which proves
        // that the saved values are also read back.
        again.formPresent(f.lvw.get(), QStringLiteral("Telefonbuch"));
        QVERIFY(again.optDest[dest]->isChecked());
        QCOMPARE(again.cmbCsvSep->currentIndex(), 3);
        QCOMPARE(again.lvwCols->topLevelItem(2)->checkState(0), Qt::Unchecked);
        QCOMPARE(again.txtHtmlTemplatePath->text(), w.txtHtmlTemplatePath->text());
    }

    // A stopped Korvo keeps the INI's lock (here the test's own second descriptor) while a
    // successful export stores its settings: one wait, told once, the file as it was.
    void exportWithTheIniLockHeld() {
        WindowFixture f;
        frmExport& w = f.w;
        QVERIFY(f.showActive());
        QTest::mouseClick(w.optDest[2], Qt::LeftButton);
        QVERIFY(w.optDest[2]->isChecked());
        QTest::keyClick(w.chkAutoOpenExportFile, Qt::Key_Space);
        QVERIFY(!w.chkAutoOpenExportFile->isChecked());
        // Ctrl+A selects the default path, so the typed one replaces it instead of being added to
        // it.
        QTest::keyClick(w.txtCsvPath, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.txtCsvPath, f.path(QStringLiteral("held.csv")));
        // This entry makes sure that the INI file exists with some content before the lock is
        // taken, so "unchanged" is a real comparison. It must be written before the lock, or it
        // would run into the wait itself.
        QVERIFY(WriteIniStr(kExportSection, QStringLiteral("kept"), QStringLiteral("1")));
        const HeldLock holder(DefaultIniFile());
        QVERIFY(holder.held());
        const QByteArray before = holder.before();
        f.boxes.answer(MsgBox::Result::Ok); // "Export erfolgreich abgeschlossen."
        // The second answer is for the message about the settings file, which follows the one
        // about the export.
        f.boxes.answer(MsgBox::Result::Ok);
        timebase::Stopwatch waited;
        waited.start();
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        // The elapsed time must be exactly one lock wait. If each setting tried for the lock
        // separately, the waits would add up and the window would hang for a multiple of it.
        QCOMPARE(waited.elapsed(), timebase::scaledMs(filelock::kWaitSeconds));
        // The order matters: the export did succeed and says so first; only storing the settings
        // failed, and that message names the file.
        QCOMPARE(f.boxes.texts(),
                 (QStringList{QStringLiteral("Export erfolgreich abgeschlossen."),
                              QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben "
                                             "werden:\r\n") +
                                  DefaultIniFile() +
                                  QStringLiteral("\r\n\r\nBitte prüfen Sie, ob Korvo in diesem "
                                                 "Ordner schreiben darf.")}));
        QCOMPARE(ExportFixture::read(DefaultIniFile()), before);
        endUserAction();
    }

    // The rows go out in the order the list shows after a sort, marked ones in their place.
    void sortedListKeepsItsOrder() {
        // Sorted downwards by the second column the list reads d, a, b, c. Without the unmarked
        // "a" that leaves d, b, c, whereas the order of insertion would be b, c, d. The numbers
        // have one digit each, so sorting them as text gives the numeric order.
        WindowFixture f({.rows = {{QStringLiteral("*b"), QStringLiteral("2")},
                                  {QStringLiteral("a"), QStringLiteral("3")},
                                  {QStringLiteral("*c"), QStringLiteral("1")},
                                  {QStringLiteral("*d"), QStringLiteral("4")}}},
                        [](QTreeWidget& list) { list.sortItems(1, Qt::DescendingOrder); });
        // The sort runs in the hook, before formPresent, like a list the user had sorted before
        // opening the window. The marks move along with their rows.
        frmExport& w = f.w;
        w.show();
        w.optRows[1]->setChecked(true);
        w.chkUseHeader->setChecked(false);
        w.chkAutoOpenExportFile->setChecked(false);
        w.txtCsvPath->setText(f.path(QStringLiteral("p.csv")));
        f.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        QCOMPARE(ExportFixture::read(f.path(QStringLiteral("p.csv"))),
                 QByteArray("d,4\r\nb,2\r\nc,1\r\n"));
    }

    // The template does not exist, so the HTML export fails with one message. The window stays
    // open although closing was asked for, and it is enabled again so that the user can correct
    // the path and retry.
    void failedExportKeepsTheWindowOpen() {
        WindowFixture f({.name = QStringLiteral("lvwTB"),
                         .headers = kTbHeaders,
                         .rows = {{QStringLiteral("Anna")}},
                         .display = QStringLiteral("Telefonbuch")});
        frmExport& w = f.w;
        w.show();
        w.chkCloseAfterExport->setChecked(true);
        w.optDest[3]->setChecked(true);
        w.txtHtmlTemplatePath->setText(f.path(QStringLiteral("fehlt.html")));
        f.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        QCOMPARE(f.boxes.texts().size(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(w.isEnabled());
        // A failed export must not store its settings, so the HTML destination has no entry.
        QCOMPARE(ReadIniStr(kExportSection, QStringLiteral("lvwTB_optDest3")), kNoValue);
    }
};

// Widgets need a full QApplication, so this test uses the main function with GUI, unlike tests
// that only work on data.
QTEST_MAIN(TestFrmExport)
#include "test_frmexport.moc"
