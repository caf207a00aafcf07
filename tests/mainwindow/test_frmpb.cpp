// The main window: the tree per phone type, the start with its melody reads, the page
// switcher as one table, the stop sequence, the sponsor banners, the hidden credits and the
// layout. Every window is fresh; routes are recording stubs, except in the tests that drive
// the real pages through a plain window.

#include "mainwindowfixture.h"

#include "changedflags.h"
#include "clsmmc.h"
#include "frmexport.h"
#include "frmfun.h"
#include "frmimportpb.h"
#include "frmpb.h"
#include "frmvorwahl.h"
#include "link/ecomm.h"
#include "pages/pagead.h"
#include "pages/pageffs.h"
#include "pages/pagepbne.h"
#include "pages/pagepbtb.h"
#include "pages/pagesounds.h"
#include "pages/pagevcf.h"
#include "settings/frmeinstellungen.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Replaces the routes from the window to its pages by notes in `calls` and does not call the base
// class. The switcher and the toolbar still run for real, but no list is read and no dialog opens
// through these routes.
class RecordingPB : public frmPB {
public:
    QStringList calls;
    // What the handset is taken to answer about the prefixes. While it is empty the check below
    // returns false.
    QString vorwahlReply;
    void AtListButton(int context, const QString& key) override {
        calls << QStringLiteral("AtList %1 %2").arg(context).arg(key);
    }
    void OpenBackupMenu(int context) override { calls << QStringLiteral("Open %1").arg(context); }
    void VcfButton(const QString& key) override { calls << QStringLiteral("Vcf ") + key; }
    void ExportList(int context) override { calls << QStringLiteral("Export %1").arg(context); }
    void ImportMenu(int context) override { calls << QStringLiteral("Import %1").arg(context); }
    // True only for a reply that is not empty. With "0,49,89,0" the window goes on to
    // ShowVorwahlDialog(), without a reply it stops after this note.
    bool CheckVorwahlSettings(QString& reply) override {
        calls << QStringLiteral("CheckVorwahl");
        reply = vorwahlReply;
        return !reply.isEmpty();
    }
    // Also notes whether the window is visible at the moment of the call, which can no longer be
    // seen once the click has returned.
    void ShowVorwahlDialog(const QString& reply) override {
        calls << QStringLiteral("Vorwahl ") + reply + (isVisible() ? " shown" : " hidden");
    }
    void FFSMemAct() override { calls << QStringLiteral("FFSMemAct"); }
    void FfsListRefresh() override { calls << QStringLiteral("FfsListRefresh"); }
};

// Writes the tree as one line: a dash for each level, a plus behind an open node with children,
// bars between the nodes. A phone book holding the prefixes gives
// "Telefon+|-Telefonbuch+|--Vorwahlen".
QString treeText(const QTreeWidget* tree) {
    QStringList out;
    // A std::function that captures itself by reference, so that the lambda can call itself for
    // the children.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out << QString(depth, QLatin1Char('-')) + item->text(0) +
                   (item->childCount() && item->isExpanded() ? QStringLiteral("+") : QString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out.join(QLatin1Char('|'));
}

// Lists the keys in the order of ToolbarKeys(). "help" is left out, so a page without functions
// gives an empty string.
QString enabledButtons(const frmPB& w) {
    QStringList on;
    for (const QString& key : frmPB::ToolbarKeys())
        if (key != QLatin1String("help") && w.tlbButton(key)->isEnabled())
            on << key;
    return on.join(QLatin1Char(','));
}

QStringList comboItems(const QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// The key lies in the first column under the role after Qt::UserRole. Without a current node the
// result is an empty string.
QString nodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, Qt::UserRole + 1).toString() : QString();
}

// Any word other than "yes" and "no" gives OK, so a misspelt answer is not noticed here.
MsgBox::Result answerOf(const QString& a) {
    if (a == QLatin1String("yes"))
        return MsgBox::Result::Yes;
    if (a == QLatin1String("no"))
        return MsgBox::Result::No;
    return MsgBox::Result::Ok;
}

// Watches for the next modal window: notes its class and what `inspect` reads from it, then
// closes it.
struct ModalWatcher {
    std::function<QString(QWidget*)> inspect;
    QString className;
    QString seen;
    bool mainVisible = false;
    QTimer timer;
    // A modal dialog blocks the test function in its own event loop, where this timer still fires.
    // The watcher therefore has to exist before the click that opens the window.
    explicit ModalWatcher(std::function<QString(QWidget*)> f = {}) : inspect(std::move(f)) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // While no modal window is up, or it is not visible yet, the timer just tries again 5
            // ms later.
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible())
                return;
            // Stopped at the first window found, so one watcher closes one window. A test that
            // expects a second one needs a second watcher.
            timer.stop();
            className = QString::fromLatin1(m->metaObject()->className());
            // Read before the window is closed, while its fields still exist and hold what the
            // user would see.
            if (inspect)
                seen = inspect(m);
            if (auto* d = qobject_cast<QDialog*>(m))
                d->reject();
            else
                m->close();
        });
        timer.start();
    }
};

// Returns the first visible menu below the window, or null. It can be asked after a click because
// the menus pop up without blocking the test.
QMenu* shownMenu(const frmPB& w) {
    for (QMenu* m : w.findChildren<QMenu*>())
        if (m->isVisible())
            return m;
    return nullptr;
}

QString columnCaptions(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out.join(QLatin1Char(','));
}

// A vCard with the given last name, the first name "Vor" and a mobile number. Its lines end in
// CRLF, as the format wants.
QByteArray card(const QByteArray& last) {
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + last + ";Vor\r\nTEL;CELL:0170\r\nEND:VCARD\r\n";
}

// Clicks the button itself and does not trigger its action, so a disabled button is noticed. A
// failed check ends this helper but not the test that called it.
void clickButton(frmPB& w, const QString& key) {
    QWidget* button = w.tlb->widgetForAction(w.tlbButton(key));
    QVERIFY2(button && button->isEnabled(), qPrintable(key));
    QTest::mouseClick(button, Qt::LeftButton);
}

const QString kTBQuestion = QStringLiteral(
    "Es wurden Änderungen am Telefonbuch vorgenommen, diese wurden jedoch noch nicht durch die "
    "Funktion \"Schreiben\" übernommen.\r\n\r\nTrotzdem fortfahren?");
const QString kNEQuestion = QStringLiteral(
    "Es wurden Änderungen an der Providerliste vorgenommen, diese wurden jedoch noch nicht durch "
    "die Funktion \"Schreiben\" übernommen.\r\n\r\nTrotzdem fortfahren?");

// One click on a navigation node: the state before it, and what it must lead to.
struct NavCase {
    // The rows name their fields with designated initializers, which must keep the order of
    // declaration; a new field belongs at the place where the rows will name it.
    int type = 0;
    // These clicks may ask questions too, and they use up the first of the `answers`.
    QString before = {}; // nodes clicked first, comma-separated
    bool tbChanged = false;
    bool neChanged = false;
    bool warnings = true;
    QString answers = {}; // boxes answered in order
    bool refuseConnect = false;
    QString node = {}; // the node clicked
    // When set, `node` is not clicked at all. The keys go to the tree, so `before` has to end with
    // a click that gives it the focus.
    QString keys = {}; // instead of the click: keys pressed in the tree, comma-separated
    // Expected:
    QString question = {}; // the Yes/No question asked, "" none
    QString frame = {};    // the page in front
    QString selected = {}; // the node selected
    // Not the same as `frame`: some nodes change the page in front and keep this value, as the
    // ringtones do, and the question on leaving follows it.
    int page = 0;
    int context = 0;
    QString buttons = {}; // enabled toolbar buttons
    bool reminder = false;
    QString calls = {};
    QString wire = {}; // the node's session and status commands
};

} // namespace

// Stands outside the unnamed namespace because the macro specializes a Qt template and has to be
// used at global scope. Without it the rows could not carry a NavCase.
Q_DECLARE_METATYPE(NavCase)

class TestFrmPB : public QObject {
    Q_OBJECT

private slots:
    // The two flags and the settings window are shared by the whole program, so a row must not
    // leave them to the next. Asking isLoaded() first avoids calling instance() when no settings
    // window was used.
    void cleanup() {
        blnTBChanged = false;
        blnNEChanged = false;
        if (frmEinstellungen::isLoaded())
            frmEinstellungen::instance().hide();
    }

    void treeAndCaption_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("tree");
        // The end of the tree is the same for each type; only the children of "Telefon" differ.
        const QString tail = QStringLiteral("|Korvo Einstellungen|Sponsoren+|-Pellora|-Brenvale|"
                                            "Bluetooth Hinweis");
        QTest::newRow("type 1") << 1 << "Telefon+|-Telefonbuch|-Provider|-Diverses" + tail;
        // Types 2 to 4 have ringtones beside phone book and provider list. Types 5 and 6 have the
        // file system instead of both, type 7 neither, and from 8 on the phone book also holds the
        // prefixes.
        for (int type : {2, 3, 4})
            QTest::addRow("type %d", type)
                << type << "Telefon+|-Telefonbuch|-Provider|-Klingeltöne|-Diverses" + tail;
        for (int type : {5, 6})
            QTest::addRow("type %d", type)
                << type << "Telefon+|-Telefonbuch|-Dateisystem|-Diverses" + tail;
        QTest::newRow("type 7") << 7 << "Telefon+|-Telefonbuch|-Diverses" + tail;
        for (int type = 8; type <= 13; ++type)
            QTest::addRow("type %d", type)
                << type << "Telefon+|-Telefonbuch+|--Vorwahlen|-Dateisystem|-Diverses" + tail;
    }
    void treeAndCaption() {
        QFETCH(int, type);
        // The environment is declared before the window, so the window is destroyed first and its
        // simulated handset and port are still there.
        MainWindowEnv env(SimOfType(type));
        RecordingPB w;
        start(w);
        QTEST(treeText(w.tvwNavi), "tree");
        QCOMPARE(
            w.windowTitle(),
            QStringLiteral("Korvo v1.9.5 -  Siemens Gigaset & OpenScape Telefon Verwaltungstool"));
        // The window starts on the sponsor page, which has the page value 3 and no toolbar
        // function except help.
        QCOMPARE(w.stkPages->currentWidget(), static_cast<QWidget*>(w.fraAd));
        QCOMPARE(w.CurrentPage(), 3);
        QCOMPARE(enabledButtons(w), QString());
        QVERIFY(w.tlbButton(QStringLiteral("help"))->isEnabled());
        QCOMPARE(nodeKey(w.tvwNavi->currentItem()), QStringLiteral("SPONSOR"));
        QCOMPARE(comboItems(w.cmbWralVol), QStringList({"1", "2", "3", "4", "5", "ansteigend"}));
        // Only types 2 to 4 read melodies at the start. The others must not send the list command
        // even once.
        const bool ringtones = type >= 2 && type <= 4;
        QCOMPARE(env.commands(QStringLiteral("AT^WFFO")).size(), ringtones ? 1 : 0);
        QCOMPARE(env.violations, QStringList());
        QVERIFY(w.isEnabled());
    }

    // Types 2-4 read the melody list and the four assignments once the window shows; the
    // window takes no input meanwhile, and filling the combos sends nothing.
    void startReadsRingtones_data() {
        // The three types ask for the same list with different arguments; the four assignment
        // reads that follow are alike.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("listCommand");
        QTest::newRow("type 2") << 2 << "AT^WFFO=\"MEL\"";
        QTest::newRow("type 3") << 3 << "AT^WFFO=\"0\"";
        QTest::newRow("type 4") << 4 << "AT^WFFO=\"3\"";
    }
    void startReadsRingtones() {
        QFETCH(int, type);
        QFETCH(QString, listCommand);
        MainWindowEnv env(SimOfType(type));
        RecordingPB w;
        // Takes the window's state each time the handset transmits. Looking after the start would
        // be too late, since the window is enabled again by then.
        QList<bool> enabledAtCommand;
        connect(&env.handset, &SimHandset::transmit, &w,
                [&] { enabledAtCommand << w.isEnabled(); });
        start(w);
        // Compares the full list of commands in their order. A combo that wrote its value back to
        // the handset while being filled would add a command here.
        QCOMPARE(env.commands(),
                 QStringList({listCommand, "AT^WREX?", "AT^WRIN?", "AT^WRAP?", "AT^WRAL?"}));
        // Needed because an empty list would pass the next check without a single sample.
        QVERIFY(!enabledAtCommand.isEmpty());
        QVERIFY(!enabledAtCommand.contains(true));
        QVERIFY(w.isEnabled());
        QCOMPARE(w.cmbWrexID->count(), 13);
        QCOMPARE(w.cmbWrexID->currentText(), QStringLiteral("Melodie 3"));
        QCOMPARE(w.cmbWrapID->currentText(), QStringLiteral("Jingle"));
        QCOMPARE(w.cmbWrapVol->currentText(), QStringLiteral("ansteigend"));
        QCOMPARE(w.LvwSounds->topLevelItemCount(), 3);
        QCOMPARE(w.sta->text(), QStringLiteral("Bereit."));
        // The guard has to be off again after the filling.
        QVERIFY(!w.mblnNoCmbChange);
    }

    void navigation_data() {
        QTest::addColumn<NavCase>("c");
        // The buttons of the phone book and provider lists. The vCard list below has "refresh"
        // where this one has "read" and "write".
        const QString list = QStringLiteral("read,write,new,edit,delete,open,save,export,import");
        const QString vcf = QStringLiteral("new,edit,delete,refresh,open,save,export,import");
        // clang-format off
        QTest::newRow("1: phone book, first visit reads")
            << NavCase{.type = 1, .node = "TB", .frame = "fraPBTB", .selected = "TB", .page = 1,
                       .context = 1, .buttons = list, .calls = "AtList 1 read"};
        // The flag shows the reminder but does not stop the first visit from reading the list.
        QTest::newRow("1: phone book changed shows the reminder")
            << NavCase{.type = 1, .tbChanged = true, .node = "TB", .frame = "fraPBTB",
                       .selected = "TB", .page = 1, .context = 1, .buttons = list, .reminder = true,
                       .calls = "AtList 1 read"};
        // After "No" the phone book is in front and selected again. The calls are cleared before
        // the click, so the read noted here is a second one, made on returning to that page.
        QTest::newRow("3: provider from changed phone book, No")
            << NavCase{.type = 3, .before = "TB", .tbChanged = true, .answers = "no", .node = "NE",
                       .question = kTBQuestion, .frame = "fraPBTB", .selected = "TB", .page = 1,
                       .context = 1, .buttons = list, .reminder = true, .calls = "AtList 1 read"};
        // After "Yes" the switch goes through: the provider list is read and the reminder is gone,
        // since it belongs to the changed phone book.
        QTest::newRow("3: provider from changed phone book, Yes")
            << NavCase{.type = 3, .before = "TB", .tbChanged = true, .answers = "yes", .node = "NE",
                       .question = kTBQuestion, .frame = "fraPBNE", .selected = "NE", .page = 2,
                       .context = 2, .buttons = list, .calls = "AtList 2 read"};
        // The flag is set as in the rows before, but with the warnings switched off the page
        // changes at once and no answer is needed.
        QTest::newRow("3: warnings off ask nothing")
            << NavCase{.type = 3, .before = "TB", .tbChanged = true, .warnings = false,
                       .node = "NE", .frame = "fraPBNE", .selected = "NE", .page = 2, .context = 2,
                       .buttons = list, .calls = "AtList 2 read"};
        // The question depends on the page being left, not on the flags alone: coming from the
        // provider list, the changed phone book is not mentioned.
        QTest::newRow("3: both changed, provider page to status asks only the provider question")
            << NavCase{.type = 3, .before = "NE", .tbChanged = true, .neChanged = true,
                       .answers = "yes", .node = "DIV", .question = kNEQuestion, .frame = "fraDIV",
                       .selected = "DIV", .page = 4, .context = 0, .buttons = "refresh",
                       .wire = "AT+CGMI"};
        // The ringtone page sets the context to 5 but leaves the page value at 1, so for the
        // switcher the phone book has not been left yet.
        QTest::newRow("3: ringtones keep the page value and the reminder")
            << NavCase{.type = 3, .before = "TB", .tbChanged = true, .answers = "yes",
                       .node = "SOUND", .question = kTBQuestion, .frame = "fraSounds",
                       .selected = "SOUND", .page = 1, .context = 5, .buttons = "refresh",
                       .reminder = true};
        // Follows from the row above. The first "yes" is used up on the way to the ringtones, and
        // as the page value is still 1, going on to the provider list asks the phone book question
        // once more.
        QTest::newRow("3: ringtones then provider asks again")
            << NavCase{.type = 3, .before = "TB,SOUND", .tbChanged = true, .answers = "yes,yes",
                       .node = "NE", .question = kTBQuestion, .frame = "fraPBNE", .selected = "NE",
                       .page = 2, .context = 2, .buttons = list, .calls = "AtList 2 read"};
        // A sponsor's node is guarded like any other page: "No" brings the phone book back and the
        // banner does not come up.
        QTest::newRow("3: sponsor from changed phone book, No")
            << NavCase{.type = 3, .before = "TB", .tbChanged = true, .answers = "no",
                       .node = "SPONSOR_Pellora", .question = kTBQuestion, .frame = "fraPBTB",
                       .selected = "TB", .page = 1, .context = 1, .buttons = list, .reminder = true,
                       .calls = "AtList 1 read"};
        QTest::newRow("3: status page refreshes")
            << NavCase{.type = 3, .node = "DIV", .frame = "fraDIV", .selected = "DIV", .page = 4,
                       .context = 0, .buttons = "refresh", .wire = "AT+CGMI"};
        // The commands of the first visit are cleared before the last click, so this AT+CGMI
        // proves a second refresh. The list pages differ here: once read, they are not read again
        // on a later visit.
        QTest::newRow("3: status page again refreshes again")
            << NavCase{.type = 3, .before = "DIV,SPONSOR", .node = "DIV", .frame = "fraDIV",
                       .selected = "DIV", .page = 4, .context = 0, .buttons = "refresh",
                       .wire = "AT+CGMI"};
        QTest::newRow("9: vCard phone book, first visit refreshes")
            << NavCase{.type = 9, .node = "TB", .frame = "fraVCF", .selected = "TB", .page = 1,
                       .context = 1, .buttons = vcf, .calls = "Vcf refresh"};
        QTest::newRow("9: file system opens the session")
            << NavCase{.type = 9, .node = "FFS", .frame = "fraFFS", .selected = "FFS", .page = 6,
                       .context = 3, .calls = "FFSMemAct,FfsListRefresh", .wire = "AT^SQWE=3"};
        // With the session already open there is no call and no command, and the folder is not
        // listed again.
        QTest::newRow("9: file system again while open does nothing")
            << NavCase{.type = 9, .before = "FFS", .node = "FFS", .frame = "fraFFS",
                       .selected = "FFS", .page = 6, .context = 3};
        // Closes the session and shows the sponsor page, yet page value and context stay at 6 and
        // 3.
        QTest::newRow("9: Telefon closes the session")
            << NavCase{.type = 9, .before = "FFS", .node = "PHONE", .frame = "fraAd",
                       .selected = "PHONE", .page = 6, .context = 3, .wire = "AT^SQWE=0"};
        // The page value is still 6 from the first visit, but the session is closed. So the
        // session decides whether to connect, not the page value.
        QTest::newRow("9: file system after Telefon opens again")
            << NavCase{.type = 9, .before = "FFS,PHONE", .node = "FFS", .frame = "fraFFS",
                       .selected = "FFS", .page = 6, .context = 3,
                       .calls = "FFSMemAct,FfsListRefresh", .wire = "AT^SQWE=3"};
        // The order on the wire matters: the handset has to be switched back from data mode by
        // AT^SQWE=0 before the first status command is sent.
        QTest::newRow("9: status page after file system")
            << NavCase{.type = 9, .before = "FFS", .node = "DIV", .frame = "fraDIV",
                       .selected = "DIV", .page = 4, .context = 0, .buttons = "refresh",
                       .wire = "AT^SQWE=0,AT+CGMI"};
        // The page comes to the front although the connect failed, but nothing is listed. The mode
        // switched on by AT^SQWE=3 is switched off again by AT^SQWE=0, and one box tells the user.
        QTest::newRow("9: refused connect")
            << NavCase{.type = 9, .answers = "ok", .refuseConnect = true, .node = "FFS",
                       .frame = "fraFFS", .selected = "FFS", .page = 6, .context = 3,
                       .wire = "AT^SQWE=3,AT^SQWE=0"};
        // The arrows move through the tree without opening a node; Return, Enter and Space
        // open the one reached, as a click does.
        QTest::newRow("12: arrows past Vorwahlen to Dateisystem open nothing")
            << NavCase{.type = 12, .before = "TB", .keys = "Down,Down", .frame = "fraVCF",
                       .selected = "FFS", .page = 1, .context = 1, .buttons = vcf};
        // Opened from the phone book, the context stays 1 and its buttons stay enabled, where the
        // rows that come from the start page have 3 and none. The main toolbar is hidden on this
        // page in both cases.
        QTest::newRow("12: arrows past Vorwahlen, Return opens Dateisystem")
            << NavCase{.type = 12, .before = "TB", .keys = "Down,Down,Return", .frame = "fraFFS",
                       .selected = "FFS", .page = 6, .context = 1, .buttons = vcf,
                       .calls = "FFSMemAct,FfsListRefresh", .wire = "AT^SQWE=3"};
        // From the phone book the keys pass the prefixes, reach the file system and step back up.
        // Enter then asks for the prefixes; without a reply no dialog follows and the vCard page
        // stays in front.
        QTest::newRow("12: arrows back to Vorwahlen, Enter opens it")
            << NavCase{.type = 12, .before = "TB", .keys = "Down,Down,Up,Enter", .frame = "fraVCF",
                       .selected = "VW", .page = 1, .context = 1, .buttons = vcf,
                       .calls = "CheckVorwahl"};
        // The way leads from the phone book past the provider list to the ringtones. With a single
        // answer queued, a question asked along the way would leave none for Space.
        QTest::newRow("3: arrows past changed lists ask nothing, Space asks once")
            << NavCase{.type = 3, .before = "TB", .tbChanged = true, .answers = "yes",
                       .keys = "Down,Down,Space", .question = kTBQuestion, .frame = "fraSounds",
                       .selected = "SOUND", .page = 1, .context = 5, .buttons = "refresh",
                       .reminder = true};
        // The refusal is for one connect and is used up by the first visit, together with the OK.
        // The second click finds no open session, tries again and gets through.
        QTest::newRow("9: file system after a refused connect tries again")
            << NavCase{.type = 9, .before = "FFS", .answers = "ok", .refuseConnect = true,
                       .node = "FFS", .frame = "fraFFS", .selected = "FFS", .page = 6, .context = 3,
                       .calls = "FFSMemAct,FfsListRefresh", .wire = "AT^SQWE=3"};
        // clang-format on
    }

    void navigation() {
        QFETCH(NavCase, c);

        ObexSimConfig obexCfg;
        // Makes the simulated server refuse a CONNECT, opcode 0x80, with the response 0xC3. The
        // last row of the table shows that a further attempt is accepted.
        if (c.refuseConnect)
            obexCfg.refusals << ObexRefusal{0x80, QString(), 1, 1, 0xC3};
        MainWindowEnv env(SimOfType(c.type), obexCfg);
        frmEinstellungen::instance().chkSwWarnung->setChecked(c.warnings);
        // Set before the window exists, so that the check after the start shows the clearing. They
        // are set once more below, because the start has just taken them back.
        blnTBChanged = c.tbChanged;
        blnNEChanged = c.neChanged;
        RecordingPB w;
        start(w);
        // The start clears the flags: a new window has empty lists.
        QVERIFY(!blnTBChanged && !blnNEChanged);
        blnTBChanged = c.tbChanged;
        blnNEChanged = c.neChanged;
        // All answers are queued before the first click, since the clicks in `before` may already
        // ask something.
        for (const QString& a : c.answers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            env.boxes.answer(answerOf(a));
        for (const QString& key : c.before.split(QLatin1Char(','), Qt::SkipEmptyParts))
            clickNode(w, key);
        // From here on only the tested click or keys count: calls, boxes and commands of the way
        // there are set aside.
        w.calls.clear();
        const int boxesBefore = static_cast<int>(env.boxes.shown().size());
        env.handset.clearRecords();

        if (c.keys.isEmpty()) {
            clickNode(w, c.node);
        } else {
            // A window that is not active has no focus widget, so the keyboard rows have to wait
            // for it before they check the tree's focus.
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QCOMPARE(QApplication::focusWidget(), w.tvwNavi); // by the click before
            // Each name such as "Down" or "Return" is turned into a key by QKeySequence, whose
            // first entry holds the key code.
            for (const QString& key : c.keys.split(QLatin1Char(',')))
                QTest::keyClick(w.tvwNavi,
                                QKeySequence::fromString(key, QKeySequence::PortableText)[0].key());
        }

        // An answer left over means that an expected box did not appear.
        QCOMPARE(env.boxes.pending(), 0);
        const auto& shown = env.boxes.shown();
        QString asked;
        // Looks at the boxes of the last step only and takes those with Yes and No. The plain
        // notice of a refused connect is therefore not taken for a question.
        for (size_t i = boxesBefore; i < shown.size(); ++i)
            if (shown[i].buttons == MsgBox::Buttons::YesNo)
                asked = shown[i].text;
        QCOMPARE(asked, c.question);
        QCOMPARE(w.stkPages->currentWidget()->objectName(), c.frame);
        QCOMPARE(nodeKey(w.tvwNavi->currentItem()), c.selected);
        QCOMPARE(w.CurrentPage(), c.page);
        QCOMPARE(w.TlbContext(), c.context);
        QCOMPARE(enabledButtons(w), c.buttons);
        // isHidden() tells whether the reminder itself was hidden. isVisible() would also be false
        // when merely a parent is not shown.
        QCOMPARE(!w.fraSaveReminder->isHidden(), c.reminder);
        QCOMPARE(w.calls.join(QLatin1Char(',')), c.calls);
        QStringList wire;
        // A status refresh sends several commands, and AT+CGMI stands for the whole run. The
        // loop's `c` hides the row's only inside the loop; the comparison after it uses the row
        // again.
        for (const QString& c : env.handset.commands())
            if (c.startsWith(QLatin1String("AT^SQWE")) || c == QLatin1String("AT+CGMI"))
                wire << c;
        QCOMPARE(wire.join(QLatin1Char(',')), c.wire);
        QCOMPARE(w.tlb->isHidden(), w.stkPages->currentWidget() == static_cast<QWidget*>(w.fraFFS));
        // The two hints exclude each other and follow the session, whichever page is in front: the
        // reminder to close while it is open, the other one while it is not.
        const bool open = w.Mmc->IsOnline() == 1;
        QCOMPARE(!w.fraFFScloseReminder->isHidden(), open);
        QCOMPARE(!w.fraHinweisTelNichtInMenu->isHidden(), !open);
        QVERIFY(w.isEnabled());
        QCOMPARE(env.violations, QStringList());
    }

    // The keyboard opens like the mouse: each Return runs the switcher once, a move by the
    // arrows not at all.
    void keyboardSelectsOnce() {
        MainWindowEnv env(SimOfType(3));
        RecordingPB w;
        start(w);
        clickNode(w, QStringLiteral("SOUND"));
        QCOMPARE(w.stkPages->currentWidget(), static_cast<QWidget*>(w.fraSounds));
        env.handset.clearRecords();
        // The selection moves on to the status page while the ringtones stay in front; the two
        // differ until a key opens the node.
        QTest::keyClick(w.tvwNavi, Qt::Key_Down);
        QCOMPARE(nodeKey(w.tvwNavi->currentItem()), QStringLiteral("DIV"));
        QCOMPARE(w.stkPages->currentWidget(), static_cast<QWidget*>(w.fraSounds));
        QTest::keyClick(w.tvwNavi, Qt::Key_Return);
        // A slow machine may repeat a command after a time-out: a refresh is a run of them.
        const auto refreshes = [&env] {
            int runs = 0;
            QString previous;
            for (const QString& c : env.commands()) {
                // Neighbouring repeats count once: AT+CGMI, AT+CGMI and another command make one
                // run, while AT+CGMI, another command and AT+CGMI make two.
                if (c == QLatin1String("AT+CGMI") && previous != c)
                    ++runs;
                previous = c;
            }
            return runs;
        };
        // The records were cleared once, before the first key. The counts 1, 2 and 3 are therefore
        // running totals, and each step has to add exactly one refresh.
        QCOMPARE(refreshes(), 1);
        // A click on the shown node runs it again; a click on another node runs that once.
        clickNode(w, QStringLiteral("DIV"));
        QCOMPARE(refreshes(), 2);
        clickNode(w, QStringLiteral("SPONSOR"));
        clickNode(w, QStringLiteral("DIV"));
        QCOMPARE(refreshes(), 3);
    }

    // These nodes open a window, a help page or nothing at all, and leave the page in front as it
    // is.
    void nodesWithoutPage_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("vorwahlReply");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<bool>("settingsShown");
        QTest::addColumn<bool>("mainShown");
        QTest::addColumn<QString>("helpPage");
        QTest::newRow("settings") << "SETUP"
                                  << ""
                                  << "" << true << false << "";
        QTest::newRow("bluetooth help") << "BT"
                                        << ""
                                        << "" << false << true << "bluetooth.html";
        QTest::newRow("prefixes without a reply") << "VW"
                                                  << ""
                                                  << "CheckVorwahl" << false << true << "";
        // The dialog's note ends in "hidden" although the window is shown at the end, so the
        // window hides for the dialog and comes back after it.
        QTest::newRow("prefixes with a reply")
            << "VW"
            << "0,49,89,0"
            << "CheckVorwahl,Vorwahl 0,49,89,0 hidden" << false << true << "";
    }
    void nodesWithoutPage() {
        QFETCH(QString, node);
        QFETCH(QString, vorwahlReply);
        MainWindowEnv env(SimOfType(10));
        RecordingPB w;
        // Has to be set before the node is clicked, because the stub hands it out during the
        // click.
        w.vorwahlReply = vorwahlReply;
        start(w);
        w.calls.clear();
        clickNode(w, node);
        QTEST(w.calls.join(QLatin1Char(',')), "calls");
        QTEST(frmEinstellungen::instance().isVisible(), "settingsShown");
        QTEST(w.isVisible(), "mainShown");
        QFETCH(QString, helpPage);
        // The launcher may be given a help page as a URL or as a file, so both lists are read and
        // just the file name is compared. With nothing opened it stays empty.
        QString opened;
        for (const QUrl& url : env.launcher.openedUrls)
            opened = url.fileName();
        for (const QString& file : env.launcher.openedFiles)
            opened = QFileInfo(file).fileName();
        QCOMPARE(opened, helpPage);
        // The sponsor page's value from the start, since none of these nodes switches the page.
        QCOMPARE(w.CurrentPage(), 3);
        QVERIFY(!frmEinstellungen::instance().cmdAbbruch->isHidden() || node != "SETUP");
    }

    // One key can lead to different routes: with the phone book of type 1 "export" goes to
    // ExportList(), with the vCard list of type 9 to VcfButton().
    void toolbarRoutes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("calls");
        QTest::newRow("1 phone book write") << 1 << "TB"
                                            << "write"
                                            << "AtList 1 write";
        QTest::newRow("1 provider delete") << 1 << "NE"
                                           << "delete"
                                           << "AtList 2 delete";
        QTest::newRow("1 phone book open") << 1 << "TB"
                                           << "open"
                                           << "Open 1";
        QTest::newRow("1 provider export") << 1 << "NE"
                                           << "export"
                                           << "Export 2";
        QTest::newRow("1 phone book import") << 1 << "TB"
                                             << "import"
                                             << "Import 1";
        QTest::newRow("9 vCard new") << 9 << "TB"
                                     << "new"
                                     << "Vcf new";
        QTest::newRow("9 vCard export") << 9 << "TB"
                                        << "export"
                                        << "Vcf export";
        QTest::newRow("9 vCard save") << 9 << "TB"
                                      << "save"
                                      << "Vcf save";
    }
    void toolbarRoutes() {
        QFETCH(int, type);
        QFETCH(QString, node);
        QFETCH(QString, key);
        MainWindowEnv env(SimOfType(type));
        RecordingPB w;
        start(w);
        clickNode(w, node);
        // Opening the node has already noted the first read of the list, which does not belong to
        // the button.
        w.calls.clear();
        // The click goes to the toolbar's real button, so a disabled one would note nothing and
        // fail the comparison.
        QWidget* button = w.tlb->widgetForAction(w.tlbButton(key));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTEST(w.calls.join(QLatin1Char(',')), "calls");
    }

    // Without a mouse: Tab walks the enabled toolbar buttons in their order, each showing its
    // focus, and Space or Return on each acts as a click on it does. On the file-system page
    // that is the page's own toolbar.
    void toolbarByKeyboard_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("walk");
        QTest::addColumn<QString>("calls");
        // Includes "help", unlike the string from enabledButtons(), because Tab stops on it as
        // well.
        const QString list =
            QStringLiteral("read,write,new,edit,delete,open,save,export,import,help");
        // Nine calls for ten buttons: "help" goes to the launcher and leaves no note here; the
        // launcher's count at the end covers it.
        const QString listCalls = QStringLiteral(
            "AtList 1 read,AtList 1 write,AtList 1 new,AtList 1 edit,AtList 1 delete,Open 1,"
            "AtList 1 save,Export 1,Import 1");
        const QString vcf = QStringLiteral("new,edit,delete,refresh,open,save,export,import,help");
        // The last entry is "Import 1" and not a Vcf call: import is the one vCard button that
        // uses the route of the other lists.
        const QString vcfCalls = QStringLiteral(
            "Vcf new,Vcf edit,Vcf delete,Vcf refresh,Vcf open,Vcf save,Vcf export,Import 1");
        // The page's routes run for real: the root takes no upload, "save" shows its menu,
        // nothing is selected to delete or show, and the folder is read again.
        const QString ffs = QStringLiteral("open,save,del,show,refresh");
        // "mnuFFSsave" is the menu that "save" pops up; its name is noted right behind the
        // button's.
        const QString ffsCalls =
            QStringLiteral("FFS open,FFS save,mnuFFSsave,FFS del,FFS show,FFS refresh");
        QTest::newRow("1 phone book, Space")
            << 1 << "TB" << int(Qt::Key_Space) << list << listCalls;
        QTest::newRow("1 phone book, Return")
            << 1 << "TB" << int(Qt::Key_Return) << list << listCalls;
        QTest::newRow("9 vCard, Space") << 9 << "TB" << int(Qt::Key_Space) << vcf << vcfCalls;
        QTest::newRow("9 vCard, Enter") << 9 << "TB" << int(Qt::Key_Enter) << vcf << vcfCalls;
        QTest::newRow("9 file system, Space")
            << 9 << "FFS" << int(Qt::Key_Space) << ffs << ffsCalls;
        QTest::newRow("9 file system, Return")
            << 9 << "FFS" << int(Qt::Key_Return) << ffs << ffsCalls;
    }
    void toolbarByKeyboard() {
        QFETCH(int, type);
        QFETCH(QString, node);
        QFETCH(int, key);
        const bool ffs = node == QLatin1String("FFS");
        MainWindowEnv env(SimOfType(type));
        if (ffs)
            env.obex.addDemoContent();
        RecordingPB w;
        start(w);
        clickNode(w, node);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QToolBar* bar = ffs ? w.tlbFFS : w.tlb;
        // The file-system toolbar has no stub that takes notes, so its actions are listened to.
        // What they really do runs as well.
        for (QAction* a : w.tlbFFS->actions())
            connect(a, &QAction::triggered, &w,
                    [&w, a] { w.calls << QStringLiteral("FFS ") + a->objectName(); });
        if (ffs) {
            // The order follows the walk through the toolbar: "open" comes before "del", so its
            // notice takes the OK and the delete question the No.
            env.boxes.answer(MsgBox::Result::Ok); // no upload into the root
            env.boxes.answer(MsgBox::Result::No); // delete nothing
        }
        w.calls.clear();
        QStringList walked;
        // The limit ends the loop when the focus never reaches the toolbar. The walked list is
        // then empty and the comparison below fails, where an open loop would hang.
        for (int tabs = 0; tabs < 60; ++tabs) {
            // Tab goes to whatever has the focus, which after the click is the tree. Stops ahead
            // of the toolbar are passed over, and the first one behind it ends the walk.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
            if (!button || button->parentWidget() != bar) {
                if (!walked.isEmpty())
                    break; // out of the toolbar again
                continue;
            }
            walked << button->defaultAction()->objectName();
            // Asks for the state a style would draw with. The second flag is set once the focus
            // was moved by keyboard, and many styles draw a focus frame only then.
            QStyleOptionToolButton shown;
            shown.initFrom(button);
            QVERIFY(shown.state & QStyle::State_HasFocus);
            QVERIFY(shown.state & QStyle::State_KeyboardFocusChange);
            QTest::keyClick(button, Qt::Key(key));
            if (QMenu* menu = shownMenu(w)) {
                // The menu is noted and closed at once, since an open popup would take the next
                // Tab for itself.
                w.calls << menu->objectName();
                menu->close();
            }
            QVERIFY(w.isEnabled());
        }
        QTEST(walked.join(QLatin1Char(',')), "walk");
        // The window's stubs left the list empty on entering: the re-read filled it.
        if (ffs)
            QVERIFY(w.lvwFFs->topLevelItemCount() > 0);
        QTEST(w.calls.join(QLatin1Char(',')), "calls");
        QCOMPARE(env.boxes.pending(), 0);
        // One page opened where the walk passed "help", none on the file-system page, whose
        // toolbar has no such button.
        QCOMPARE(env.launcher.openedFiles.size() + env.launcher.openedUrls.size(),
                 size_t(walked.contains(QStringLiteral("help")) ? 1 : 0));
    }

    // The real pages behind the window: the first visit of a list page reads it from the
    // handset once; the rows reach the window's lists and the vCard capacity its caption.
    void firstVisitReadsThePage_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("prefix"); // commands on the wire, filtered
        QTest::addColumn<QString>("wire");
        // The prefix keeps just the commands that belong to the list: one that selects it by name
        // and one that follows without an argument.
        QTest::newRow("3 phone book") << 3 << "TB"
                                      << "AT^WSSL"
                                      << "AT^WSSL=\"TB\",AT^WSSL";
        QTest::newRow("3 provider list") << 3 << "NE"
                                         << "AT^WSSL"
                                         << "AT^WSSL=\"NE\",AT^WSSL";
        // "AT^S" covers two commands here. The expected order is the AT^SACO? query, then the data
        // session opened and closed again, so no session stays open behind a vCard list.
        QTest::newRow("12 vCard phone book") << 12 << "TB"
                                             << "AT^S"
                                             << "AT^SACO?,AT^SQWE=3,AT^SQWE=0";
    }
    void firstVisitReadsThePage() {
        QFETCH(int, type);
        QFETCH(QString, node);
        QFETCH(QString, prefix);
        MainWindowEnv env(SimOfType(type));
        // Three cards for the vCard row, where the caption then says "3 belegt". The other rows
        // read the lists that the simulated handset has of its own.
        for (const char* n : {"Abel", "Berg", "Cord"})
            env.obex.phoneBook().addEntry(card(n));
        // The plain window and not the recording one, so that the click goes through to the real
        // page and the handset.
        frmPB w;
        start(w);
        env.handset.clearRecords();
        clickNode(w, node);
        QTEST(env.commands(prefix).join(QLatin1Char(',')), "wire");
        QTreeWidget* list = type == 12 ? w.lvwVCF : node == "TB" ? w.lvwTB : w.lvwNE;
        QCOMPARE(w.stkPages->currentWidget()->objectName(), type == 12     ? "fraVCF"
                                                            : node == "TB" ? "fraPBTB"
                                                                           : "fraPBNE");
        // The expected number comes from the simulator's own store and not from a fixed figure, so
        // the check holds when its sample data changes.
        const int stored = type == 12 ? int(env.obex.phoneBook().entries().size())
                                      : int(env.handset.phoneBook().list(node.toLatin1()).size());
        // Without this an empty store and an empty list would agree and prove nothing.
        QVERIFY(stored > 0);
        QCOMPARE(list->topLevelItemCount(), stored);
        QVERIFY(node == "TB" ? w.blnTBEverRead : w.blnNEEverRead);
        if (type == 12) {
            QCOMPARE(w.fraVCF->title(),
                     QStringLiteral("Telefonbuch - 500 Speicherplätze, 3 belegt"));
            QCOMPARE(w.lblVCFbelegt->text(), QStringLiteral("3"));
            // The columns share the list's width once the page shows.
            QVERIFY(w.lvwVCF->header()->sectionSize(0) > 60);
        }
        QCOMPARE(env.boxes.shown().size(), size_t(0));
        // A later visit reads nothing.
        clickNode(w, QStringLiteral("SPONSOR"));
        // Cleared after the sponsor page, so that the second visit alone is looked at; it must not
        // send one command with this prefix.
        env.handset.clearRecords();
        clickNode(w, node);
        QCOMPARE(env.commands(prefix), QStringList());
        QCOMPARE(env.violations, QStringList());
        QVERIFY(w.isEnabled());
    }

    // A list write from the toolbar: beside each status text in "sta" the bar "prg" counts
    // the rows, the window takes no input, and the bar goes when the write ends.
    void listWriteShowsItsProgress() {
        MainWindowEnv env(SimOfType(3));
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("NE"));
        const int rows = w.lvwNE->topLevelItemCount();
        // With a single row a bar that stood at its end from the beginning would look right too.
        QVERIFY(rows > 1);
        QStringList seen;
        // Slots run in the order they were connected. The expected strings need the window's text
        // and bar to be up to date when this slot reads them, so it is connected after the window
        // is complete.
        connect(w.fraPBNE, &PageList::statusText, this, [&](const QString& text) {
            if (text.startsWith(QLatin1String("Schreibe")))
                seen << w.sta->text() + QLatin1Char(' ') + QString::number(w.prg->value()) +
                            QLatin1Char('/') + QString::number(w.prg->maximum()) +
                            (w.prg->isHidden() ? QLatin1String(" hidden") : QLatin1String("")) +
                            (w.isEnabled() ? QLatin1String("") : QLatin1String(" busy"));
        });
        QTest::mouseClick(w.tlb->widgetForAction(w.tlbButton(QStringLiteral("write"))),
                          Qt::LeftButton);
        // One entry for each row, none missing or doubled. With three rows the first is "Schreibe
        // Provider...(1 von 3) 1/3 busy" and the last ends in "3/3 busy".
        QStringList expected;
        for (int i = 1; i <= rows; ++i)
            expected << QStringLiteral("Schreibe Provider...(%1 von %2) %1/%2 busy")
                            .arg(QString::number(i), QString::number(rows));
        QCOMPARE(seen, expected);
        QVERIFY(w.prg->isHidden());
        QVERIFY(w.isEnabled());
        QCOMPARE(env.violations, QStringList());
    }

    // Entering the file-system page opens the session and lists the handset's folder through
    // the real page; leaving closes the data channel.
    void fileSystemPageListsTheFolder() {
        MainWindowEnv env(SimOfType(12));
        // The folder needs content before the page opens, as it is listed on entering.
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        env.handset.clearRecords();
        clickNode(w, QStringLiteral("FFS"));
        QCOMPARE(w.stkPages->currentWidget(), static_cast<QWidget*>(w.fraFFS));
        QCOMPARE(w.Mmc->IsOnline(), 1);
        QVERIFY(!w.fraFFScloseReminder->isHidden());
        QStringList names;
        for (int i = 0; i < w.lvwFFs->topLevelItemCount(); ++i)
            names << w.lvwFFs->topLevelItem(i)->text(0);
        QVERIFY2(names.contains(QStringLiteral("Pictures")), qPrintable(names.join(',')));
        QVERIFY(w.isEnabled());
        clickNode(w, QStringLiteral("DIV"));
        // Leaving is checked on both sides: the client no longer counts as online, and the handset
        // has really received the command that ends the data mode.
        QVERIFY(w.Mmc->IsOnline() != 1);
        QVERIFY(env.handset.commands().contains(QStringLiteral("AT^SQWE=0")));
        QVERIFY(w.fraFFScloseReminder->isHidden());
        QCOMPARE(env.violations, QStringList());
    }

    // Toolbar buttons reach the page's routes: the handset, a dialog, a question or a menu.
    void toolbarReachesThePage_data() {
        // Each row expects one kind of effect, in `shown`, `box` or `command`, and leaves the
        // other fields empty.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("selected");    // rows selected first
        QTest::addColumn<QString>("shown");   // modal window class or popup menu name
        QTest::addColumn<QString>("box");     // start of the message shown
        QTest::addColumn<QString>("command"); // a command the route sends
        QTest::newRow("3 phone book write") << 3 << "TB"
                                            << "write" << 0 << ""
                                            << ""
                                            << "AT^WSWE";
        QTest::newRow("3 phone book new") << 3 << "TB"
                                          << "new" << 0 << "frmTBentry"
                                          << ""
                                          << "";
        QTest::newRow("3 phone book open") << 3 << "TB"
                                           << "open" << 0 << "mnuOpen"
                                           << ""
                                           << "";
        QTest::newRow("3 provider edit") << 3 << "NE"
                                         << "edit" << 1 << "frmNEentry"
                                         << ""
                                         << "";
        // The text starts with the number of selected rows. It ends in a question mark, so the
        // test answers it with No and nothing is deleted.
        QTest::newRow("3 provider delete") << 3 << "NE"
                                           << "delete" << 2 << ""
                                           << "2 Einträge wirklich löschen?"
                                           << "";
        QTest::newRow("12 vCard new") << 12 << "TB"
                                      << "new" << 0 << "frmVCFneu"
                                      << ""
                                      << "";
        QTest::newRow("12 vCard edit") << 12 << "TB"
                                       << "edit" << 1 << "frmVCFneu"
                                       << ""
                                       << "";
        QTest::newRow("12 vCard open refuses")
            << 12 << "TB"
            << "open" << 0 << ""
            << "Diese Funktion wird für das angeschlossene Telefon nicht unterstützt."
            << "";
        QTest::newRow("12 vCard refresh reads again") << 12 << "TB"
                                                      << "refresh" << 0 << ""
                                                      << ""
                                                      << "AT^SQWE=3";
    }
    void toolbarReachesThePage() {
        QFETCH(int, type);
        QFETCH(QString, node);
        QFETCH(QString, key);
        QFETCH(int, selected);
        QFETCH(QString, shown);
        QFETCH(QString, box);
        QFETCH(QString, command);
        MainWindowEnv env(SimOfType(type));
        for (const char* n : {"Abel", "Berg", "Cord"})
            env.obex.phoneBook().addEntry(card(n));
        frmPB w;
        start(w);
        clickNode(w, node);
        QTreeWidget* list = type == 12 ? w.lvwVCF : node == "TB" ? w.lvwTB : w.lvwNE;
        for (int i = 0; i < selected; ++i)
            list->topLevelItem(i)->setSelected(true);
        // A current row is set as well as the selected ones. NoUpdate keeps the selection as it
        // is; otherwise making the first row current would leave one row selected and change the
        // number in the delete question.
        if (selected)
            list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        // The opening of the page comes before this count, so a box shown there is not taken for
        // the button's.
        const size_t boxesBefore = env.boxes.shown().size();
        if (!box.isEmpty())
            env.boxes.answer(box.endsWith('?') ? MsgBox::Result::No : MsgBox::Result::Ok);
        env.handset.clearRecords();
        // Has to run before the click: a modal dialog keeps the click from returning until the
        // watcher has closed it.
        ModalWatcher modal;
        clickButton(w, key);
        QString seen = modal.className;
        // A route opens either a dialog, which the watcher has already closed, or a menu, which is
        // still open and is closed here.
        if (QMenu* menu = shownMenu(w)) {
            seen = menu->objectName();
            menu->close();
        }
        QCOMPARE(seen, shown);
        QStringList texts;
        for (size_t i = boxesBefore; i < env.boxes.shown().size(); ++i)
            texts << env.boxes.shown()[i].text;
        QCOMPARE(texts.isEmpty() ? QString() : texts.first().left(box.size()), box);
        if (!command.isEmpty())
            QVERIFY2(!env.commands(command).isEmpty(), qPrintable(command));
        // After the write the handset must hold as many entries as the list shows.
        if (key == "write")
            QCOMPARE(int(env.handset.phoneBook().list("TB").size()), w.lvwTB->topLevelItemCount());
        QCOMPARE(env.violations, QStringList());
        QVERIFY(w.isEnabled());
    }

    // "Vorwahlen" asks the handset; a reply opens the prefix dialog with the main window
    // hidden, which shows again afterwards.
    void prefixNodeOpensTheDialog_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("dialog");
        // Made of the dialog's class, its four fields and the state of the main window while the
        // dialog was up.
        QTest::newRow("handset answers") << false << "frmVorwahl 00,49,0,30 main hidden";
        QTest::newRow("handset refuses") << true << "";
    }
    void prefixNodeOpensTheDialog() {
        QFETCH(bool, silent);
        SimConfig cfg = SimOfType(12);
        MainWindowEnv env(cfg);
        frmPB w;
        start(w);
        if (silent) {
            // Set after the start, so the window opens without trouble and the fault hits only the
            // prefix query. The count is high enough that repeated tries fail as well.
            env.handset.config().errorTimes = 100;
            env.handset.config().faultsOnlyFor = "AT^SACO";
            for (int i = 0; i < 10; ++i)
                env.boxes.answer(MsgBox::Result::Ok);
        }
        env.handset.clearRecords();
        // The watcher reads the dialog while it is open; after the click it would be too late for
        // both the fields and the hidden main window.
        ModalWatcher modal([&w](QWidget* m) {
            QStringList fields;
            for (QLineEdit* t : static_cast<frmVorwahl*>(m)->txtVw)
                fields << t->text();
            return fields.join(',') + (w.isVisible() ? " main shown" : " main hidden");
        });
        clickNode(w, QStringLiteral("VW"));
        // Without a window both parts are empty, and so is the expected text of the refusing
        // handset.
        QTEST(modal.className.isEmpty() ? QString() : modal.className + " " + modal.seen, "dialog");
        QVERIFY(!env.commands(QStringLiteral("AT^SACO?")).isEmpty());
        QVERIFY(w.isVisible());
        QVERIFY(w.isEnabled());
    }

    // "Export" opens the export window for the page's list; the vCard list never offers
    // its LUID column.
    void exportOpensTheWindowForTheList_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("columns");
        QTest::newRow("3 phone book") << 3 << "TB"
                                      << "Name,Nummer,Jahrestag,Erinnerung,VIP,Sound";
        QTest::newRow("3 provider list") << 3 << "NE"
                                         << "Name,Nummer";
        // The list itself has one more column, number 7, which layout() also expects to stay
        // hidden.
        QTest::newRow("12 vCard phone book")
            << 12 << "TB"
            << "Nachname,Vorname,Telefon,Tel. (Mobil),Tel. (Büro),Email,Jahrestag";
    }
    void exportOpensTheWindowForTheList() {
        QFETCH(int, type);
        QFETCH(QString, node);
        MainWindowEnv env(SimOfType(type));
        frmPB w;
        start(w);
        clickNode(w, node);
        // The cast relies on the export window being the first modal window to appear; its class
        // is checked after the click.
        ModalWatcher modal(
            [](QWidget* m) { return columnCaptions(static_cast<frmExport*>(m)->lvwCols); });
        clickButton(w, QStringLiteral("export"));
        QCOMPARE(modal.className, QStringLiteral("frmExport"));
        QTEST(modal.seen, "columns");
        QVERIFY(w.isEnabled());
    }

    // "Import" pops up the page's menu; a source opens the import window a moment later,
    // with the page's list as destination. A list whose read failed is read first.
    void importMenuOpensTheWindow_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("firstReadFails");
        QTest::addColumn<QString>("menu");
        // The position in the popup menu: 0 is the file, 2 the cancel entry.
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("window"); // "" none, else the destination ticked
        // The expected boxes are compared by their first line, joined with bars, so these texts
        // hold no more than that line.
        const QString failed = QStringLiteral("Fehler beim Zugriff auf das Telefon");
        const QString unread =
            QStringLiteral("Das Telefonbuch wurde bisher noch nicht eingelesen.");
        QTest::newRow("3 phone book, file") << 3 << "TB" << false << "mnuImport_TB" << 0 << ""
                                            << "Telefonbuch";
        QTest::newRow("3 phone book, cancel") << 3 << "TB" << false << "mnuImport_TB" << 2 << ""
                                              << "";
        QTest::newRow("3 provider list, file") << 3 << "NE" << false << "mnuImport_NE" << 0 << ""
                                               << "Providerliste";
        QTest::newRow("12 vCard phone book, file")
            << 12 << "TB" << false << "mnuImport_TB" << 0 << ""
            << "Telefonbuch";
        // Two boxes in this order: the failed read when the page opens, then the notice that the
        // list has not been read. The fault is used up by then, and the import window follows.
        QTest::newRow("3 unread phone book is read first")
            << 3 << "TB" << true << "mnuImport_TB" << 0 << failed + "|" + unread << "Telefonbuch";
    }
    void importMenuOpensTheWindow() {
        QFETCH(int, type);
        QFETCH(QString, node);
        QFETCH(bool, firstReadFails);
        QFETCH(int, item);
        SimConfig cfg = SimOfType(type);
        if (firstReadFails)
            cfg.phoneBook.faults << SimListFault{"AT^WSRE", 1, SimListFault::Kind::Error, 20, {}};
        MainWindowEnv env(cfg);
        // More OKs than the rows need. Which boxes really came is compared at the end, so unused
        // answers do no harm.
        for (int i = 0; i < 3; ++i)
            env.boxes.answer(MsgBox::Result::Ok);
        frmPB w;
        start(w);
        clickNode(w, node);
        // The provider row does not visit the phone book, whose flag says nothing there; it counts
        // as read.
        QCOMPARE(w.blnTBEverRead || node == "NE", !firstReadFails);
        clickButton(w, QStringLiteral("import"));
        QMenu* menu = shownMenu(w);
        QVERIFY(menu);
        QTEST(menu->objectName(), "menu");
        QCOMPARE(menu->title(), node == "TB" ? QStringLiteral("In das &Telefonbuch")
                                             : QStringLiteral("In die &Providerliste"));
        // Notes which destination is ticked, the only thing about the import window that differs
        // between the rows.
        ModalWatcher modal([](QWidget* m) -> QString {
            auto* window = static_cast<frmImportPb*>(m);
            if (window->optDest[0]->isChecked())
                return QStringLiteral("Telefonbuch");
            return window->optDest[1]->isChecked() ? QStringLiteral("Providerliste") : QString();
        });
        menu->actions().at(item)->trigger();
        // Triggering an action by code does not close the menu it belongs to.
        menu->close();
        QFETCH(QString, window);
        if (!window.isEmpty()) {
            // The window is not open yet when trigger() returns, it waits for this timer. The QTRY
            // checks below keep the event loop running, where it opens and the watcher closes it.
            QVERIFY(w.tmrShowfrmImportPbModalDelayed->isActive());
            QTRY_COMPARE(modal.className, QStringLiteral("frmImportPb"));
        }
        // The delayed opening has run (or never started) and its window is closed again.
        QTRY_VERIFY(!w.tmrShowfrmImportPbModalDelayed->isActive());
        // The watcher's window has to be gone before the results are read, also in the cancel row,
        // where none may have come.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(modal.seen, window);
        QStringList texts;
        for (const auto& b : env.boxes.shown())
            texts << b.text.section(QStringLiteral("\r\n"), 0, 0);
        QTEST(texts.join('|'), "boxes");
        QVERIFY(w.isEnabled());
        QCOMPARE(env.violations, QStringList());
    }

    void lostPortIsShownInTheStatusPanel() {
        MainWindowEnv env(SimOfType(3));
        RecordingPB w;
        start(w);
        // The signal is sent by hand while the simulated port stays open, so this covers the way
        // from the signal to the panel and nothing else.
        emit linkEvents().connectionLost(kConnectionLostText);
        QCOMPARE(w.sta->text(), QStringLiteral("Verbindung zum Telefon unterbrochen."));
    }
    void helpButtonOpensStartPage() {
        MainWindowEnv env(SimOfType(1));
        RecordingPB w;
        start(w);
        w.tlbButton(QStringLiteral("help"))->trigger();
        // One page in all, whether it went to the launcher as a file or as a URL.
        QCOMPARE(env.launcher.openedFiles.size() + env.launcher.openedUrls.size(), size_t(1));
    }

    void stop_data() {
        QTest::addColumn<bool>("tbChanged");
        QTest::addColumn<bool>("neChanged");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("closed");
        QTest::newRow("nothing changed") << false << false << "" << 0 << true;
        QTest::newRow("provider list changed, Yes") << false << true << "yes" << 1 << true;
        // The provider list is asked about first, and its "No" ends the matter: the phone book
        // question does not follow, hence one box for two changed lists.
        QTest::newRow("both changed, provider first, No keeps all")
            << true << true << "no" << 1 << false;
        // The second question decides as well. A "Yes" to the first one must not have closed or
        // deleted anything when the second is answered with "No".
        QTest::newRow("both changed, Yes then No") << true << true << "yes,no" << 2 << false;
        QTest::newRow("both changed, Yes and Yes") << true << true << "yes,yes" << 2 << true;
    }
    void stop() {
        QFETCH(bool, tbChanged);
        QFETCH(bool, neChanged);
        QFETCH(QString, answers);
        MainWindowEnv env(SimOfType(9));
        RecordingPB w;
        start(w);
        clickNode(w, QStringLiteral("FFS"));
        QCOMPARE(w.Mmc->IsOnline(), 1);
        // A file left in the temporary folder shows whether the stop cleans up. It must be gone
        // after a real stop and still be there after a refused one.
        QFile temp(env.storage() + QStringLiteral("/config/temp/left.txt"));
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.close();
        // Set after the start, which clears both flags.
        blnTBChanged = tbChanged;
        blnNEChanged = neChanged;
        for (const QString& a : answers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            env.boxes.answer(answerOf(a));
        env.handset.clearRecords();

        w.close();

        QTEST(static_cast<int>(env.boxes.shown().size()), "boxes");
        if (neChanged)
            QVERIFY(env.boxes.shown()[0].text.startsWith(
                QStringLiteral("Es wurden Änderungen an der Providerliste")));
        if (tbChanged && env.boxes.shown().size() == 2)
            QVERIFY(env.boxes.shown()[1].text.endsWith(QStringLiteral(
                "gehen verloren, wenn Sie Korvo beenden.\r\n\r\nTrotzdem beenden?")));
        QFETCH(bool, closed);
        // All or nothing: a stop hides the window, ends the program once, closes the port, removes
        // the temporary file and ends the session. After a "No" none of this has happened, and the
        // user can go on working.
        QCOMPARE(w.isVisible(), !closed);
        QCOMPARE(env.programEnds, closed ? 1 : 0);
        QCOMPARE(env.port.IsOpen(), !closed);
        QCOMPARE(temp.exists(), !closed);
        QCOMPARE(env.commands(QStringLiteral("AT^SQWE=0")).size(), closed ? 1 : 0);
        // The session ends before the port closes: DISCONNECT, the escape, then the switch.
        if (closed) {
            const QByteArray wire = env.handset.receivedBytes();
            QVERIFY(wire.indexOf("+++") >= 0);
            QVERIFY(wire.indexOf("+++") < wire.indexOf("AT^SQWE=0"));
            // The records were cleared just before the close, so the first byte is the start of
            // the DISCONNECT. The cast is needed because char may be signed: the byte 0x81 would
            // be -127 and not equal to 129.
            QVERIFY(static_cast<uchar>(wire.at(0)) == 0x81);
        } else {
            QCOMPARE(w.Mmc->IsOnline(), 1);
        }
    }

    // A close asked for during a handset exchange waits until the exchange is over.
    void closeWaitsForTheOperation() {
        MainWindowEnv env(SimOfType(9));
        RecordingPB w;
        start(w);
        bool requested = false;
        // Connected after the start, so the first transmission comes from the status page's
        // refresh. The flag makes the close a single request, though the handset transmits many
        // times.
        connect(&env.handset, &SimHandset::transmit, &w, [&] {
            if (!requested) {
                requested = true;
                w.close();
            }
        });
        clickNode(w, QStringLiteral("DIV"));
        QVERIFY(requested);
        // A command of the same refresh. It was still sent, so the close request did not cut the
        // exchange short.
        QCOMPARE(env.commands(QStringLiteral("AT+CBC")).size(), 1);
        // The end comes from the event loop once the exchange is over, which may be after the
        // click has returned.
        QTRY_COMPARE(env.programEnds, 1);
        QVERIFY(!w.isVisible());
        QVERIFY(!env.port.IsOpen());
    }

    // The settings dialog closes the window by code: the questions are asked, the program
    // goes on; a No keeps this very window.
    void unloadByCode() {
        MainWindowEnv env(SimOfType(1));
        // The shared instance and not a local window, because unload() works on that one and
        // removes it.
        auto& w = frmPB::instance();
        start(w);
        blnTBChanged = true;
        env.boxes.answer(MsgBox::Result::No);
        frmPB::unload();
        QVERIFY(frmPB::isLoaded());
        // The same address shows that "No" kept the window with its lists and did not replace it
        // by a new one.
        QCOMPARE(&frmPB::instance(), &w);
        env.boxes.answer(MsgBox::Result::Yes);
        frmPB::unload();
        QVERIFY(!frmPB::isLoaded());
        // Differs from close() in stop(): the questions and the closing of the port are the same,
        // but the program's end is not called.
        QCOMPARE(env.programEnds, 0);
        QVERIFY(!env.port.IsOpen());
        // Carries out deletions that are still queued now, while the simulated handset and port
        // exist. The null receiver means the events of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The stored number plus one, wrapped at three, gives the next banner: 1 leads to 2, and 2
    // leads to 3, which is 0 again. A missing key counts as 0 and gives 1.
    void sponsorRotation_data() {
        QTest::addColumn<QString>("stored"); // "" = no key
        QTest::addColumn<int>("banner");
        QTest::newRow("missing") << "" << 1;
        QTest::newRow("0") << "0" << 1;
        QTest::newRow("1") << "1" << 2;
        QTest::newRow("2 wraps") << "2" << 0;
        QTest::newRow("5 by hand") << "5" << 0;
        // -3 + 1 is -2. The expected banner is 2, not the 1 that a non-negative remainder of three
        // would give.
        QTest::newRow("-3 by hand") << "-3" << 2;
        QTest::newRow("no number") << "abc" << 1;
        // Fractions as the desktop writes them.
        QTest::newRow("1.7 rounds to 2 and wraps") << QLocale().toString(1.7) << 0;
        // Rounded before one is added: 0.4 becomes 0 and gives 1, as 1.7 becomes 2 and wraps to 0.
        // The text is made with the current locale, so the decimal sign is the one the desktop
        // uses.
        QTest::newRow("0.4 rounds to 0") << QLocale().toString(0.4) << 1;
        // Too large for an integer. It is treated like the text without a number: both give banner
        // 1.
        QTest::newRow("1e30 beyond any banner counts as missing") << "1e30" << 1;
    }
    void sponsorRotation() {
        QFETCH(QString, stored);
        QFETCH(int, banner);
        MainWindowEnv env(SimOfType(1));
        if (!stored.isEmpty())
            QVERIFY(WriteIniStr(QStringLiteral("Sponsor"), QStringLiteral("LastShown"), stored));
        RecordingPB w;
        start(w);
        QCOMPARE(w.fraAd->shownBanner(), banner);
        // The banner shown is stored at once, as a plain number, so odd stored values such as 5 or
        // 1.7 are replaced at the first start.
        QCOMPARE(ReadIniStr(QStringLiteral("Sponsor"), QStringLiteral("LastShown")),
                 QString::number(banner));
        // The children show their own banner and leave the rotation alone.
        clickNode(w, QStringLiteral("SPONSOR_Pellora"));
        QCOMPARE(w.fraAd->shownBanner(), 0);
        clickNode(w, QStringLiteral("SPONSOR_Brenvale"));
        QCOMPARE(w.fraAd->shownBanner(), 1);
        // Still the number from the start, although two other banners have been on show since.
        QCOMPARE(ReadIniStr(QStringLiteral("Sponsor"), QStringLiteral("LastShown")),
                 QString::number(banner));
        // "Sponsoren" again moves on.
        clickNode(w, QStringLiteral("SPONSOR"));
        // Goes on from the stored banner, not from the one last clicked: after a start with banner
        // 2 it is 0, though banner 1 was in front just before.
        QCOMPARE(w.fraAd->shownBanner(), (banner + 1) % 3);
    }

    void bannerClickOpensSponsorPage_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Pellora") << "SPONSOR_Pellora"
                                 << "https://pellora.example.org"
                                 << "https://pellora.example.org besuchen";
        QTest::newRow("Brenvale") << "SPONSOR_Brenvale"
                                  << "https://brenvale.example.org"
                                  << "https://brenvale.example.org aufrufen";
    }
    void bannerClickOpensSponsorPage() {
        QFETCH(QString, node);
        MainWindowEnv env(SimOfType(1));
        RecordingPB w;
        start(w);
        clickNode(w, node);
        // The label is picked by the number that the page itself reports, so the click lands on
        // the banner in front and not on a hidden one.
        QLabel* banner = w.fraAd->imgAd[w.fraAd->shownBanner()];
        QTEST(banner->toolTip(), "tip");
        QCOMPARE(banner->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(banner, Qt::LeftButton);
        QCOMPARE(env.launcher.openedUrls.size(), size_t(1));
        QTEST(env.launcher.openedUrls[0].toString(), "url");
    }

    void credits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("funShown");
        QTest::addColumn<bool>("marquee");
        // Only the end of the typed text counts, so the keys before the word do not disturb it.
        // Upper and lower case do matter, as the next row shows.
        QTest::newRow("picture window after other keys") << "abcMulbo?" << true << false;
        QTest::newRow("other case does nothing") << "mulbo?" << false << false;
        QTest::newRow("marquee") << "xTervi?" << false << true;
        // One more key after the word stops the marquee and leaves an empty window title, which
        // the last check looks at.
        QTest::newRow("a key stops the marquee") << "Tervi?a" << false << false;
    }
    void credits() {
        QFETCH(QString, typed);
        QFETCH(bool, funShown);
        QFETCH(bool, marquee);
        MainWindowEnv env(SimOfType(1));
        RecordingPB w;
        start(w);
        w.setFocus();
        QTest::keyClicks(&w, typed);
        frmFun* fun = nullptr;
        // Searched among the top-level windows, as it is no child of the main window. It has to be
        // visible to count, since a hidden one may be left from elsewhere.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmFun*>(top); f && f->isVisible())
                fun = f;
        QCOMPARE(fun != nullptr, funShown);
        QCOMPARE(w.isVisible(), !funShown);
        QCOMPARE(w.tmrCredits->isActive(), marquee);
        if (fun) {
            QCOMPARE(fun->windowTitle(), QStringLiteral("Korvo"));
            QCOMPARE(fun->label1->font().family(), QStringLiteral("Comic Sans MS"));
            // Escape ends the picture window, and the main window, hidden meanwhile, has to come
            // back.
            QTest::keyClick(fun, Qt::Key_Escape);
            QVERIFY(w.isVisible());
        }
        if (marquee) {
            // Taken before the event loop runs again. Each step then moves the first character to
            // the end: "+++ Korvo" with its rest becomes "++ Korvo", the rest and a "+".
            const QString caption = w.windowTitle();
            QVERIFY(caption.startsWith(QStringLiteral("+++ Korvo")));
            QTRY_COMPARE(w.windowTitle(), caption.mid(1) + caption.left(1));
        }
        if (typed.endsWith(QLatin1Char('a')))
            QCOMPARE(w.windowTitle(), QString());
    }

    void keepsLastSixteenCharacters() {
        MainWindowEnv env(SimOfType(1));
        RecordingPB w;
        start(w);
        w.setFocus();
        QTest::keyClicks(&w, QStringLiteral("abcdefghijklmnopqrst"));
        // Twenty letters were typed and sixteen are kept, so the oldest four, "abcd", have dropped
        // out at the front.
        QCOMPARE(w.lblSecretClick->text(), QStringLiteral("efghijklmnopqrst"));
    }

    // Dates, times and numbers show whole in the desktop's font, at the smallest window and
    // at a large one; a phone-book number of 32 digits where the list is wide enough.
    void listColumnsHoldTheirTexts_data() {
        // Columns 0, 1 and 2 of the phone book are name, number and anniversary; column 6 of the
        // vCard list is the anniversary. The longer number is tried at the large window only.
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("phone book, smallest, 22 digits")
            << 3 << QSize(796, 454) << QByteArray("0301234567890123456789") << QList<int>{0, 1, 2};
        QTest::newRow("phone book, large, 32 digits")
            << 3 << QSize(1200, 800) << QByteArray("03012345678901234567890123456789")
            << QList<int>{0, 1, 2};
        QTest::newRow("vCard list, smallest")
            << 12 << QSize(796, 454) << QByteArray("0170") << QList<int>{6};
        QTest::newRow("vCard list, large")
            << 12 << QSize(1200, 800) << QByteArray("0170") << QList<int>{6};
    }
    void listColumnsHoldTheirTexts() {
        QFETCH(int, type);
        QFETCH(QSize, size);
        QFETCH(QByteArray, number);
        QFETCH(QList<int>, columns);
        MainWindowEnv env(SimOfType(type));
        // Replaces the handset's own list by two entries, so that the long number is in row 0, the
        // row whose texts are checked below.
        env.handset.phoneBook().list("TB") = {{"Zahnarzt Meier", number, "00040408003", false, {}},
                                              {"Kurz", "0891", "00121223593", false, {}}};
        env.obex.phoneBook().addEntry("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Vor\r\n"
                                      "TEL;CELL:0170\r\nBDAY:1953-04-04T08:00\r\n"
                                      "END:VCARD\r\n");
        frmPB w;
        start(w);
        // Sized before the page opens, so the columns are set out for this width when the list is
        // shown.
        w.resize(size);
        clickNode(w, QStringLiteral("TB"));
        QTreeWidget* list = type == 12 ? w.lvwVCF : w.lvwTB;
        // QTreeView declares sizeHintForColumn() protected while its base class has it public, so
        // the call goes through a pointer to the base.
        const QAbstractItemView* view = list;
        QTRY_VERIFY(list->topLevelItemCount() > 0);
        QCoreApplication::processEvents();
        for (const int c : columns) {
            // An empty cell would fit into any column, so there has to be a text before the width
            // means something.
            QVERIFY2(!list->topLevelItem(0)->text(c).isEmpty(), qPrintable(QString::number(c)));
            QVERIFY2(list->header()->sectionSize(c) >= view->sizeHintForColumn(c),
                     qPrintable(QStringLiteral("column %1: %2 < %3")
                                    .arg(c)
                                    .arg(list->header()->sectionSize(c))
                                    .arg(view->sizeHintForColumn(c))));
        }
        // All columns still fit the list.
        int total = 0;
        // Making each column wide enough is not sufficient: their sum must stay within the visible
        // width, or the list would scroll sideways. Hidden columns add 0.
        for (int c = 0; c < list->columnCount(); ++c)
            total += list->header()->sectionSize(c);
        QVERIFY(total <= list->viewport()->width());
    }

    void layout_data() {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("minimum");
        // The window keeps its minimum by itself: asked for 500 x 300 it has to end up at 796 x
        // 454 or more.
        QTest::newRow("too small snaps to the minimum") << QSize(500, 300) << QSize(796, 454);
        QTest::newRow("design size") << QSize(796, 454) << QSize(796, 454);
        QTest::newRow("large") << QSize(1200, 800) << QSize(796, 454);
    }
    void layout() {
        QFETCH(QSize, requested);
        QFETCH(QSize, minimum);
        MainWindowEnv env(SimOfType(9));
        RecordingPB w;
        start(w);
        w.resize(requested);
        // Lets the layout requests of the new size run before positions are measured.
        QCoreApplication::processEvents();
        QVERIFY(w.width() >= minimum.width() && w.height() >= minimum.height());
        QCOMPARE(w.tvwNavi->width(), 145);
        // Pages fill the right side; the tree ends where the pages end.
        const QRect pages(w.stkPages->mapTo(&w, QPoint(0, 0)), w.stkPages->size());
        QVERIFY(pages.left() > w.tvwNavi->mapTo(&w, QPoint(0, 0)).x() + 140);
        QVERIFY(w.width() - pages.right() < 12);
        const int treeBottom = w.fraHinweisTelNichtInMenu->mapTo(&w, QPoint(0, 0)).y() +
                               w.fraHinweisTelNichtInMenu->height();
        // QRect::bottom() is the last row inside, top + height - 1, while treeBottom is the first
        // one below. With top 10 and height 5 these are 14 and 15, hence the + 1.
        QVERIFY(qAbs(treeBottom - (pages.bottom() + 1)) < 4);
        // The banner stays centred.
        QLabel* banner = w.fraAd->imgAd[w.fraAd->shownBanner()];
        // Measured in the page's own coordinates. The two pixels allowed below cover halves lost
        // when odd sizes are divided.
        const QPoint centre = banner->mapTo(w.fraAd, banner->rect().center());
        QVERIFY(qAbs(centre.x() - w.fraAd->width() / 2) <= 2);
        QVERIFY(qAbs(centre.y() - w.fraAd->height() / 2) <= 2);
        // The LUID column stays hidden after the user widened it.
        w.lvwVCF->header()->resizeSection(7, 120);
        // A change of the window's size makes the lists set their columns anew; this has to bring
        // the widened column back to 0.
        w.resize(w.size() + QSize(10, 0));
        QCoreApplication::processEvents();
        QCOMPARE(w.lvwVCF->header()->sectionSize(7), 0);
        // The progress bar follows its panel after the timer tick.
        QTRY_VERIFY(!w.tmrStaAkt->isActive());
        // The label in the status bar and the progress bar are two widgets: the label named "prg"
        // holds the place, and w.prg has to lie over it, within three pixels.
        QWidget* panel = w.statusBar()->findChild<QLabel*>(QStringLiteral("prg"));
        QVERIFY(panel);
        QVERIFY(qAbs(w.prg->x() - panel->x()) <= 3);
        // The file-system page covers the toolbar.
        w.Node(QStringLiteral("FFS"));
        clickNode(w, QStringLiteral("FFS"));
        QVERIFY(w.tlb->isHidden());
        // Without the toolbar above it this page has more height than the sponsor page.
        QVERIFY(w.fraFFS->height() > w.fraAd->height());
    }
};

QTEST_MAIN(TestFrmPB)
#include "test_frmpb.moc"
