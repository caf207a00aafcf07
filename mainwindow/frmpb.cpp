/*
 * Runs the main window: a navigation tree, one page at a time, a toolbar and a status bar. A node
 * click goes through tvwNavi_NodeClick, which ends an open file system session, asks about
 * unwritten changes where needed and calls the node's enter method. The enter methods for pages
 * bring their page to the front, and lngTlbContext together with the phone type later decides
 * which page a toolbar button works on. The handset client is made at the first show. Closing
 * waits for a running operation, asks about changes and then releases client and port.
 */
#include "frmpb.h"

#include "changedflags.h"
#include "clsmmc.h"
#include "controls/accessiblenames.h"
#include "controls/keyboardreach.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "frmexport.h"
#include "frmfun.h"
#include "frmimportpb.h"
#include "frmmmc_view.h"
#include "frmvorwahl.h"
#include "importadapter.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "pages/pagead.h"
#include "pages/pagediv.h"
#include "pages/pageffs.h"
#include "pages/pagepbne.h"
#include "pages/pagepbtb.h"
#include "pages/pagesounds.h"
#include "pages/pagevcf.h"
#include "settings/frmeinstellungen.h"
#include "settings/sy.h"
#include "startup/startup.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"
#include "text/mdlmain.h"
#include "timebase.h"
#include "vorwahl.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The current main window, or null. It is cleared on closing, so the next instance() builds a new
// one.
frmPB* g_instance = nullptr;

// Holds a node's key, such as TB or FFS. Node and naviRoute go by this key, so captions can be
// changed freely.
constexpr int kNodeKeyRole = Qt::UserRole + 1;
// The designed minimum outer size, 11940 x 6810 twips.
constexpr int kMinWidth = 796;
// Both sizes come from 15 twips to the pixel: 11940 / 15 = 796 and 6810 / 15 = 454.
constexpr int kMinHeight = 454;
// The tree's design width, 2175 twips.
constexpr int kTreeWidth = 145;

const QString kCredits = QStringLiteral(
    "+++ Korvo - geschrieben von Leuten, die ihr Telefonbuch nicht abtippen wollten +++ "
    "Dank an alle Tester, Fehlermelder und Geduldigen +++ Programmierung, Grafik und "
    "Kaffeeversorgung: das Korvo-Team +++ ");

const QString kListHint = QStringLiteral(
    "- Änderungen werden erst mit Ausführen der Funktion \"Schreiben\" ins Telefon übernommen "
    "!!!\r\n- Die Anzahl der speicherbaren Einträge ist nicht abrufbar, d.h. bei zu vielen "
    "Einträgen kann es zum Schreibfehler am Ende des Vorgangs kommen\r\n- Der Schreibvorgang "
    "wird bei vielen Einträgen immer langsamer (liegt am Gigaset)");
const QString kVcfHint = QStringLiteral(
    "- Änderungen werden bei diesem Telefon sofort übernommen. Der Zugriff ist mitunter recht "
    "langsam. Das liegt am Gigaset.\r\n- Das Gigaset wandelt lokale Telefonnummern von sich aus "
    "in das internationale Format um. Werden falsche Vorwahlen angezeigt, sind die Einstellung "
    "im Gigaset falsch - siehe Programmhilfe für Einstellanleitung!");

// Continues a sentence begun by kNEChanges or kTBChanges, as kExitTail does, so either list's text
// fits the page question and the exit question alike.
const QString kQuestionTail = QStringLiteral(
    " wurden jedoch noch nicht durch die Funktion \"Schreiben\" übernommen.\r\n\r\nTrotzdem "
    "fortfahren?");
const QString kExitTail = QStringLiteral(
    " wurden jedoch noch nicht durch die Funktion \"Schreiben\" gespeichert und gehen verloren, "
    "wenn Sie Korvo beenden.\r\n\r\nTrotzdem beenden?");
const QString kNEChanges =
    QStringLiteral("Es wurden Änderungen an der Providerliste vorgenommen, diese");
const QString kTBChanges = QStringLiteral("Es wurden Änderungen am Telefonbuch vorgenommen, diese");

struct ToolButtonText {
    const char* key;
    const char* caption;
    const char* tip;
    QStyle::StandardPixmap icon;
};
// The order here is the order on the toolbar. The keys are what setButtons, menuPoint and
// tlb_ButtonClick compare, so a renamed key has to be renamed there too. Captions and tips hold
// umlauts and are read with fromUtf8.
const ToolButtonText kButtons[] = {
    {"read", "Lesen", "Daten vom Telefon einlesen", QStyle::SP_ArrowDown},
    {"write", "Schreiben", "Daten im Telefon speichern", QStyle::SP_ArrowUp},
    {"new", "Neu", "Neuer Eintrag", QStyle::SP_FileIcon},
    {"edit", "Bearb.", "Eintrag bearbeiten", QStyle::SP_FileDialogDetailedView},
    {"delete", "Löschen", "Eintrag löschen", QStyle::SP_TrashIcon},
    {"refresh", "Neu laden", "Daten erneut einlesen", QStyle::SP_BrowserReload},
    {"open", "Öffnen", "Sicherungsdatei öffnen", QStyle::SP_DialogOpenButton},
    {"save", "Sichern", "Aktuell angezeigte Liste als Sicherung speichern",
     QStyle::SP_DialogSaveButton},
    {"export", "Export", "Liste exportieren", QStyle::SP_FileDialogToParent},
    {"import", "Import", "Daten Importieren", QStyle::SP_FileDialogNewFolder},
    {"help", "Hilfe", "Programmhilfe anzeigen", QStyle::SP_MessageBoxQuestion},
};

QLabel* newHintLabel(QWidget* parent, int index, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lblStatic_%1").arg(index));
    label->setWordWrap(true);
    return label;
}

// The hint label under a page's list, inside its frame.
QLabel* addHint(QGroupBox* frame, int index) {
    QLabel* hint = newHintLabel(frame, index, QString());
    frame->layout()->addWidget(hint);
    return hint;
}

// Types 5 to 13 keep their phone book as vCards: they show fraVCF in place of fraPBTB and get no
// provider node. Types 4 and 14 both give false.
bool isVcfType(int type) {
    return type >= 5 && type <= 13;
}

} // namespace

const QStringList& frmPB::ToolbarKeys() {
    static const QStringList keys = [] {
        QStringList k;
        for (const auto& b : kButtons)
            k << QLatin1String(b.key);
        return k;
    }();
    return keys;
}

// Builds the widgets and timers; the client and the tree follow in Form_Load at the first show.
// The order of the create calls counts: createStatusBar passes its label and bar to pages that
// must exist, and connectPages hands both to further pages and makes the adapter that the import
// menus use.
frmPB::frmPB(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmPB"));
    // createLeftColumn and createPages assign the entries by index from 0 to 4, so the places must
    // be there first.
    lblStatic.resize(5);
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 6, 4, 4);
    createLeftColumn(central);
    columns->addWidget(tvwNavi->parentWidget());
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    createActions();
    right->addWidget(tlb);
    createPages();
    right->addWidget(stkPages, 1);
    columns->addLayout(right, 1);
    setCentralWidget(central);
    createStatusBar();
    connectPages();
    createImportMenus();
    connect(&linkEvents(), &LinkEvents::connectionLost, this,
            [this](const QString& text) { sta->setText(text); });

    tmrStaAkt = new timebase::Timer(this);
    tmrStaAkt->setObjectName(QStringLiteral("tmrStaAkt"));
    // Started by resizes and window state changes; the short delay lets the status bar lay itself
    // out before the progress bar is fitted to its panel.
    tmrStaAkt->setDelay(0.01);
    connect(tmrStaAkt, &timebase::Timer::timeout, this, &frmPB::tmrStaAkt_Timer);
    tmrCredits = new QTimer(this);
    tmrCredits->setObjectName(QStringLiteral("tmrCredits"));
    tmrCredits->setInterval(80);
    connect(tmrCredits, &QTimer::timeout, this, &frmPB::tmrCredits_Timer);
    tmrShowfrmImportPbModalDelayed = new timebase::Timer(this);
    tmrShowfrmImportPbModalDelayed->setObjectName(QStringLiteral("tmrShowfrmImportPbModalDelayed"));
    // startImportTimer returns at once and the modal window opens a little later from the event
    // loop, not from inside the caller.
    tmrShowfrmImportPbModalDelayed->setDelay(0.05);
    connect(tmrShowfrmImportPbModalDelayed, &timebase::Timer::timeout, this, [this] {
        tmrShowfrmImportPbModalDelayed->stop();
        ShowImportWindowModal();
    });
    m_closeRetry = new timebase::Timer(this);
    m_closeRetry->setDelay(0.1);
    // Tries a postponed close again on the way it came in: unload() for mode 1, close() for mode
    // 0. Both check again whether an operation is running and postpone the close once more if so.
    connect(m_closeRetry, &timebase::Timer::timeout, this, [this] {
        if (m_closeMode == 1)
            unload();
        else
            close();
    });

    lblSecretClick = new QLabel(this);
    lblSecretClick->setObjectName(QStringLiteral("lblSecretClick"));
    lblSecretClick->hide();

    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
    // Installed on the application, so eventFilter sees the events of all widgets and has to check
    // `watched` before it acts.
    qApp->installEventFilter(this);
}

frmPB::~frmPB() {
    // Closing has usually cleared the pointer already, and a newer window may be registered by
    // now, so it is reset just when it still means this one.
    if (g_instance == this)
        g_instance = nullptr;
    // Form_QueryUnload leaves Mmc null after a full shutdown, and deleting null does nothing.
    delete Mmc;
}

void frmPB::createActions() {
    tlb = new QToolBar(this);
    tlb->setObjectName(QStringLiteral("tlb"));
    tlb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tlb->setIconSize(QSize(18, 18));
    tlb->setMovable(false);
    // Eleven captions fit the designed page width only in a slightly smaller font.
    QFont toolFont = tlb->font();
    toolFont.setPointSizeF(toolFont.pointSizeF() * 0.85);
    tlb->setFont(toolFont);
    for (const auto& b : kButtons) {
        const QString key = QLatin1String(b.key);
        auto* action =
            new QAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption), this);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(b.tip));
        // At first help alone can be pressed. The others are switched by setButtons, which leaves
        // help as it is.
        action->setEnabled(key == QLatin1String("help"));
        connect(action, &QAction::triggered, this, [this, key] { tlb_ButtonClick(key); });
        tlb->addAction(action);
        // The toolbar has a button for the action once it was added, so this cannot move above
        // addAction.
        if (auto* button = qobject_cast<QAbstractButton*>(tlb->widgetForAction(action)))
            ReachByKeyboard(button);
        if (key == QLatin1String("write") || key == QLatin1String("delete") ||
            key == QLatin1String("save"))
            tlb->addSeparator();
        m_actions.insert(key, action);
    }
}

void frmPB::createLeftColumn(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setFixedWidth(kTreeWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tvwNavi = new QTreeWidget(column);
    tvwNavi->setObjectName(QStringLiteral("tvwNavi"));
    tvwNavi->setHeaderHidden(true);
    NameAfter(tvwNavi, QStringLiteral("Navigation"));
    tvwNavi->setIndentation(10);
    // The designed column is narrow: "Korvo Einstellungen" fits in a slightly smaller font.
    QFont treeFont = tvwNavi->font();
    treeFont.setPointSizeF(treeFont.pointSizeF() * 0.85);
    tvwNavi->setFont(treeFont);
    layout->addWidget(tvwNavi, 1);
    connect(tvwNavi, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onCurrentNodeChanged(current); });
    // A mouse press on another node changes the current node first, and its click arrives
    // afterwards. onCurrentNodeChanged has then opened the node and noted it in m_handledByPress,
    // so the click is skipped here. A click on the node that is already current causes no such
    // change and is handled here, which is how a page is opened a second time.
    connect(tvwNavi, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        QTreeWidgetItem* handled = m_handledByPress;
        m_handledByPress = nullptr;
        m_treePressed = false;
        if (!m_selectingByCode && node != handled)
            tvwNavi_NodeClick(node);
    });

    // The three hint frames lie on top of each other at the tree's bottom: the one raised
    // last among the visible ones shows.
    auto* hints = new QWidget(column);
    auto* stack = new QStackedLayout(hints);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto hintFrame = [&](const QString& name, const QString& caption, QLabel* label) {
        auto* frame = new QGroupBox(caption, hints);
        frame->setObjectName(name);
        auto* l = new QVBoxLayout(frame);
        l->setContentsMargins(4, 2, 4, 4);
        label->setParent(frame);
        label->setWordWrap(true);
        l->addWidget(label);
        l->addStretch(1);
        stack->addWidget(frame);
        return frame;
    };
    lblStatic[4] = newHintLabel(column, 4,
                                QStringLiteral("Während Korvo Daten zum Telefon sendet oder "
                                               "empfängt, darf das Telefon NICHT in einem "
                                               "Untermenü sein, da in Untermenüs die "
                                               "Datenübertragung behindert wird."));
    lblStatic[3] = newHintLabel(column, 3,
                                QStringLiteral("Dateisystem geöffnet! Telefon nicht trennen! "
                                               "Erst Korvo beenden oder Funktion wechseln."));
    Label1 = new QLabel(QStringLiteral("Telefonbuch bzw- Providerliste geändert - \"Schreiben\" "
                                       "nicht vergessen."),
                        column);
    Label1->setObjectName(QStringLiteral("Label1"));
    fraHinweisTelNichtInMenu = hintFrame(QStringLiteral("fraHinweisTelNichtInMenu"),
                                         QStringLiteral("Hinweis"), lblStatic[4]);
    fraFFScloseReminder =
        hintFrame(QStringLiteral("fraFFScloseReminder"), QStringLiteral("Hinweis"), lblStatic[3]);
    fraSaveReminder =
        hintFrame(QStringLiteral("fraSaveReminder"), QStringLiteral("Speicher Hinweis"), Label1);
    QPalette warn = fraSaveReminder->palette();
    warn.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc2));
    fraSaveReminder->setPalette(warn);
    fraSaveReminder->setAutoFillBackground(true);
    fraFFScloseReminder->setPalette(warn);
    fraFFScloseReminder->setAutoFillBackground(true);
    fraHinweisTelNichtInMenu->setAutoFillBackground(true);
    // As high as the longest hint needs at the column's width.
    int hintHeight = 0;
    // The labels have not been laid out yet, so each is asked how high its wrapped text would be
    // at the column's width less 24 pixels.
    for (QLabel* label : {lblStatic[3], lblStatic[4], Label1})
        hintHeight = std::max(hintHeight, label->heightForWidth(kTreeWidth - 24));
    // One fixed height for all three hints, so the tree above keeps its size when another hint
    // comes up.
    hints->setFixedHeight(hintHeight + 2 * fontMetrics().height() + 8);
    layout->addWidget(hints);
    // The start state is the menu hint alone; the other two appear through showHintFrame.
    fraFFScloseReminder->hide();
    fraSaveReminder->hide();
    fraHinweisTelNichtInMenu->show();
    fraHinweisTelNichtInMenu->raise();
}

void frmPB::createPages() {
    stkPages = new QStackedWidget(this);
    stkPages->setObjectName(QStringLiteral("stkPages"));

    fraAd = new PageAd(stkPages);

    fraPBTB = new PagePBTB(stkPages);
    // The list and combo pointers copied from the pages are shortcuts for this window; the widgets
    // stay part of their pages.
    lvwTB = fraPBTB->lvwTB;
    // Anniversary, reminder, VIP and sound have designed widths; name and number take the
    // rest at each resize.
    for (const auto& [column, twips] : {std::pair{2, 1500}, {3, 1200}, {4, 450}, {5, 1100}})
        lvwTB->header()->resizeSection(column, twips / kTwipsPerPixel);
    lblStatic[1] = addHint(fraPBTB->findChild<QGroupBox*>(), 1);
    fraPBNE = new PagePBNE(stkPages);
    lvwNE = fraPBNE->lvwNE;
    lblStatic[0] = addHint(fraPBNE->findChild<QGroupBox*>(), 0);
    fraVCF = new PageVCF(stkPages);
    lvwVCF = fraVCF->lvwVCF;
    lblVCFkap = fraVCF->lblVCFkap;
    lblVCFbelegt = fraVCF->lblVCFbelegt;
    lblStatic[2] = addHint(fraVCF, 2);
    fraVCF->setMainWindow(this);

    fraDIV = new PageDIV(stkPages);
    // There is no status label yet, so null goes in for now; createStatusBar makes the same call
    // again with the label.
    fraDIV->setServices(this, nullptr);
    fraSounds = new PageSounds(stkPages);
    LvwSounds = fraSounds->LvwSounds;
    cmbWrexID = fraSounds->cmbWrexID;
    cmbWrinID = fraSounds->cmbWrinID;
    cmbWrapID = fraSounds->cmbWrapID;
    cmbWralID = fraSounds->cmbWralID;
    cmbWrexVol = fraSounds->cmbWrexVol;
    cmbWrinVol = fraSounds->cmbWrinVol;
    cmbWrapVol = fraSounds->cmbWrapVol;
    cmbWralVol = fraSounds->cmbWralVol;

    // The client is made at load; the page gets it then.
    fraFFS = new PageFFS(nullptr, stkPages);
    tlbFFS = fraFFS->tlbFFS;
    lvwFFs = fraFFS->lvwFFs;
    txtFFscDirAct = fraFFS->txtFFscDirAct;
    // The same change of hints that enterFileSystem makes, for a session the page reports by
    // itself.
    connect(fraFFS, &PageFFS::sessionOpened, this, [this] {
        showHintFrame(fraFFScloseReminder);
        fraHinweisTelNichtInMenu->hide();
    });

    for (QWidget* page : std::initializer_list<QWidget*>{fraAd, fraPBTB, fraPBNE, fraVCF, fraDIV,
                                                         fraSounds, fraFFS})
        stkPages->addWidget(page);
    // The page that hideFfsPage returns to. bringToFront keeps it up to date and leaves the file
    // system page out.
    m_frontFrame = fraAd;
}

void frmPB::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("staBar"));
    bar->setSizeGripEnabled(true);
    sta = AddStatusPanel(bar, QStringLiteral("sta"));
    // An empty panel of 160 pixels that reserves the place. The progress bar is a separate widget,
    // put there by SetPanelControl in Form_Load.
    AddStatusPanel(bar, QStringLiteral("prg"), 160);
    staDate = AddStatusPanel(bar, QStringLiteral("date"), 80);
    staTime = AddStatusPanel(bar, QStringLiteral("time"), 64);
    staDate->setAlignment(Qt::AlignCenter);
    staTime->setAlignment(Qt::AlignCenter);
    prg = new QProgressBar(this);
    prg->setObjectName(QStringLiteral("prg"));
    prg->setTextVisible(false);
    prg->hide();
    fraDIV->setServices(this, sta);
    // The flag goes over by address, so window and page see the same value.
    fraSounds->setServices(this, sta, prg, &mblnNoCmbChange);
    tmrClock = new QTimer(this);
    tmrClock->setInterval(1000);
    connect(tmrClock, &QTimer::timeout, this, &frmPB::updateClock);
    // Called once by hand, since the timer's first tick comes a second later and the panels would
    // be empty until then.
    updateClock();
    tmrClock->start();
}

void frmPB::updateClock() {
    const QDateTime now = timebase::now();
    const QLocale locale;
    staDate->setText(locale.toString(now.date(), QLocale::ShortFormat));
    staTime->setText(locale.toString(now.time(), QStringLiteral("HH:mm")));
}

// Builds the window on first use but does not show it; loading waits for the first show.
frmPB& frmPB::instance() {
    if (!g_instance)
        g_instance = new frmPB;
    return *g_instance;
}

bool frmPB::isLoaded() {
    return g_instance != nullptr;
}

// Closes the window from code, without ending the program. While the window is disabled or the
// client waits, the close is left to m_closeRetry. A true answer from Form_QueryUnload means the
// user refused, and the window stays registered and usable.
void frmPB::unload() {
    frmPB* form = g_instance;
    if (!form)
        return;
    if (!form->isEnabled() || form->clientWaiting()) {
        // An operation is running: the close waits for it.
        form->m_closeMode = 1;
        form->m_closeRetry->start();
        return;
    }
    if (form->Form_QueryUnload(1))
        return;
    g_instance = nullptr;
    // Set before close(), so that closeEvent accepts without asking the questions again.
    // deleteLater is used because m_closeRetry can call this method, and that timer belongs to the
    // window being removed.
    form->m_stopped = true;
    form->close();
    form->deleteLater();
}

QAction* frmPB::tlbButton(const QString& key) const {
    return m_actions.value(key);
}

// Searches the whole tree by key. The result is null for a node the phone type does not have, for
// example NE on a type 7 phone.
QTreeWidgetItem* frmPB::Node(const QString& key) const {
    QTreeWidgetItemIterator it(tvwNavi);
    for (; *it; ++it)
        if ((*it)->data(0, kNodeKeyRole).toString() == key)
            return *it;
    return nullptr;
}

// ---- Start -------------------------------------------------------------------------------

void frmPB::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window is hidden and shown again around the prefix dialog and the credits; loading
    // belongs to the first show alone.
    if (m_loaded)
        return;
    m_loaded = true;
    Form_Load();
    // The melody reads wait for the handset: they run once the window is painted.
    QTimer::singleShot(0, this, &frmPB::readMelodiesAtStart);
}

void frmPB::Form_Load() {
    // Made first, because the pages and the tree's start page follow and the file system page was
    // built with a null client.
    Mmc = new clsMmc(this);
    connect(Mmc, &clsMmc::BytesRxed, this, &frmPB::Mmc_BytesRxed);
    connect(Mmc, &clsMmc::DirChange, this, &frmPB::Mmc_DirChange);
    fraVCF->setMmc(Mmc);
    fraFFS->setMmc(Mmc);
    fraFFS->setStatusControls(sta, prg);
    fraFFS->setBusyWindow(this);
    // The returned handle is needed by ReleasePanelControl at shutdown, and m_prgPlaced records
    // that the bar has to be given back.
    lngPrgParentHwnd = SetPanelControl(prg, statusBar(), QStringLiteral("prg"), false);
    m_prgPlaced = true;
    // Each load starts with empty lists, so no change is pending.
    blnTBChanged = false;
    blnNEChanged = false;
    buildTree();
    fraSounds->FillVolumeCombos();
    setWindowTitle(QStringLiteral("%1 v%2 -  Siemens Gigaset & OpenScape Telefon Verwaltungstool")
                       .arg(QLatin1String(kAppName), QLatin1String(kPrgVersion)));
    lblStatic[0]->setText(kListHint);
    lblStatic[1]->setText(kListHint);
    lblStatic[2]->setText(kVcfHint);
    sta->setText(QStringLiteral("Bereit."));

    QTreeWidgetItem* sponsor = Node(QStringLiteral("SPONSOR"));
    // The node is selected with the flag up and then opened by a direct call, so the start page is
    // opened once and not through the selection's signal.
    m_selectingByCode = true;
    tvwNavi->setCurrentItem(sponsor);
    m_selectingByCode = false;
    tvwNavi_NodeClick(sponsor);
}

void frmPB::readMelodiesAtStart() {
    // Types 2 to 4 are the ones with a SOUND node. For the others nothing is read, but
    // loadFinished is sent all the same, so a listener need not know the type.
    if (Sy.PhoneType >= 2 && Sy.PhoneType <= 4) {
        FormBusyGuard busy(this);
        Pause(1.0);
        fraSounds->ReadAll(0.5);
    }
    emit loadFinished();
}

// The phone type decides which nodes appear. Type 3 gets TB, NE, SOUND and DIV below the phone;
// type 9 gets TB with VW under it, FFS and DIV; type 7 gets TB and DIV. Code that looks up a node
// must therefore expect null for the optional ones.
void frmPB::buildTree() {
    tvwNavi->clear();
    const int type = Sy.PhoneType;
    auto add = [this](QTreeWidgetItem* parent, const QString& key, const QString& caption,
                      QStyle::StandardPixmap icon) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwNavi);
        node->setText(0, caption);
        node->setToolTip(0, caption);
        node->setData(0, kNodeKeyRole, key);
        node->setIcon(0, style()->standardIcon(icon));
        return node;
    };
    auto makeVisible = [this](QTreeWidgetItem* node) { tvwNavi->scrollToItem(node); };
    QTreeWidgetItem* phone =
        add(nullptr, QStringLiteral("PHONE"), QStringLiteral("Telefon"), QStyle::SP_ComputerIcon);
    QTreeWidgetItem* tb = add(phone, QStringLiteral("TB"), QStringLiteral("Telefonbuch"),
                              QStyle::SP_FileDialogContentsView);
    if (type >= 8 && type <= 13)
        makeVisible(add(tb, QStringLiteral("VW"), QStringLiteral("Vorwahlen"),
                        QStyle::SP_FileDialogInfoView));
    if (type == 5 || type == 6 || (type >= 8 && type <= 13))
        add(phone, QStringLiteral("FFS"), QStringLiteral("Dateisystem"), QStyle::SP_DirIcon);
    if (!isVcfType(type))
        add(phone, QStringLiteral("NE"), QStringLiteral("Provider"), QStyle::SP_DriveNetIcon);
    if (type >= 2 && type <= 4)
        add(phone, QStringLiteral("SOUND"), QStringLiteral("Klingeltöne"), QStyle::SP_MediaVolume);
    makeVisible(add(phone, QStringLiteral("DIV"), QStringLiteral("Diverses"),
                    QStyle::SP_MessageBoxInformation));
    add(nullptr, QStringLiteral("SETUP"), QStringLiteral("Korvo Einstellungen"),
        QStyle::SP_FileDialogListView);
    QTreeWidgetItem* sponsor = add(nullptr, QStringLiteral("SPONSOR"), QStringLiteral("Sponsoren"),
                                   QStyle::SP_DialogYesButton);
    add(sponsor, QStringLiteral("SPONSOR_Pellora"), QStringLiteral("Pellora"),
        QStyle::SP_DialogYesButton);
    makeVisible(add(sponsor, QStringLiteral("SPONSOR_Brenvale"), QStringLiteral("Brenvale"),
                    QStyle::SP_DialogYesButton));
    add(nullptr, QStringLiteral("BT"), QStringLiteral("Bluetooth Hinweis"),
        QStyle::SP_MessageBoxQuestion);
    // "Made visible" expands the parents; the tree's offscreen geometry may not allow a
    // scroll, so expand explicitly.
    for (QTreeWidgetItem* node : {Node(QStringLiteral("VW")), Node(QStringLiteral("DIV")),
                                  Node(QStringLiteral("SPONSOR_Brenvale"))})
        for (QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
            p->setExpanded(true);
}

// ---- Navigation --------------------------------------------------------------------------

void frmPB::onCurrentNodeChanged(QTreeWidgetItem* current) {
    // Only a mouse press opens the node it makes current: the arrow keys move through the
    // tree, Return and Space open (eventFilter).
    if (m_selectingByCode || !current || !m_treePressed)
        return;
    // The press's click arrives later: that click is the same selection. A dialog the node
    // opens may take the release: the press is used up here.
    m_treePressed = false;
    m_handledByPress = current;
    tvwNavi_NodeClick(current);
}

// Opens a list page from code without asking about changes. It can run inside a click that the
// user answered with No, where tvwNavi_NodeClick would refuse a nested call. So m_inNodeClick is
// lowered for the inner call and put back afterwards, as the inner call leaves it false.
void frmPB::SelectPage(int page) {
    blnNoNodeClickEvent = true;
    // Every page but the provider list leads to TB. The callers pass one of the two list pages: a
    // No can be given on those alone, and the import asks for one of them.
    QTreeWidgetItem* node =
        Node(page == PageProvider ? QStringLiteral("NE") : QStringLiteral("TB"));
    m_selectingByCode = true;
    tvwNavi->setCurrentItem(node);
    m_selectingByCode = false;
    const bool inClick = m_inNodeClick;
    m_inNodeClick = false;
    tvwNavi_NodeClick(node);
    m_inNodeClick = inClick;
    blnNoNodeClickEvent = false;
}

// Both the target and the page being left decide. With unwritten provider changes, going from the
// provider list to TB asks, while going from the phone book to SETUP does not. For DIV and SOUND
// either list page counts, and if both lists have changes the provider question is the one put.
// None means there was nothing to ask, which the caller treats differently from Yes.
frmPB::Answer frmPB::pageChangeQuestion(const QString& key) {
    if (blnNoNodeClickEvent || !frmEinstellungen::instance().chkSwWarnung->isChecked())
        return Answer::None;
    const int page = lngCurrentPage;
    const bool onList = page == PagePhoneBook || page == PageProvider;
    bool askNE = false;
    bool askTB = false;
    if (key == QLatin1String("TB")) {
        askNE = blnNEChanged && page == PageProvider;
    } else if (key == QLatin1String("NE")) {
        askTB = blnTBChanged && page == PagePhoneBook;
    } else if (key == QLatin1String("DIV") || key == QLatin1String("SOUND")) {
        askNE = blnNEChanged && onList;
        askTB = !askNE && blnTBChanged && onList;
    } else if (key == QLatin1String("SETUP") || key.startsWith(QLatin1String("SPONSOR"))) {
        askNE = blnNEChanged && page == PageProvider;
        askTB = !askNE && blnTBChanged && page == PagePhoneBook;
    }
    if (!askNE && !askTB)
        return Answer::None;
    const MsgBox::Result r =
        MsgBox::show((askNE ? kNEChanges : kTBChanges) + kQuestionTail, MsgBox::Buttons::YesNo,
                     MsgBox::Icon::Question, QString::fromLatin1(kAppName), 2);
    return r == MsgBox::Result::Yes ? Answer::Yes : Answer::No;
}

// The file system page is not remembered as the front page, so there is a page to go back to. It
// has its own toolbar, tlbFFS, and the main one is hidden while it shows.
void frmPB::bringToFront(QWidget* frame) {
    if (frame != fraFFS)
        m_frontFrame = frame;
    stkPages->setCurrentWidget(frame);
    tlb->setVisible(frame != fraFFS);
    // A page's lists get their width only once it shows: the column splits follow then.
    if (frame == fraPBTB || frame == fraPBNE || frame == fraVCF) {
        frame->layout()->activate();
        layoutLists();
    }
}

// Runs on a click before the target is known. Settings, help and prefixes bring no page of their
// own, and without this the file system page would stay up after its session was closed.
void frmPB::hideFfsPage() {
    if (stkPages->currentWidget() == fraFFS)
        stkPages->setCurrentWidget(m_frontFrame);
    tlb->show();
}

void frmPB::showHintFrame(QGroupBox* frame) {
    frame->show();
    frame->raise();
}

void frmPB::showReminder(bool shown) {
    if (shown)
        showHintFrame(fraSaveReminder);
    else
        fraSaveReminder->hide();
}

// Ends the file session if the client is online or its data channel is open. The hint not to
// disconnect is hidden when Offline reports success, or at once if there was no session to end.
void frmPB::closeFfsSession() {
    if (Mmc && (Mmc->IsOnline() == 1 || Mmc->DataChannelOpen())) {
        LinkOperation op(sinks());
        if (Mmc->Offline())
            fraFFScloseReminder->hide();
    } else {
        fraFFScloseReminder->hide();
    }
    showHintFrame(fraHinweisTelNichtInMenu);
}

// The list names the complete set: a key missing from it is switched off. An empty list leaves
// help as the one button that works.
void frmPB::setButtons(const QStringList& enabled) {
    for (const QString& key : ToolbarKeys())
        if (key != QLatin1String("help"))
            m_actions[key]->setEnabled(enabled.contains(key));
}

// What a click on a navigation node does: whether unsaved list changes are asked about
// first, whether a Yes to that question hides the save reminder, and the node's own step.
struct frmPB::NaviRoute {
    const char* key;
    bool keyPrefix; // the sponsor nodes: "SPONSOR" followed by the banner's name
    bool asksFirst;
    bool yesHidesReminder;
    void (frmPB::*enter)(const QString& key);
};

// The first matching row wins, and the prefix row takes the sponsor heading as well as the banner
// nodes below it. PHONE has no row and gives null, so clicking it opens nothing.
const frmPB::NaviRoute* frmPB::naviRoute(const QString& key) {
    static const NaviRoute routes[] = {
        {"TB", false, true, true, &frmPB::enterPhoneBook},
        {"NE", false, true, true, &frmPB::enterProvider},
        {"DIV", false, true, true, &frmPB::enterStatus},
        {"SOUND", false, true, false, &frmPB::enterSounds},
        {"SPONSOR", true, true, true, &frmPB::enterSponsor},
        {"FFS", false, false, false, &frmPB::enterFileSystem},
        {"SETUP", false, true, false, &frmPB::enterSettings},
        {"BT", false, false, false, &frmPB::enterHelp},
        {"VW", false, false, false, &frmPB::enterPrefixes},
    };
    for (const NaviRoute& r : routes) {
        const QLatin1String k(r.key);
        if (r.keyPrefix ? key.startsWith(k) : key == k)
            return &r;
    }
    return nullptr;
}

void frmPB::tvwNavi_NodeClick(QTreeWidgetItem* node) {
    // One handset operation at a time; the window is disabled meanwhile, this catches calls
    // made by code.
    if (!node || m_inNodeClick)
        return;
    m_inNodeClick = true;
    // Lowers the flag on each way out, the early returns below included. A flag left up would
    // block all later clicks.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inNodeClick};

    const QString key = node->data(0, kNodeKeyRole).toString();
    // lngCurrentPage still names the page being left, because the enter methods run later. The
    // session has to end first, since the next node may need the handset's link for itself.
    if (lngCurrentPage == PageFileSystem) {
        // A dead session (left through another node, or a failed connect) is opened again.
        if (key == QLatin1String("FFS") && Mmc && Mmc->IsOnline() == 1)
            return;
        closeFfsSession();
    }
    hideFfsPage();

    const NaviRoute* route = naviRoute(key);
    if (!route)
        return;
    if (route->asksFirst) {
        const Answer a = pageChangeQuestion(key);
        // After a No the list is still the page on display. SelectPage moves the tree's selection
        // back to it, and the reminder stays up for the changes not yet written.
        if (a == Answer::No) {
            showReminder(true);
            SelectPage(lngCurrentPage);
            return;
        }
        if (a == Answer::Yes && route->yesHidesReminder)
            fraSaveReminder->hide();
    }
    (this->*route->enter)(key);
}

const QStringList& frmPB::listButtons() {
    static const QStringList buttons = {
        QStringLiteral("read"), QStringLiteral("write"),  QStringLiteral("new"),
        QStringLiteral("edit"), QStringLiteral("delete"), QStringLiteral("open"),
        QStringLiteral("save"), QStringLiteral("export"), QStringLiteral("import")};
    return buttons;
}

// Page and context are set before the first read, since tlb_ButtonClick goes by lngTlbContext.
// Just the first visit reads by itself; later ones show the list as it is, which keeps unwritten
// changes. vCard phones take changes at once, so "refresh" stands there in place of "read" and
// "write".
void frmPB::enterPhoneBook(const QString&) {
    showReminder(blnTBChanged);
    lngTlbContext = 1;
    if (!isVcfType(Sy.PhoneType)) {
        bringToFront(fraPBTB);
        setButtons(listButtons());
        if (!blnTBEverRead)
            tlb_ButtonClick(QStringLiteral("read"));
    } else {
        bringToFront(fraVCF);
        setButtons({QStringLiteral("new"), QStringLiteral("edit"), QStringLiteral("delete"),
                    QStringLiteral("open"), QStringLiteral("save"), QStringLiteral("refresh"),
                    QStringLiteral("export"), QStringLiteral("import")});
        if (!blnTBEverRead)
            tlb_ButtonClick(QStringLiteral("refresh"));
    }
    lngCurrentPage = PagePhoneBook;
}

void frmPB::enterProvider(const QString&) {
    showReminder(blnNEChanged);
    bringToFront(fraPBNE);
    // Set before the read below, because context 2 is what sends the toolbar's keys to fraPBNE.
    lngTlbContext = 2;
    setButtons(listButtons());
    if (!blnNEEverRead)
        tlb_ButtonClick(QStringLiteral("read"));
    lngCurrentPage = PageProvider;
}

void frmPB::enterStatus(const QString&) {
    fraSaveReminder->hide();
    lngTlbContext = 0;
    bringToFront(fraDIV);
    setButtons({QStringLiteral("refresh")});
    // The status values are fetched at each visit, unlike the lists, which are read on the first
    // one.
    tlb_ButtonClick(QStringLiteral("refresh"));
    lngCurrentPage = PageStatus;
}

void frmPB::enterSounds(const QString&) {
    // Opening the page reads nothing: the melodies were read at the start, and "refresh" in
    // context 5 asks the page for them again.
    lngTlbContext = 5;
    setButtons({QStringLiteral("refresh")});
    bringToFront(fraSounds);
}

void frmPB::enterSponsor(const QString& key) {
    fraSaveReminder->hide();
    lngTlbContext = 3;
    setButtons({});
    fraAd->ChooseBanner(key);
    bringToFront(fraAd);
    lngCurrentPage = PageSponsor;
}

void frmPB::enterFileSystem(const QString&) {
    bringToFront(fraFFS);
    // Set before the connect, so a failed one is still treated as a visit to this page: the next
    // click elsewhere runs closeFfsSession, and a click on FFS tries to connect again.
    lngCurrentPage = PageFileSystem;
    // Disabled from the data channel's switch to the listing.
    LinkOperation op(sinks());
    if (op.ok() && Mmc && Mmc->Online(0)) {
        showHintFrame(fraFFScloseReminder);
        fraHinweisTelNichtInMenu->hide();
        FFSMemAct();
        FfsListRefresh();
    }
}

void frmPB::enterSettings(const QString&) {
    frmEinstellungen& settings = frmEinstellungen::instance();
    settings.cmdAbbruch->setVisible(true);
    hide();
    settings.ShowWithCancel();
}

void frmPB::enterHelp(const QString&) {
    ShowHelpTopic(1001);
}

void frmPB::enterPrefixes(const QString&) {
    QString reply;
    {
        // The inner block ends the link operation before the dialog opens, so the dialog does not
        // run while the main window is still held busy.
        LinkOperation op(sinks());
        if (!op.ok())
            return;
        CheckVorwahlSettings(reply);
    }
    // An empty reply opens no dialog. The show() below then finds the window visible and changes
    // nothing.
    if (!reply.isEmpty()) {
        hide();
        ShowVorwahlDialog(reply);
    }
    show();
}

// ---- Toolbar -----------------------------------------------------------------------------

void frmPB::tlb_ButtonClick(const QString& key) {
    if (key == QLatin1String("help")) {
        ShowHelpTopic(0);
        return;
    }
    // The context says whose buttons these are: 0 status, 1 phone book, 2 provider list, 3
    // sponsors, 5 sounds. The enter methods set it and also call this method themselves, so a
    // first read takes the same path as a press on the button.
    const int context = lngTlbContext;
    const bool listContext = context == 1 || context == 2;
    // On vCard phones five keys go to VcfButton in any context, but "refresh" and "export" just in
    // context 1, so that "refresh" on the status page still reaches DisplayRefresh. "import" is
    // not listed and goes on to the common menu below.
    if (isVcfType(Sy.PhoneType)) {
        static const QStringList anyContext = {QStringLiteral("new"), QStringLiteral("edit"),
                                               QStringLiteral("delete"), QStringLiteral("open"),
                                               QStringLiteral("save")};
        if (anyContext.contains(key) ||
            (context == 1 && (key == QLatin1String("refresh") || key == QLatin1String("export")))) {
            VcfButton(key);
            return;
        }
    }
    if (key == QLatin1String("read") || key == QLatin1String("write") ||
        key == QLatin1String("new") || key == QLatin1String("edit") ||
        key == QLatin1String("delete") || key == QLatin1String("save")) {
        // Outside the two lists these keys do nothing.
        if (listContext)
            AtListButton(context, key);
    } else if (key == QLatin1String("open")) {
        OpenBackupMenu(context);
    } else if (key == QLatin1String("refresh")) {
        if (context == 0)
            DisplayRefresh();
        else if (context == 5 && Sy.PhoneType >= 2 && Sy.PhoneType <= 4)
            fraSounds->Refresh();
    } else if (key == QLatin1String("export")) {
        if (listContext)
            ExportList(context);
    } else if (key == QLatin1String("import")) {
        if (listContext)
            ImportMenu(context);
    }
}

void frmPB::DisplayRefresh() {
    fraDIV->DisplayRefresh();
}

// ---- Routes to the pages ------------------------------------------------------------------

void frmPB::connectPages() {
    for (PageList* page : std::initializer_list<PageList*>{fraPBTB, fraPBNE}) {
        connect(page, &PageList::statusText, sta, &QLabel::setText);
        page->setProgressBar(prg);
        connect(page, &PageList::reminderRequested, this, &frmPB::showReminder);
    }
    // The page tells when its list was read. From then on entering the page no longer triggers a
    // read, which would replace the user's changes.
    connect(fraPBTB, &PageList::listRead, this, [this] { blnTBEverRead = true; });
    connect(fraPBNE, &PageList::listRead, this, [this] { blnNEEverRead = true; });
    fraVCF->setStatusPanel(sta);
    fraVCF->setProgressBar(prg);
    connect(fraVCF, &PageVCF::exportRequested, this, &frmPB::showExportWindow);
    ImportWindowOwner& owner = *this;
    m_import = std::make_unique<ImportAdapter>(owner, *fraPBTB, *fraPBNE, *fraVCF);
}

void frmPB::createImportMenus() {
    // The leading colons pick the enumeration: inside this class the plain name ImportMenu means
    // the method.
    auto build = [this](::ImportMenu which) {
        auto* menu = new QMenu(ImportMenuCaption(which), this);
        menu->setObjectName(which == ::ImportMenu::PhoneBook ? QStringLiteral("mnuImport_TB")
                                                             : QStringLiteral("mnuImport_NE"));
        const QStringList items = ImportMenuItems(which);
        // Each action captures its position by value, and ImportMenuChosen tells the entries apart
        // by that number. The order of ImportMenuItems is therefore part of its meaning.
        for (int i = 0; i < items.size(); ++i)
            menu->addAction(items[i], this,
                            [this, which, i] { ImportMenuChosen(*m_import, which, i); });
        return menu;
    };
    mnuImport_TB = build(::ImportMenu::PhoneBook);
    mnuImport_NE = build(::ImportMenu::ProviderList);
}

// The lower left corner of the button on the screen, so the menu drops down from it. If the
// toolbar has no button for the key, its own lower left corner is used.
QPoint frmPB::menuPoint(const QString& key) const {
    QWidget* button = tlb->widgetForAction(tlbButton(key));
    if (!button)
        return tlb->mapToGlobal(QPoint(0, tlb->height()));
    return button->mapToGlobal(QPoint(0, button->height()));
}

void frmPB::AtListButton(int context, const QString& key) {
    // Whatever is not 1 goes to the provider page; the caller lets just 1 and 2 through.
    PageList* page = context == 1 ? static_cast<PageList*>(fraPBTB) : fraPBNE;
    if (key == QLatin1String("read"))
        page->Read();
    else if (key == QLatin1String("write"))
        page->Write();
    else if (key == QLatin1String("new"))
        page->New();
    else if (key == QLatin1String("edit"))
        page->Edit();
    else if (key == QLatin1String("delete"))
        page->Delete();
    else if (key == QLatin1String("save"))
        page->Save();
}

void frmPB::OpenBackupMenu(int context) {
    if (context == 1)
        fraPBTB->Open(menuPoint(QStringLiteral("open")));
    else if (context == 2)
        fraPBNE->Open(menuPoint(QStringLiteral("open")));
}

void frmPB::VcfButton(const QString& key) {
    // The page keeps its own flags, so they are copied after each call. m_vcfReadOk says whether
    // this read worked; blnTBEverRead keeps enterPhoneBook from reading again and can be set after
    // a failed attempt too.
    if (key == QLatin1String("refresh")) {
        m_vcfReadOk = fraVCF->refresh();
        blnTBEverRead = fraVCF->blnTBEverRead;
    } else if (key == QLatin1String("new")) {
        fraVCF->newEntry();
        pblnVCFneuSuccess = fraVCF->pblnVCFneuSuccess;
    } else if (key == QLatin1String("edit")) {
        fraVCF->editEntry();
        pblnVCFneuSuccess = fraVCF->pblnVCFneuSuccess;
    } else if (key == QLatin1String("delete")) {
        fraVCF->deleteEntries();
    } else if (key == QLatin1String("open")) {
        fraVCF->openBackup();
    } else if (key == QLatin1String("save")) {
        fraVCF->saveBackup();
    } else if (key == QLatin1String("export")) {
        fraVCF->exportList();
    }
}

void frmPB::ExportList(int context) {
    if (context == 1)
        showExportWindow(lvwTB, QStringLiteral("Telefonbuch"), {}, 0);
    else if (context == 2)
        showExportWindow(lvwNE, QStringLiteral("Providerliste"), {}, 0);
}

void frmPB::showExportWindow(QTreeWidget* list, const QString& name, const QList<int>& ignored,
                             int separatorIndex) {
    frmExport dialog(this);
    dialog.formPresent(list, name, ignored, {}, static_cast<int16_t>(separatorIndex));
    dialog.exec();
}

void frmPB::ImportMenu(int context) {
    if (context == 1)
        mnuImport_TB->popup(menuPoint(QStringLiteral("import")));
    else if (context == 2)
        mnuImport_NE->popup(menuPoint(QStringLiteral("import")));
}

void frmPB::ShowImportWindowModal() {
    ShowImportWindow(*m_import, m_import->importType(), m_import->destination(), this);
}

StatusSink* frmPB::staSink() {
    m_staSink.setLabel(sta);
    return sinkOf(m_staSink);
}

ProgressSink* frmPB::prgSink() {
    m_prgSink.setBar(prg);
    return sinkOf(m_prgSink);
}

// The pointers lead to members of this window, so an operation may use them for as long as the
// window exists, and not beyond.
OperationSinks frmPB::sinks() {
    m_busySink.setWindow(this);
    return {staSink(), prgSink(), &m_busySink};
}

clsMmc* frmPB::importClient() const {
    return Mmc;
}

void frmPB::showImportReminder() {
    showReminder(true);
}

bool frmPB::listEverRead(::ImportMenu list) const {
    return list == ::ImportMenu::PhoneBook ? blnTBEverRead : blnNEEverRead;
}

bool frmPB::readListForImport(::ImportMenu list) {
    const bool phoneBook = list == ::ImportMenu::PhoneBook;
    // Cleared first, so that a success from an earlier read is not taken for this one. SelectPage
    // then opens the page the way a click does, and that entry starts the read if the list was not
    // read before.
    m_vcfReadOk = false;
    SelectPage(phoneBook ? PagePhoneBook : PageProvider);
    if (!phoneBook)
        return blnNEEverRead;
    // The vCard book counts as read after a failed attempt too; the import needs the book.
    if (Sy.PhoneType >= 5 && Sy.PhoneType <= 13)
        return m_vcfReadOk;
    return blnTBEverRead;
}

void frmPB::startImportTimer() {
    tmrShowfrmImportPbModalDelayed->start();
}

bool frmPB::CheckVorwahlSettings(QString& reply) {
    // The colons call the free function of the same name; without them the method would call
    // itself without end.
    return ::CheckVorwahlSettings(reply);
}

void frmPB::ShowVorwahlDialog(const QString& reply) {
    // The main window is hidden meanwhile: the dialog stands alone.
    frmVorwahl dialog;
    dialog.Form_Present(reply);
    dialog.exec();
}

void frmPB::FFSMemAct() {
    fraFFS->FFSMemAct();
}

void frmPB::FfsListRefresh() {
    fraFFS->FfsListRefresh();
}

// False without a client, which is the case before the first show and after the shutdown.
bool frmPB::clientWaiting() const {
    return Mmc && Mmc->isWaiting();
}

void frmPB::Mmc_BytesRxed(float count) {
    fraFFS->Mmc_BytesRxed(count);
}

void frmPB::Mmc_DirChange(const QString& newDir) {
    fraFFS->Mmc_DirChange(newDir);
}

// ---- Stop --------------------------------------------------------------------------------

bool frmPB::Form_QueryUnload(int unloadMode) {
    // A true result from this method keeps the window open. The questions come before anything is
    // released, so a No leaves client, port and pages working. With changes in both lists the user
    // is asked twice, about the provider list first.
    auto ask = [](const QString& text) {
        return MsgBox::show(text + kExitTail, MsgBox::Buttons::YesNo, MsgBox::Icon::Question,
                            QString::fromLatin1(kAppName), 2) == MsgBox::Result::Yes;
    };
    if (blnNEChanged && !ask(kNEChanges))
        return true;
    if (blnTBChanged && !ask(kTBChanges))
        return true;
    // Taking the handset offline needs the client and the open port, so it comes before both are
    // given up below.
    if (Mmc && (Mmc->IsOnline() == 1 || Mmc->DataChannelOpen())) {
        LinkOperation op(sinks());
        if (Mmc->Offline()) {
            fraFFScloseReminder->hide();
            showHintFrame(fraHinweisTelNichtInMenu);
        }
    } else {
        fraFFScloseReminder->hide();
        showHintFrame(fraHinweisTelNichtInMenu);
    }
    frmMmc_View::unload();
    // The pages hold the same pointer, so they get null straight after the delete, before a later
    // event could make them use it.
    delete Mmc;
    Mmc = nullptr;
    fraVCF->setMmc(nullptr);
    fraFFS->setMmc(nullptr);
    ClearTempFolder();
    CloseComPort();
    // With the flag down, a late tick of tmrStaAkt no longer tries to fit the bar to its panel.
    if (m_prgPlaced) {
        ReleasePanelControl(prg, lngPrgParentHwnd);
        m_prgPlaced = false;
    }
    tmrCredits->stop();
    // Lets the close that follows pass through closeEvent without a second round of questions.
    m_stopped = true;
    // Mode 1 comes from unload(), which closes the window while the program goes on; a close by
    // the user comes with 0 and ends the program.
    if (unloadMode != 1)
        EndProgram();
    return false;
}

void frmPB::closeEvent(QCloseEvent* event) {
    // After a shutdown everything has been asked and released, and before the first show nothing
    // has been loaded, so both cases close at once.
    if (m_stopped || !m_loaded) {
        event->accept();
        return;
    }
    if (!isEnabled() || clientWaiting()) {
        // An operation is running: the close waits for it to end.
        event->ignore();
        m_closeMode = 0;
        m_closeRetry->start();
        return;
    }
    if (Form_QueryUnload(0)) {
        event->ignore();
        return;
    }
    // After unload() the pointer is already null and deletion is arranged there. deleteLater waits
    // until this event has been dealt with.
    if (g_instance == this) {
        g_instance = nullptr;
        deleteLater();
    }
    event->accept();
}

// ---- Layout ------------------------------------------------------------------------------

void frmPB::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Widths in a minimized window are of no use; changeEvent does the same work when the window
    // comes back.
    if (isMinimized())
        return;
    layoutLists();
    tmrStaAkt->start();
}

void frmPB::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        layoutLists();
        tmrStaAkt->start();
    }
}

void frmPB::layoutLists() {
    // Column widths of the designed lists, twips turned into pixels. The designed widths
    // were meant for a smaller font: a column of dates, times or numbers is never narrower
    // than its longest text.
    const int tbWidth = lvwTB->viewport()->width() > 0 ? lvwTB->width() : stkPages->width();
    QHeaderView* tb = lvwTB->header();
    // The designed widths, not the sections' sizes: the last section stretches over what is
    // left and would eat into name and number at every resize.
    int fixed = std::max(1500 / kTwipsPerPixel, TextColumnWidth(lvwTB, u"00.00  00:00"));
    tb->resizeSection(2, fixed);
    for (const auto& [column, twips] : {std::pair{3, 1200}, {4, 450}, {5, 1100}}) {
        tb->resizeSection(column, twips / kTwipsPerPixel);
        fixed += twips / kTwipsPerPixel;
    }
    // The number takes up to 32 digits from the name, which keeps two fifths of the rest.
    const int rest = tbWidth - fixed - 400 / kTwipsPerPixel;
    const int half = std::max(40, rest / 2);
    // With a list of 600 and fixed columns of 283, the rest is 600 - 283 - 26 = 291 and half is
    // 145. If 32 digits need 224, the name's two fifths (116) limit the number to 175, and the
    // name gets 291 - 175 = 116. If they need 145 or less, both columns get half.
    const int number = std::max(half, std::min(TextColumnWidth(lvwTB, QString(32, u'0')),
                                               rest - std::max(40, rest * 2 / 5)));
    tb->resizeSection(0, number > half ? std::max(40, rest - number) : half);
    tb->resizeSection(1, number);
    // Each of the two columns gets a little under half: a list 600 wide gives 285.
    const int neColumn = static_cast<int>(lvwNE->width() / 14.2 * 6.75);
    lvwNE->header()->resizeSection(0, std::max(40, neColumn));
    lvwNE->header()->resizeSection(1, std::max(40, neColumn));
    const int birthday =
        std::max(1600 / kTwipsPerPixel, TextColumnWidth(lvwVCF, u"00.00.0000  00:00"));
    // Six equal columns beside the date: a width of 700 with a date of 106 leaves 568, so 94 each.
    // Narrow lists keep 30 per column and scroll.
    const int vcfColumn = std::max(30, (lvwVCF->width() - birthday - 400 / kTwipsPerPixel) / 6);
    for (int c = 0; c < 6; ++c)
        lvwVCF->header()->resizeSection(c, vcfColumn);
    lvwVCF->header()->resizeSection(6, birthday);
    // The LUID stays hidden, however the user dragged it.
    lvwVCF->header()->setMinimumSectionSize(0);
    // A stretched last section would fill the space left over and so show the hidden column. The
    // minimum of 0 has to be set before the resize as well, or the header would not go down to 0.
    lvwVCF->header()->setStretchLastSection(false);
    lvwVCF->header()->resizeSection(7, 0);
}

void frmPB::tmrStaAkt_Timer() {
    // Stopped first, so one resize leads to one adjustment.
    tmrStaAkt->stop();
    if (!m_prgPlaced)
        return;
    // If the panel cannot be worked out, the bar keeps its place until the next resize tries
    // again.
    try {
        AdjustControlToPanel(prg, statusBar(), QStringLiteral("prg"), false);
    } catch (const PanelError&) {
    }
}

// ---- Hidden credits ----------------------------------------------------------------------

bool frmPB::eventFilter(QObject* watched, QEvent* event) {
    // A list gets its final width only when the layout of its page has run, which may be
    // after the window's own resize.
    if (event->type() == QEvent::Resize &&
        (watched == lvwTB || watched == lvwNE || watched == lvwVCF))
        layoutLists();
    // The filter sees the press before the tree changes its current node, so onCurrentNodeChanged
    // can tell a mouse press from the arrow keys. A new press also forgets the node noted for the
    // last one.
    if (event->type() == QEvent::MouseButtonPress && watched == tvwNavi->viewport()) {
        m_treePressed = true;
        m_handledByPress = nullptr;
    }
    // A press that ends elsewhere (on no node, dragged off) leaves no press for the keys.
    if (event->type() == QEvent::MouseButtonRelease && watched == tvwNavi->viewport())
        m_treePressed = false;
    // Gathers typed characters without taking them away from their widget. An unhandled key press
    // is passed up from parent to parent and shows up here each time, so just the delivery to the
    // focus widget counts, or the one to this window if the focus is not inside it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Each key press once, at the widget it is delivered to first.
        const bool first =
            widget == focus || (widget == this && (!focus || focus->window() != this));
        if (first && widget->window() == this) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty())
                Form_KeyPress(text);
        }
    }
    if (event->type() == QEvent::KeyPress && watched == tvwNavi) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key opens the current node. Repeats of a held key are swallowed as well, so the page
        // is not opened over and over.
        if (ActsAsClick(key)) {
            if (!key->isAutoRepeat())
                tvwNavi_NodeClick(tvwNavi->currentItem());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The hidden label serves as the store for the typed characters. Setting its text triggers
// nothing, so the check is called by hand.
void frmPB::Form_KeyPress(const QString& text) {
    lblSecretClick->setText(lblSecretClick->text() + text);
    lblSecretClick_Change();
}

void frmPB::lblSecretClick_Change() {
    if (tmrCredits->isActive()) {
        setWindowTitle(QString());
        tmrCredits->stop();
    }
    QString collected = lblSecretClick->text();
    // The endings compared below have six characters, so the last sixteen are more than enough and
    // the text cannot grow without limit.
    if (collected.size() > 16) {
        collected = collected.right(16);
        lblSecretClick->setText(collected);
    }
    if (collected.endsWith(QLatin1String("Mulbo?"))) {
        // frmFun shows this window again when it closes and then deletes itself, so no pointer to
        // it is kept.
        hide();
        auto* fun = new frmFun(this);
        fun->show();
    } else if (collected.endsWith(QLatin1String("Tervi?"))) {
        setWindowTitle(kCredits);
        tmrCredits->start();
    }
}

void frmPB::tmrCredits_Timer() {
    // Each tick moves the first character to the end: "ABC" becomes "BCA", then "CAB". An empty
    // title has nothing to move and is left alone.
    const QString caption = windowTitle();
    if (caption.isEmpty())
        return;
    setWindowTitle((caption.mid(1) + caption.left(1)).left(caption.size()));
}
