// The shared dialog controls: heading bar, date picker, progress bar in a status panel.
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "controls/mdlpanelcontrol.h"
#include "controls/uccalendar.h"
#include "controls/ucheadline.h"
#include "fixtures/testclock.h"
#include "msgbox.h"
#include "timebase.h"

// Drives the headline bar, the calendar and the status panel functions the way a dialog or its
// user would, and checks what they show, emit, return or throw. Slots with a matching _data slot
// run once per row, and a row must fill its columns in the order they were added. The calendar
// cases rest on the German default locale set in initTestCase(), and several script the message
// boxes so that none waits for a user. The focus and panel cases show a window and wait for it
// first, because focus and layout settle only then. Lengths in twips are 15 to the pixel.
class TestControls : public QObject {
    Q_OBJECT
    TestClock m_clock;
private slots:
    // Typed dates and the expected messages use the pattern dd.MM.yyyy, so the default locale must
    // be German before the first calendar is built, whatever the machine is set to.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void headlineKeepsHeightAndLine_data() {
        QTest::addColumn<int>("givenHeight");
        QTest::addColumn<float>("borderTwips");
        QTest::addColumn<int>("lineEnd");
        QTest::newRow("tall, no margin") << 60 << 0.0f << 200;
        // 300 twips are 20 pixels, so on a headline 200 pixels wide the line ends at 200 - 20 =
        // 180.
        QTest::newRow("short, 300 twips margin") << 5 << 300.0f << 180;
    }
    void headlineKeepsHeightAndLine() {
        QFETCH(int, givenHeight);
        QFETCH(float, borderTwips);
        QFETCH(int, lineEnd);
        ucHeadline h;
        QCOMPARE(h.Caption(), QStringLiteral("ucHeadline"));
        h.resize(200, givenHeight);
        h.setLineBorderRight(borderTwips);
        // Both rows ask for another height, 60 and 5, and both must come back to 17: the control
        // keeps its own height whether it is stretched or squeezed.
        QCOMPARE(h.height(), 17); // 255 twips
        QCOMPARE(h.line().x1(), 0);
        QCOMPARE(h.line().x2(), lineEnd);
        QCOMPARE(h.line().y1(), 17 - 3); // 40 twips above the bottom
    }
    void headlineClickOnCaption() {
        ucHeadline h;
        h.setCaption(QStringLiteral("Verbindung"));
        h.resize(200, 17);
        QSignalSpy spy(&h, &ucHeadline::Click);
        // The click lands on the child label and not on the headline itself, so this fails if the
        // label swallows the press instead of passing it on as Click. The label is looked up by
        // its object name.
        QTest::mouseClick(h.findChild<QLabel*>(QStringLiteral("lblHeader")), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }

    void calendarTypedDates_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral(
            "Es können nur Datumswerte zwischen 01.01.1900 und 31.12.2033 verarbeitet werden.");
        QTest::newRow("last day") << "31.12.2033" << true << QString();
        QTest::newRow("first day") << "01.01.1900" << true << QString();
        // One day past the last accepted day; together with 31.12.1899 below it pins both ends of
        // the range as inclusive.
        QTest::newRow("after range") << "01.01.2034" << false << range;
        QTest::newRow("before range") << "31.12.1899" << false << range;
        // Text that is no date gets its own message with the typed text quoted in it, not the
        // range message.
        QTest::newRow("no date") << "morgen" << false
                                 << QStringLiteral(
                                        "\"morgen\" ist keine gültige Datumseingabe.\r\n\r\n"
                                        "Die aktuellen Ländereinstellungen Ihres Windows "
                                        "verlangen Formatierungen nach dem Muster 31.12.2004 "
                                        "für den 31. Dezember 2004\r\nGeben Sie ein Datum "
                                        "manuell nach diesem Muster ein oder verwenden Sie den "
                                        "Kalender.");
    }
    void calendarTypedDates() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        // Must exist before Validate2TxtBox() runs. An answer is queued for refused input alone;
        // for accepted input the list of shown boxes has to stay empty.
        MsgBox::Scripted boxes;
        if (!accepted)
            boxes.answer(MsgBox::Result::Ok);
        ucCalendar cal;
        QLineEdit txt;
        txt.setText(typed);
        QCOMPARE(cal.Validate2TxtBox(&txt), accepted);
        if (accepted) {
            QCOMPARE(cal.Value(), QLocale().toDate(typed, QStringLiteral("dd.MM.yyyy")));
            QCOMPARE(txt.text(), typed);
            QVERIFY(boxes.shown().empty());
        } else {
            QCOMPARE(boxes.texts(), QStringList{message});
            // A refused text stays in the box and is selected whole, so that the next key typed
            // replaces it.
            QCOMPARE(txt.selectedText(), typed);
        }
    }
    // Day and month with the dot the hints show: this year's day.
    void calendarTakesDayAndMonthWithADot() {
        MsgBox::Scripted boxes;
        ucCalendar cal;
        QLineEdit txt;
        QTest::keyClicks(&txt, QStringLiteral("24.12."));
        QVERIFY(cal.Validate2TxtBox(&txt));
        // The expected year is read from timebase::now() and not written out, so the case holds in
        // whatever year it runs.
        QCOMPARE(cal.Value(), QDate(timebase::now().date().year(), 12, 24));
        QVERIFY(boxes.shown().empty());
    }
    void calendarMonthChangeKeepsDayOrTakesLast_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("monthIndex");
        QTest::addColumn<QDate>("expected");
        // Month indexes count from 0, so 1 is February. Day 31 does not exist there and becomes
        // the last day, 28 in 2023 and 29 in the leap year 2024; day 15 exists in April and stays.
        QTest::newRow("31 Jan -> Feb") << QDate(2023, 1, 31) << 1 << QDate(2023, 2, 28);
        QTest::newRow("31 Jan -> Feb leap") << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 29);
        QTest::newRow("15 Jan -> Apr") << QDate(2024, 1, 15) << 3 << QDate(2024, 4, 15);
    }
    void calendarMonthChangeKeepsDayOrTakesLast() {
        QFETCH(QDate, start);
        QFETCH(int, monthIndex);
        QFETCH(QDate, expected);
        ucCalendar cal;
        cal.setValue(start);
        cal.monthList()->setCurrentIndex(monthIndex);
        // QComboBox emits activated for a user's choice only, not for setCurrentIndex(), so the
        // signal is raised by hand after the index is in place.
        emit cal.monthList()->activated(monthIndex);
        QCOMPARE(cal.Value(), expected);
    }
    void calendarEarlyCancelKeepsShownDate() {
        MsgBox::Scripted boxes; // no box may appear
        ucCalendar cal;
        // No value has been set yet, so there is no confirmed date to return to; Cancel() must
        // still signal once and leave the date as it was.
        const QDate shown = cal.Value();
        QSignalSpy spy(&cal, &ucCalendar::UserCancel);
        cal.Cancel();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cal.Value(), shown);
        QVERIFY(boxes.shown().empty());
    }
    void calendarCancelReturnsToConfirmedDate() {
        ucCalendar cal;
        cal.setValue(QDate(2000, 5, 6));
        // Selecting in the month view moves the shown date without confirming it. Cancel()
        // therefore goes back to 6 May 2000, the date given through setValue().
        cal.monthView()->setSelectedDate(QDate(2010, 1, 1));
        cal.Cancel();
        QCOMPARE(cal.Value(), QDate(2000, 5, 6));
    }
    void calendarDayClickRaisesDate() {
        ucCalendar cal;
        QList<QDate> clicked;
        // The signal hands out the date by non-const reference, so the lambda takes the same type
        // and copies the date into the list.
        connect(&cal, &ucCalendar::UserDateClicked, this, [&](QDate& d) { clicked.append(d); });
        emit cal.monthView()->clicked(QDate(2001, 2, 3));
        QCOMPARE(clicked, QList<QDate>{QDate(2001, 2, 3)});
        QVERIFY(cal.updateTimer()->isActive());
    }

    // The lists follow the month view while the focus is in it, and stand still while the
    // user works in a list.
    void calendarUpdateTimerFollowsFocus() {
        QWidget w;
        auto* outside = new QLineEdit(&w);
        auto* cal = new ucCalendar(&w);
        cal->move(0, 30);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // A widget with a focus proxy passes the focus on, and QApplication::focusWidget() then
        // names the proxy. The comparison in the loop needs the widget that really ends up with
        // the focus.
        QWidget* view =
            cal->monthView()->focusProxy() ? cal->monthView()->focusProxy() : cal->monthView();
        struct Step {
            QWidget* target;
            bool active;
        };
        // The view comes back between the two lists, so each list is entered with the timer
        // running and has to stop it; the last step leaves from a list to a field outside the
        // calendar.
        const Step steps[] = {{outside, false},          {view, true},
                              {cal->monthList(), false}, {view, true},
                              {cal->yearList(), false},  {outside, false}};
        for (const Step& step : steps) {
            step.target->setFocus(Qt::OtherFocusReason);
            QCOMPARE(QApplication::focusWidget(), step.target);
            QCOMPARE(cal->updateTimer()->isActive(), step.active);
        }
        // A tick brings the lists in line with a date chosen in the view.
        cal->monthView()->setSelectedDate(QDate(2020, 7, 14));
        view->setFocus(Qt::OtherFocusReason);
        QVERIFY(cal->updateTimer()->isActive());
        // QTimer::timeout is a private signal that other code cannot emit, so it is invoked by
        // name. This gives one tick at once, without waiting for the interval.
        QVERIFY(QMetaObject::invokeMethod(cal->updateTimer(), "timeout"));
        // July is index 6, as the list counts months from 0.
        QCOMPARE(cal->monthList()->currentIndex(), 6);
        QCOMPARE(cal->yearList()->currentText(), QStringLiteral("2020"));
    }

    void panelPlacement_data() {
        QTest::addColumn<QVariant>("panel");
        QTest::addColumn<bool>("asObject"); // the panel widget itself, found by `panel`
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dw");
        // A panel can be named by key, by an index counted from 1, or by its widget. dx is the gap
        // on the left and dw the width taken off in all; the first panel has its own pair, 1 and 3
        // instead of 3 and 4.
        QTest::newRow("third panel by key") << QVariant(QStringLiteral("prg")) << false << 3 << 4;
        QTest::newRow("first panel by index") << QVariant(1) << false << 1 << 3;
        QTest::newRow("third panel as object") << QVariant(3) << true << 3 << 4;
        QTest::newRow("first panel as object") << QVariant(QStringLiteral("sta")) << true << 1 << 3;
    }
    void panelPlacement() {
        QFETCH(QVariant, panel);
        QFETCH(bool, asObject);
        QFETCH(int, dx);
        QFETCH(int, dw);
        QMainWindow w;
        auto* bar = w.statusBar();
        AddStatusPanel(bar, QStringLiteral("sta"), 120);
        AddStatusPanel(bar, QStringLiteral("mid"), 80);
        AddStatusPanel(bar, QStringLiteral("prg"));
        auto* prg = new QProgressBar(&w);
        w.resize(640, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Read after the window is exposed, since the status bar has not laid out its panels
        // before that.
        const QRect r = StatusPanel(bar, panel)->geometry();
        // The key or index from the row finds the panel widget, which then takes its place in the
        // same variant. The calls below thus get the object and must give the same geometry.
        if (asObject)
            panel = QVariant::fromValue(StatusPanel(bar, panel));
        QWidget* first = SetPanelControl(prg, bar, panel);
        // The first placement answers nullptr although the progress bar already had the window as
        // its parent.
        QCOMPARE(first, nullptr);
        QCOMPARE(prg->parentWidget(), bar);
        QCOMPARE(prg->geometry(), QRect(r.left() + dx, 4, r.width() - dw, bar->height() - 6));

        // A second placement answers its previous parent; releasing with none still
        // returns it to the first one.
        QCOMPARE(SetPanelControl(prg, bar, panel), bar);
        ReleasePanelControl(prg, nullptr);
        QCOMPARE(prg->parentWidget(), &w);
        QVERIFY(!prg->isVisible());
    }
    void panelErrors() {
        QMainWindow w;
        auto* bar = w.statusBar();
        AddStatusPanel(bar, QStringLiteral("sta"));
        QProgressBar prg;
        QLabel stranger;
        struct Case {
            QVariant panel;
            int number;
        };
        // A key or index that matches no panel gives 10002; a widget that is not a panel of this
        // bar gives 10001, whichever pointer type the variant holds, and so does the status bar
        // itself.
        const Case cases[] = {{QVariant(QStringLiteral("nix")), 10002},
                              {QVariant(7), 10002},
                              {QVariant::fromValue<QObject*>(&stranger), 10001},
                              {QVariant::fromValue(&stranger), 10001},
                              {QVariant::fromValue<QWidget*>(bar), 10001}};
        for (const Case& c : cases) {
            // Pass 0 calls SetPanelControl() and pass 1 AdjustControlToPanel(). Both must raise
            // the same number, each with its own name as the source.
            for (int adjust = 0; adjust < 2; ++adjust) {
                try {
                    if (adjust)
                        AdjustControlToPanel(&prg, bar, c.panel);
                    else
                        SetPanelControl(&prg, bar, c.panel);
                    QFAIL("no error raised");
                } catch (const PanelError& e) {
                    QCOMPARE(e.number, c.number);
                    QCOMPARE(e.source, adjust ? QStringLiteral("AdjustControlToPanel")
                                              : QStringLiteral("SetPanelControl"));
                }
            }
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for the test to link.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
