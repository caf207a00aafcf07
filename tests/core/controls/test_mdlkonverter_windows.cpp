/*
 * Exercises the window helpers: remembered folders, saved and restored window places, file name
 * extensions, the busy state, the screen size check and the cleaning of number boxes. The folder
 * and place tests go through the INI file, which lies under a temporary storage path set in
 * initTestCase() and is removed by init() before each test and each data row. A value found there
 * was therefore written by the running case. Places and sizes are stored as "left|top" and
 * "width|height" in twips, 15 to the pixel, in a section named after the window's object name.
 */
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <sys/file.h>

#include "controls/mdlkonverter_windows.h"
#include "filelock.h"
#include "fixtures/flockas.h"
#include "fixtures/testclock.h"
#include "fixtures/useraction.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"

namespace {

// A top-level window with a name, as the program's windows have.
std::unique_ptr<QWidget> makeForm(const QString& name) {
    // The object name matters: it is the INI section and the prefix of the position and size keys,
    // so a test reads back under the name given here.
    auto form = std::make_unique<QWidget>();
    form->setObjectName(name);
    return form;
}

QSize screenPixels() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

} // namespace

class TestMdlKonverterWindows : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    void clearIni() { QFile::remove(DefaultIniFile()); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Has to be set before the first INI access, so that the tests write into the temporary
        // folder and leave the user's own settings alone.
        Sy.Paths.Storage = m_dir.path();
        Sy.Paths.DefUserExpRoot = m_dir.filePath(QStringLiteral("Dokumente"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
    }
    // Qt Test calls init() before every test function and again for every data row, so a stored
    // value cannot reach the next row.
    void init() { clearIni(); }

    void lastInitDir_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("folderExists");
        const QString base = m_dir.path();
        QTest::newRow("file in a folder") << base + "/a/b/file.txt" << base + "/a/b" << true;
        // Cutting the file name off must leave "/" and not an empty folder.
        QTest::newRow("file in the root") << "/file.txt"
                                          << "/" << true;
        // The folder is stored although it does not exist. Only reading it back checks for it and
        // falls back to DefUserExpRoot.
        QTest::newRow("folder since deleted") << base + "/gone/x.csv" << base + "/gone" << false;
    }
    void lastInitDir() {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QFETCH(bool, folderExists);
        QDir().mkpath(m_dir.filePath(QStringLiteral("a/b")));
        SetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("dsCmDlg"), chosen);
        // One section serves all windows; the key joins window and dialog name, which keeps the
        // folders of two dialogs apart.
        QCOMPARE(ReadIniStr(QStringLiteral("LastInitDir"), QStringLiteral("frmPB_dsCmDlg")),
                 stored);
        QCOMPARE(GetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("dsCmDlg")),
                 folderExists ? stored : Sy.Paths.DefUserExpRoot);
        // Another dialog of the same window keeps its own folder.
        QCOMPARE(GetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("other")),
                 Sy.Paths.DefUserExpRoot);
    }

    void savePositionOfANormalWindow() {
        auto form = makeForm(QStringLiteral("frmMmc_View"));
        form->resize(300, 200);
        form->move(40, 50);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        SaveFormPosition(form.get());
        const QString s = QStringLiteral("frmMmc_View");
        // 40 * 15 = 600 and 50 * 15 = 750 for the place, 300 * 15 = 4500 and 200 * 15 = 3000 for
        // the size.
        QCOMPARE(ReadIniStr(s, s + "_Position"), QStringLiteral("600|750"));
        QCOMPARE(ReadIniStr(s, s + "_Size"), QStringLiteral("4500|3000"));
        QCOMPARE(ReadIniStr(s, QStringLiteral("WindowState")), QStringLiteral("0"));
    }
    void savePositionOfAMaximizedWindowKeepsItsNormalRectangle() {
        auto form = makeForm(QStringLiteral("frmMax"));
        form->resize(300, 200);
        form->move(40, 50);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The window is shown in its normal size first, so there is a normal rectangle to
        // remember. Saving must write that one and not the maximized geometry, with state 2 beside
        // it.
        form->showMaximized();
        // The window system may maximize with a delay, so the state is polled before saving.
        QTRY_VERIFY(form->isMaximized());
        SaveFormPosition(form.get());
        const QString s = QStringLiteral("frmMax");
        QCOMPARE(ReadIniStr(s, s + "_Size"), QStringLiteral("4500|3000"));
        QCOMPARE(ReadIniStr(s, s + "_Position"), QStringLiteral("600|750"));
        QCOMPARE(ReadIniStr(s, QStringLiteral("WindowState")), QStringLiteral("2"));
    }
    void savePositionWritesNothingForAMinimizedWindow() {
        auto form = makeForm(QStringLiteral("frmMin"));
        form->setWindowState(Qt::WindowMinimized);
        SaveFormPosition(form.get());
        // kNoValue is what ReadIniStr() answers for a key that is not there: neither state nor
        // place may be written for a minimized window.
        QCOMPARE(ReadIniStr(QStringLiteral("frmMin"), QStringLiteral("WindowState")), kNoValue);
        QCOMPARE(ReadIniStr(QStringLiteral("frmMin"), QStringLiteral("frmMin_Position")), kNoValue);
    }
    void fixedSizeWindowHasNoStoredSize() {
        auto form = makeForm(QStringLiteral("frmFixed"));
        // Equal minimum and maximum size mean the user cannot resize the window, so just the place
        // is worth keeping.
        form->setFixedSize(200, 100);
        SaveFormPosition(form.get());
        QCOMPARE(ReadIniStr(QStringLiteral("frmFixed"), QStringLiteral("frmFixed_Size")), kNoValue);
        QVERIFY(ReadIniStr(QStringLiteral("frmFixed"), QStringLiteral("frmFixed_Position")) !=
                kNoValue);
    }

    // A stopped Korvo keeps the INI's lock while a window's place is saved: one wait, told once.
    void savePositionWithTheIniLockHeld() {
        auto form = makeForm(QStringLiteral("frmHeld"));
        form->resize(300, 200);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Writes a value before the lock is taken, so the file exists and has content to compare
        // with afterwards.
        QVERIFY(WriteIniStr(QStringLiteral("frmHeld"), QStringLiteral("WindowState"), "0"));
        const HeldLock holder(DefaultIniFile());
        QVERIFY(holder.held());
        const QByteArray before = holder.before();
        // Clears what an earlier failed write may have left behind, so that this failure is
        // reported anew.
        ResetIniWriteReport();
        const TestClock clock;
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        timebase::Stopwatch waited;
        waited.start();
        SaveFormPosition(form.get());
        // Saving a normal window writes several values, yet the time spent is exactly one lock
        // wait: after the first failure the others must not wait again.
        QCOMPARE(waited.elapsed(), timebase::scaledMs(filelock::kWaitSeconds));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben "
                                            "werden:\r\n") +
                             DefaultIniFile() +
                             QStringLiteral("\r\n\r\nBitte prüfen Sie, ob Korvo in diesem Ordner "
                                            "schreiben darf.")});
        QFile after(DefaultIniFile());
        QVERIFY(after.open(QIODevice::ReadOnly));
        // The file must be byte for byte as it was before, with no part of the place written.
        QCOMPARE(after.readAll(), before);
        endUserAction();
        ResetIniWriteReport();
    }

    void restorePosition_data() {
        QTest::addColumn<QString>("state");    // "" = not stored
        QTest::addColumn<QString>("position"); // "" = not stored
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QSize>("size");
        const QSize stored(320, 240);
        const QSize untouched(100, 80);
        // The right screen edge in twips, the unit of the stored place, so the rows below work on
        // a screen of whatever width.
        const int right = screenPixels().width() * kTwipsPerPixel;
        // 1500 / 15 = 100 and 1200 / 15 = 80 give the place; the stored 4800 by 3600 twips give
        // 320 by 240 pixels.
        QTest::newRow("normal") << "0"
                                << "1500|1200" << false << QPoint(100, 80) << stored;
        QTest::newRow("minimized comes back normal")
            << "1"
            << "1500|1200" << false << QPoint(100, 80) << stored;
        QTest::newRow("maximized ignores size and place")
            << "2"
            << "1500|1200" << true << QPoint(7, 7) << untouched;
        // One pixel past the right edge. The place is refused as a whole, but the size is still
        // restored.
        QTest::newRow("left beyond the screen: stays where it is")
            << "0" << QString::number(right + 15) + "|0" << false << QPoint(7, 7) << stored;
        // 100 twips are 6.67 pixels, so the corner lands 7 pixels left of the edge: on a width of
        // 1920, 28700 / 15 gives 1913.
        QTest::newRow("corner just inside the right edge")
            << "0" << QString::number(right - 100) + "|0" << false
            << QPoint(screenPixels().width() - 7, 0) << stored;
        QTest::newRow("negative top: stays") << "0"
                                             << "1500|-15" << false << QPoint(7, 7) << stored;
        QTest::newRow("no place stored: top left corner") << "0"
                                                          << "" << false << QPoint(0, 0) << stored;
        QTest::newRow("no state stored counts as normal")
            << ""
            << "1500|1200" << false << QPoint(100, 80) << stored;
        // A state that cannot be read as a number stops the restore before size and place are
        // touched, unlike a missing state, which counts as 0.
        QTest::newRow("a state that is no number ends it")
            << "x"
            << "1500|1200" << false << QPoint(7, 7) << untouched;
    }
    void restorePosition() {
        QFETCH(QString, state);
        QFETCH(QString, position);
        QFETCH(bool, maximized);
        QFETCH(QPoint, place);
        QFETCH(QSize, size);
        const QString s = QStringLiteral("frmRestore");
        // An empty column means the key is left out of the file, which is a different case from
        // storing an empty text.
        if (!state.isEmpty())
            QVERIFY(WriteIniStr(s, QStringLiteral("WindowState"), state));
        if (!position.isEmpty())
            QVERIFY(WriteIniStr(s, s + "_Position", position));
        QVERIFY(WriteIniStr(s, s + "_Size", QStringLiteral("4800|3600")));

        auto form = makeForm(s);
        // Start values that differ from the stored ones, so that a place or size left alone can be
        // told from one restored.
        form->resize(100, 80);
        form->move(7, 7);
        RestoreFormPosition(form.get(), true, false);
        QCOMPARE(form->isMaximized(), maximized);
        // A maximized window takes its geometry from the window system, so place and size are not
        // compared for it.
        if (!maximized) {
            QCOMPARE(form->pos(), place);
            QCOMPARE(form->size(), size);
        }
    }
    void restoreWithoutSizeOrPositionAsked() {
        const QString s = QStringLiteral("frmPart");
        QVERIFY(WriteIniStr(s, QStringLiteral("WindowState"), QStringLiteral("2")));
        QVERIFY(WriteIniStr(s, s + "_Position", QStringLiteral("1500|1200")));
        QVERIFY(WriteIniStr(s, s + "_Size", QStringLiteral("4800|3600")));
        auto form = makeForm(s);
        form->resize(100, 80);
        form->move(7, 7);
        // With the last argument true the stored size and the state 2 are both passed over, and
        // 1500|1200 alone is applied.
        RestoreFormPosition(form.get(), true, true); // place only: the state is not read
        QVERIFY(!form->isMaximized());
        QCOMPARE(form->pos(), QPoint(100, 80));
        QCOMPARE(form->size(), QSize(100, 80));
    }

    void cdlgFixExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("fixed");
        const QString both = QStringLiteral("CSV-Datei (*.csv);;HTML-Datei (*.html)");
        // Both endings are offered by the filter, so the last one is taken as added by the dialog
        // and dropped. Where the filter offers just one of them, the name stays as it is.
        QTest::newRow("two offered extensions") << "Liste.csv.html" << both << "Liste.csv";
        QTest::newRow("one extension") << "Liste.html" << both << "Liste.html";
        QTest::newRow("only one offered")
            << "Liste.csv.html" << QStringLiteral("HTML-Datei (*.html)") << "Liste.csv.html";
        QTest::newRow("the same extension twice keeps one")
            << "/home/u/name.csv.csv" << both << "/home/u/name.csv";
        // Endings are matched without regard to case, while the name that remains keeps its own
        // spelling.
        QTest::newRow("upper-case name") << "LISTE.CSV.HTML" << both << "LISTE.CSV";
    }
    void cdlgFixExtension() {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, fixed);
        // The name is changed in place, so the fetched variable is also the result.
        CdlgFixExtension(name, filter);
        QCOMPARE(name, fixed);
    }

    void busyStateDoesNotStack() {
        QWidget form;
        // 0 makes the window busy and 1 frees it. Qt stacks override cursors, so if the second
        // call pushed another one, the single release below would leave the wait cursor on.
        SetFormBusy(&form, 0);
        SetFormBusy(&form, 0);
        QVERIFY(!form.isEnabled());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        SetFormBusy(&form, 1);
        QVERIFY(form.isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
    void busyGuardRestoresWhatItFound() {
        QWidget outerForm;
        QWidget innerForm;
        {
            FormBusyGuard outer(&outerForm);
            {
                // This guard finds the window already disabled by the outer one. When it ends, it
                // must neither enable the window nor take the cursor away.
                FormBusyGuard again(&outerForm);
                FormBusyGuard inner(&innerForm);
                QVERIFY(!innerForm.isEnabled());
            }
            // The outer operation still runs.
            QVERIFY(!outerForm.isEnabled());
            QVERIFY(innerForm.isEnabled());
            QVERIFY(QGuiApplication::overrideCursor());
        }
        QVERIFY(outerForm.isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());

        // A window that was disabled before stays disabled.
        QWidget disabled;
        // The guard puts back the state it found, which here is disabled, and does not simply
        // enable the window.
        disabled.setEnabled(false);
        { FormBusyGuard guard(&disabled); }
        QVERIFY(!disabled.isEnabled());

        // The window may be gone by the time the operation ends.
        auto* doomed = new QWidget;
        {
            FormBusyGuard guard(doomed);
            // The guard outlives its window here; its end must not touch the deleted widget but
            // still has to take the cursor back.
            delete doomed;
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void checkScreenSize_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("large");
        QTest::newRow("640 x 480") << QSize(640, 480) << false;
        // Width and height are not interchangeable: 600 x 800 has enough pixels in all but is too
        // narrow. Both limits are inclusive, so 800 x 600 passes.
        QTest::newRow("600 x 800") << QSize(600, 800) << false;
        QTest::newRow("799 x 600") << QSize(799, 600) << false;
        QTest::newRow("800 x 599") << QSize(800, 599) << false;
        QTest::newRow("800 x 600") << QSize(800, 600) << true;
        QTest::newRow("1024 x 768") << QSize(1024, 768) << true;
    }
    void checkScreenSize() {
        QFETCH(QSize, pixels);
        QFETCH(bool, large);
        QCOMPARE(CheckScreenSize(pixels), large);
    }

    void cleanNumberTextBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("whole");
        // Blanks are dropped and the text ends at the first character not allowed: "0 8 9A12"
        // becomes "089", and the digits after the A go too.
        QTest::newRow("cut at a letter") << "0 8 9A12"
                                         << "089" << false;
        // Dropping blanks alone still counts as whole, so the answer is true although the text has
        // changed.
        QTest::newRow("blanks only") << "+49 89"
                                     << "+4989" << true;
        QTest::newRow("all allowed") << "*#?+0123456789"
                                     << "*#?+0123456789" << true;
        QTest::newRow("P and R are not for this box") << "12P3"
                                                      << "12" << false;
        QTest::newRow("first character wrong") << "-1"
                                               << "" << false;
        QTest::newRow("empty") << ""
                               << "" << true;
    }
    void cleanNumberTextBox() {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        QFETCH(bool, whole);
        QLineEdit box;
        box.setText(typed);
        // Starts the cursor at the front, so finding it at the end of the shortened text shows
        // that the cleaning left it there for further typing.
        box.setCursorPosition(0);
        QCOMPARE(CleanNumberTextBox(&box), whole);
        QCOMPARE(box.text(), left);
        if (!whole)
            QCOMPARE(box.cursorPosition(), int(left.size()));
    }
};

QTEST_MAIN(TestMdlKonverterWindows)
#include "test_mdlkonverter_windows.moc"
