// The import window offscreen, with a fake main window behind ImportHost.

#include "addressbook.h"
#include "clsmmc.h"
#include "filedialogs.h"
#include "filelock.h"
#include "fixtures/flockas.h"
#include "fixtures/importhost.h"
#include "fixtures/queued.h"
#include "fixtures/testclock.h"
#include "fixtures/typing.h"
#include "fixtures/useraction.h"
#include "frmimportpb.h"
#include "importfile.h"
#include "launcher.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <sys/file.h>

namespace {

// Keeps what the import hands over so that tests can inspect it. Appended rows join the same lists
// that phoneBookRows and providerRows return, so entries already taken over count as existing ones
// the next time the window asks.
struct FakeHost : ImportHost {
    QList<QStringList> tb, ne, vcf;
    // Texts and not numbers, as they stand for labels of the main window; vcfUploadFailsAndCloses
    // puts "?" in the first to see what a text without a number does.
    QString kap = "500", belegt = "0";
    QList<QList<VcfRecord>> uploads;
    bool uploadResult = true;
    // Starts as true, so a test that expects a disabled window also fails when no upload took
    // place at all.
    bool enabledDuringUpload = true;
    std::function<void()> duringUpload;
    void appendPhoneBookRows(const QList<QStringList>& rows) override { tb << rows; }
    void appendProviderRows(const QList<QStringList>& rows) override { ne << rows; }
    QList<QStringList> phoneBookRows() const override { return tb; }
    QList<QStringList> providerRows() const override { return ne; }
    QList<QStringList> vcfRows() const override { return vcf; }
    QString vcfCapacityText() const override { return kap; }
    QString vcfUsedText() const override { return belegt; }
    bool writeVcfRecords(const QList<VcfRecord>& records, const OperationSinks& sinks) override {
        BusyScope busy(sinks.busy); // as the operation holds it
        // Recorded before the result is known, so a failing upload shows up in the list as well.
        uploads << records;
        QWidget* window = importWindow();
        enabledDuringUpload = window->isEnabled();
        // Lets a test act in the middle of an upload, for example press the import button again.
        if (duringUpload)
            duringUpload();
        // The window is looked at before and after the hook; being enabled at either moment is
        // enough to set the flag.
        enabledDuringUpload = enabledDuringUpload || window->isEnabled();
        return uploadResult;
    }
    // Null unless a test sets it. clientEvents does so before it builds the window.
    clsMmc* client = nullptr;
    clsMmc* mmc() const override { return client; }
};

// The width a list's column needs for the cells it shows.
int contentsWidth(QTreeWidget* list, int column) {
    // sizeHintForColumn is protected. The using-declaration makes it reachable, yet the member
    // pointer keeps the type of the base class, so it can be called on an ordinary list without
    // casting that list to Peek.
    struct Peek : QTreeWidget {
        using QTreeWidget::sizeHintForColumn;
    };
    return (list->*(&Peek::sizeHintForColumn))(column);
}

// Takes the first `columns` cells, so an expectation can leave out the ones to the right.
QStringList texts(const QTreeWidgetItem* item, int columns) {
    QStringList out;
    for (int c = 0; c < columns; ++c)
        out << item->text(c);
    return out;
}

// The line edit that takes the keys of a text box or an editable combo box.
QLineEdit* editOf(QWidget* control) {
    // A control that is no line edit must be an editable combo box; the second cast is not
    // checked, and a fixed list has no line edit to return.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    return qobject_cast<QComboBox*>(control)->lineEdit();
}

// The address-book import of one contact with a home number, on the screen (or another
// import of that phone type, the address book standing by).
struct AddressBookWindow {
    // The window works with the library and the host, so both are declared before it and outlive
    // it.
    AddressBook::MemoryLibrary lib;
    FakeHost host;
    std::unique_ptr<frmImportPb> w;
    // Import type 1 is the address book and 0 a file. The phone type decides between the list with
    // one number per row (3) and the vCard list (8 and above in these tests).
    explicit AddressBookWindow(int phoneType = 3, int importType = 1) {
        // Has to be set before the window is built, because the constructor chooses panels and
        // lists by it.
        Sy.PhoneType = phoneType;
        AddressBook::Property name;
        name.tag = AddressBook::Tag::Surname;
        name.texts << "Berg";
        AddressBook::Property home;
        home.tag = AddressBook::Tag::HomePhone;
        home.texts << "089 1";
        lib.entries = {{name, home}};
        AddressBook::Library::setInstance(&lib);
        w = std::make_unique<frmImportPb>(host, importType, ImportDestination::PhoneBook);
        w->show();
        // Keys go to the focus widget, and there is none without an active window.
        QApplication::setActiveWindow(w.get());
    }
    ~AddressBookWindow() {
        // The window goes first, while the library is still installed and the host still exists.
        w.reset();
        AddressBook::Library::setInstance(nullptr);
    }
};

// What a person sees cut or covered in `window`: controls laid over one another or past
// the window's edge, texts wider (or wrapped taller) than their control, header captions cut
// by their column or by the list's edge. The inner parts of lists and combo boxes and the
// status bar, whose bar lies over its panel, are left out.
QStringList layoutFaults(QWidget* window) {
    // Three passes: collect the controls a person sees, set up helpers for position and name, then
    // test each control against the others, the window's edge and its own text. The result is a
    // list of readable sentences, so a failing test names each fault at once.
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window ||
            !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
              qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
              qobject_cast<QAbstractItemView*>(w)))
            continue;
        // Walks up the parents as far as the window. The line edit of a combo box, for instance,
        // has the combo box above it and is dropped; otherwise it would be reported as lying over
        // its own box.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            inner = inner || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p) ||
                    qobject_cast<QStatusBar*>(p);
        if (!inner)
            controls << w;
    }
    // Controls sit in different panels, each with its own coordinates. Mapped to the window, their
    // rectangles can be compared.
    const auto place = [window](const QWidget* w) {
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    };
    // Labels without an object name are told by their text, put in quotes.
    const auto who = [](const QWidget* w) {
        if (const auto* label = qobject_cast<const QLabel*>(w); label && w->objectName().isEmpty())
            return QStringLiteral("\"%1\"").arg(label->text());
        return w->objectName();
    };
    QStringList faults;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* c = controls[i];
        // Starting behind i looks at each pair once and never compares a control with itself.
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            if (place(c).intersects(place(controls[j])))
                faults << who(c) + QStringLiteral(" over ") + who(controls[j]);
        if (!window->rect().contains(place(c)))
            faults << who(c) + QStringLiteral(" past the window's edge");
        const auto* label = qobject_cast<QLabel*>(c);
        // A wrapping label is judged by the height its text needs at the present width, other
        // labels and buttons by the width they need at least. Line edits and combo boxes are not
        // judged here; nameFieldsShowTheirTexts measures the name fields.
        if (label && label->wordWrap() ? label->heightForWidth(c->width()) > c->height()
                                       : (label || qobject_cast<QAbstractButton*>(c)) &&
                                             c->width() < c->minimumSizeHint().width())
            faults << who(c) + QStringLiteral(" cut");
        if (auto* list = qobject_cast<QTreeView*>(c); list && !list->isHeaderHidden()) {
            const QHeaderView* header = list->header();
            // A caption is cut when its column is narrower than the caption needs, or when the
            // column runs past the visible part. A column of 120 pixels starting at 400 ends at
            // 520 and is past the edge of a 500 pixel list. At most one fault is reported per
            // caption.
            for (int s = 0; s < header->count(); ++s) {
                const QString caption = list->model()->headerData(s, Qt::Horizontal).toString();
                if (header->sectionSize(s) < header->sectionSizeHint(s))
                    faults << who(c) + QStringLiteral(": \"%1\" cut").arg(caption);
                else if (header->sectionViewportPosition(s) + header->sectionSize(s) >
                         header->viewport()->width())
                    faults << who(c) + QStringLiteral(": \"%1\" past the edge").arg(caption);
            }
        }
    }
    return faults;
}

} // namespace

class TestFrmImportPb : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The real storage folder, put back after the last test because Sy is shared by the whole
    // process.
    QString m_savedStorage;

    // The folder is shared by all tests of the class, and a file of the same name is overwritten,
    // so each test uses a name of its own. The path is returned even when the file could not be
    // opened.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    // Built anew on each call, since the storage folder changes in initTestCase.
    QString ini() const { return Sy.Paths.Storage + "/config/Korvo.ini"; }

private slots:
    // Settings go to a temporary folder from here on, so the tests neither read nor change those
    // of the user. "config" holds the INI; "Backup" is where one of the file dialogs starts.
    void initTestCase() {
        m_savedStorage = Sy.Paths.Storage;
        Sy.Paths.Storage = m_dir.filePath("storage");
        QVERIFY(QDir().mkpath(Sy.Paths.Storage + "/config"));
        QVERIFY(QDir().mkpath(Sy.Paths.Storage + "/Backup"));
    }
    void cleanupTestCase() { Sy.Paths.Storage = m_savedStorage; }
    // Runs before each test and each data row, so settings stored by one row cannot decide the
    // outcome of the next.
    void init() { QFile::remove(ini()); }

    // Tab goes through the controls as they stand on the screen, from the first on, and comes
    // back to it.
    void tabFollowsTheScreen_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<int>("importType");
        QTest::addColumn<QStringList>("order");
        // The expected orders are put together from blocks the imports have in common, so a
        // control added to a block is entered once.
        const QStringList file{"txtCsvPath", "cmdCsvOpen", "cmbCsvSep", "chkCsvImportUmklammernd"};
        const QStringList bottom{"chkMarkExistingContacts0",
                                 "chkMarkExistingContacts1",
                                 "chkAmt",
                                 "lblShowHelp0",
                                 "cmdAbbruch",
                                 "cmdImport"};
        const QStringList buttons{"cmdRefresh", "cmdSelNon",   "cmdSelAll",
                                  "cmdSelSet",  "cmdSelUnset", "chkPreviewAutoRefresh"};
        const QStringList countryRule{"chk49_00", "txtCountry"};
        QTest::newRow("file, one number")
            << 3 << 0
            << file + QStringList{"cmbCsvField0", "cmbCsvField1", "cmbCsvField2", "lvwPreview"} +
                   buttons + countryRule + bottom;
        // The numbers in the names do not follow the screen: 2 is visited before 1, and 5 before
        // 4. The country rule is absent because the vCard imports do not show it.
        QTest::newRow("file, vCard: the columns row by row")
            << 10 << 0
            << file + QStringList{"cmbCsvFieldVCF0", "cmbCsvFieldVCF2",    "cmbCsvFieldVCF1",
                                  "cmbCsvFieldVCF3", "cmbCsvFieldVCF5",    "cmbCsvFieldVCF4",
                                  "cmbCsvFieldVCF6", "cmbGebuTimeDefault", "lvwVCF"} +
                   buttons + bottom;
        QStringList wab;
        // Five rules of seven controls make 35 stops. The last digit of a name is the rule:
        // cmbCount12 is the first count of rule 2, not a twelfth box.
        for (int i = 0; i < 5; ++i) {
            for (const char* name : {"chkProcessNr", "cmbCount1", "cmbField1", "txtMiddle",
                                     "cmbCount2", "cmbField2", "txtEnd"})
                wab << QString::fromLatin1(name) + QString::number(i);
        }
        QTest::newRow("address book, one number")
            << 3 << 1
            << wab + QStringList{"chkBirthdays", "cmbWabTimeGebu", "lvwPreview"} + buttons +
                   countryRule + bottom;
        QTest::newRow("address book, vCard: the columns row by row")
            << 10 << 1
            << QStringList{"cmbWabVCF0", "cmbWabVCF2", "cmbWabVCF1",       "cmbWabVCF3",
                           "cmbWabVCF5", "cmbWabVCF4", "chkWabVcfUseGebu", "cmbGebuTimeDefaultWaB",
                           "lvwVCF"} +
                   buttons + bottom;
    }
    void tabFollowsTheScreen() {
        QFETCH(int, phoneType);
        QFETCH(int, importType);
        QFETCH(QStringList, order);
        AddressBookWindow a(phoneType, importType);
        QVERIFY(QTest::qWaitForWindowActive(a.w.get()));
        // Work queued by opening the window has to be through before the starting focus is read.
        QVERIFY(queuedWorkDone());
        // Begins with the control that has the focus on opening. One Tab per control then gives
        // one name more than the list holds, and the last must equal the first. The address book
        // with one number has 52 stops, so 53 names are compared.
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, order + QStringList{order.first()});
    }

    // Without a mouse: the "?" link says what it does, and Space or Return on it opens the help
    // as a click does.
    void helpLinkByKeyboard_data() {
        // Keys are carried as plain integers and turned back into Qt::Key when pressed.
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void helpLinkByKeyboard() {
        QFETCH(int, key);
        // Records what would be opened, so no help viewer or browser starts during the test.
        FakeLauncher launcher;
        AddressBookWindow a(3, 0);
        QVERIFY(QTest::qWaitForWindowActive(a.w.get()));
        QLabel* help = a.w->lblShowHelp0;
        // The limit of 60 ends the loop when Tab never reaches the link; the comparison behind it
        // then fails instead of the test hanging.
        for (int tabs = 0; tabs < 60 && QApplication::focusWidget() != help; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), help);
        QCOMPARE(help->accessibleName(), QStringLiteral("Hilfe anzeigen"));
        QTest::keyClick(help, Qt::Key(key));
        // The help may open as a file or as an address, so both lists are added up. Exactly one
        // entry also rules out a key that acts twice.
        QCOMPARE(launcher.openedFiles.size() + launcher.openedUrls.size(), size_t(1));
        // Return must not reach a button that closes the window as well.
        QVERIFY(a.w->isVisible());
    }

    // Which panels and lists each import shows; shown, at the size it opens with and at its
    // smallest, nothing lies over another control and no text is cut.
    void layoutByTypes_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<int>("importType");
        // Both this column and the next hold object names separated by single blanks.
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("shown"); // "", "opening" or "smallest"
        const QString file3 = QStringLiteral("lvwPreview fraCSV chk49_00 txtCountry fraCsvPb");
        const QString notFile3 = QStringLiteral("lvwVCF fraWab fraWabVcf fraCsvVcf");
        QTest::newRow("type 3, file") << 3 << 0 << file3 << notFile3 << "";
        QTest::newRow("type 3, address book") << 3 << 1 << "lvwPreview fraWab chk49_00"
                                              << "lvwVCF fraCSV fraWabVcf"
                                              << "";
        QTest::newRow("type 8, file") << 8 << 0 << "lvwVCF fraCSV fraCsvVcf"
                                      << "lvwPreview fraWab chk49_00 txtCountry lblStatic13"
                                      << "";
        QTest::newRow("type 8, address book") << 8 << 1 << "lvwVCF fraWabVcf"
                                              << "lvwPreview fraCSV fraWab chk49_00"
                                              << "";
        // The layout of one import is also measured on the screen; the rows above just ask which
        // parts are switched on.
        QTest::newRow("type 3, file, as it opens") << 3 << 0 << file3 << notFile3 << "opening";
        QTest::newRow("type 3, file, at its smallest") << 3 << 0 << file3 << notFile3 << "smallest";
    }
    void layoutByTypes() {
        QFETCH(int, phoneType);
        QFETCH(int, importType);
        QFETCH(QString, visible);
        QFETCH(QString, hidden);
        QFETCH(QString, shown);
        Sy.PhoneType = phoneType;
        FakeHost host;
        frmImportPb w(host, importType, ImportDestination::PhoneBook);
        // Without a "shown" text the window is never put on the screen, which is enough for the
        // visibility checks below.
        if (!shown.isEmpty()) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            if (shown == QLatin1String("smallest"))
                w.resize(w.minimumSize());
            QVERIFY(queuedWorkDone());
            // The faults are joined into one text and compared with an empty one, so a failure
            // prints the whole list.
            QCOMPARE(layoutFaults(&w).join(QStringLiteral("; ")), QString());
        }
        // isHidden() tells whether a part was hidden on purpose. isVisible() would be false for
        // each of them here while the window itself has not been shown.
        for (const QString& name : visible.split(' '))
            QVERIFY2(!w.findChild<QWidget*>(name)->isHidden(), qPrintable(name));
        for (const QString& name : hidden.split(' '))
            QVERIFY2(w.findChild<QWidget*>(name)->isHidden(), qPrintable(name));
        QCOMPARE(w.windowTitle(), QStringLiteral("Korvo - Telefonbuch Import"));
        // At least the designed size, and never less than the controls need.
        QVERIFY(w.minimumSize().width() >= 650 && w.minimumSize().height() >= 585);
        QVERIFY(w.minimumSize().height() >= w.layout()->minimumSize().height());
    }

    // The address book's name rules show their fields' names whole, as the window opens and
    // at its smallest.
    void nameFieldsShowTheirTexts_data() {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("as it opens") << false;
        QTest::newRow("at its smallest") << true;
    }
    void nameFieldsShowTheirTexts() {
        QFETCH(bool, smallest);
        AddressBookWindow a(3, 1);
        QVERIFY(QTest::qWaitForWindowExposed(a.w.get()));
        if (smallest)
            a.w->resize(a.w->minimumSize());
        QVERIFY(queuedWorkDone());
        // Each choice in turn, as Down shows it.
        QStringList cut;
        for (int i = 0; i < 5; ++i) {
            // Both field boxes of a rule are gone through, since their widths can differ.
            for (QComboBox* box :
                 {a.w->addressBook->cmbField1[i], a.w->addressBook->cmbField2[i]}) {
                // Home goes to the first choice, and each Down at the end of the inner loop shows
                // the next, so each entry is measured while it is the current one.
                QTest::keyClick(box, Qt::Key_Home);
                for (int k = 0; k < box->count(); ++k) {
                    // The style works out where the text goes, without the arrow and the frame. It
                    // needs to know whether the box is editable, as the field may be placed
                    // differently then.
                    QStyleOptionComboBox option;
                    option.initFrom(box);
                    option.editable = box->isEditable();
                    option.currentText = box->currentText();
                    const QRect field = box->style()->subControlRect(
                        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
                    // Too long texts are collected and not reported one by one, so a failure names
                    // each box and entry concerned.
                    if (box->fontMetrics().horizontalAdvance(box->currentText()) > field.width())
                        cut << box->objectName() + QStringLiteral(": ") + box->currentText();
                    QTest::keyClick(box, Qt::Key_Down);
                }
            }
        }
        QVERIFY(queuedWorkDone());
        QCOMPARE(cut.join(QStringLiteral("; ")), QString());
        // Going through the choices must not have pushed the layout out of place either.
        QCOMPARE(layoutFaults(a.w.get()).join(QStringLiteral("; ")), QString());
    }

    // init() has removed the INI, so what the window shows here comes from its built-in values.
    void defaultsOnFirstOpening() {
        Sy.PhoneType = 3;
        FakeHost host;
        frmImportPb w(host, 1, ImportDestination::ProviderList);
        QCOMPARE(w.lblHeader->text(), QStringLiteral("*.CSV und Windows Adressbuch WAB (Outlook "
                                                     "Express) Import > Providerliste"));
        // The end texts are gathered and compared as one list, because they are the one part of
        // the rules that differs from row to row.
        QStringList ends;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(w.addressBook->chkProcessNr[i]->isChecked());
            QCOMPARE(w.addressBook->cmbCount1[i]->currentText(), QStringLiteral("15"));
            QCOMPARE(w.addressBook->cmbCount2[i]->currentText(), QStringLiteral("01"));
            QCOMPARE(w.addressBook->cmbField1[i]->currentText(), QStringLiteral("Nachname"));
            QCOMPARE(w.addressBook->cmbField2[i]->currentText(), QStringLiteral("Vorname"));
            QCOMPARE(w.addressBook->txtMiddle[i]->text(), QStringLiteral(", "));
            ends << w.addressBook->txtEnd[i]->text();
        }
        QCOMPARE(ends, (QStringList{" P", " H", " G", " F", " F"}));
        QCOMPARE(w.rules->txtCountry->text(), QStringLiteral("+49"));
        QVERIFY(!w.rules->chkAmt->isChecked());
        QCOMPARE(w.rules->txtAmt->text(), QStringLiteral("0"));
        // The text box stays locked until chkAmt is ticked, although it already holds its default.
        QVERIFY(!w.rules->txtAmt->isEnabled());
        QCOMPARE(w.preview->chkMarkExistingContacts[0]->checkState(), Qt::Checked);
        QCOMPARE(w.preview->chkMarkExistingContacts[1]->checkState(), Qt::Unchecked);
        QStringList vcfCols;
        for (QComboBox* b : w.addressBook->cmbWabVCF)
            vcfCols << b->currentText();
        QCOMPARE(vcfCols, (QStringList{"Nachname", "Vorname", "Telefon privat", "Handy privat",
                                       "Telefon geschäftlich", "eMail"}));
        // The two address book boxes start at 10:00, the one of the file import at 12:00.
        QCOMPARE(w.addressBook->cmbWabTimeGebu->currentText(), QStringLiteral("10:00"));
        QCOMPARE(w.addressBook->cmbGebuTimeDefaultWaB->currentText(), QStringLiteral("10:00"));
        QCOMPARE(w.mapping->cmbGebuTimeDefault->currentText(), QStringLiteral("12:00"));
        QCOMPARE(w.rules->cmbAmtMinLen->currentText(), QStringLiteral("3"));
        QCOMPARE(w.file->cmbCsvSep->currentText(), QStringLiteral("Komma [,]"));
    }

    void settingsRoundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        // A leading bar marks where the stored text begins, so that a blank at its start survives
        // in the INI. "| (A)" is shown as " (A)".
        QTest::newRow("end text with leading blank") << "txtEnd0"
                                                     << "| (A)"
                                                     << "txtEnd0"
                                                     << " (A)";
        // The first bar is the marker and is taken off; the second is removed as well, so "|a|b"
        // comes out as "ab".
        QTest::newRow("bar typed by the user is lost") << "txtMiddle1"
                                                       << "|a|b"
                                                       << "txtMiddle1"
                                                       << "ab";
        // The first count of rule 2 falls back to 15, its default.
        QTest::newRow("count not a number") << "cmbCount12"
                                            << "x"
                                            << "cmbCount12"
                                            << "15";
        // The second count of rule 3. Zero characters is no valid length, and the default is shown
        // with two digits.
        QTest::newRow("count zero") << "cmbCount23"
                                    << "0"
                                    << "cmbCount23"
                                    << "01";
        QTest::newRow("country without plus") << "txtCountry"
                                              << "49"
                                              << "txtCountry"
                                              << "+49";
        QTest::newRow("country empty") << "txtCountry"
                                       << ""
                                       << "txtCountry"
                                       << "+49";
        QTest::newRow("amt letters") << "txtAmt"
                                     << "a1"
                                     << "txtAmt"
                                     << "0";
        // The text is kept as entered and not turned into the number 7.
        QTest::newRow("amt leading zeros kept") << "txtAmt"
                                                << "007"
                                                << "txtAmt"
                                                << "007";
        // The value is a position in the list of choices. One past the end must leave the default
        // choice and not an empty box.
        QTest::newRow("list position outside") << "cmbWabVCF0"
                                               << "99"
                                               << "cmbWabVCF0"
                                               << "Nachname";
        QTest::newRow("list position not a number") << "cmbField14"
                                                    << "abc"
                                                    << "cmbField14"
                                                    << "Nachname";
    }
    void settingsRoundTrip() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        Sy.PhoneType = 3;
        // Stored before the window is built, since the constructor reads the settings.
        QVERIFY(WriteIniStr("frmImportPb", key, stored));
        FakeHost host;
        frmImportPb w(host, 1, ImportDestination::PhoneBook);
        QWidget* c = w.findChild<QWidget*>(control);
        // The control is looked up by its object name, so a misspelt name in a row fails here and
        // does not crash below.
        QVERIFY(c);
        if (auto* edit = qobject_cast<QLineEdit*>(c))
            QCOMPARE(edit->text(), shown);
        else
            QCOMPARE(qobject_cast<QComboBox*>(c)->currentText(), shown);
        // Saved and read again, the value stays.
        w.SaveImportSettings();
        // A second window reads what the first has just saved. This catches a value that changes
        // with each saving, such as a marker bar added once too often.
        frmImportPb again(host, 1, ImportDestination::PhoneBook);
        QWidget* c2 = again.findChild<QWidget*>(control);
        if (auto* edit = qobject_cast<QLineEdit*>(c2))
            QCOMPARE(edit->text(), shown);
        else
            QCOMPARE(qobject_cast<QComboBox*>(c2)->currentText(), shown);
    }

    // An empty message means that the value is accepted and no box may appear.
    void typedValuesCheckedOnLeaving_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("toCancel");
        const QString amt =
            QStringLiteral("Bitte geben Sie für die Amtsholung einen Wert von 0 bis 999 ein.");
        const QString country = QStringLiteral("Bitte geben Sie die eigene Ladesvorwahl mit einem "
                                               "+ beginnend ein. Für Deutschland +49");
        const QString first = QStringLiteral("Bitte geben Sie einen gültigen Zahlenwert für die "
                                             "Länge der Zeichen aus dem ersten Feld ein.");
        const QString second = QStringLiteral("Bitte geben Sie einen gültigen Zahlenwert für die "
                                              "Länge der Zeichen aus dem zweiten Feld ein.");
        QTest::newRow("amt empty") << "txtAmt"
                                   << "" << amt << false;
        QTest::newRow("amt minus") << "txtAmt"
                                   << "-1" << amt << false;
        // Three digits with the value 7, which lies between 0 and 999.
        QTest::newRow("amt leading zeros") << "txtAmt"
                                           << "007"
                                           << "" << false;
        QTest::newRow("country without plus") << "txtCountry"
                                              << "49" << country << false;
        QTest::newRow("country plus alone") << "txtCountry"
                                            << "+" << country << false;
        QTest::newRow("country letters") << "txtCountry"
                                         << "abc" << country << false;
        QTest::newRow("country ok") << "txtCountry"
                                    << "+43"
                                    << "" << false;
        // The count boxes complete nothing: what is typed is checked as typed.
        for (int i = 0; i < 5; ++i) {
            // Ten boxes with three rows each, 30 in all: five rules, a first and a second count,
            // and a message that names the field concerned.
            for (const auto& [box, message] : {std::pair{QStringLiteral("cmbCount1"), first},
                                               std::pair{QStringLiteral("cmbCount2"), second}}) {
                const QString name = box + QString::number(i);
                const QByteArray row = name.toLatin1();
                QTest::newRow(row + ": zero") << name << "0" << message << false;
                QTest::newRow(row + ": letter") << name << "x" << message << false;
                QTest::newRow(row + ": one stays one") << name << "1"
                                                       << "" << false;
            }
        }
        QTest::newRow("count ok") << "cmbCount11"
                                  << "16"
                                  << "" << false;
        // The value is wrong, but someone who wants to cancel must not have to correct it first.
        QTest::newRow("to Cancel: no test") << "txtAmt"
                                            << "x"
                                            << "" << true;
    }
    void typedValuesCheckedOnLeaving() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, toCancel);
        Sy.PhoneType = 3;
        AddressBook::MemoryLibrary lib;
        AddressBook::Property name;
        name.tag = AddressBook::Tag::Surname;
        name.texts << "Berg";
        lib.entries = {{name}};
        AddressBook::Library::setInstance(&lib);
        // Takes the library out even when a check fails and returns early, so that the global
        // pointer never outlives `lib`.
        auto restore = qScopeGuard([] { AddressBook::Library::setInstance(nullptr); });
        FakeHost host;
        frmImportPb w(host, 1, ImportDestination::PhoneBook);
        // txtAmt accepts no input until this is ticked.
        w.rules->chkAmt->setChecked(true);
        // With the automatic refresh off, typing does not rebuild the preview, which leaves the
        // check on leaving as the thing tested.
        w.preview->chkPreviewAutoRefresh->setChecked(false);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* c = w.findChild<QWidget*>(control);
        typeInto(editOf(c), text);
        // Typing alone must not move the focus; the value is tested when the box is left.
        QCOMPARE(QApplication::focusWidget(), c);
        MsgBox::Scripted boxes;
        // Queued before the click, since the box can come up while the click is still being
        // handled.
        if (!message.isEmpty())
            boxes.answer(MsgBox::Result::Ok);
        QWidget* next = toCancel ? static_cast<QWidget*>(w.cmdAbbruch) : w.preview->cmdSelAll;
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(queuedWorkDone());
        QTRY_COMPARE(boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // After the message the focus is back in the box, and the text is still as typed, ready to
        // be corrected.
        if (!message.isEmpty())
            QCOMPARE(QApplication::focusWidget(), c);
        QCOMPARE(editOf(c)->text(), text);
    }

    // The preview is rebuilt on every keystroke; the box being typed into keeps the focus
    // and the cursor, and Tab moves on from it.
    void typingKeepsTheFocus_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstRow");
        // Two blanks stand after the comma: the text between the names ends with one and the end
        // text begins with one. The contact has no given name, so nothing comes between them.
        QTest::newRow("text after names") << "txtEnd0"
                                          << " XY"
                                          << " XY"
                                          << "Berg,  XY";
        // The bar is dropped while typing, so four keystrokes leave three characters.
        QTest::newRow("character outside the name set dropped") << "txtEnd0"
                                                                << " P|x"
                                                                << " Px"
                                                                << "Berg,  Px";
        // "Berg" is shorter than 12 characters, so the name comes out unchanged; the row is about
        // the focus.
        QTest::newRow("length of the first field") << "cmbCount10"
                                                   << "12"
                                                   << "12"
                                                   << "Berg,  P";
        QTest::newRow("own country code") << "txtCountry"
                                          << "+43"
                                          << "+43"
                                          << "Berg,  P";
    }
    void typingKeepsTheFocus() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, firstRow);
        AddressBookWindow a;
        QVERIFY(QTest::qWaitForWindowActive(a.w.get()));
        // The address book is read after the window has opened. Typing starts once its contact is
        // in the list, so that each key meets a finished preview.
        QTRY_COMPARE(a.w->preview->lvwPreview->topLevelItemCount(), 1);
        QWidget* c = a.w->findChild<QWidget*>(control);
        QTest::mouseClick(editOf(c), Qt::LeftButton);
        // Selects the old content, which the first key then replaces.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : typed) {
            // The typed texts have to stay within Latin-1, because each character is sent as a
            // single byte.
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
            // Checked after each key and not just at the end, as a rebuild that takes the focus
            // away would send the next key elsewhere.
            QCOMPARE(QApplication::focusWidget(), c);
            QVERIFY(a.w->isEnabled());
        }
        QCOMPARE(editOf(c)->text(), text);
        // The cursor stands at the end of what was kept: position 3 for " Px", although four keys
        // were pressed.
        QCOMPARE(editOf(c)->cursorPosition(), int(text.size()));
        QCOMPARE(a.w->preview->lvwPreview->topLevelItem(0)->text(0), firstRow);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        // The focus has to land on another control of the same window. Which one it is belongs to
        // tabFollowsTheScreen.
        QVERIFY(next && next != c && next->window() == a.w.get());
    }

    // Ticking the box rebuilds the preview, once by mouse and once by keyboard, and the box must
    // hold the focus both times.
    void spaceOnCheckBoxKeepsTheFocus() {
        AddressBookWindow a;
        QVERIFY(QTest::qWaitForWindowActive(a.w.get()));
        QTRY_COMPARE(a.w->preview->lvwPreview->topLevelItemCount(), 1);
        QTest::mouseClick(a.w->rules->chkAmt, Qt::LeftButton);
        QVERIFY(a.w->rules->chkAmt->isChecked());
        QCOMPARE(QApplication::focusWidget(), a.w->rules->chkAmt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!a.w->rules->chkAmt->isChecked());
        QCOMPARE(QApplication::focusWidget(), a.w->rules->chkAmt);
    }

    void clientEvents_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<float>>("counts");
        QTest::addColumn<QString>("after");
        // With nothing behind the dots the count is set off by three blanks. Where something stood
        // there, it is replaced and four blanks come before the new count, as the next two rows
        // show.
        QTest::newRow("first count: three blanks")
            << "Lese info.log..." << QList<float>{100} << "Lese info.log...   100 Bytes empfangen";
        QTest::newRow("second count: four blanks") << "Lese info.log..." << QList<float>{100, 2048}
                                                   << "Lese info.log...    2048 Bytes empfangen";
        QTest::newRow("text after the dots cut")
            << "Übertrage Eintrag Adressbuch... (1 / 2)" << QList<float>{7}
            << "Übertrage Eintrag Adressbuch...    7 Bytes empfangen";
        // The text about the closed channel is final, and a late count must not overwrite it.
        QTest::newRow("closed channel left alone")
            << "Datenkanal geschlossen." << QList<float>{5} << "Datenkanal geschlossen.";
        // Without dots nothing is cut, and the count is put behind the whole text.
        QTest::newRow("no dots") << "Bereit" << QList<float>{5} << "Bereit   5 Bytes empfangen";
        // A float holds 1234567 exactly, but its usual short text form would be 1.23457e+06.
        QTest::newRow("a million bytes as a whole number")
            << "Lese Datei..." << QList<float>{1234567}
            << "Lese Datei...   1234567 Bytes empfangen";
    }
    void clientEvents() {
        QFETCH(QString, before);
        QFETCH(QList<float>, counts);
        QFETCH(QString, after);
        Sy.PhoneType = 8;
        // The client and the host are declared before the window and so outlive it.
        clsMmc client;
        FakeHost host;
        host.client = &client;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        w.staPanel->setText(before);
        // The counts are sent one after the other, since the form of the second depends on the
        // text the first left behind. The panel changes while the signal is being sent, so no
        // waiting is needed.
        for (const float n : counts)
            emit client.BytesRxed(n);
        QCOMPARE(w.staPanel->text(), after);
    }

    void sortedOrderIsTheImportOrder() {
        Sy.PhoneType = 3;
        const QString path =
            write("order.csv", "Name,Nummer\r\nCaesar,3\r\nAnton,1\r\nBerta,2\r\n");
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        // The scripted dialog answers with the path, and the preview is built before the call
        // returns.
        w.mnuOpen_Sel_Click(0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QHeaderView* header = w.preview->lvwPreview->header();
        auto names = [&] {
            QStringList n;
            for (int i = 0; i < w.preview->lvwPreview->topLevelItemCount(); ++i)
                n << w.preview->lvwPreview->topLevelItem(i)->text(0);
            return n;
        };
        // The first click sorts descending, the second ascending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, 5));
        QCOMPARE(names(), (QStringList{"Name", "Caesar", "Berta", "Anton"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, 5));
        // The line with the column names is an ordinary row to the list, so it is sorted along
        // with the others and ends up last.
        QCOMPARE(names(), (QStringList{"Anton", "Berta", "Caesar", "Name"}));
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        // Three rows and not four: the line with the column names has no number, so it carries no
        // mark and is left behind.
        QCOMPARE(host.tb.size(), 3);
        QCOMPARE((QStringList{host.tb[0][0], host.tb[1][0], host.tb[2][0]}),
                 (QStringList{"Anton", "Berta", "Caesar"}));
    }

    // A vCard preview shows every caption and cell whole, as the window opens and at its
    // smallest: the columns keep their widths and the list scrolls; a wide window shares out
    // what it has over.
    void vcfColumnsShowTheirTexts_data() {
        QTest::addColumn<int>("importType");
        // An invalid size means that the window is not resized. 1 by 1 is raised to the smallest
        // size the window allows.
        QTest::addColumn<QSize>("size");  // empty: as the window opens
        QTest::addColumn<bool>("chosen"); // a file chosen before the window shows
        QTest::newRow("file, as it opens") << 0 << QSize() << true;
        QTest::newRow("file, at its smallest") << 0 << QSize(1, 1) << true;
        QTest::newRow("file, wide") << 0 << QSize(1400, 700) << true;
        QTest::newRow("no file yet, at its smallest") << 0 << QSize(1, 1) << false;
        QTest::newRow("address book, as it opens") << 1 << QSize() << false;
        QTest::newRow("address book, at its smallest") << 1 << QSize(1, 1) << false;
    }
    void vcfColumnsShowTheirTexts() {
        QFETCH(int, importType);
        QFETCH(QSize, size);
        QFETCH(bool, chosen);
        Sy.PhoneType = 9;
        AddressBook::MemoryLibrary lib;
        // The entries are parsed straight from vCard text, which gives long names and numbers
        // without a file.
        lib.entries = AddressBook::ParseVcards(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller-Lüdenscheidt;Johann-Sebastian;;;\r\n"
            "TEL;TYPE=HOME:089 1234567\r\nTEL;TYPE=CELL:+49 171 5550000\r\n"
            "EMAIL:anna.mueller-luedenscheidt@example.org\r\nBDAY:1970-05-17\r\nEND:VCARD\r\n");
        AddressBook::Library::setInstance(&lib);
        auto restore = qScopeGuard([] { AddressBook::Library::setInstance(nullptr); });
        const QString path = write(
            "cards.csv", "\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. (Büro)\","
                         "\"Email\",\"Jahrestag\"\r\n\"Müller-Lüdenscheidt\",\"Johann-Sebastian\","
                         "\"089 1234567\",\"+49 171 5550000\",\"\",\"anna.mueller@example.org\","
                         "\"17.05.1970  08:30\"\r\n");
        FakeHost host;
        frmImportPb w(host, importType, ImportDestination::PhoneBook);
        w.preview->chkMarkExistingContacts[0]->setChecked(false);
        ScriptedFileDialogs dialogs;
        if (chosen) {
            dialogs.answer({path});
            w.mnuOpen_Sel_Click(0);
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidget* list = w.preview->lvwVCF;
        // The address book gives its one contact. The file gives two rows, as the line with the
        // column names counts, and without a chosen file the list is empty.
        QTRY_COMPARE(list->topLevelItemCount(), importType == 1 ? 1 : chosen ? 2 : 0);
        if (size.isValid())
            w.resize(size);
        QVERIFY(queuedWorkDone());
        QHeaderView* header = list->header();
        int total = 0;
        for (int c = 0; c < 7; ++c) {
            const QString caption = list->headerItem()->text(c);
            // The headers have to fit as well as the cells, since either can be the wider one.
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(caption));
            QVERIFY2(header->sectionSize(c) >= contentsWidth(list, c), qPrintable(caption));
            total += header->sectionSize(c);
        }
        // Columns wider than the list need the scroll bar. Otherwise they have to fill it to
        // within 6 pixels: in a list of 1000 pixels, 994 is enough and 993 is not.
        if (total > list->viewport()->width())
            QVERIFY(list->horizontalScrollBar()->isVisible());
        else
            QCOMPARE(total + 6 >= list->viewport()->width(), true);
        // The minimum has to hold against a resize from the program too, and with columns already
        // laid out.
        w.resize(300, 200); // below the minimum
        QVERIFY(queuedWorkDone());
        QVERIFY(w.width() >= 650 && w.height() >= 585);
    }

    void closingStoresOnlyTheMarkOptions() {
        Sy.PhoneType = 3;
        FakeHost host;
        {
            // The block ends the first window before the second reads the settings.
            frmImportPb w(host, 0, ImportDestination::PhoneBook);
            w.preview->chkMarkExistingContacts[1]->setChecked(true);
            w.rules->chkAmt->setChecked(true);
            w.reject();
        }
        frmImportPb again(host, 0, ImportDestination::PhoneBook);
        QCOMPARE(again.preview->chkMarkExistingContacts[1]->checkState(), Qt::Checked);
        // Ticked in the first window but not stored, because nothing was imported. An import
        // stores the other settings too, as fileImportToPhoneBook shows.
        QVERIFY(!again.rules->chkAmt->isChecked());
    }

    void fileImportToPhoneBook() {
        Sy.PhoneType = 3;
        const QString path = write(
            "import.csv",
            "\"Name\";\"Nummer\";\"Jahrestag\"\r\n\"Berg Lena\";\"+49 89 1234\";\"24.12 18:00\"\r\n"
            "\"Ein sehr langer Name X\";\"0171\";\"\"\r\n\"Neu\";\"0911\";\"\"\r\n");
        FakeHost host;
        // The same entry as the first row, but in capitals and with the number in its national
        // form. It must still be recognised once +49 89 1234 has become 0891234.
        host.tb = {{"BERG LENA", "0891234", "", "", "", ""}};
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        // The counter runs on through the whole process, so the difference is what counts.
        const int decoded = ImportFile::FilesDecoded();
        w.mnuOpen_Sel_Click(0);
        // The column names and the first preview come from one reading of the file.
        QCOMPARE(ImportFile::FilesDecoded() - decoded, 1);
        QCOMPARE(dialogs.calls.at(0).title, QStringLiteral("Korvo - Datei importieren"));
        // The separator starts as a comma; the window found the semicolon in the file by itself,
        // and the quotes as well.
        QCOMPARE(w.file->cmbCsvSep->currentIndex(), 1);
        QVERIFY(w.file->chkCsvImportUmklammernd->isChecked());
        QCOMPARE(w.mapping->cmbCsvField[0]->currentText(), QStringLiteral("Name"));
        QCOMPARE(w.mapping->cmbCsvField[2]->currentText(), QStringLiteral("Jahrestag"));
        QTreeWidget* list = w.preview->lvwPreview;
        // The line with the column names and three entries.
        QCOMPARE(list->topLevelItemCount(), 4);
        // The column-name line is an incomplete row; the known entry is green.
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(list->topLevelItem(1)->foreground(0).color(), QColor(0, 128, 0));
        QCOMPARE(texts(list->topLevelItem(1), 3),
                 (QStringList{"Berg Lena", "0891234", "24.12  18:00"}));
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
        // Red marks a name longer than the 16 characters kept when it is cut. The row is ticked
        // all the same, and the import asks what to do.
        QCOMPARE(list->topLevelItem(2)->foreground(0).color(), QColor(255, 0, 0));
        QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Checked);

        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Yes); // cut the long name
        boxes.answer(MsgBox::Result::Ok);
        // The first press just shortens the name to "Ein sehr langer ", 16 characters with the
        // blank at the end. Nothing is handed over yet, so the host still has its one entry.
        w.cmdImport->click();
        QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("Ein sehr langer "));
        QVERIFY(host.tb.size() == 1);
        boxes.answer(MsgBox::Result::Ok);
        // The second press takes over the shortened and the new entry, which with the known one
        // makes three.
        w.cmdImport->click();
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Einträge übernommen, speichern ins Gigaset nicht vergessen."));
        QCOMPARE(host.tb.size(), 3);
        // Each row goes over with six columns, and those the import does not fill are empty texts.
        QCOMPARE(host.tb.last(), (QStringList{"Neu", "0911", "", "", "", ""}));
        // The import has stored the chosen columns, by name and not by position.
        QCOMPARE(ReadIniStr("frmImportPb", "cmbCsvField0"), QStringLiteral("Name"));
        // Transferred rows lost their marks: a second press adds nothing.
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        QCOMPARE(host.tb.size(), 3);
    }

    // A stopped Korvo keeps the INI's lock while the import stores the window's settings: the
    // import waits for it once and says once that they were not stored.
    void importWithTheIniLockHeld() {
        Sy.PhoneType = 3;
        const QString path =
            write("held.csv", "\"Name\";\"Nummer\";\"Jahrestag\"\r\n\"Neu\";\"0911\";\"\"\r\n");
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        w.show();
        QApplication::setActiveWindow(&w);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        w.mnuOpen_Sel_Click(0);
        // Makes sure that the INI exists before its lock is taken, so there is a content to
        // compare with afterwards.
        QVERIFY(WriteIniStr("frmImportPb", "txtAmt", "0"));
        endUserAction();
        const HeldLock holder(ini());
        QVERIFY(holder.held());
        const QByteArray before = holder.before();
        // Set up before the stopwatch, so that both the wait and its measurement run on the clock
        // of the test.
        const TestClock clock;
        timebase::Stopwatch waited;
        waited.start();
        MsgBox::Scripted boxes;
        // One answer for the report of the import and one for the message about the settings.
        boxes.answer(MsgBox::Result::Ok);
        boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(w.cmdImport, Qt::LeftButton);
        // The entries arrive although the settings cannot be stored; the one does not depend on
        // the other.
        QCOMPARE(host.tb.size(), 1);
        const QString notStored = QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben "
                                                 "werden:\r\n") +
                                  ini() +
                                  QStringLiteral("\r\n\r\nBitte prüfen Sie, ob Korvo in diesem "
                                                 "Ordner schreiben darf.");
        // The whole list is compared, so the order is fixed too: success first, then the settings.
        QCOMPARE(boxes.texts(),
                 (QStringList{QStringLiteral("Einträge übernommen, speichern ins Gigaset nicht "
                                             "vergessen."),
                              notStored}));
        // Equal and not just at least: trying each setting on its own would add up several waits.
        QCOMPARE(waited.elapsed(), timebase::scaledMs(filelock::kWaitSeconds));
        QFile after(ini());
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Byte for byte as before, so nothing was written past the lock.
        QCOMPARE(after.readAll(), before);
        endUserAction();
    }

    // The mark options are stored when the window closes: with the INI's lock held, one wait
    // and one message, the file as it was.
    void closeWithTheIniLockHeld() {
        Sy.PhoneType = 3;
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        w.show();
        QApplication::setActiveWindow(&w);
        // Writes the INI once while it is still free, so that it exists when the lock is taken.
        QVERIFY(WriteIniStr("frmImportPb", "txtAmt", "0"));
        const HeldLock holder(ini());
        QVERIFY(holder.held());
        const QByteArray before = holder.before();
        const TestClock clock;
        timebase::Stopwatch waited;
        waited.start();
        MsgBox::Scripted boxes;
        // A single answer is prepared, because closing has nothing to report except the failed
        // storing.
        boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(w.cmdAbbruch, Qt::LeftButton);
        // The window closes even though its options could not be stored.
        QVERIFY(!w.isVisible());
        QCOMPARE(waited.elapsed(), timebase::scaledMs(filelock::kWaitSeconds));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die Einstellungsdatei konnte nicht "
                                                           "geschrieben werden:\r\n") +
                                            ini() +
                                            QStringLiteral("\r\n\r\nBitte prüfen Sie, ob "
                                                           "Korvo in diesem Ordner schreiben "
                                                           "darf.")});
        QFile after(ini());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        endUserAction();
    }

    void providerImportMarksAgainstProviderList() {
        Sy.PhoneType = 2;
        const QString path = write("prov.csv", "Name,Nummer\r\nTel,01013\r\nOther,0102\r\n");
        FakeHost host;
        // "Other" is known to the phone book and "Tel" to the provider list. With the provider
        // list as the destination just "Tel" may be marked, so comparing with the wrong list would
        // show in both rows.
        host.tb = {{"Other", "0102"}};
        host.ne = {{"Tel", "01013"}};
        frmImportPb w(host, 0, ImportDestination::ProviderList);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        w.mnuOpen_Sel_Click(1);
        // Argument 1 starts the dialog in the Backup folder.
        QCOMPARE(dialogs.calls.at(0).dir, Sy.Paths.Storage + "/Backup");
        QCOMPARE(w.preview->lvwPreview->topLevelItem(1)->foreground(0).color(), QColor(0, 128, 0));
        // No brush at all, so the row keeps the normal text colour.
        QCOMPARE(w.preview->lvwPreview->topLevelItem(2)->foreground(0).style(), Qt::NoBrush);
    }

    void optionChangesRebuild() {
        Sy.PhoneType = 3;
        const QString path = write("opt.csv", "Name,Nummer\r\nA,+49891234\r\n");
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        w.mnuOpen_Sel_Click(0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The country code is replaced by the leading zero: +49891234 becomes 0891234. With chkAmt
        // ticked, another 0 is put in front and gives 00891234.
        QCOMPARE(w.preview->lvwPreview->topLevelItem(1)->text(1), QStringLiteral("0891234"));
        QTest::mouseClick(w.rules->chkAmt, Qt::LeftButton);
        QCOMPARE(w.preview->lvwPreview->topLevelItem(1)->text(1), QStringLiteral("00891234"));
        QTest::mouseClick(w.rules->chk49_00, Qt::LeftButton);
        // With chk49_00 off the country code stays, and the 0 of chkAmt is put before the plus
        // sign.
        QCOMPARE(w.preview->lvwPreview->topLevelItem(1)->text(1), QStringLiteral("0+49891234"));
        // Auto refresh off: an option change waits for F5.
        QTest::mouseClick(w.preview->chkPreviewAutoRefresh, Qt::LeftButton);
        QTest::mouseClick(w.rules->chkAmt, Qt::LeftButton);
        QCOMPARE(w.preview->lvwPreview->topLevelItem(1)->text(1), QStringLiteral("0+49891234"));
        // The list then shows both changes made so far: no 0 in front and the country code kept.
        QTest::keyClick(w.preview->lvwPreview, Qt::Key_F5);
        QCOMPARE(w.preview->lvwPreview->topLevelItem(1)->text(1), QStringLiteral("+49891234"));
    }

    void emptyFirstLine() {
        Sy.PhoneType = 3;
        const QString path = write("empty.csv", "\r\nName,Nummer\r\nA,1\r\n");
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        // The first line is taken for the column names. When it is empty the file is refused, even
        // though usable lines follow.
        w.mnuOpen_Sel_Click(0);
        QVERIFY(boxes.texts().at(0).startsWith(
            QStringLiteral("Die Datei %1 enthält keine Daten in der ersten Zeile").arg(path)));
        // The refused path is not kept; the box goes back to its request to choose a file.
        QCOMPARE(w.file->txtCsvPath->text(), QStringLiteral("Bitte Datei auswählen..."));
        QCOMPARE(w.preview->lvwPreview->topLevelItemCount(), 0);
    }

    void addressBookReadOnce() {
        Sy.PhoneType = 3;
        AddressBook::MemoryLibrary lib;
        AddressBook::Property home;
        home.tag = AddressBook::Tag::HomePhone;
        home.texts << "089 1";
        AddressBook::Property mobile;
        mobile.tag = AddressBook::Tag::MobilePhone;
        mobile.texts << "0171";
        AddressBook::Property surname;
        surname.tag = AddressBook::Tag::Surname;
        surname.texts << "Berg";
        lib.entries = {{surname, home, mobile}};
        AddressBook::Library::setInstance(&lib);
        FakeHost host;
        frmImportPb w(host, 1, ImportDestination::PhoneBook);
        w.show();
        // One contact with two numbers gives two rows. They arrive after the window is shown,
        // hence the waiting comparison.
        QTRY_COMPARE(w.preview->lvwPreview->topLevelItemCount(), 2);
        QCOMPARE(w.preview->lvwPreview->topLevelItem(0)->text(0), QStringLiteral("Berg,  P"));
        // Stands for a choice of the user, which reading the book again would undo.
        w.preview->lvwPreview->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        w.hide();
        w.show(); // another activation keeps the user's marks
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(queuedWorkDone());
        QCOMPARE(lib.opens, 1);
        QCOMPARE(w.preview->lvwPreview->topLevelItem(0)->checkState(0), Qt::Unchecked);
        // The library is a local object and must not stay installed after the test.
        AddressBook::Library::setInstance(nullptr);
    }

    void addressBookUnreadable() {
        Sy.PhoneType = 8;
        // Loading an empty book fails just as an unreadable one does, so no special library is
        // needed.
        AddressBook::MemoryLibrary lib; // empty book
        AddressBook::Library::setInstance(&lib);
        FakeHost host;
        MsgBox::Scripted boxes;
        // The answer has to be ready before the window opens, since the message comes without any
        // further action.
        boxes.answer(MsgBox::Result::Ok);
        frmImportPb w(host, 1, ImportDestination::PhoneBook);
        w.preview->chkMarkExistingContacts[0]->setChecked(false);
        w.show();
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(boxes.texts(), (QStringList{"Das Windows Adressbuch (WAB / Outlook Express) "
                                             "konnte nicht eingelesen werden."}));
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        // The option unticked above is stored although the window closed by itself. The default of
        // -1 would show that the key had never been written.
        QCOMPARE(ReadIniNum("frmImportPb", "chkMarkExistingContacts0", -1), 0.0f);
        AddressBook::Library::setInstance(nullptr);
    }

    // A file over the row or column limit is refused with its message, and the window
    // forgets it.
    void fileOverALimit_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // 32768 rows, one over the limit of 32767.
        QTest::newRow("one row too many")
            << QByteArray("a;1\n").repeated(32768)
            << "Die Datei %1 hat zu viele Zeilen für den Import (höchstens 32767).";
        // 256 separators part 257 columns. The line after it is an ordinary one, so a single line
        // over the limit is enough.
        QTest::newRow("one column too many")
            << QByteArray(";").repeated(256) + "\nBerg;1\n"
            << "Die Datei %1 hat zu viele Spalten für den Import (höchstens 256).";
        QTest::newRow("a line of 200,000 separators")
            << QByteArray(";").repeated(200000) + "\n"
            << "Die Datei %1 hat zu viele Spalten für den Import (höchstens 256).";
    }
    void fileOverALimit() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Sy.PhoneType = 3;
        // The file name contains %1 on purpose: filled into the message, it must appear as it is
        // and not be taken for a place to fill in.
        const QString path = write("limit%1.csv", bytes);
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        w.mnuOpen_Sel_Click(0);
        QCOMPARE(boxes.texts(), QStringList{message.arg(path)});
        QCOMPARE(w.file->txtCsvPath->text(), QStringLiteral("Bitte Datei auswählen..."));
        QCOMPARE(w.preview->lvwPreview->topLevelItemCount(), 0);
        // At most the 256 columns allowed and one entry more, so the refused columns did not get
        // into the boxes.
        QVERIFY(w.mapping->cmbCsvField[0]->count() <= 257);
        // The next rebuild reads nothing and says nothing.
        QTest::keyClick(w.preview->lvwPreview, Qt::Key_F5);
        // The scripted boxes still hold the first message alone, so F5 did not try the refused
        // file again.
        QCOMPARE(boxes.texts().size(), 1);
    }

    // The folder the sync tools keep (one sub-folder per book) is read whole; one that holds
    // no card offers the file choice instead of a failure.
    void defaultAddressBookFolder_data() {
        QTest::addColumn<bool>("cards");
        QTest::newRow("sub-folders with cards, a byte-order mark and a pager") << true;
        QTest::newRow("no card: the file choice") << false;
    }
    void defaultAddressBookFolder() {
        QFETCH(bool, cards);
        Sy.PhoneType = 8;
        QTemporaryDir data;
        // The window finds its default folder through this variable. The guard below puts the old
        // value back even when a check returns early.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
        const QString contacts = data.filePath("contacts");
        QVERIFY(QDir().mkpath(contacts + "/personal"));
        QVERIFY(QDir().mkpath(contacts + "/work"));
        // The mark is a literal of its own because B and E are hex digits: written together with
        // BEGIN, they would be read as part of the last escape.
        const QByteArray a = "\xEF\xBB\xBF"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Lena;;;\r\nTEL;TYPE=PAGER:0161 1"
                             "\r\nTEL;TYPE=HOME:089 1\r\nEND:VCARD\r\n";
        const QByteArray b = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kern;Kai;;;\r\nTEL;TYPE=HOME:089 2"
                             "\r\nTEL;TYPE=CELL:0171 2\r\nEND:VCARD\r\n";
        ScriptedFileDialogs dialogs;
        if (cards) {
            QFile fa(contacts + "/personal/a.vcf");
            QVERIFY(fa.open(QIODevice::WriteOnly) && fa.write(a) == a.size());
            QFile fb(contacts + "/work/b.vcf");
            QVERIFY(fb.open(QIODevice::WriteOnly) && fb.write(b) == b.size());
        } else {
            // Both sub-folders exist but are empty in this case, and the dialog is answered with
            // one file that holds the two cards.
            dialogs.answer({write("chosen.vcf", a + b)});
        }
        FakeHost host;
        frmImportPb w(host, 1, ImportDestination::PhoneBook);
        w.preview->chkMarkExistingContacts[0]->setChecked(false);
        w.show();
        QTRY_COMPARE(w.preview->lvwVCF->topLevelItemCount(), 2);
        // The pager number stands first in the card and shows up nowhere; the home number loses
        // its blank.
        QCOMPARE(texts(w.preview->lvwVCF->topLevelItem(0), 4),
                 (QStringList{"Berg", "Lena", "0891", ""}));
        QCOMPARE(texts(w.preview->lvwVCF->topLevelItem(1), 4),
                 (QStringList{"Kern", "Kai", "0892", "01712"}));
        // Cards in the folder mean that no dialog may appear. Without them it is asked exactly
        // once.
        QCOMPARE(dialogs.calls.size(), cards ? 0 : 1);
        if (!cards)
            QCOMPARE(dialogs.calls.at(0).title,
                     QStringLiteral("Korvo - Adressbuch (vCard-Datei) wählen"));
    }

    void skippedAddressBookFilesNamed() {
        Sy.PhoneType = 8;
        QTemporaryDir data;
        const QString contacts = data.filePath("book");
        QVERIFY(QDir().mkpath(contacts));
        // Reading /dev/zero never ends, so the file has to be recognised as unsuitable before any
        // of it is read.
        QVERIFY(QFile::link("/dev/zero", contacts + "/zero.vcf"));
        const QString good = contacts + "/good.vcf";
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The card has no VERSION line and is still read.
        f.write("BEGIN:VCARD\r\nN:Berg;Lena;;;\r\nTEL:089 1\r\nEND:VCARD\r\n");
        f.close();
        QVERIFY(WriteIniStr("frmImportPb", "AddressBookPath", contacts));
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        FakeHost host;
        frmImportPb w(host, 1, ImportDestination::PhoneBook);
        w.preview->chkMarkExistingContacts[0]->setChecked(false);
        w.show();
        // One file that cannot be read does not stop the others: the good card arrives and the
        // message names just the link.
        QTRY_COMPARE(w.preview->lvwVCF->topLevelItemCount(), 1);
        QCOMPARE(boxes.texts(),
                 QStringList{"Diese Dateien des Adressbuchs wurden nicht gelesen (keine normale "
                             "Datei, nicht lesbar oder größer als 256 MB):\r\n" +
                             contacts + "/zero.vcf"});
    }

    void vcfUpload() {
        Sy.PhoneType = 8;
        const QString path =
            write("backup.csv",
                  "\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. (Büro)\","
                  "\"Email\",\"Jahrestag\"\r\n\"Berg\",\"Lena\",\"089\",\"\",\"\",\"l@x\","
                  "\"17.05.1970  08:30\"\r\n\"Ohne\",\"Nummer\",\"\",\"\",\"\",\"\",\"\"\r\n");
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        w.mnuOpen_Sel_Click(0);
        QStringList chosen;
        // The window has assigned all seven columns by itself, as their captions match the fields.
        for (QComboBox* b : w.mapping->cmbCsvFieldVCF)
            chosen << b->currentText();
        QCOMPARE(chosen, (QStringList{"Nachname", "Vorname", "Telefon", "Tel. (Mobil)",
                                      "Tel. (Büro)", "Email", "Jahrestag"}));
        QCOMPARE(w.preview->lvwVCF->topLevelItemCount(), 3);
        MsgBox::Scripted boxes;
        // Ticking a row without a number is refused.
        boxes.answer(MsgBox::Result::Ok);
        // Setting the mark from the program triggers the same check as a click. The message is
        // answered and the mark taken back before the call returns.
        w.preview->lvwVCF->topLevelItem(2)->setCheckState(0, Qt::Checked);
        QCOMPARE(w.preview->lvwVCF->topLevelItem(2)->checkState(0), Qt::Unchecked);
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Der Eintrag hat keine einzige Telefonnummer und kann nicht "
                                "importiert werden. Dieser Eintrag wurden abgewählt."));
        // A press during the upload starts nothing.
        host.duringUpload = [&] { w.cmdImport_Click(); };
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        QCOMPARE(host.uploads.size(), 1);
        QVERIFY(!host.enabledDuringUpload);
        // Just the row for Berg is sent. The line with the column names and the entry without a
        // number are left out.
        QCOMPARE(host.uploads[0].size(), 1);
        QCOMPARE(host.uploads[0][0].LastName, QStringLiteral("Berg"));
        // Date and time are turned round for the phone: "17.05.1970  08:30" becomes
        // 1970-05-17T08:30.
        QCOMPARE(host.uploads[0][0].Birthday, QStringLiteral("1970-05-17T08:30"));
        QCOMPARE(boxes.texts().last(), QStringLiteral("Importieren erfolgreich abgeschlossen."));
        QCOMPARE(w.staPanel->text(), QStringLiteral("Importieren erfolgreich abgeschlossen."));
        // Rows that were sent lose their mark, so pressing again would not send them twice.
        QCOMPARE(w.preview->lvwVCF->topLevelItem(1)->checkState(0), Qt::Unchecked);
    }

    void vcfUploadFailsAndCloses() {
        Sy.PhoneType = 9;
        const QString path = write("one.csv", "Nachname,Telefon\r\nBerg,089\r\n");
        FakeHost host;
        host.uploadResult = false;
        // A text without a number counts as no capacity, so the import is refused before the host
        // is called.
        host.kap = "?";
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        w.show();
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        w.mnuOpen_Sel_Click(0);
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click(); // no number in the capacity label: nothing is free
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Sie haben 1 Einträge in der Vorschauliste zum Import "
                                "ausgewählt.\r\nIm Telefon sind jedoch nur noch 0 "
                                "Speicherplätze frei."));
        // 500 places with 0 used leaves room for the one entry, and this press gets as far as the
        // upload, which then fails.
        host.kap = "500";
        boxes.answer(MsgBox::Result::Ok);
        w.cmdImport->click();
        QCOMPARE(boxes.shown().back().title, QStringLiteral("Korvo - Datensätze Importieren"));
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Es ist ein Fehler beim Importieren aufgetreten."));
        // A failed upload closes the window, unlike the refusal for lack of space above, after
        // which the import can be tried again.
        QVERIFY(!w.isVisible());
    }

    void selectionButtonsAndKeys() {
        Sy.PhoneType = 3;
        const QString path = write("sel.csv", "Name,Nummer\r\nA,1\r\nB,2\r\nC,\r\n");
        FakeHost host;
        frmImportPb w(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        w.mnuOpen_Sel_Click(0);
        QTreeWidget* list = w.preview->lvwPreview;
        auto marks = [&] {
            QList<bool> m;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                m << (list->topLevelItem(i)->checkState(0) == Qt::Checked);
            return m;
        };
        // The line with the column names and C, which has no number, start without a mark.
        QCOMPARE(marks(), (QList<bool>{false, true, true, false}));
        w.preview->cmdSelNon->click();
        QCOMPARE(marks(), (QList<bool>{false, false, false, false}));
        // Selecting and marking are separate things: all four rows are selected, and none gets a
        // mark from it.
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list->selectedItems().size(), 4);
        QCOMPARE(marks(), (QList<bool>{false, false, false, false}));
        // Four rows are selected, but just the two with a number can be marked. No message
        // appears, unlike when a single row is ticked by hand.
        w.preview->cmdSelSet->click();
        QCOMPARE(marks(), (QList<bool>{false, true, true, false}));
        list->clearSelection();
        list->topLevelItem(1)->setSelected(true);
        // Acts on the selected row alone, so B keeps its mark.
        w.preview->cmdSelUnset->click();
        QCOMPARE(marks(), (QList<bool>{false, false, true, false}));
        // "All" too leaves out the rows that could not be imported.
        w.preview->cmdSelAll->click();
        QCOMPARE(marks(), (QList<bool>{false, true, true, false}));
    }
};

// The window needs a full QApplication, so this main is used and not the one without a graphical
// part.
QTEST_MAIN(TestFrmImportPb)
#include "test_frmimportpb.moc"
