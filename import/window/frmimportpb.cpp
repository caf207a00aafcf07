/*
 * Builds the import dialog around its panels and turns a file or the address book into preview
 * rows, which then go to the main window's list or to the handset. The constructor creates the
 * panels, lays them out, connects them and restores their settings; after that, signals drive the
 * work. Choosing a file or reading the address book ends in RefreshPreview(), which loads,
 * converts, compares and shows the rows anew. m_noRefresh holds that back while code fills the
 * controls. Cancelling, failing and finishing all close through done(), which puts the closing off
 * while an upload runs.
 */
#include "frmimportpb.h"

#include "controls/accessiblenames.h"
#include "controls/keyboardreach.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "controls/widgetsinks.h"
#include "filedialogs.h"
#include "importcolumns.h"
#include "importpanel.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "text/mdldiv.h"

#include "clsmmc.h"
#include "obexrecodes.h"

#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace importpanel;

namespace {
const QString kHeaderBase =
    QStringLiteral("*.CSV und Windows Adressbuch WAB (Outlook Express) Import");
}

frmImportPb::frmImportPb(ImportHost& host, int importType, ImportDestination destination,
                         QWidget* parent)
    : QDialog(parent), m_host(host), m_importType(importType) {
    setObjectName(QStringLiteral("frmImportPb"));
    // The kind is settled once, from the phone type, and handed to both panels; vcfMode() itself
    // asks Sy.PhoneType again at each call.
    const PreviewKind kind = vcfMode() ? PreviewKind::Vcf : PreviewKind::OneNumber;
    mapping = new ColumnMapping(this);
    file = new FilePanel(*mapping, this);
    addressBook = new AddressBookPanel(this);
    preview = new PreviewPanel(kind, this);
    rules = new NumberRulesPanel(kind, this);
    buildUi();
    // The upload panel takes the status label and the progress bar, which buildUi() creates, so it
    // cannot be made together with the other panels above.
    upload = new UploadPanel(m_host, this, staPanel, prg, this);
    connectPanels();
    // Restoring fills controls that are already connected, and their signals can lead to
    // RefreshPreview(); the flag keeps it from running on half restored settings.
    m_noRefresh = true;
    restoreSettings();
    // The two radio buttons stay hidden and only carry the destination to RefreshPreview() and
    // cmdImport_Click(). With ImportDestination::None neither is ticked.
    optDest[0]->setChecked(destination == ImportDestination::PhoneBook);
    optDest[1]->setChecked(destination == ImportDestination::ProviderList);
    if (destination == ImportDestination::PhoneBook)
        lblHeader->setText(kHeaderBase + QStringLiteral(" > Telefonbuch"));
    else if (destination == ImportDestination::ProviderList)
        lblHeader->setText(kHeaderBase + QStringLiteral(" > Providerliste"));
    if (clsMmc* mmc = m_host.mmc()) {
        connect(mmc, &clsMmc::BytesRxed, this, &frmImportPb::onBytesRxed);
    }
    m_noRefresh = false;
}

frmImportPb::~frmImportPb() = default;

bool frmImportPb::vcfMode() const {
    // Types 5 to 13 inclusive take vCards: 4 and 14 give false, and the rows then go to a list of
    // the main window.
    return Sy.PhoneType >= 5 && Sy.PhoneType <= 13;
}

QList<PreviewRow> frmImportPb::previewRows() const {
    return preview->previewRows();
}

// ---- the window: its parts from top to bottom, in tab order

// Each part is built in the order it enters the layouts (that order is the tab order).
void frmImportPb::buildUi() {
    setWindowTitle(QStringLiteral("Korvo - Telefonbuch Import"));
    setMinimumSize(650, 585);
    setSizeGripEnabled(true);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 0);

    buildHeader(main);
    main->addWidget(file->fraCSV);
    main->addWidget(addressBook->fraWab);
    main->addWidget(addressBook->fraWabVcf);
    buildMiddle(main);
    preview->placeMarking(main);
    auto* amtRow = new QHBoxLayout;
    rules->placeAmtRule(amtRow);
    lblShowHelp0 =
        named(new QLabel(QStringLiteral("<a href=\"#\">?</a>")), QStringLiteral("lblShowHelp0"));
    lblShowHelp0->setToolTip(QStringLiteral("Hilfe anzeigen"));
    NameAfter(lblShowHelp0, lblShowHelp0->toolTip());
    amtRow->addStretch(1);
    amtRow->addWidget(lblShowHelp0);
    main->addLayout(amtRow);
    buildButtons(main);
    buildStatusBar(main);
    // Must come before the size is worked out below: it sets the wrapped texts and hides panels,
    // and a hidden panel takes no room in a Qt layout.
    showForImportType();
    setTabOrder(cmdAbbruch, cmdImport);
    // The wrapped captions need more height than the least size, most at the least width;
    // never squeeze them.
    const int width = std::max(650, layout()->minimumSize().width());
    // For example, a layout that is at least 700 wide and needs a height of 640 at that width gets
    // 700 x 640, while one content with 600 x 500 keeps 650 x 585.
    setMinimumSize(width, std::max({585, layout()->minimumSize().height(),
                                    layout()->totalMinimumHeightForWidth(width)}));
}

void frmImportPb::buildHeader(QVBoxLayout* main) {
    lblHeader = named(new QLabel(kHeaderBase), QStringLiteral("lblHeader"));
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    main->addWidget(lblHeader);
    lblHelp[0] = named(new QLabel, QStringLiteral("lblHelp0"));
    lblHelp[0]->setWordWrap(true);
    lblHelp[0]->setMinimumHeight(48);
    main->addWidget(lblHelp[0]);
    for (int i = 0; i < 2; ++i) {
        optDest[i] = named(new QRadioButton(i == 0 ? QStringLiteral("Telefonbuch")
                                                   : QStringLiteral("Providerliste"),
                                            this),
                           indexed("optDest", i));
        optDest[i]->hide();
    }
}

// The preview, and right of it its buttons and the country rule.
void frmImportPb::buildMiddle(QVBoxLayout* main) {
    auto* middle = new QHBoxLayout;
    preview->placeLists(middle);
    auto* fraRefreshOptions = named(new QFrame, QStringLiteral("fraRefreshOptions"));
    fraRefreshOptions->setFixedWidth(265);
    auto* right = new QVBoxLayout(fraRefreshOptions);
    preview->placeButtons(right);
    rules->placeCountryRule(right);
    right->addStretch(1);
    middle->addWidget(fraRefreshOptions);
    main->addLayout(middle, 1);
}

// The bottom line: the second help text, cancel and import.
void frmImportPb::buildButtons(QVBoxLayout* main) {
    auto* line = named(new QFrame, QStringLiteral("lnButton"));
    line->setFrameShape(QFrame::HLine);
    main->addWidget(line);
    auto* bottom = new QHBoxLayout;
    lblHelp[1] = named(new QLabel, QStringLiteral("lblHelp1"));
    lblHelp[1]->setWordWrap(true);
    bottom->addWidget(lblHelp[1], 1);
    cmdAbbruch = named(new QPushButton(QStringLiteral("Abbrechen")), QStringLiteral("cmdAbbruch"));
    cmdAbbruch->setToolTip(QStringLiteral("Dialog beenden"));
    cmdImport = named(new QPushButton(QStringLiteral("Importieren")), QStringLiteral("cmdImport"));
    cmdImport->setToolTip(QStringLiteral("Importieren starten"));
    // Push buttons in a QDialog are auto-default, so Enter in a text box could press one of them;
    // switched off, Enter neither starts the import nor cancels.
    cmdImport->setAutoDefault(false);
    cmdAbbruch->setAutoDefault(false);
    bottom->addWidget(cmdAbbruch);
    bottom->addWidget(cmdImport);
    main->addLayout(bottom);
}

// The status bar, with the progress bar laid over its "prg" panel.
void frmImportPb::buildStatusBar(QVBoxLayout* main) {
    sta = named(new QStatusBar, QStringLiteral("sta"));
    sta->setSizeGripEnabled(false);
    staPanel = AddStatusPanel(sta, QStringLiteral("sta"));
    AddStatusPanel(sta, QStringLiteral("prg"), 140);
    AddStatusPanel(sta, QStringLiteral("date"), 80)
        ->setText(QDate::currentDate().toString("dd.MM.yyyy"));
    AddStatusPanel(sta, QStringLiteral("time"), 50)
        ->setText(QTime::currentTime().toString("HH:mm"));
    main->addWidget(sta);
    prg = named(new QProgressBar(this), QStringLiteral("prg"));
    prg->hide();
    // If the panel cannot take the bar, the window still opens and the import still works, so the
    // error is swallowed.
    try {
        SetPanelControl(prg, sta, QStringLiteral("prg"));
    } catch (const PanelError&) {
    }
    prg->hide();
    // The bar lies over the status bar and no layout of the window moves it, so it is fitted to
    // its panel anew after a resize. resizeEvent() starts the timer, and the short delay lets the
    // layout settle first.
    tmrStaAkt = named(new timebase::Timer(this), QStringLiteral("tmrStaAkt"));
    tmrStaAkt->setDelay(0.01);
    connect(tmrStaAkt, &timebase::Timer::timeout, this, [this] {
        try {
            AdjustControlToPanel(prg, sta, QStringLiteral("prg"));
        } catch (const PanelError&) {
        }
    });
}

// What the panels ask of the window: a new preview, the file dialog, the buttons' work.
void frmImportPb::connectPanels() {
    connect(file, &FilePanel::openChosen, this, &frmImportPb::mnuOpen_Sel_Click);
    connect(file, &FilePanel::readAgain, this, &frmImportPb::RefreshPreview);
    connect(addressBook, &AddressBookPanel::rebuild, this, &frmImportPb::RefreshPreview);
    connect(preview, &PreviewPanel::refreshRequested, this, &frmImportPb::RefreshPreview);
    connect(mapping, &ColumnMapping::changed, preview, &PreviewPanel::autoRefresh);
    connect(addressBook, &AddressBookPanel::changed, preview, &PreviewPanel::autoRefresh);
    connect(rules, &NumberRulesPanel::changed, preview, &PreviewPanel::autoRefresh);
    rules->checkTyped(cmdAbbruch);
    addressBook->checkTypedCounts(cmdAbbruch);
    // reject() ends in the virtual done(), so cancel, Escape and the window's close button all get
    // its check for a running upload.
    connect(cmdAbbruch, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(lblShowHelp0, &QLabel::linkActivated, this, [] { ShowHelpTopic(1000); });
    ReachByKeyboard(lblShowHelp0, [] { ShowHelpTopic(1000); });
}

// The help text and which panels and lists show: by import type and phone type.
void frmImportPb::showForImportType() {
    if (m_importType == 0) {
        lblHelp[0]->setText(QStringLiteral(
            "Dieses Menü ermöglicht den Import von Namen und Telefonnummern aus einer *.CSV oder "
            "Textdatei. Als Trennzeichen sind Komma, Semikolon oder Tabulator möglich.\nMit Hilfe "
            "der Einstellungen und der Vorschauliste können Sie die neuen Einträge Ihren Wünschen "
            "anpassen."));
    } else {
        lblHelp[0]->setText(QStringLiteral(
            "Das Windows Adressbuch (WAB) von Outlook Express kann für jeden Kontakt mehrere "
            "Nummern speichern; das Gigaset kann jedoch immer nur eine Nummer pro Eintrag "
            "aufnehmen.\nEs ist daher notwendig, pro Unternummer einen eigenen, neuen Eintrag zu "
            "erzeugen.\nMit Hilfe der Einstellungen und der Vorschauliste können Sie die neuen "
            "Einträge Ihren Wünschen anpassen."));
    }
    lblHelp[1]->setText(QStringLiteral(
        "Sie können jeden Eintrag per Häkchen zum Import auswählen.Einträge, die zu lang für das "
        "Telefonbuch sind oder keinen Namen oder keine Nummer haben, sind rot markiert.\nDas "
        "Adressbuch liest Korvo aus vCard-Dateien (an Stelle von kwab.dll)."));
    file->fraCSV->setVisible(m_importType == 0);
    const bool vcf = vcfMode();
    addressBook->showFor(m_importType == 1, vcf);
    mapping->showFor(vcf);
    preview->showActiveList();
    rules->showForKind();
}

// ---- the settings: each panel keeps its own keys

void frmImportPb::restoreSettings() {
    addressBook->restore();
    preview->restore();
    rules->restore();
    preview->restoreMarks();
}

void frmImportPb::SaveImportSettings() {
    // One write under one lock: a second Korvo that keeps the file's lock costs one wait.
    const bool stored = UpdateIni([&](IniText& ini) {
        bool ok = true;
        const IniPut put{[&](const QString& key, const QString& value) {
                             // The write stands before `&& ok` so that one failure does not stop
                             // the keys after it: if the second of three fails, the third is still
                             // tried and ok ends as false.
                             ok = ini.setStr(kSection, key, value) && ok;
                         },
                         [&](const QString& key, int value) {
                             ok = ini.setNum(kSection, key, float(value)) && ok;
                         }};
        addressBook->saveNumberRows(put);
        preview->saveAutoRefresh(put);
        mapping->save(put);
        addressBook->saveBirthdays(put);
        rules->save(put);
        addressBook->saveVcfFields(put);
        return ok;
    });
    if (!stored)
        TellIniWriteFailure();
}

// ---- the steps

void frmImportPb::setStatus(const QString& text) {
    staPanel->setText(text);
}

// The source's rows, the number rules, the marks of what the main window's list holds, the
// list.
void frmImportPb::RefreshPreview() {
    if (m_noRefresh)
        return;
    // Runs while the user types: a disabled window would take the focus out of the box.
    ScopedWaitCursor wait;
    const PreviewKind k = preview->kind();
    LabelPanel status(staPanel);
    QList<PreviewRow> rows;
    if (m_importType == 0)
        rows = file->rows(k, mapping->mapping(file->path(), vcfMode()), status);
    else if (m_importType == 1)
        rows = addressBook->rows(k, &status);
    // The rules come before the comparison, so that MarkExisting() sees the numbers in the form in
    // which they would be imported.
    ApplyRules(rows, k, rules->options());
    if (preview->marksExisting()) {
        setStatus(QStringLiteral("Vergleiche vorhandene Kontakte..."));
        // vCards are compared with the host's vCard rows whatever the destination; otherwise the
        // ticked list counts, and the phone book when none is ticked.
        QList<QStringList> existing;
        if (k == PreviewKind::Vcf)
            existing = m_host.vcfRows();
        else if (optDest[1]->isChecked())
            existing = m_host.providerRows(); // the list the rows go to
        else
            existing = m_host.phoneBookRows();
        MarkExisting(rows, k, existing, preview->comparesNumbersOnly());
        setStatus(QStringLiteral("Bereit."));
    }
    SelectAll(rows, k);
    preview->show(rows);
    // Reading the address book uses this bar through ReadWab(), and the refresh that follows puts
    // it away.
    prg->hide();
    setStatus(QString());
}

// The file dialog (0 free, 1 the automatic backups), the file's separator and quoting at
// first sight, its column names, the preview.
void frmImportPb::mnuOpen_Sel_Click(int index) {
    if (index != 0 && index != 1)
        return;
    const QString dir = index == 0 ? GetLastInitDir(kSection, QStringLiteral("cmdlgCsv"))
                                   : Sy.Paths.Storage + QStringLiteral("/Backup");
    const QStringList files = FileDialogs::instance().openFiles(
        this, QStringLiteral("Korvo - Datei importieren"), dir,
        QStringLiteral("Importdateien (*.csv *.txt *.tel);;Alle Dateien (*)"), false);
    if (files.isEmpty()) {
        file->showNoFile();
        return;
    }
    const QString path = files.first();
    if (!QFileInfo(path).isFile()) {
        // A pipe or device would block the separator guess.
        MsgBox::show(ImportFile::ErrorText(ImportFile::ReadError::NotRegular, path),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        file->showNoFile();
        return;
    }
    file->showChosen(path);
    // The guess and the header fill the separator, filter and column controls, and their signals
    // would reread the file; the flag saves that up for the single RefreshPreview() below.
    m_noRefresh = true;
    bool quoted = false;
    const QString sep = DetectCsvSeparator(path, quoted);
    file->takeGuess(sep, quoted);
    readCsvHeader();
    // readCsvHeader() clears the flag too, but not when it returns early, so it is cleared here in
    // either case.
    m_noRefresh = false;
    RefreshPreview();
    // Only the free choice remembers its folder; the backup folder is fixed. chosenFile() is empty
    // when the file was refused on the way, so the name is taken from there and not from `path`.
    if (index == 0)
        SetLastInitDir(kSection, QStringLiteral("cmdlgCsv"), file->chosenFile());
}

void frmImportPb::readCsvHeader() {
    const QString path = file->path();
    if (!QFileInfo::exists(path))
        return;
    ScopedWaitCursor wait;
    setStatus(QStringLiteral("Lese %1...").arg(path));
    const bool vcf = vcfMode();
    // Cleared before the file is read, so that a refused file does not leave the columns of the
    // one before it.
    mapping->clear(vcf);
    const QStringList columns = file->headerColumns(ImportColumns::FixedHeader(path, vcf));
    if (columns.isEmpty())
        return;
    m_noRefresh = true;
    mapping->offer(columns, vcf);
    m_noRefresh = false;
    setStatus(QString());
}

void frmImportPb::cmdImport_Click() {
    if (upload->uploading())
        return; // one handset operation at a time
    if (!vcfMode()) {
        const ImportDestination dest = optDest[0]->isChecked()   ? ImportDestination::PhoneBook
                                       : optDest[1]->isChecked() ? ImportDestination::ProviderList
                                                                 : ImportDestination::None;
        // The window stays open after this branch, so several files can be taken over one after
        // another; the settings are stored only when toList() reports success.
        if (upload->toList(*preview, dest))
            SaveImportSettings();
        return;
    }
    // The user may close the window while toHandset() is still working; done() then only notes the
    // wish, and it is carried out under Uploaded. NothingSent leaves the window open for another
    // try, and a failure closes it without storing the settings.
    switch (upload->toHandset(*preview)) {
    case UploadPanel::Outcome::NothingSent:
        return;
    case UploadPanel::Outcome::Failed:
        done(QDialog::Rejected);
        return;
    case UploadPanel::Outcome::Uploaded:
        SaveImportSettings();
        if (upload->closeRequested())
            done(QDialog::Rejected);
        return;
    }
}

void frmImportPb::onBytesRxed(float count) {
    const QString text = staPanel->text();
    // BytesReceivedText() starts from the text now in the panel; if that comes back unchanged, the
    // label is left alone.
    const QString shown = BytesReceivedText(text, qint64(count));
    if (shown != text)
        setStatus(shown);
}

bool frmImportPb::ReadWab() {
    LabelPanel status(staPanel);
    BarGauge progress(prg);
    return addressBook->read(this, status, progress);
}

// ---- opening and closing

void frmImportPb::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_importType != 1 || addressBook->wasRead())
        return;
    // Read once per opening, after the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        // Several show events may each have queued a call before the first one ran; once the book
        // is read, the others stop here.
        if (addressBook->wasRead())
            return;
        // Draws the window and lets it settle before the reading, which would otherwise start over
        // an unpainted dialog.
        repaint();
        Pause(0.1);
        if (ReadWab()) {
            RefreshPreview();
            return;
        }
        MsgBox::show(QStringLiteral("Das Windows Adressbuch (WAB / Outlook Express) konnte "
                                    "nicht eingelesen werden."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        done(QDialog::Rejected);
    });
}

void frmImportPb::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    tmrStaAkt->start();
}

void frmImportPb::done(int result) {
    if (upload->uploading()) {
        upload->closeAfterUpload(); // closing waits for the upload
        return;
    }
    // Stored at every real close, cancel included, whereas SaveImportSettings() runs only after a
    // successful import.
    preview->saveMarkOptions();
    if (clsMmc* mmc = m_host.mmc())
        disconnect(mmc, nullptr, this, nullptr);
    // Counterpart of SetPanelControl() in buildStatusBar(). The error is ignored, since attaching
    // the bar may have failed in the first place.
    try {
        ReleasePanelControl(prg, this);
    } catch (const PanelError&) {
    }
    QDialog::done(result);
}

void ShowImportWindow(ImportHost& host, int importType, ImportDestination destination,
                      QWidget* owner) {
    // The window lives on the stack: exec() returns only after done() has closed it, and the
    // window is destroyed on leaving this function. Being window-modal it blocks its owner, not
    // the whole application. The result of exec() is not used, so closing with Rejected after a
    // successful upload makes no difference here.
    frmImportPb window(host, importType, destination, owner);
    window.setWindowModality(Qt::WindowModal);
    window.exec();
}
