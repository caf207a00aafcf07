#pragma once
// The main window: a shell around the navigation tree, the main toolbar, the stacked pages
// and the status bar. Each page is its own class (pages/); this window switches between
// them, routes the toolbar to them and owns what the pages share: the OBEX client Mmc,
// the status panel "sta" and the progress bar prg.
//
// Each toolbar route is a virtual member (AtListButton, VcfButton, ...) that hands the work
// to the page of the route; window tests replace them with recorders.

#include "controls/widgetsinks.h"
#include "importadapter.h"
#include "timebase.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QVector>
#include <memory>

class ImportAdapter;
class PageAd;
class PageDIV;
class PageFFS;
class PagePBNE;
class PagePBTB;
class PageSounds;
class PageVCF;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsMmc;

class frmPB : public QMainWindow, private ImportWindowOwner {
    Q_OBJECT
public:
    explicit frmPB(QWidget* parent = nullptr);
    ~frmPB() override;

    // The one main window, created on first use.
    static frmPB& instance();
    static bool isLoaded();
    // Closes the one window by code (UnloadMode 1): the exit questions are asked, and a No
    // keeps it.
    static void unload();

    // lngCurrentPage values.
    enum NaviPage {
        PageNone = 0,
        PagePhoneBook = 1,
        PageProvider = 2,
        PageSponsor = 3,
        PageStatus = 4,
        PageFileSystem = 6
    };
    // The toolbar's buttons in their order (the keys are the actions' object names).
    static const QStringList& ToolbarKeys();

    // ---- Members other windows and modules use ---------------------------------------
    clsMmc* Mmc = nullptr;
    bool blnTBEverRead = false;
    bool blnNEEverRead = false;
    bool blnNoNodeClickEvent = false;
    bool pblnVCFneuSuccess = false;
    bool mblnNoCmbChange = false;

    QTreeWidget* tvwNavi = nullptr;
    QToolBar* tlb = nullptr;
    QStackedWidget* stkPages = nullptr;
    QGroupBox* fraHinweisTelNichtInMenu = nullptr;
    QGroupBox* fraFFScloseReminder = nullptr;
    QGroupBox* fraSaveReminder = nullptr;
    QLabel* Label1 = nullptr;
    QVector<QLabel*> lblStatic; // 0 provider, 1 phone book, 2 vCard, 3 and 4 the hints

    PageAd* fraAd = nullptr;
    PagePBTB* fraPBTB = nullptr;
    PagePBNE* fraPBNE = nullptr;
    PageVCF* fraVCF = nullptr;
    PageDIV* fraDIV = nullptr;
    PageSounds* fraSounds = nullptr;
    PageFFS* fraFFS = nullptr;

    QTreeWidget* lvwTB = nullptr;
    QTreeWidget* lvwNE = nullptr;
    QTreeWidget* lvwVCF = nullptr;
    QTreeWidget* LvwSounds = nullptr;
    QTreeWidget* lvwFFs = nullptr;
    QToolBar* tlbFFS = nullptr;
    QLineEdit* txtFFscDirAct = nullptr;
    QLabel* lblVCFkap = nullptr;
    QLabel* lblVCFbelegt = nullptr;
    QComboBox* cmbWrexID = nullptr;
    QComboBox* cmbWrinID = nullptr;
    QComboBox* cmbWrapID = nullptr;
    QComboBox* cmbWralID = nullptr;
    QComboBox* cmbWrexVol = nullptr;
    QComboBox* cmbWrinVol = nullptr;
    QComboBox* cmbWrapVol = nullptr;
    QComboBox* cmbWralVol = nullptr;

    // Status bar: the panel "sta" gets the status texts, prg sits in the panel "prg".
    QLabel* sta = nullptr;
    QProgressBar* prg = nullptr;
    QLabel* staDate = nullptr;
    QLabel* staTime = nullptr;

    timebase::Timer* tmrStaAkt = nullptr;
    QTimer* tmrCredits = nullptr;
    timebase::Timer* tmrShowfrmImportPbModalDelayed = nullptr;
    // The import menus, popped up under the "import" button.
    QMenu* mnuImport_TB = nullptr;
    QMenu* mnuImport_NE = nullptr;
    QLabel* lblSecretClick = nullptr;

    // ---- Operations --------------------------------------------------------------------
    QAction* tlbButton(const QString& key) const;
    QTreeWidgetItem* Node(const QString& key) const;
    int CurrentPage() const { return lngCurrentPage; }
    int TlbContext() const { return lngTlbContext; }
    // Whether the start (including the melody reads) has run.
    bool Loaded() const { return m_loaded; }

    // The page switcher: runs once per user selection, and when called by code.
    void tvwNavi_NodeClick(QTreeWidgetItem* node);
    // The main toolbar, by button key.
    void tlb_ButtonClick(const QString& key);
    void DisplayRefresh();
    // The stop sequence; true = Cancel (the window stays). UnloadMode 1: closed by code.
    bool Form_QueryUnload(int unloadMode);

    // ---- Toolbar routes ------------------------------------------------------------------
    // read, write, new, edit, delete, save on the AT phone book (1) and provider list (2).
    virtual void AtListButton(int context, const QString& key);
    // "open" on phone types 1-4: the backup menu.
    virtual void OpenBackupMenu(int context);
    // new, edit, delete, open, save, refresh and export on the vCard phone book.
    virtual void VcfButton(const QString& key);
    // "export" of the AT phone book (1) or the provider list (2).
    virtual void ExportList(int context);
    // "import" on the phone book (1) or provider list (2) page.
    virtual void ImportMenu(int context);
    // The prefix check: true when set; `reply` gets the handset's answer ("" without one).
    virtual bool CheckVorwahlSettings(QString& reply);
    // Shows the prefix dialog modally with the handset's answer.
    virtual void ShowVorwahlDialog(const QString& reply);
    virtual void FFSMemAct();
    virtual void FfsListRefresh();
    // Shows the import window modally (tmrShowfrmImportPbModalDelayed's tick, after it
    // stopped itself).
    virtual void ShowImportWindowModal();

signals:
    // The start has run (after the melody reads of phone types 2-4).
    void loadFinished();

public slots:
    virtual void Mmc_BytesRxed(float count);
    virtual void Mmc_DirChange(const QString& newDir);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The client's view of sta and prg.
    StatusSink* staSink();
    ProgressSink* prgSink();
    // What the window's own operations report to: sta, prg and this window's busy state.
    OperationSinks sinks();
    // ImportWindowOwner
    clsMmc* importClient() const override;
    void showImportReminder() override;
    bool listEverRead(::ImportMenu list) const override;
    bool readListForImport(::ImportMenu list) override;
    void startImportTimer() override;
    // One of the client's calls is on the stack: deleting it now would pull it from under it.
    bool clientWaiting() const;
    // The navigation: one route per node, consulted by tvwNavi_NodeClick.
    struct NaviRoute;
    static const NaviRoute* naviRoute(const QString& key);
    static const QStringList& listButtons();
    void enterPhoneBook(const QString& key);
    void enterProvider(const QString& key);
    void enterStatus(const QString& key);
    void enterSounds(const QString& key);
    void enterSponsor(const QString& key);
    void enterFileSystem(const QString& key);
    void enterSettings(const QString& key);
    void enterHelp(const QString& key);
    void enterPrefixes(const QString& key);
    void createActions();
    void connectPages();
    void createImportMenus();
    // The export window, modal, for one list.
    void showExportWindow(QTreeWidget* list, const QString& name, const QList<int>& ignored,
                          int separatorIndex);
    // Where a toolbar button's menu pops up: under the button.
    QPoint menuPoint(const QString& key) const;
    void createPages();
    void createLeftColumn(QWidget* parent);
    void createStatusBar();
    void Form_Load();
    void readMelodiesAtStart();
    void buildTree();
    void SelectPage(int page);
    enum class Answer { None, Yes, No };
    Answer pageChangeQuestion(const QString& key);
    void bringToFront(QWidget* frame);
    void hideFfsPage();
    void closeFfsSession();
    void setButtons(const QStringList& enabled);
    void showReminder(bool shown);
    void showHintFrame(QGroupBox* frame);
    void layoutLists();
    void tmrStaAkt_Timer();
    void tmrCredits_Timer();
    void Form_KeyPress(const QString& text);
    void lblSecretClick_Change();
    void updateClock();
    void onCurrentNodeChanged(QTreeWidgetItem* current);

    int lngCurrentPage = PageNone;
    int lngTlbContext = 0;
    QWidget* lngPrgParentHwnd = nullptr; // nullptr: the window it was created in
    bool m_prgPlaced = false;
    QMap<QString, QAction*> m_actions;
    QWidget* m_frontFrame = nullptr;
    bool m_loaded = false;
    bool m_stopped = false;
    bool m_inNodeClick = false;
    bool m_selectingByCode = false;
    bool m_treePressed = false;
    QTreeWidgetItem* m_handledByPress = nullptr;
    int m_closeMode = 0;
    timebase::Timer* m_closeRetry = nullptr;
    QTimer* tmrClock = nullptr;
    std::unique_ptr<ImportAdapter> m_import;
    // Whether the last vCard refresh read the book.
    bool m_vcfReadOk = false;
    LabelPanel m_staSink;
    BarGauge m_prgSink;
    WindowBusy m_busySink;
};
