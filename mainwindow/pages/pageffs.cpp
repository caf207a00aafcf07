/*
 * Shows one handset folder as a list and turns clicks, keys and toolbar actions into requests on
 * the shared clsMmc client. Opening, deleting, downloading and uploading start alike: a
 * LinkOperation is built from sinks(), then begin() sees to it that a session is up and the client
 * stands in the folder on show. A row acts by its key, a four-character prefix followed by the
 * name, and not by its visible text. The client also reports back by signals, which fill the path
 * field and extend the status text. It must therefore be set before connectMmcEvents() and before
 * the first operation.
 */
#include "pageffs.h"

#include "atomicfile.h"
#include "clsmmc.h"
#include "controls/accessiblenames.h"
#include "controls/keyboardreach.h"
#include "controls/listview.h"
#include "controls/mdlkonverter_windows.h"
#include "ffsupload.h"
#include "filedialogs.h"
#include "folderlistingview.h"
#include "frmmmc_view.h"
#include "frmmmcopencontrols.h"
#include "launcher.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexrecodes.h"
#include "paths.h"
#include "safepath.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "soundconversion.h"
#include "text/mdlkonverter.h"
#include "ucffsmem.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Korvo");
// Section and key that hold the last chosen download folder: mnuFFSsave_Sel_Click writes them,
// tlbFFS_ButtonClick reads them back for the menu text.
const QString kIniSection = QStringLiteral("frmPB");
const QString kIniKey = QStringLiteral("mnuFFSsave_Sel0");

// The key sits in column 0 under ListView::KeyRole. An item without one yields an empty string,
// which lvwFFs_DblClick passes over because it matches no prefix.
QString keyOf(const QTreeWidgetItem* row) {
    return row->data(0, ListView::KeyRole).toString();
}

// The rows for "up" and "root" can be selected together with files, so deletion has to leave them
// out. A folder row (FOL_) is no command row and can be deleted.
bool isCommandRow(const QString& key) {
    return key.startsWith(QLatin1String("ROT_")) || key.startsWith(QLatin1String("CDU_"));
}

// Only builds the path; the callers create the folder before they use it.
QString tempFolder() {
    return Sy.Paths.Storage + QStringLiteral("/config/temp");
}

} // namespace

// The handset side of an upload, over the client and the page's gauge.
class PageFFS::UploadHost : public FfsUploadHost {
public:
    // Keeps a bare reference, so the host must not outlive the page; FfsUpload holds it on its
    // stack for one run.
    explicit UploadHost(PageFFS& page) : m_page(page) {}
    bool isFileInActDir(const QString& name) override { return m_page.m_mmc->IsFileInActDir(name); }
    bool del(const QString& name) override { return m_page.m_mmc->Del(name); }
    bool putFile(const QString& path) override { return m_page.m_mmc->PutFile(path); }
    bool querySpaceFree(int64_t& freeBytes) override {
        // GetSpaceFree fills a qint64 by reference, and int64_t can be a different type of the
        // same size on some platforms, hence the copy. If the query fails, freeBytes and the gauge
        // keep their old values.
        qint64 value = 0;
        if (!m_page.m_mmc->GetSpaceFree(value))
            return false;
        freeBytes = value;
        m_page.ucFfsMem1->setMeFree(value);
        return true;
    }
    // Answers from the gauge without asking the handset, so the figure is as recent as the last
    // setMeTotal() in FFSMemAct.
    int64_t spaceTotal() const override { return m_page.ucFfsMem1->MeTotal(); }
    bool convertSound(const QString& source, const QString& destination,
                      int16_t trimSeconds) override {
        return ConvertSoundG722(source, destination, LinkOperation::sinks(), trimSeconds,
                                QFileInfo(destination).absolutePath());
    }
    void listRefresh() override { m_page.FfsListRefresh(); }
    void memAct() override { m_page.FFSMemAct(); }

private:
    PageFFS& m_page;
};

// Builds and wires the widgets but only stores mmc, so it may still be null here and come later
// through setMmc().
PageFFS::PageFFS(clsMmc* mmc, QWidget* parent) : QWidget(parent), m_mmc(mmc) {
    setObjectName(QStringLiteral("fraFFS"));
    auto* outer = new QVBoxLayout(this);

    tlbFFS = new QToolBar(this);
    tlbFFS->setObjectName(QStringLiteral("tlbFFS"));
    tlbFFS->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Button {
        const char* key;
        QString caption;
        QString tip;
        QStyle::StandardPixmap icon;
    };
    // Each key becomes the object name of its action and the argument of tlbFFS_ButtonClick.
    // button() searches by that name, so a renamed key has to change in all of these places.
    const Button buttons[] = {
        {"open", QStringLiteral("PC -> Tel"), QStringLiteral("Datei / Ordner zum Telefon senden"),
         QStyle::SP_ArrowUp},
        {"save", QStringLiteral("PC <- Tel"),
         QStringLiteral("Datei / Ordner vom Telefon empfangen"), QStyle::SP_ArrowDown},
        {"del", QStringLiteral("Löschen"), QStringLiteral("Datei oder Ordner löschen"),
         QStyle::SP_TrashIcon},
        {"show", QStringLiteral("Öffnen"), QStringLiteral("Datei öffnen"),
         QStyle::SP_FileDialogContentsView},
        {"refresh", QStringLiteral("Neu laden"), QStringLiteral("Verzeichnis neu einlesen"),
         QStyle::SP_BrowserReload},
    };
    for (const Button& b : buttons) {
        QAction* a = tlbFFS->addAction(style()->standardIcon(b.icon), b.caption);
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(b.tip);
        // The lambda captures its own copy of the key, because the buttons array is gone once the
        // constructor returns.
        const QString key = QString::fromLatin1(b.key);
        connect(a, &QAction::triggered, this, [this, key] { tlbFFS_ButtonClick(key); });
        if (auto* button = qobject_cast<QAbstractButton*>(tlbFFS->widgetForAction(a)))
            ReachByKeyboard(button);
    }
    outer->addWidget(tlbFFS);

    auto* pathRow = new QHBoxLayout;
    lblFFScDirAct = new QLabel(QStringLiteral("Pfad Gigaset"), this);
    lblFFScDirAct->setObjectName(QStringLiteral("lblFFScDirAct"));
    txtFFscDirAct = new QLineEdit(this);
    txtFFscDirAct->setObjectName(QStringLiteral("txtFFscDirAct"));
    txtFFscDirAct->setReadOnly(true);
    lblFFScDirAct->setBuddy(txtFFscDirAct);
    pathRow->addWidget(lblFFScDirAct);
    pathRow->addWidget(txtFFscDirAct, 1);
    outer->addLayout(pathRow);

    lvwFFs = new QTreeWidget(this);
    lvwFFs->setObjectName(QStringLiteral("lvwFFs"));
    NameAfter(lvwFFs, QStringLiteral("Dateisystem"));
    lvwFFs->setRootIsDecorated(false);
    lvwFFs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwFFs->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Typ"), QStringLiteral("Größe"),
                             QStringLiteral("Attribut")});
    lvwFFs->header()->resizeSection(0, 220);
    connect(lvwFFs, &QTreeWidget::itemDoubleClicked, this, [this] { lvwFFs_DblClick(); });
    // Key presses go to the list that has the focus and not to the page, so the page has to watch
    // them from outside.
    lvwFFs->installEventFilter(this);
    outer->addWidget(lvwFFs, 1);

    ucFfsMem1 = new ucFfsMem(this);
    ucFfsMem1->setObjectName(QStringLiteral("ucFfsMem"));
    outer->addWidget(ucFfsMem1);

    mnuFFSsave = new QMenu(this);
    mnuFFSsave->setObjectName(QStringLiteral("mnuFFSsave"));
    mnuFFSsave_Sel[0] = mnuFFSsave->addAction(QStringLiteral("Speichern in"));
    mnuFFSsave_Sel[1] = mnuFFSsave->addAction(QStringLiteral("Anderem Ordner"));
    // The separator takes index 2 so that array index and menu position agree;
    // mnuFFSsave_Sel_Click does nothing for 2 and 3.
    mnuFFSsave_Sel[2] = mnuFFSsave->addSeparator();
    mnuFFSsave_Sel[3] = mnuFFSsave->addAction(QStringLiteral("&abbrechen"));
    for (int i = 0; i < 4; ++i) {
        mnuFFSsave_Sel[i]->setObjectName(QStringLiteral("mnuFFSsave_Sel_%1").arg(i));
        connect(mnuFFSsave_Sel[i], &QAction::triggered, this,
                [this, i] { mnuFFSsave_Sel_Click(i); });
    }

    // Own panel and bar until the main window hands over its own.
    m_sta = new QLabel(this);
    // These hidden controls keep m_sta and m_prg from being null, which setStatus relies on when
    // it writes without a test.
    m_sta->setObjectName(QStringLiteral("sta"));
    m_sta->hide();
    m_prg = new QProgressBar(this);
    m_prg->setObjectName(QStringLiteral("prg"));
    m_prg->hide();
    m_busyWindow = this;
    connect(&linkEvents(), &LinkEvents::connectionLost, this, &PageFFS::setStatus);
}

// The upload panel is made without a parent, and FfsUpload detaches it again after every dialog,
// so no parent deletes it. Before the first upload it is null, and deleting null does nothing.
PageFFS::~PageFFS() {
    delete m_panel;
}

bool PageFFS::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a row acts like a double-click.
    if (watched == lvwFFs && event->type() == QEvent::KeyPress) {
        // Return is the main key and Enter the one on the keypad. Returning true ends the event
        // here, so the tree does not handle the same press a second time.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lvwFFs_DblClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A null argument keeps the control in use. staSink() and prgSink() read the pointers anew each
// time, so a new control counts from the next sinks() call. The page does not take ownership.
void PageFFS::setStatusControls(QLabel* sta, QProgressBar* prg) {
    if (sta)
        m_sta = sta;
    if (prg)
        m_prg = prg;
}

void PageFFS::setBusyWindow(QWidget* window) {
    m_busyWindow = window;
}

// Needs a client, as m_mmc is the sender. Call it once per client: a second call would connect
// again and run each handler twice per signal. A later setMmc() does not move the connections to
// the new client.
void PageFFS::connectMmcEvents() {
    connect(m_mmc, &clsMmc::BytesRxed, this, &PageFFS::Mmc_BytesRxed);
    connect(m_mmc, &clsMmc::DirChange, this, &PageFFS::Mmc_DirChange);
}

OperationSinks PageFFS::sinks() {
    // The window may have changed since the last operation, so it is set anew before m_busy is
    // handed out. The result points into the page's own members and is valid only while the page
    // lives.
    m_busy.setWindow(m_busyWindow);
    return ReplacedSinks({staSink(), prgSink(), &m_busy}, m_replaced);
}

// Returns null when no action carries that object name.
QAction* PageFFS::button(const QString& key) const {
    return tlbFFS->findChild<QAction*>(key);
}

void PageFFS::setStatus(const QString& text) {
    const QString shown = StatusText(text);
    // Plain text keeps a character such as < in a status from being read as markup by the label.
    m_sta->setTextFormat(Qt::PlainText);
    m_sta->setText(shown);
    emit statusChanged(shown);
}

// Call it right after building the LinkOperation and stop when it returns false. A session that is
// online on a port not reopened needs no further request; otherwise the session is opened and the
// client led back to the folder FfsListRefresh last saved.
bool PageFFS::begin(const LinkOperation& op) {
    if (!op.ok())
        return false;
    if (!op.reopened() && m_mmc->IsOnline() == 1)
        return true;
    // Every request of the page goes to a session. A port opened again after a loss has a
    // handset in AT mode, and so has a page whose entry got no session: the session first,
    // then back down to the folder the list shows; where that is gone, the root's listing.
    if (!m_mmc->Online(0))
        return false;
    emit sessionOpened();
    if (m_mmc->DirActRestore())
        return true;
    if (!LinkFailed() && m_mmc->CdRoot())
        FfsListRefresh();
    // False even when the root's listing came: the rows the caller was aiming at belonged to the
    // folder that is gone, so a delete or download must not go on with the new list.
    return false;
}

bool PageFFS::FfsListRefresh() {
    QList<MmcDirEntry> entries;
    QString raw;
    if (m_mmc->Dir(entries, nullptr, raw)) {
        DirInLvw(entries, lvwFFs);
        // Saved only after the listing is on show, so that DirActRestore() in begin() leads back
        // to the folder the user sees and not to one whose listing failed.
        m_mmc->DirActSave();
        return true;
    }
    // A lost port or a silent handset leaves the last listing in view; the next operation
    // reads it again.
    if (!LinkFailed() && !m_mmc->isWaiting())
        lvwFFs->clear();
    return false;
}

// Two requests in a row. If the free space cannot be read, the total is not asked for and the
// gauge stays as it was; if only the total fails, the new free value stands beside the old total.
void PageFFS::FFSMemAct() {
    qint64 freeBytes = 0;
    if (!m_mmc->GetSpaceFree(freeBytes))
        return;
    ucFfsMem1->setMeFree(freeBytes);
    qint64 total = 0;
    if (m_mmc->GetSpaceTotal(total, true))
        ucFfsMem1->setMeTotal(total);
}

void PageFFS::lvwFFs_DblClick() {
    const QList<QTreeWidgetItem*> selected = lvwFFs->selectedItems();
    // The current row need not be a selected one, for example after a Ctrl+click that deselects
    // it. A selected row is then taken instead, and with none selected nothing happens.
    QTreeWidgetItem* row = lvwFFs->currentItem();
    if (!row || !row->isSelected())
        row = selected.isEmpty() ? nullptr : selected.first();
    if (!row)
        return;
    LinkOperation op(sinks());
    // The row pointer survives this call when it succeeds, since begin() refills the list only on
    // a path that returns false.
    if (!begin(op))
        return;
    const QString key = keyOf(row);
    // "FIL_ring.mid" splits into the kind "FIL_" and the name "ring.mid".
    const QString kind = key.left(4);
    const QString name = key.mid(4);
    if (kind == QLatin1String("CDU_") || kind == QLatin1String("ROT_") ||
        kind == QLatin1String("FOL_")) {
        // Changing the folder can rewrite the path field through Mmc_DirChange before the new
        // listing is there. The old text is kept so it can be put back if the move or the listing
        // fails.
        const QString shown = txtFFscDirAct->text();
        const bool ok = kind == QLatin1String("CDU_")   ? m_mmc->CdUp()
                        : kind == QLatin1String("ROT_") ? m_mmc->CdRoot()
                                                        : m_mmc->CdFolder(name);
        // The path names the folder whose listing is in view.
        if (!ok || !FfsListRefresh())
            txtFFscDirAct->setText(shown);
        LvwDeselectAll(lvwFFs);
        // Selects the "up" row after a move, so that another Enter goes one folder higher. A
        // listing without such a row ends with nothing selected.
        for (int i = 0; i < lvwFFs->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = lvwFFs->topLevelItem(i);
            if (keyOf(r) == QLatin1String("CDU_")) {
                lvwFFs->setCurrentItem(r);
                r->setSelected(true);
                break;
            }
        }
        return;
    }
    if (kind != QLatin1String("FIL_"))
        return;
    MciStop();
    QString handsetPath = txtFFscDirAct->text();
    // A path that already ends in a backslash gets no second one: "\Pics" and "a.bmp" give
    // "\Pics\a.bmp", and "\" gives "\a.bmp".
    if (!handsetPath.endsWith(QLatin1Char('\\')))
        handsetPath += QLatin1Char('\\');
    handsetPath += name;
    EnsureDirExistsNoMsgBox(tempFolder());
    QString local, error;
    // The name comes from the handset and need not make a usable local path. On refusal the error
    // text is shown and nothing is fetched.
    if (!SafeLocalPath(tempFolder(), name, local, error)) {
        MsgBox::show(error, MsgBox::Buttons::Ok, MsgBox::Icon::Information, kTitle);
        return;
    }
    const bool previewable = frmMmc_View::IsSupported(name);
    QByteArray data;
    int16_t code = 0;
    // Saved atomically: the older copy stays until the new one is whole.
    bool got = false;
    { got = m_mmc->GetFile(name, data, local, &code); }
    if (!got)
        return;
    if (previewable) {
        frmMmc_View::instance().Form_Present(local, handsetPath, 0);
    } else if (HasAssociatedApp(local)) {
        Launcher::instance().openFile(local);
    } else {
        HandleNoAssociatedApp(local);
    }
}

void PageFFS::tlbFFS_ButtonClick(const QString& key) {
    // "open" and "save" leave before the LinkOperation below: FfsUpload starts its own, and "save"
    // only shows a menu whose choice starts the transfer later in downloadSelected.
    if (key == QLatin1String("open")) {
        FfsUpload(false);
        return;
    }
    if (key == QLatin1String("save")) {
        const QString folder = ReadIniStr(kIniSection, kIniKey, QString(), Sy.Paths.DefUserExpRoot);
        mnuFFSsave_Sel[0]->setData(folder);
        mnuFFSsave_Sel[0]->setText(QStringLiteral("Speichern in ") + folder);
        QWidget* w = tlbFFS->widgetForAction(button(QStringLiteral("save")));
        // Places the menu under the button, or at the page's top left corner when the toolbar has
        // no widget for the action.
        const QPoint at = w ? w->mapToGlobal(QPoint(0, w->height())) : mapToGlobal(QPoint());
        mnuFFSsave->popup(at);
        return;
    }
    LinkOperation op(sinks());
    if (!begin(op))
        return;
    if (key == QLatin1String("del")) {
        // Counts just what the loop below will delete, so the number in the question leaves out
        // selected command rows.
        int n = 0;
        for (int i = 0; i < lvwFFs->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = lvwFFs->topLevelItem(i);
            if (r->isSelected() && !isCommandRow(keyOf(r)))
                ++n;
        }
        const auto answer = MsgBox::show(
            QString::number(n) + QStringLiteral(" ausgewählte Dateien wirklich löschen?"),
            MsgBox::Buttons::YesNo, MsgBox::Icon::Question, kTitle, 2);
        if (answer != MsgBox::Result::Yes)
            return;
        for (int i = lvwFFs->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* r = lvwFFs->topLevelItem(i);
            const QString rowKey = keyOf(r);
            if (!r->isSelected() || isCommandRow(rowKey))
                continue;
            // Stops at the first refusal. With five rows chosen and the third one refused, two are
            // already gone, so the listing and the gauge are read again to show the true state.
            if (!m_mmc->Del(rowKey.mid(4))) {
                FfsListRefresh();
                FFSMemAct();
                return;
            }
        }
        FFSMemAct();
        FfsListRefresh();
    } else if (key == QLatin1String("show")) {
        lvwFFs_DblClick();
    } else if (key == QLatin1String("refresh")) {
        FFSMemAct();
        FfsListRefresh();
    }
}

// Both usable entries end in the same download: 0 takes the folder stored when the menu was
// opened, 1 asks for another and stores it in entry 0 first. An empty answer from the folder
// dialog ends it without a download.
void PageFFS::mnuFFSsave_Sel_Click(int index) {
    if (index == 1) {
        const QString folder =
            BrowseForFolder(window(), QStringLiteral("Zielordner für Download auswählen"));
        if (folder.isEmpty())
            return;
        mnuFFSsave_Sel[0]->setData(folder);
        // A folder that cannot be remembered is reported, but the download into it still goes on.
        if (!WriteIniStr(kIniSection, kIniKey, folder))
            TellIniWriteFailure();
    } else if (index != 0) {
        return;
    }
    downloadSelected(mnuFFSsave_Sel[0]->data().toString());
}

// Fetches the selected files one after the other in list order; selected folders and command rows
// are skipped.
void PageFFS::downloadSelected(const QString& folder) {
    LinkOperation op(sinks());
    if (!begin(op))
        return;
    for (int i = 0; i < lvwFFs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = lvwFFs->topLevelItem(i);
        const QString key = keyOf(r);
        if (!r->isSelected() || !key.startsWith(QLatin1String("FIL_")))
            continue;
        const QString name = key.mid(4);
        QString local, error;
        if (!SafeLocalPath(folder, name, local, error)) {
            MsgBox::show(error, MsgBox::Buttons::Ok, MsgBox::Icon::Information, kTitle);
            continue;
        }
        if (TargetNameTaken(local)) {
            const auto answer = MsgBox::show(
                QStringLiteral("Die Datei \"") + name +
                    QStringLiteral("\" ist im Zielordner bereits vorhanden.\r\nDatei ersetzen?"),
                MsgBox::Buttons::YesNoCancel, MsgBox::Icon::Question, kTitle, 2);
            // Cancel ends the whole run, while No skips just this file. Files fetched before stay
            // in the folder either way.
            if (answer == MsgBox::Result::Cancel)
                return;
            if (answer != MsgBox::Result::Yes)
                continue;
        }
        QByteArray data;
        int16_t code = 0;
        // A failed transfer ends the run, and the rows after it are not tried.
        if (!m_mmc->GetFile(name, data, local, &code))
            return;
    }
}

void PageFFS::FfsUpload(bool multiple) {
    // The rule depends on the client's current folder and the phone type. It is checked before the
    // LinkOperation, so a folder that takes no uploads causes no request for a session.
    const UploadFolderRule rule = UploadFolderRuleFor(m_mmc->DirAct(), Sy.PhoneType);
    if (!rule.accepted) {
        MsgBox::show(NoUploadFolderText(), MsgBox::Buttons::Ok, MsgBox::Icon::Information, kTitle);
        return;
    }
    LinkOperation op(sinks());
    if (!begin(op))
        return;
    // Made on the first upload and used again for later ones, which is why ResetForUpload() runs
    // each time before the dialog opens.
    if (!m_panel)
        m_panel = new frmMmcOpenControls;
    m_panel->ResetForUpload();
    if (rule.logoMode != 0)
        m_panel->SetLogoSize(rule.logoMode);

    OpenPanelRequest request;
    request.title = QStringLiteral("Datei auf zum Telefon übertragen");
    request.dir = GetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("dsCmDlg"));
    request.filter = rule.filter;
    request.multiple = multiple;
    request.acceptLabel = QStringLiteral("Übertragen");
    request.rejectLabel = QStringLiteral("Abbrechen");
    frmMmcOpenControls* panel = m_panel;
    const OpenPanelAnswer answer = FileDialogs::instance().openWithPanel(
        window(), request, panel, [panel](const QString& path, const QStringList& names) {
            panel->dsCmDlg_SelChange(path, names);
        });
    panel->setParent(nullptr); // as the real dialog gives it back
    // Stands before the test for cancel so that both ways out of the dialog pass through it.
    m_panel->cmdSndStop_Click();
    if (answer.cancelled || answer.names.isEmpty() || answer.fileName.isEmpty())
        return;
    SetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("dsCmDlg"), answer.folder);

    EnsureDirExistsNoMsgBox(tempFolder());
    // A folder of its own for every upload, with the X characters replaced by a unique part. It is
    // removed with its contents when work goes out of scope, so the upload has to be finished
    // before this function returns.
    QTemporaryDir work(tempFolder() + QStringLiteral("/upload-XXXXXX"));
    if (!work.isValid()) {
        MsgBox::show(QStringLiteral("Der Pfad ") + tempFolder() +
                         QStringLiteral(" konnte nicht erstellt werden. Bitte wenden Sie sich an "
                                        "den Programmautor."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Critical, kTitle);
        return;
    }
    const QStringList files = m_panel->GetSelFiles(answer.folder, answer.names, work.path());
    if (!files.isEmpty()) {
        FfsUploadOptions options;
        // The configured program folder comes first; the computed one is used only when that
        // setting is empty.
        options.programFolder = Sy.Paths.Exe.isEmpty() ? Paths::programFolder() : Sy.Paths.Exe;
        options.workDir = work.path();
        options.trimSeconds = m_panel->TrimSeconds();
        UploadHost host(*this);
        FfsUploadFiles(files, host, options);
    }
}

void PageFFS::Mmc_BytesRxed(float sngCount) {
    // The panel's text is the state: a count follows the status it was added to.
    const QString text = m_sta->text();
    const QString shown = BytesReceivedText(text, qint64(sngCount));
    // An unchanged text is not set again, which spares listeners a statusChanged signal without
    // news.
    if (shown != text)
        setStatus(shown);
}

// Follows the client and not the list, so the field can run ahead of the rows for a moment;
// lvwFFs_DblClick puts the old path back when the listing does not come.
void PageFFS::Mmc_DirChange(const QString& strNewDir) {
    txtFFscDirAct->setText(strNewDir);
}
