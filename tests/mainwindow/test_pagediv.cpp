// The status page alone: what it shows per phone type, the icon thresholds, a failed query
// that keeps the later ones off the wire, and setting the handset clock.

#include "mainwindowfixture.h"

#include "pages/pagediv.h"
#include "settings/resstrings.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The member order matters: the page is built last and destroyed first, so the simulated handset
// in env and the status label it was given outlive it.
struct Page {
    explicit Page(const SimConfig& cfg) : env(cfg) {
        // The status label lies outside the page, which is why the tests read progress and final
        // texts from `sta`.
        page.setServices(nullptr, &sta);
        page.show();
        MainWindowEnv::settle(&page);
    }
    MainWindowEnv env;
    QLabel sta;
    PageDIV page;
};

} // namespace

// Each test with a page builds its own Page from a finished SimConfig, calls DisplayRefresh or
// clicks the button, and compares the widgets with the commands that reached the handset.
class TestPageDIV : public QObject {
    Q_OBJECT

private slots:
    // `wire` is the complete list of commands in order, so a query too many fails as surely as a
    // missing one. The other columns follow from it: without AT+CSQ and AT+CBC the level widgets
    // are hidden, without AT+CCLK? the clock frame is disabled and the caption says why.
    void refresh_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<bool>("levelsShown");
        QTest::addColumn<bool>("clockEnabled");
        QTest::addColumn<QString>("clockCaption");
        QTest::addColumn<QString>("phoneClock");
        QTest::addColumn<QString>("pcClock");
        QTest::addColumn<QByteArray>("clockReply"); // the handset's +CCLK answer
        const QStringList identity = {"AT+CGMI", "AT+CGMM", "AT+CGMR", "AT+CGSN"};
        const QString pc = QStringLiteral("05.03.2031  07:08:09");
        // Year, month, day on the wire, but day first on the page: 24/02/01 is shown as
        // 01.02.2024.
        const QByteArray clock = "24/02/01,03:04:05";
        QTest::newRow("type 1: levels and clock")
            << 1 << identity + QStringList({"AT+CSQ", "AT+CBC", "AT+CCLK?"}) << true << true
            << "Uhr"
            << "01.02.2024  03:04:05" << pc << clock;
        // The reply has the form of a date, but its year 300000000 is beyond what a date-time can
        // hold. Both clock fields then show "?", the PC's too, although the wall clock is valid.
        // The refresh still runs to its end.
        QTest::newRow("type 1: clock beyond the date-time range")
            << 1 << identity + QStringList({"AT+CSQ", "AT+CBC", "AT+CCLK?"}) << true << true
            << "Uhr"
            << "?"
            << "?" << QByteArray("300000000/01/12,01:00:51+04");
        QTest::newRow("type 3: identity only")
            << 3 << identity << false << false << "Uhr (Fernsteuerung nicht vom Tel. unterstützt)"
            << "Vom Tel. nicht unterstützt" << pc << clock;
        // Type 9 puts AT^WPPN between the model and version queries, so its list can't be built
        // from `identity`.
        QTest::newRow("type 9: levels, no clock")
            << 9
            << QStringList(
                   {"AT+CGMI", "AT+CGMM", "AT^WPPN", "AT+CGMR", "AT+CGSN", "AT+CSQ", "AT+CBC"})
            << true << false << "Uhr (Fernsteuerung nicht vom Tel. unterstützt)"
            << "Vom Tel. nicht unterstützt" << pc << clock;
    }
    void refresh() {
        QFETCH(int, type);
        SimConfig cfg = SimOfType(type);
        QFETCH(QByteArray, clockReply);
        cfg.clock = clockReply;
        cfg.batteryCharge = 85;
        Page p(cfg);
        // Set just before the refresh, so the PC time can be compared to the second.
        timebase::setWallClock(QDateTime(QDate(2031, 3, 5), QTime(7, 8, 9)));
        p.page.DisplayRefresh();
        QTEST(p.env.commands(), "wire");
        QCOMPARE(p.page.lblHersteller->text(), QStringLiteral("SIEMENS"));
        QCOMPARE(p.page.lblVersion->text(), QStringLiteral("02.160"));
        QCOMPARE(p.page.lblSerNr->text(), QStringLiteral("3580190007215"));
        QVERIFY(p.page.lblTyp->text() != QStringLiteral("?"));
        QFETCH(bool, levelsShown);
        // isHidden reports the widget's own state, whereas isVisible would also depend on whether
        // its parents are on screen.
        QCOMPARE(!p.page.imgBat->isHidden(), levelsShown);
        QCOMPARE(!p.page.imgRx->isHidden(), levelsShown);
        QCOMPARE(!p.page.lblAkkuPre->isHidden(), levelsShown);
        QCOMPARE(!p.page.lblRxQualPre->isHidden(), levelsShown);
        if (levelsShown)
            QCOMPARE(p.page.lblAkku->text(), QStringLiteral("85%"));
        QFETCH(bool, clockEnabled);
        QCOMPARE(p.page.fraUhr->isEnabled(), clockEnabled);
        QCOMPARE(p.page.cmdUhrSync->isEnabled(), clockEnabled);
        QCOMPARE(p.page.lblUhrPre[3]->isEnabled(), clockEnabled);
        QTEST(p.page.fraUhr->title(), "clockCaption");
        QTEST(p.page.txtTimePhone->text(), "phoneClock");
        QTEST(p.page.txtTimePC->text(), "pcClock");
        // The last status text and the enabled page show that the refresh ran through and gave the
        // page back to the user.
        QCOMPARE(p.sta.text(), QStringLiteral("Bereit."));
        QVERIFY(p.page.isEnabled());
    }

    // `sent` counts the different commands up to and including the failing one; `status` is the
    // text of the step that failed, which stays in the panel instead of "Bereit.".
    void failedQueryEndsRefresh_data() {
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("status");
        QTest::newRow("maker") << QByteArray("AT+CGMI") << 1 << "Abfrage Hersteller...";
        QTest::newRow("model") << QByteArray("AT+CGMM") << 2 << "Abfrage Gerätename...";
        QTest::newRow("version") << QByteArray("AT+CGMR") << 3 << "Abfrage Version...";
        QTest::newRow("serial") << QByteArray("AT+CGSN") << 4 << "Abfrage Seriennummer...";
    }
    void failedQueryEndsRefresh() {
        QFETCH(QByteArray, failing);
        QFETCH(int, sent);
        // Type 1 sends the four identity queries without AT^WPPN in between, so `sent` is also the
        // position of the failing label.
        SimConfig cfg = SimOfType(1);
        cfg.ringtones.fault = SimRingtoneConfig::Fault::Error;
        cfg.ringtones.faultCommand = failing;
        Page p(cfg);
        // A marker: a query that is sent and fails turns its label into "?", one that is never
        // sent leaves "alt" standing.
        p.page.lblSerNr->setText(QStringLiteral("alt"));
        p.env.boxes.answer(MsgBox::Result::Ok);
        p.page.DisplayRefresh();
        // The link repeats a failed query itself; nothing after it goes out.
        QStringList sentCommands = p.env.commands();
        // With AT+CGMM failing, the wire may hold AT+CGMI, AT+CGMM, AT+CGMM; without the repeats
        // that makes 2, the value of `sent`.
        sentCommands.removeDuplicates();
        QCOMPARE(sentCommands.size(), sent);
        QCOMPARE(sentCommands.last(), QString::fromLatin1(failing));
        // In the order of the queries, so sent - 1 picks the label of the failing one: 3 gives
        // lblVersion. With 4 the serial number has itself failed and shows "?", hence the
        // condition below.
        QLabel* labels[] = {p.page.lblHersteller, p.page.lblTyp, p.page.lblVersion,
                            p.page.lblSerNr};
        QCOMPARE(labels[sent - 1]->text(), QStringLiteral("?"));
        if (sent < 4)
            QCOMPARE(p.page.lblSerNr->text(), QStringLiteral("alt"));
        QTEST(p.sta.text(), "status");
        QVERIFY(p.page.isEnabled());
    }

    // A failed battery query is no empty battery.
    void failedBatteryKeepsIcon() {
        SimConfig cfg = SimOfType(9);
        cfg.batteryCharge = 50;
        cfg.ringtones.fault = SimRingtoneConfig::Fault::Error;
        cfg.ringtones.faultCommand = "AT+CBC";
        // Spares the first battery query, so the first refresh shows 50% with its icon and the
        // second one runs into the error.
        cfg.ringtones.faultAt = 2;
        Page p(cfg);
        p.page.DisplayRefresh();
        QCOMPARE(p.page.lblAkku->text(), QStringLiteral("50%"));
        // The "source" property carries the index of the icon on show. It must still be 2 after
        // the failure; 0 would mean that the error was taken for an empty battery.
        QCOMPARE(p.page.imgBat->property("source").toInt(), 2);
        p.env.boxes.answer(MsgBox::Result::Ok);
        p.page.DisplayRefresh();
        QCOMPARE(p.page.lblAkku->text(), QStringLiteral("?"));
        QCOMPARE(p.page.imgBat->property("source").toInt(), 2);
    }

    // The two scales step at different points. Signal steps on the round value (20 gives 2, 40
    // gives 3, 80 gives 5), battery one above it (20 still gives 0, 21 gives 1, 81 gives 4). -1
    // stands for no icon: both return it outside 0 to 100, and signal also at 0, where the battery
    // has its empty icon.
    void iconThresholds_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("battery");
        QTest::newRow("0") << 0 << -1 << 0;
        QTest::newRow("1") << 1 << 1 << 0;
        QTest::newRow("19") << 19 << 1 << 0;
        QTest::newRow("20") << 20 << 2 << 0;
        QTest::newRow("21") << 21 << 2 << 1;
        QTest::newRow("40") << 40 << 3 << 1;
        QTest::newRow("41") << 41 << 3 << 2;
        QTest::newRow("79") << 79 << 4 << 3;
        QTest::newRow("80") << 80 << 5 << 3;
        QTest::newRow("81") << 81 << 5 << 4;
        QTest::newRow("100") << 100 << 5 << 4;
        QTest::newRow("101") << 101 << -1 << -1;
        QTest::newRow("-1") << -1 << -1 << -1;
    }
    void iconThresholds() {
        QFETCH(int, level);
        QTEST(PageDIV::SignalIconIndex(level), "signal");
        QTEST(PageDIV::BatteryIconIndex(level), "battery");
    }

    // An unknown signal (rssi 99) keeps the icon and still writes the text.
    void unknownSignalKeepsIcon() {
        SimConfig cfg = SimOfType(9);
        Page p(cfg);
        p.page.DisplayRefresh();
        // Must be above 0, or the comparison after the second refresh would hold even if no icon
        // had ever been set.
        const int before = p.page.imgRx->property("source").toInt();
        QVERIFY(before > 0);
        // Changes the running handset, so the next AT+CSQ already answers with it; the cfg given
        // to the page is no longer looked at here.
        p.env.handset.config().rssi = 99;
        p.page.DisplayRefresh();
        QCOMPARE(p.page.imgRx->property("source").toInt(), before);
        QVERIFY(!p.page.lblRxQual->text().isEmpty());
    }

    void setClock_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("empty reply") << false;
        QTest::newRow("ERROR") << true;
    }
    void setClock() {
        QFETCH(bool, fails);
        SimConfig cfg = SimOfType(1);
        if (fails) {
            cfg.ringtones.fault = SimRingtoneConfig::Fault::Error;
            // With the equals sign the fault hits setting the clock but not the query AT+CCLK?,
            // whose absence is checked further down.
            cfg.ringtones.faultCommand = "AT+CCLK=";
        }
        Page p(cfg);
        timebase::setWallClock(QDateTime(QDate(2031, 3, 5), QTime(7, 8, 9)));
        // This text and the status below are markers: after an error both must still stand, after
        // a success the time read back replaces the first.
        p.page.txtTimePhone->setText(QStringLiteral("vorher"));
        p.sta.setText(QStringLiteral("Abfrage Akku..."));
        // One answer serves both rows, since success and failure each show exactly one box.
        p.env.boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(p.page.cmdUhrSync, Qt::LeftButton);
        // 5 March 2031, 07:08:09 becomes 31/03/05,07:08:09, closed by a carriage return.
        // startsWith also proves that nothing was sent before it.
        QVERIFY(p.env.handset.receivedBytes().startsWith("AT+CCLK=31/03/05,07:08:09\r"));
        // Holds for the error row too: setting the clock is not repeated, unlike the failed
        // queries in failedQueryEndsRefresh.
        QCOMPARE(p.env.commands(QStringLiteral("AT+CCLK=")).size(), 1);
        QCOMPARE(p.env.boxes.shown().size(), size_t(1));
        const MsgBox::Request& box = p.env.boxes.shown()[0];
        if (fails) {
            QCOMPARE(box.icon, MsgBox::Icon::None);
            QCOMPARE(box.title, QStringLiteral("Korvo"));
            // The box names the command as it was sent, its carriage return included.
            QCOMPARE(box.text, GetResString(2002) + QStringLiteral("AT+CCLK=31/03/05,07:08:09\r"));
            QCOMPARE(p.page.txtTimePhone->text(), QStringLiteral("vorher"));
            QCOMPARE(p.sta.text(), QStringLiteral("Abfrage Akku..."));
            QCOMPARE(p.env.commands(QStringLiteral("AT+CCLK?")).size(), 0);
        } else {
            QCOMPARE(box.icon, MsgBox::Icon::Information);
            QCOMPARE(box.title, QStringLiteral("Korvo  -  Zeitsychronisation"));
            QCOMPARE(box.text,
                     QStringLiteral("Sychronisation erfolgreich. Übernahme kann bis zu 1 Minute "
                                    "dauern.\r\n\r\nDas Gigaset unterstützt keine "
                                    "Sekundenanzeige, daher endet die angezeigte Zeit immer auf "
                                    "\"00\""));
            // Read back from the handset after setting.
            QVERIFY2(p.page.txtTimePhone->text().startsWith(QStringLiteral("05.03.")) &&
                         p.page.txtTimePhone->text().contains(QStringLiteral("  07:08:")),
                     qPrintable(p.page.txtTimePhone->text()));
            QCOMPARE(p.env.commands(QStringLiteral("AT+CCLK?")).size(), 1);
            QCOMPARE(p.page.txtTimePC->text(), QStringLiteral("05.03.2031  07:08:09"));
        }
        QVERIFY(p.page.isEnabled());
    }
};

// The page is a widget and needs a full application object, not just a core one.
QTEST_MAIN(TestPageDIV)
#include "test_pagediv.moc"
