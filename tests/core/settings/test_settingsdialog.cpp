// The settings dialog: its port list, loading the stored settings, OK with a new search,
// Cancel, closing through the frame, and an INI file that cannot be written.

#include "core/startup/test_startup_fixture.h"

#include "core/link/linkfixture.h"
#include "launcher.h"
#include "link/ecomm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Both texts must match the list entries to the last blank and dash: the cases pick a port with
// findText(), which gives -1 on a mismatch, and setCurrentIndex(-1) would leave no port chosen.
const QString kCom3 = QString::fromUtf8("COM 3    (USB Serial Port – ttyACM0)");
const QString kCom12 = QString::fromUtf8("COM 12  (Gigaset virtueller COM Port – ttyUSB0)");

// Keeps the order of the list, so the comparisons cover the sorting of the ports too.
QStringList entries(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// The four check boxes as "1100" (AutoBackup, SwWarnung, ShowSuccessPopup, UTF8).
QString checks(const frmEinstellungen& d) {
    QString s;
    // The order has to be the one setChecks() uses; otherwise a string set by one would be read
    // differently by the other.
    for (const QCheckBox* box :
         {d.chkAutoBackup, d.chkSwWarnung, d.chkShowSuccessPopup, d.chkUTF8contcats})
        s += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The string needs one character for each box, as at() must not go past its end. Anything other
// than '1' clears the box.
void setChecks(frmEinstellungen& d, const QString& values) {
    const QList<QCheckBox*> boxes = {d.chkAutoBackup, d.chkSwWarnung, d.chkShowSuccessPopup,
                                     d.chkUTF8contcats};
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(values.at(i) == QLatin1Char('1'));
}

// A fixture whose program has run once before: the storage folder is the default one.
struct KnownStorage : StartFixture {
    // The marker and Sy.Paths.Storage have to name the same folder, because the ini() helpers
    // below go to defaultStorage() directly. The config folder is made here so that a case can
    // write its settings before a dialog exists.
    KnownStorage() {
        setStoredPath(QStringLiteral("$DEFAULTPATH"));
        Sy.Paths.Storage = defaultStorage();
        Sy.OSClass = 6;
        QDir().mkpath(defaultStorage() + QStringLiteral("/config"));
    }
    void ini(const QString& key, const QString& value) {
        writeIni(defaultStorage(), kSettings, key, value);
    }
    // Reads from the file, not from the dialog, so the cases see what was really stored.
    QString ini(const QString& key) { return readIni(defaultStorage(), kSettings, key); }
};

} // namespace

// Each case builds a KnownStorage first, writes settings into its INI file where needed, and only
// then asks for frmEinstellungen::instance(), which creates the dialog on first use. Message boxes
// need an answer queued in the fixture before the click that opens them. What the dialog wants
// from the rest of the program shows up as words in f.events.
class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestDevices(); }
    // Every case loads a dialog of its own, as a run does.
    void init() { frmEinstellungen::unloadForTests(); }
    // The last dialog has to go while the QApplication still exists, since a widget must not
    // outlive it.
    void cleanupTestCase() { frmEinstellungen::unloadForTests(); }

    // Only the first load of a run uses the serial control's own enumeration; a rebuild
    // lists through the port table.
    void portListAtLoadAndRebuild() {
        KnownStorage f;
        // isLoaded() only asks and does not create the dialog, so the next line is the first load
        // of this run.
        QVERIFY(!frmEinstellungen::isLoaded());
        frmEinstellungen& d = frmEinstellungen::instance();
        QCOMPARE(entries(d.cmbCom), (QStringList{kCom3, kCom12}));
        // The startup trace in Sy.StrStCom is the witness for the way taken: it names the serial
        // control's count of two ports.
        QVERIFY(Sy.StrStCom.contains(QStringLiteral(" Enter: GetComDescr eComm:CountPorts=2")));
        QVERIFY(Sy.StrStCom.contains(
            QString::fromUtf8(" COM(12)=>Gigaset virtueller COM Port – ttyUSB0<")));
        QCOMPARE(d.windowTitle(), QStringLiteral("Korvo - Einstellungen"));

        // Queued before the click, because the message box opens while the click is still being
        // handled.
        f.answer({MsgBox::Result::Ok});
        QTest::mouseClick(d.lblCheckCOMs, Qt::LeftButton);
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral(
                                      "Liste neu gebildet, bitte wählen Sie den Anschluß aus.")});
        // The entered COM 7 has no device behind it now.
        QCOMPARE(entries(d.cmbCom), (QStringList{kCom3, kCom12}));
        // The rebuilt list starts on its first entry.
        QCOMPARE(d.cmbCom->currentIndex(), 0);
    }

    // In the first two rows the boxes begin as the exact opposite of the result, so a box that
    // loading does not touch is noticed. With nothing stored, the first two boxes are on and the
    // last two off.
    void loadSettings_data() {
        QTest::addColumn<QStringList>("stored"); // key=value lines of "frmEinstellungen"
        QTest::addColumn<QString>("before");     // check boxes before loading
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("after");
        QTest::newRow("port 3, defaults")
            << QStringList{"ComPortNew=3"} << "0011" << kCom3 << "1100";
        QTest::newRow("port 12, all stored")
            << QStringList{"ComPortNew=12", "AutoBackup=0", "SwWarning=0", "chkShowSuccessPopup=1",
                           "chkUseUTF8contacts=1"}
            << "1100" << kCom12 << "0011";
        // A stored port that is not in the list is added as an entry without a description.
        QTest::newRow("port without description") << QStringList{"ComPortNew=7"} << "1100"
                                                  << "COM 7"
                                                  << "1100";
        QTest::newRow("no port stored") << QStringList{} << "1100"
                                        << "COM 1"
                                        << "1100";
        // An unreadable port number leaves the first entry chosen and stops the stored boxes from
        // being used: AutoBackup ends up ticked in spite of its 0, and the last two keep the state
        // they had before.
        QTest::newRow("port number not a number")
            << QStringList{"ComPortNew=nan", "AutoBackup=0"} << "0011" << kCom3 << "1111";
        // Here the port is still taken, but the bad word ends the use of stored boxes: the first
        // two are ticked, and ShowSuccessPopup stays on as before although 0 is stored for it.
        QTest::newRow("word instead of number")
            << QStringList{"ComPortNew=3", "AutoBackup=viel", "chkShowSuccessPopup=0"} << "0010"
            << kCom3 << "1110";
    }
    void loadSettings() {
        QFETCH(QStringList, stored);
        QFETCH(QString, before);
        QFETCH(QString, entry);
        KnownStorage f;
        // Split at the first equals sign only, so a value may contain further ones.
        for (const QString& line : stored)
            f.ini(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        frmEinstellungen& d = frmEinstellungen::instance();
        setChecks(d, before);
        // Loaded twice on purpose: an entry added for a port without a device, such as COM 7, must
        // not be added again. The count below checks that.
        LoadSettings();
        LoadSettings();
        QCOMPARE(d.cmbCom->currentText(), entry);
        QCOMPARE(entries(d.cmbCom).count(entry), 1);
        QTEST(checks(d), "after");
    }

    // OK stores the settings and starts the search again; the main window is closed unless
    // the same port serves a known handset.
    void okRestartsSearch_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("mainWindow");
        QTest::addColumn<QString>("storedPort");
        // Type 9 stands for a handset that was found, 0 for none. Only the known handset on an
        // unchanged port lets the main window be hidden and not unloaded.
        QTest::newRow("same port, handset known") << 9 << kCom3 << "hideMain"
                                                  << "3";
        QTest::newRow("other port") << 9 << kCom12 << "unloadMain"
                                    << "12";
        QTest::newRow("same port, no handset") << 0 << kCom3 << "unloadMain"
                                               << "3";
    }
    void okRestartsSearch() {
        QFETCH(int, phoneType);
        QFETCH(QString, chosen);
        QFETCH(QString, mainWindow);
        KnownStorage f;
        // OK does not change this key; it is there to show that saving leaves the other entries of
        // the section alone.
        f.ini(QStringLiteral("Version"), QStringLiteral("1.9.5"));
        f.ini(QStringLiteral("ComPortNew"), QStringLiteral("3"));
        Sy.PhoneType = phoneType;
        ScriptedPort port;
        setEComm(&port);

        frmEinstellungen& d = frmEinstellungen::instance();
        d.ShowWithCancel();
        // Chosen after the dialog is shown, because showing it loads the stored settings and would
        // put port 3 back.
        d.cmbCom->setCurrentIndex(d.cmbCom->findText(chosen));
        // Differs from the defaults in the first and the last box, so the stored values cannot
        // have come from there.
        setChecks(d, QStringLiteral("0101"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        // Taken back before the first check: a failing check leaves the function, and the global
        // pointer would then refer to a port that is gone.
        setEComm(nullptr);

        QCOMPARE(f.events, QStringList{mainWindow});
        // A new ScriptedPort is open, as closeAndEscape shows, so it was OK that closed it.
        QVERIFY(!port.IsOpen());
        QVERIFY(!d.isVisible());
        // OK only hides the dialog; a later instance() call gets the same object.
        QCOMPARE(&frmEinstellungen::instance(), &d);
        QVERIFY(f.searchStarted());
        QVERIFY(frmStart::instance().isVisible());
        QCOMPARE(f.ini(QStringLiteral("Version")), QStringLiteral("1.9.5"));
        QTEST(f.ini(QStringLiteral("ComPortNew")), "storedPort");
        QCOMPARE(f.ini(QStringLiteral("AutoBackup")), QStringLiteral("0"));
        QCOMPARE(f.ini(QStringLiteral("SwWarning")), QStringLiteral("1"));
        QCOMPARE(f.ini(QStringLiteral("chkShowSuccessPopup")), QStringLiteral("0"));
        QCOMPARE(f.ini(QStringLiteral("chkUseUTF8contacts")), QStringLiteral("1"));
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    // A failed write says so and keeps the dialog; once the file can be written, OK works.
    void okWhenIniCannotBeWritten() {
        KnownStorage f;
        const QString iniPath = f.defaultStorage() + QStringLiteral("/config/Korvo.ini");
        // Makes the write fail without touching access rights, which would not stop a test run as
        // root.
        QVERIFY(QDir().mkpath(iniPath)); // a folder where the file should be
        frmEinstellungen& d = frmEinstellungen::instance();
        d.ShowWithoutCancel();
        d.cmbCom->setCurrentIndex(d.cmbCom->findText(kCom12));
        f.answer({MsgBox::Result::Ok});
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);

        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("Die Einstellungen konnten nicht gespeichert "
                                            "werden.\r\n") +
                             iniPath +
                             QStringLiteral("\r\n\r\nBitte prüfen Sie, ob Korvo in diesem Ordner "
                                            "schreiben darf, und versuchen Sie es erneut.")});
        QCOMPARE(f.boxes.shown()[0].icon, MsgBox::Icon::Exclamation);
        QVERIFY(d.isVisible());
        // Neither the search window nor an event for the main window may appear, or the user would
        // go on with settings that were not saved.
        QVERIFY(!frmStart::isLoaded());
        QCOMPARE(f.events, QStringList());

        QVERIFY(QDir(iniPath).removeRecursively());
        // No port is chosen again: the dialog must have kept COM 12 through the failed attempt, as
        // the stored value below shows.
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QVERIFY(f.searchStarted());
        QCOMPARE(f.ini(QStringLiteral("ComPortNew")), QStringLiteral("12"));
    }

    void cancelPutsBackStored() {
        KnownStorage f;
        f.ini(QStringLiteral("ComPortNew"), QStringLiteral("12"));
        f.ini(QStringLiteral("AutoBackup"), QStringLiteral("0"));
        f.ini(QStringLiteral("chkShowSuccessPopup"), QStringLiteral("1"));
        frmEinstellungen& d = frmEinstellungen::instance();
        d.ShowWithCancel();
        // Stored are 0 for the first box and 1 for the third; the second and the fourth have no
        // entry and take their defaults, 1 and 0. Together "0110".
        QCOMPARE(checks(d), QStringLiteral("0110"));
        QCOMPARE(d.cmbCom->currentText(), kCom12);
        // Each box is turned round, so one that Cancel forgets to put back would show.
        setChecks(d, QStringLiteral("1001"));
        d.cmbCom->setCurrentIndex(d.cmbCom->findText(kCom3));
        QTest::mouseClick(d.cmdAbbruch, Qt::LeftButton);
        QCOMPARE(checks(d), QStringLiteral("0110"));
        QCOMPARE(d.cmbCom->currentText(), kCom12);
        QVERIFY(!d.isVisible());
        QCOMPARE(f.events, QStringList{QStringLiteral("showMain")});
        // Cancel reads from the file and must not write the changed boxes into it.
        QCOMPARE(f.ini(QStringLiteral("AutoBackup")), QStringLiteral("0"));
    }

    // Closing through the frame or with Escape never destroys the dialog (nor the port).
    void closeAndEscape_data() {
        QTest::addColumn<bool>("frame"); // else Escape
        QTest::addColumn<bool>("cancelOffered");
        QTest::addColumn<bool>("stillVisible");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("frame, Cancel offered")
            << true << true << false << QStringList{QStringLiteral("showMain")};
        // Without Cancel there is no main window to go back to, so closing the frame ends the
        // program, while Escape in the last row is ignored and leaves the dialog open.
        QTest::newRow("frame, no Cancel")
            << true << false << false << QStringList{QStringLiteral("end")};
        QTest::newRow("Escape, Cancel offered")
            << false << true << false << QStringList{QStringLiteral("showMain")};
        QTest::newRow("Escape, no Cancel") << false << false << true << QStringList{};
    }
    void closeAndEscape() {
        QFETCH(bool, frame);
        QFETCH(bool, cancelOffered);
        KnownStorage f;
        ScriptedPort port;
        setEComm(&port);
        frmEinstellungen& d = frmEinstellungen::instance();
        if (cancelOffered)
            d.ShowWithCancel();
        else
            d.ShowWithoutCancel();
        if (frame)
            d.close();
        else
            QTest::keyClick(&d, Qt::Key_Escape);
        // Comes before the checks for the same reason as in okRestartsSearch: the global pointer
        // must not outlive the local port.
        setEComm(nullptr);
        QTEST(d.isVisible(), "stillVisible");
        QTEST(f.events, "events");
        QCOMPARE(&frmEinstellungen::instance(), &d);
        // Unlike OK, none of these ways out closes the port.
        QVERIFY(port.IsOpen());
    }

    // Without a mouse: Tab reaches each of the three links, and Space or Return does what a
    // click does.
    void linksByKeyboard_data() {
        QTest::addColumn<int>("link"); // lblCheckCOMs, lblUSBInfo, label1
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("box"); // the start of the box it shows, "" none
        QTest::addColumn<int>("helpOpened");
        const QString ports = QStringLiteral("Liste neu gebildet");
        const QString usb = QStringLiteral("Korvo unterstützt USB Datenkabel");
        // Each key is combined with each link, which gives six rows. addRow() formats its name
        // like printf, so the key names are plain C strings.
        for (const auto& [key, name] :
             {std::pair{Qt::Key_Space, "Space"}, std::pair{Qt::Key_Return, "Return"}}) {
            QTest::addRow("ports, %s", name) << 0 << int(key) << ports << 0;
            QTest::addRow("USB hint, %s", name) << 1 << int(key) << usb << 0;
            QTest::addRow("Bluetooth help, %s", name) << 2 << int(key) << "" << 1;
        }
    }
    void linksByKeyboard() {
        QFETCH(int, link);
        QFETCH(int, key);
        QFETCH(QString, box);
        KnownStorage f;
        FakeLauncher launcher;
        frmEinstellungen& d = frmEinstellungen::instance();
        d.show();
        // Key presses and focusWidget() depend on the window being active; before that there may
        // be no focus widget at all.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QLabel* target = QList<QLabel*>{d.lblCheckCOMs, d.lblUSBInfo, d.label1}.at(link);
        // The limit of 30 keeps the loop from running forever when a link cannot be reached, and
        // the comparison after it then fails. While nothing has the focus, the dialog itself gets
        // the Tab.
        for (int tabs = 0; tabs < 30 && QApplication::focusWidget() != target; ++tabs)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d,
                            Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        // An answer is queued only for links that open a box; the help link must not show one, and
        // the count below checks that.
        if (!box.isEmpty())
            f.answer({MsgBox::Result::Ok});
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(f.boxes.texts().size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QVERIFY(f.boxes.texts().front().startsWith(box));
        // Files and web addresses are added up, as the row only says whether help was opened, not
        // by which way.
        QTEST(int(launcher.openedFiles.size() + launcher.openedUrls.size()), "helpOpened");
        QVERIFY(d.isVisible());
    }

    // The USB help keeps its wording, misspellings and quotes included.
    void usbHint() {
        // The whole text is compared, line breaks included, so even a corrected spelling mistake
        // in the dialog makes this case fail.
        KnownStorage f;
        frmEinstellungen& d = frmEinstellungen::instance();
        f.answer({MsgBox::Result::Ok});
        QTest::mouseClick(d.lblUSBInfo, Qt::LeftButton);
        QCOMPARE(f.boxes.shown().size(), size_t(1));
        const MsgBox::Request& box = f.boxes.shown()[0];
        QCOMPARE(box.icon, MsgBox::Icon::Information);
        QCOMPARE(box.title, QStringLiteral("Korvo"));
        QCOMPARE(
            box.text,
            QStringLiteral(
                "Korvo unterstützt USB Datenkabel, wenn diese vom Hersteller einen Treiber "
                "mitbringen, der einen seriellen COM Port simuliert (genannt \"virtueller COM "
                "Port\").\r\nDer virtuelle COM Port verhält sich Programmen wie Korvo gegenüber "
                "so, wie ein normaler COM Port, sodass das Programm \"denkt\", es hätte es mit "
                "einem tatsächlich vorhandenem COM Port zu tun.\r\nWenn Ihr Telefon über ein "
                "Standard Mini-USB oder Micro-USB Kabel (wie man sie für Kamers und Handys "
                "verwendet) verbunden ist, wurde der passende Treiber bereits durch Korvo "
                "insalliert.\r\n\r\nBei anderen Kabeln sollte in der Anleitung zum Kabel die "
                "Installationsprozedur beschrieben sein. Wählen Sie anschließend in Korvo die "
                "Nummer des COM Ports, der von dem Treiber zur Verfügung gestellt wird "
                "(erfahrungsgemäß 4, 5 oder höher).\r\nKlicken Sie auf \"Mögliche Ports & "
                "Bezeichnung ermitteln\" um die Auswahl einzuschränken.\r\n\r\nAchtung: Es "
                "kann immer nur EIN Programm auf den virtuellen COM Port zugreifen! Andere "
                "Programme sind ggf. vorher zu beenden."));
    }
};

// The dialog consists of widgets, so this test needs a full QApplication, unlike the two tests for
// the log and the registry.
QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
