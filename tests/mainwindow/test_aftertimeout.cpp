// After a time-out the steps the program takes whatever the answer was still reach the
// handset: the user's retry in the data channel question, the write after the type 3 dummy
// entry, the closing sequence, the next operation. A switch that got no answer and was
// cancelled brings the handset back; ERROR to the switch back closes the channel; the
// client's count-down reaches the operation's status panel from every wait. The main window
// on the in-process handset, on the test clock.

#include "mainwindowfixture.h"

#include "clsmmc.h"
#include "controls/mdlpanelcontrol.h"
#include "frmvcfneu.h"
#include "link/datamode.h"
#include "link/ecomm.h"
#include "pages/pageffs.h"
#include "pages/pagevcf.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <functional>
#include <utility>

namespace {

const QString kQuestion =
    QStringLiteral("Der Datenkanal zum Telefon konnte nicht geöffnet werden.");
const QString kCountdown = QStringLiteral("Telefon reorganisiert... ");

// The OBEX server, with the answer to the request that names `marker` `lateMs` late;
// `onLate` runs as that request comes in.
struct LateFor : DataChannelPeer {
    DataChannelPeer& server;
    QByteArray marker;
    int lateMs = 0;
    int pending = 0;
    std::function<void()> onLate;
    LateFor(DataChannelPeer& s, QByteArray m, int ms)
        : server(s), marker(std::move(m)), lateMs(ms) {}
    QByteArray feed(const QByteArray& bytes) override {
        if (lateMs > 0 && bytes.contains(marker)) {
            pending = std::exchange(lateMs, 0);
            if (onLate)
                onLate();
        }
        return server.feed(bytes);
    }
    void reset() override { server.reset(); }
    int turnaroundMs() const override { return server.turnaroundMs(); }
    int lateAnswerMs() override { return std::exchange(pending, 0) + server.lateAnswerMs(); }
};

QByteArray utf16(const char* name) {
    QByteArray out;
    for (const char* c = name; *c; ++c)
        out += char(0), out += *c;
    return out;
}

void clickTool(QToolBar* bar, QAction* action) {
    QWidget* button = bar->widgetForAction(action);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickTool(frmPB& w, const QString& key) {
    clickTool(w.tlb, w.tlbButton(key));
}

QStringList rowTexts(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// How often `command` reached the handset, heard or not.
int sent(const SimHandset& handset, const QByteArray& command) {
    return int(handset.receivedBytes().count(command));
}

// When each command beginning with `prefix` reached the handset (ms of its clock).
QList<qint64> sentAt(const SimHandset& handset, const QByteArray& prefix) {
    QList<qint64> out;
    for (const SimReceived& r : handset.received())
        if (r.bytes.startsWith(prefix))
            out << r.ms;
    return out;
}

} // namespace

class TestAfterTimeOut : public QObject {
    Q_OBJECT
private slots:
    // The question after a switch without a final result: OK sends the switch again, as
    // often as the user chooses it; a final result that came while the question was up is
    // the answer, and no second switch goes to a handset in data mode.
    void retryInTheQuestion_data() {
        QTest::addColumn<int>("deaf");     // switches the handset does not hear
        QTest::addColumn<int>("lateMs");   // the first switch's answer this late
        QTest::addColumn<int>("switches"); // "AT^SQWE=3" sent in all
        QTest::newRow("not heard once, OK once") << 1 << 0 << 2;
        QTest::newRow("not heard twice, OK twice") << 2 << 0 << 3;
        QTest::newRow("answered while asked, OK") << 0 << 8000 << 1;
    }
    void retryInTheQuestion() {
        QFETCH(int, deaf);
        QFETCH(int, lateMs);
        QFETCH(int, switches);
        SimConfig cfg = SimOfType(12);
        cfg.faultsOnlyFor = "AT^SQWE=3";
        cfg.deafTimes = deaf;
        cfg.lateReplyMs = lateMs;
        MainWindowEnv env(cfg);
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        HookedBoxes boxes;
        boxes.onShow = [&] {
            // The user reads the question until the late answer is in.
            if (lateMs > 0)
                QTRY_VERIFY(eComm().InCount() > 0);
            env.handset.config().lateReplyMs = 0;
        };
        for (int i = 0; i < std::max(deaf, 1); ++i)
            boxes.answer(MsgBox::Result::Ok);
        clickNode(w, QStringLiteral("TB"));
        QCOMPARE(boxes.shown().size(), size_t(std::max(deaf, 1)));
        for (const QString& text : boxes.texts())
            QVERIFY2(text.startsWith(kQuestion), qPrintable(text));
        QCOMPARE(sent(env.handset, "AT^SQWE=3"), switches);
        QVERIFY(w.fraVCF->lvwVCF->topLevelItemCount() > 0);
        QVERIFY(!env.handset.inDataMode());
        QVERIFY(!DataChannelLeftOpen());
        QCOMPARE(env.violations, QStringList());
    }

    // A switch answered after its wait, and the user cancels: the handset is in data mode
    // all the same. It is brought back before the operation ends, so the next refresh (the
    // prefix query, then the read) works and no crash marker is left.
    void cancelledSwitchIsBroughtBack() {
        SimConfig cfg = SimOfType(12);
        cfg.faultsOnlyFor = "AT^SQWE=3";
        cfg.lateReplyMs = 8000;
        MainWindowEnv env(cfg);
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        env.boxes.answer(MsgBox::Result::Cancel);
        env.boxes.answer(MsgBox::Result::Ok);
        clickNode(w, QStringLiteral("TB"));
        QCOMPARE(env.boxes.shown().size(), size_t(2));
        QVERIFY(env.boxes.texts().first().startsWith(kQuestion));
        QVERIFY(!DataChannelLeftOpen());
        QVERIFY(!env.handset.inDataMode());

        env.handset.config().lateReplyMs = 0;
        env.boxes.clear();
        env.handset.clearRecords();
        clickTool(w, QStringLiteral("refresh"));
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        QVERIFY(!env.commands(QStringLiteral("AT^SACO")).isEmpty());
        QVERIFY(w.fraVCF->lvwVCF->topLevelItemCount() > 0);
        QVERIFY(!DataChannelLeftOpen());
        QCOMPARE(env.violations, QStringList());
    }

    // The type 3 write's dummy entry answered after its 15 s: the outcome does not matter,
    // the write goes on, and the handset holds the list; the list's close is never sent twice
    // without the pause between.
    void lateDummyEntryDoesNotEndTheWrite() {
        SimConfig cfg = SimOfType(3);
        cfg.phoneBook.entries = 5;
        MainWindowEnv env(cfg);
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("TB"));
        QCOMPARE(w.lvwTB->topLevelItemCount(), 5);
        const QVector<SimPbEntry> before = env.handset.phoneBook().list("TB");
        QCOMPARE(before.size(), 5);
        env.handset.config().faultsOnlyFor = "AT^WSWE=1,A,1,1,0,";
        env.handset.config().lateReplyMs = 16000;
        env.handset.clearRecords();
        clickTool(w, QStringLiteral("write"));
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        QCOMPARE(env.commands(QStringLiteral("AT^WSWE=1,A,")).size(), 1);
        QCOMPARE(env.handset.phoneBook().list("TB"), before);
        const QList<qint64> closes = sentAt(env.handset, "AT^WSSL");
        QVERIFY(closes.size() >= 4);
        for (qsizetype i = 1; i < closes.size(); ++i)
            QVERIFY2(closes[i] - closes[i - 1] >= 500,
                     qPrintable(QStringLiteral("%1 ms apart").arg(closes[i] - closes[i - 1])));
        QCOMPARE(env.violations, QStringList());
    }

    // The file-system page entered while the CONNECT is answered late: no session. The page's
    // next operation opens one first instead of sending its requests to a handset in AT mode.
    void pageWithoutSessionOpensItFirst() {
        ObexSimConfig oc;
        oc.lateAnswer = {0x80, 1, 26200};
        MainWindowEnv env(SimOfType(9), oc);
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        env.boxes.answer(MsgBox::Result::Ok);
        clickNode(w, QStringLiteral("FFS"));
        QCOMPARE(env.boxes.shown().size(), size_t(1));
        QVERIFY(w.Mmc->IsOnline() != 1);
        QVERIFY(!env.handset.inDataMode());

        env.boxes.clear();
        env.handset.clearRecords();
        clickTool(w.tlbFFS, w.tlbFFS->findChild<QAction*>(QStringLiteral("refresh")));
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        // What the handset heard in AT mode: the switch to the data channel alone.
        QCOMPARE(env.handset.commands(), QStringList{QStringLiteral("AT^SQWE=3")});
        QCOMPARE(w.Mmc->IsOnline(), 1);
        QVERIFY2(rowTexts(w.lvwFFs).contains(QStringLiteral("Pictures")),
                 qPrintable(rowTexts(w.lvwFFs).join(',')));
        QVERIFY(!w.fraFFScloseReminder->isHidden());
        QCOMPARE(env.violations, QStringList());
    }

    // "ERROR" to the switch back is a final result: the handset reads AT commands. The
    // channel counts as closed, with one switch back, no box and no crash marker.
    void errorToTheSwitchBackClosesTheChannel() {
        MainWindowEnv env(SimOfType(9));
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("FFS"));
        QCOMPARE(w.Mmc->IsOnline(), 1);
        QVERIFY(DataChannelLeftOpen());
        env.handset.config().faultsOnlyFor = "AT^SQWE=0";
        env.handset.config().errorTimes = 1;
        env.handset.clearRecords();
        clickNode(w, QStringLiteral("DIV"));
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        QCOMPARE(env.commands(QStringLiteral("AT^SQWE=0")).size(), 1);
        QVERIFY(!DataChannelLeftOpen());
        QVERIFY(!w.Mmc->DataChannelOpen());
        QVERIFY(w.fraFFScloseReminder->isHidden());
    }

    // The client's count-down of a silent handset reaches the operation's status panel from
    // every wait, also from a step that shows nothing else.
    void countdownReachesTheOperation_data() {
        QTest::addColumn<QByteArray>("request"); // the request answered late
        QTest::newRow("the change counter of a vCard write") << utf16("cc.log");
    }
    void countdownReachesTheOperation() {
        QFETCH(QByteArray, request);
        MainWindowEnv env(SimOfType(12));
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("TB"));
        QVERIFY(w.fraVCF->lvwVCF->topLevelItemCount() > 0);
        LateFor late(env.obex, request, 9000);
        env.handset.setDataPeer(&late);
        // What the entry dialog's status panel shows 7 s into the silence.
        QString shown;
        w.fraVCF->showEntryDialog = [&](frmVCFneu& d) {
            QLabel* panel = qobject_cast<QLabel*>(StatusPanel(d.sta, QStringLiteral("sta")));
            QVERIFY(panel);
            late.onLate = [&, panel] {
                timebase::singleShot(7000, panel, [&, panel] { shown = panel->text(); });
            };
            QTest::keyClicks(d.txtNachName, QStringLiteral("Neu"));
            QTest::keyClicks(d.txtTelHandy, QStringLiteral("0171"));
            QTest::mouseClick(d.cmdSpeichern, Qt::LeftButton);
        };
        clickTool(w, QStringLiteral("new"));
        env.handset.setDataPeer(&env.obex);
        QVERIFY2(env.boxes.shown().empty(), qPrintable(env.boxes.texts().join('|')));
        QCOMPARE(late.lateMs, 0);
        QCOMPARE(shown, kCountdown + QStringLiteral("18"));
    }
};

QTEST_MAIN(TestAfterTimeOut)
#include "test_aftertimeout.moc"
