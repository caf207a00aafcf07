#include "frmimportpb.h"

#include "controls/accessiblenames.h"
#include "controls/keyboardreach.h"
#include "controls/listsorter.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "controls/validatefocus.h"
#include "controls/widgetsinks.h"
#include "filedialogs.h"
#include "importcolumns.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"

#include "clsmmc.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QString kSection = QStringLiteral("frmImportPb");
const QString kNoFile = QStringLiteral("Bitte Datei auswählen...");
const QString kHeaderBase =
    QStringLiteral("*.CSV und Windows Adressbuch WAB (Outlook Express) Import");
constexpr int kIndexRole = Qt::UserRole + 5;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

QString indexed(const char* name, int i) {
    return QString::fromLatin1(name) + QString::number(i);
}

template <typename W> W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// The cells of a grid row by row as they stand on the screen: controls built in that order
// take Tab in it.
template <std::size_t N> QList<int> readingOrder(const int (&rows)[N], const int (&cols)[N]) {
    QList<int> order;
    for (int i = 0; i < int(N); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(rows[a], cols[a]) < std::pair(rows[b], cols[b]);
    });
    return order;
}

QStringList halfHours() {
    QStringList list;
    for (int m = 0; m < 24 * 60; m += 30)
        list << QString::number(m / 60).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') +
                    QString::number(m % 60).rightJustified(2, QLatin1Char('0'));
    return list;
}

struct TagEntry {
    const char* text;
    uint32_t tag;
};

const TagEntry kNameFields[] = {{"Nachname", AddressBook::Tag::Surname},
                                {"Vorname", AddressBook::Tag::GivenName},
                                {"Vorname 2", AddressBook::Tag::MiddleName},
                                {"Anzeige", AddressBook::Tag::DisplayName},
                                {"Rufname", AddressBook::Tag::NickName},
                                {"Firma", AddressBook::Tag::Company},
                                {"<nicht verwenden>", kNoField}};
const TagEntry kNumberFields[] = {{"Telefon privat", AddressBook::Tag::HomePhone},
                                  {"Handy privat", AddressBook::Tag::MobilePhone},
                                  {"Telefon geschäftlich", AddressBook::Tag::BusinessPhone},
                                  {"<nicht verwenden>", kNoField}};
const TagEntry kMailFields[] = {{"eMail", AddressBook::Tag::ContactEmails},
                                {"eMail 2", AddressBook::Tag::EmailAddress},
                                {"<nicht verwenden>", kNoField}};

template <size_t N> void addTags(QComboBox* box, const TagEntry (&entries)[N]) {
    for (const TagEntry& e : entries)
        box->addItem(QString::fromUtf8(e.text), QVariant::fromValue<uint>(e.tag));
}

uint32_t tagOf(const QComboBox* box) {
    return box->currentIndex() < 0 ? kNoField : box->currentData().toUInt();
}

int iniNum(const QString& key, int fallback) {
    return int(ReadIniNum(kSection, key, fallback));
}

QString iniStr(const QString& key, const QString& fallback) {
    const QString v = ReadIniStr(kSection, key, QString(), kNoValue);
    return v == kNoValue ? fallback : v;
}

// A stored position or state outside what the control offers takes its default.
void restoreIndex(QComboBox* box, const QString& key, int fallback) {
    const int i = iniNum(key, fallback);
    box->setCurrentIndex(i >= 0 && i < box->count() ? i : fallback);
}

void restoreCheck(QCheckBox* box, const QString& key, int fallback) {
    const int v = iniNum(key, fallback);
    box->setCheckState(v == 0          ? Qt::Unchecked
                       : v == 1        ? Qt::Checked
                       : fallback == 1 ? Qt::Checked
                                       : Qt::Unchecked);
}

// A check box as the INI keeps it: 0 unticked, 1 ticked, 2 grey.
int vbValue(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// The text up to the first character outside the handset's name set.
QString cutAtInvalidName(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QChar(8) || !IsValidNameChar(text.at(i)))
            return text.left(i);
    }
    return text;
}

} // namespace

frmImportPb::frmImportPb(ImportHost& host, int importType, ImportDestination destination,
                         QWidget* parent)
    : QDialog(parent), m_host(host), m_importType(importType) {
    setObjectName(QStringLiteral("frmImportPb"));
    buildUi();
    connectHandlers();
    m_noRefresh = true;
    restoreSettings();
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
    return Sy.PhoneType >= 5 && Sy.PhoneType <= 13;
}

PreviewKind frmImportPb::kind() const {
    return vcfMode() ? PreviewKind::Vcf : PreviewKind::OneNumber;
}

QTreeWidget* frmImportPb::activeList() const {
    return vcfMode() ? lvwVCF : lvwPreview;
}

// Each group below is built in the order it enters the layouts (that order is the tab
// order), and its handlers are connected next to it once all groups exist.
void frmImportPb::buildUi() {
    setWindowTitle(QStringLiteral("Korvo - Telefonbuch Import"));
    setMinimumSize(650, 585);
    setSizeGripEnabled(true);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 0);

    buildHeader(main);
    QGridLayout* csv = buildFileChoice();
    buildCsvColumns(csv);
    buildCsvVcfColumns(csv);
    buildWabColumns();
    buildWabVcfColumns();
    main->addWidget(fraCSV);
    main->addWidget(fraWab);
    main->addWidget(fraWabVcf);

    auto* middle = new QHBoxLayout;
    buildPreviewLists(middle);
    fraRefreshOptions = named(new QFrame, QStringLiteral("fraRefreshOptions"));
    fraRefreshOptions->setFixedWidth(265);
    auto* right = new QVBoxLayout(fraRefreshOptions);
    buildSelectionButtons(right);
    buildCountryRule(right);
    right->addStretch(1);
    middle->addWidget(fraRefreshOptions);
    main->addLayout(middle, 1);

    buildMarking(main);
    buildAmtRule(main);
    buildButtons(main);
    buildStatusBar(main);
    showForImportType();
    setTabOrder(cmdAbbruch, cmdImport);
    // The wrapped captions need more height than the least size, most at the least width;
    // never squeeze them.
    const int width = std::max(650, layout()->minimumSize().width());
    setMinimumSize(width, std::max({585, layout()->minimumSize().height(),
                                    layout()->totalMinimumHeightForWidth(width)}));
}

void frmImportPb::connectHandlers() {
    connectFileChoice();
    connectCsvColumns();
    connectNumberRules();
    connectMarking();
    connectWabColumns();
    connectWabVcfColumns();
    connectSelectionButtons();
    connectButtons();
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

// ---- file panel: the file, its separator and the filter characters
QGridLayout* frmImportPb::buildFileChoice() {
    fraCSV = named(new QFrame, QStringLiteral("fraCSV"));
    auto* csv = new QGridLayout(fraCSV);
    auto* fileLabel = new QLabel(QStringLiteral("Datei"));
    csv->addWidget(fileLabel, 0, 0);
    txtCsvPath = named(new QLineEdit(kNoFile), QStringLiteral("txtCsvPath"));
    txtCsvPath->setReadOnly(true);
    fileLabel->setBuddy(txtCsvPath);
    csv->addWidget(txtCsvPath, 0, 1, 1, 3);
    cmdCsvOpen = named(new QPushButton(QStringLiteral("...")), QStringLiteral("cmdCsvOpen"));
    cmdCsvOpen->setToolTip(QStringLiteral("Datei zum Import öffnen"));
    NameAfter(cmdCsvOpen, cmdCsvOpen->toolTip());
    csv->addWidget(cmdCsvOpen, 0, 4);
    mnuOpen = named(new QMenu(this), QStringLiteral("mnuOpen"));
    const QString openItems[] = {QStringLiteral("Freie Dateiauswahl"),
                                 QStringLiteral("Automatisch angelegtes Backup"), QString(),
                                 QStringLiteral("&abbrechen")};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            mnuOpen->addSeparator()->setObjectName(indexed("mnuOpen_Sel", i));
            continue;
        }
        QAction* a = mnuOpen->addAction(openItems[i]);
        a->setObjectName(indexed("mnuOpen_Sel", i));
        connect(a, &QAction::triggered, this, [this, i] { mnuOpen_Sel_Click(i); });
    }
    auto* sepLabel = new QLabel(QStringLiteral("Trennzeichen"));
    csv->addWidget(sepLabel, 1, 0);
    cmbCsvSep = named(new QComboBox, QStringLiteral("cmbCsvSep"));
    sepLabel->setBuddy(cmbCsvSep);
    cmbCsvSep->addItems(
        {QStringLiteral("Komma [,]"), QStringLiteral("Semikolon [;]"), QStringLiteral("Tab [\t]")});
    cmbCsvSep->setToolTip(QStringLiteral("Trennzeichen der CSV Datei auswählen"));
    csv->addWidget(cmbCsvSep, 1, 1);
    const QString filterTip = QStringLiteral(
        "Filtereingabe - eingegebene Zeichen vor und nach Nutzdaten werden entfernt. Kann z.B. "
        "Klammern und Anführungsstrich aus [\"1234\"] entfernen");
    chkCsvImportUmklammernd = named(new QCheckBox(QStringLiteral("Zeichen ausfiltern")),
                                    QStringLiteral("chkCsvImportUmklammernd"));
    chkCsvImportUmklammernd->setToolTip(filterTip);
    csv->addWidget(chkCsvImportUmklammernd, 1, 2);
    txtCsvImportUmklammernd = named(new QLineEdit, QStringLiteral("txtCsvImportUmklammernd"));
    txtCsvImportUmklammernd->setToolTip(filterTip);
    txtCsvImportUmklammernd->setEnabled(false);
    txtCsvImportUmklammernd->hide();
    csv->addWidget(txtCsvImportUmklammernd, 1, 3);
    return csv;
}

void frmImportPb::connectFileChoice() {
    connect(cmdCsvOpen, &QPushButton::clicked, this,
            [this] { mnuOpen->popup(cmdCsvOpen->mapToGlobal(QPoint(0, cmdCsvOpen->height()))); });
    connect(cmbCsvSep, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
    connect(chkCsvImportUmklammernd, &QCheckBox::stateChanged, this, [this](int state) {
        const bool on = state == Qt::Checked;
        txtCsvImportUmklammernd->setVisible(on);
        txtCsvImportUmklammernd->setEnabled(on);
        if (!on)
            txtCsvImportUmklammernd->clear();
        RefreshPreview();
    });
    connect(txtCsvImportUmklammernd, &QLineEdit::textChanged, this, [this] { RefreshPreview(); });
}

// ---- file panel: which column holds what, one-number preview
void frmImportPb::buildCsvColumns(QGridLayout* csv) {
    fraCsvPb = named(new QWidget, QStringLiteral("fraCsvPb"));
    auto* pbCols = new QGridLayout(fraCsvPb);
    pbCols->setContentsMargins(0, 0, 0, 0);
    auto* pbLine = new QLabel(QStringLiteral("Wählen Sie in den Auswahlfeldern Name und Nummer die "
                                             "Spalten, die die entsprechenden Daten enthalten."));
    pbLine->setWordWrap(true);
    pbCols->addWidget(pbLine, 0, 0, 1, 2);
    const char* pbCaptions[] = {"Name", "Nummer", "Geburtstag"};
    const char* pbTips[] = {"Wählen Sie hier die Spalte, die die Namen enthält",
                            "Wählen Sie hier die Spalte, die die Nummer enthält",
                            "Wählen Sie hier die Spalte, die den Geburtstag enthält"};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(pbCaptions[i]));
        pbCols->addWidget(caption, i + 1, 0);
        cmbCsvField[i] = named(new QComboBox, indexed("cmbCsvField", i));
        caption->setBuddy(cmbCsvField[i]);
        cmbCsvField[i]->setToolTip(QString::fromUtf8(pbTips[i]));
        pbCols->addWidget(cmbCsvField[i], i + 1, 1);
    }
    csv->addWidget(fraCsvPb, 2, 0, 1, 5);
}

// ---- file panel: which column holds what, vCard preview
void frmImportPb::buildCsvVcfColumns(QGridLayout* csv) {
    fraCsvVcf = named(new QFrame, QStringLiteral("fraCsvVcf"));
    auto* vcfCols = new QGridLayout(fraCsvVcf);
    vcfCols->setContentsMargins(0, 0, 0, 0);
    const char* vcfCaptions[] = {"Nachname",    "Vorname", "Telefon",  "Tel. (Mobil)",
                                 "Tel. (Büro)", "Email",   "Jahrestag"};
    const int vcfRow[] = {0, 1, 0, 1, 2, 2, 3};
    const int vcfCol[] = {0, 0, 2, 2, 2, 0, 0};
    for (const int i : readingOrder(vcfRow, vcfCol)) {
        auto* caption = new QLabel(QString::fromUtf8(vcfCaptions[i]));
        vcfCols->addWidget(caption, vcfRow[i], vcfCol[i]);
        cmbCsvFieldVCF[i] = named(new QComboBox, indexed("cmbCsvFieldVCF", i));
        caption->setBuddy(cmbCsvFieldVCF[i]);
        vcfCols->addWidget(cmbCsvFieldVCF[i], vcfRow[i], vcfCol[i] + 1);
    }
    auto* timeLabel = new QLabel(QStringLiteral("Uhrzeit"));
    vcfCols->addWidget(timeLabel, 3, 2);
    cmbGebuTimeDefault = named(new QComboBox, QStringLiteral("cmbGebuTimeDefault"));
    timeLabel->setBuddy(cmbGebuTimeDefault);
    cmbGebuTimeDefault->addItems(halfHours());
    cmbGebuTimeDefault->setCurrentText(QStringLiteral("12:00"));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(cmbGebuTimeDefault);
    timeRow->addWidget(new QLabel(QStringLiteral("wenn nicht im Jahrestag enthalten")));
    vcfCols->addLayout(timeRow, 3, 3);
    auto* vcfLine = new QLabel(QStringLiteral(
        "Wählen Sie in den Auswahlfeldern die Spalten, die die entsprechenden Daten enthalten."));
    vcfLine->setWordWrap(true);
    vcfCols->addWidget(vcfLine, 4, 0, 1, 4);
    csv->addWidget(fraCsvVcf, 3, 0, 1, 5);
    fraCsvVcf->hide();
}

void frmImportPb::connectCsvColumns() {
    for (QComboBox* box : cmbCsvField)
        connect(box, &QComboBox::activated, this, [this] { autoRefresh(); });
    for (QComboBox* box : cmbCsvFieldVCF)
        connect(box, &QComboBox::activated, this, [this] { autoRefresh(); });
    connect(cmbGebuTimeDefault, &QComboBox::activated, this, [this] { autoRefresh(); });
}

// ---- address-book panel, one-number preview: one row per kind of number
void frmImportPb::buildWabColumns() {
    fraWab = named(new QFrame, QStringLiteral("fraWab"));
    auto* wab = new QGridLayout(fraWab);
    const char* headings[] = {"Unternummer", "Zeichen aus dem Feld", "",   "und",
                              "und",         "Zeichen aus dem Feld", "und"};
    for (int c = 0; c < 7; ++c)
        wab->addWidget(new QLabel(QString::fromUtf8(headings[c])), 0, c);
    for (int i = 0; i < 5; ++i)
        buildWabRow(wab, i);
    chkBirthdays = named(new QCheckBox(QStringLiteral("Geburtstage verwenden")),
                         QStringLiteral("chkBirthdays"));
    chkBirthdays->setChecked(true);
    lblcmbWabTimeGebu =
        named(new QLabel(QStringLiteral("Uhrzeit")), QStringLiteral("lblcmbWabTimeGebu"));
    cmbWabTimeGebu = named(new QComboBox, QStringLiteral("cmbWabTimeGebu"));
    cmbWabTimeGebu->addItems(halfHours());
    lblcmbWabTimeGebu->setBuddy(cmbWabTimeGebu);
    wab->addWidget(chkBirthdays, 6, 0, 1, 2);
    wab->addWidget(lblcmbWabTimeGebu, 6, 2);
    wab->addWidget(cmbWabTimeGebu, 6, 3);
}

void frmImportPb::buildWabRow(QGridLayout* wab, int i) {
    const char* kinds[] = {"Telefon privat", "Handy privat", "Fax privat", "Tel.  geschäftlich",
                           "Fax geschäftlich"};
    const char* kindTips[] = {"Telefon privat", "Handy privat", "Fax privat",
                              "Telefon geschäftlich", "Fax geschäftlich"};
    chkProcessNr[i] = named(new QCheckBox(QString::fromUtf8(kinds[i])), indexed("chkProcessNr", i));
    chkProcessNr[i]->setToolTip(
        QStringLiteral("Einzelne Nummer für %1 erzeugen").arg(QString::fromUtf8(kindTips[i])));
    chkProcessNr[i]->setChecked(true);
    cmbCount1[i] = named(new QComboBox, indexed("cmbCount1", i));
    MakeTypedComboBox(cmbCount1[i]);
    cmbCount1[i]->addItems({"01", "03", "05", "10", "15", "16"});
    if (i != 2)
        cmbCount1[i]->setToolTip(QStringLiteral("Anzahl der Zeichen aus dem ersten Feld"));
    cmbField1[i] = named(new QComboBox, indexed("cmbField1", i));
    cmbField1[i]->setToolTip(QStringLiteral("Dieses Feld in den neuen Namen einbauen"));
    txtMiddle[i] = named(new QLineEdit, indexed("txtMiddle", i));
    txtMiddle[i]->setMaxLength(10);
    txtMiddle[i]->setToolTip(QStringLiteral("Trennzeichen zwischen erstem und zweitem Feld"));
    cmbCount2[i] = named(new QComboBox, indexed("cmbCount2", i));
    MakeTypedComboBox(cmbCount2[i]);
    cmbCount2[i]->addItems({"01", "03", "04", "10", "15", "16"});
    cmbCount2[i]->setToolTip(QStringLiteral("Anzahl der Zeichen aus dem zweiten Feld"));
    cmbField2[i] = named(new QComboBox, indexed("cmbField2", i));
    cmbField2[i]->setToolTip(QStringLiteral("Dieses Feld in den neuen Namen einbauen"));
    txtEnd[i] = named(new QLineEdit, indexed("txtEnd", i));
    txtEnd[i]->setMaxLength(10);
    txtEnd[i]->setToolTip(QStringLiteral("Zeichen hinter den neuen Namen anfügen"));
    QWidget* row[] = {chkProcessNr[i], cmbCount1[i], cmbField1[i], txtMiddle[i],
                      cmbCount2[i],    cmbField2[i], txtEnd[i]};
    for (int c = 0; c < 7; ++c)
        wab->addWidget(row[c], i + 1, c);
    // Five rows of the same controls: each says its row and its part of the new name.
    const char* parts[] = {"Anzahl der Zeichen aus dem ersten Feld",
                           "erstes Feld",
                           "Trennzeichen zwischen erstem und zweitem Feld",
                           "Anzahl der Zeichen aus dem zweiten Feld",
                           "zweites Feld",
                           "Zeichen hinter den neuen Namen anfügen"};
    for (int c = 1; c < 7; ++c)
        NameAfter(row[c], QString::fromUtf8(kindTips[i]) + QStringLiteral(": ") +
                              QString::fromUtf8(parts[c - 1]));
}

void frmImportPb::connectWabColumns() {
    for (int i = 0; i < 5; ++i)
        connectWabRow(i);
    connect(chkBirthdays, &QCheckBox::stateChanged, this, [this](int state) {
        lblcmbWabTimeGebu->setEnabled(state == Qt::Checked);
        cmbWabTimeGebu->setEnabled(state == Qt::Checked);
    });
    connect(cmbWabTimeGebu, &QComboBox::activated, this, [this] { autoRefresh(); });
}

void frmImportPb::connectWabRow(int i) {
    connect(chkProcessNr[i], &QCheckBox::stateChanged, this, [this, i](int state) {
        const bool on = state != Qt::Unchecked;
        for (QWidget* w : std::initializer_list<QWidget*>{cmbCount1[i], cmbCount2[i], cmbField1[i],
                                                          cmbField2[i], txtMiddle[i], txtEnd[i]})
            w->setEnabled(on);
        autoRefresh();
    });
    for (QComboBox* box : {cmbCount1[i], cmbCount2[i]}) {
        connect(box, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            if (IsPositiveInteger(text))
                autoRefresh();
        });
    }
    ValidateOnFocusOut(cmbCount1[i]->lineEdit(), {cmdAbbruch}, IsPositiveInteger, [] {
        MsgBox::show(QStringLiteral("Bitte geben Sie einen gültigen Zahlenwert für die Länge "
                                    "der Zeichen aus dem ersten Feld ein."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information);
    });
    ValidateOnFocusOut(cmbCount2[i]->lineEdit(), {cmdAbbruch}, IsPositiveInteger, [] {
        MsgBox::show(QStringLiteral("Bitte geben Sie einen gültigen Zahlenwert für die Länge "
                                    "der Zeichen aus dem zweiten Feld ein."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information);
    });
    for (QComboBox* box : {cmbField1[i], cmbField2[i]})
        connect(box, &QComboBox::activated, this, [this] { autoRefresh(); });
    for (QLineEdit* edit : {txtMiddle[i], txtEnd[i]}) {
        // Characters the handset cannot show cut the text there.
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
            const QString kept = cutAtInvalidName(text);
            if (kept != text) {
                edit->setText(kept);
                edit->setCursorPosition(int(kept.size()));
                RefreshPreview();
                return;
            }
            autoRefresh();
        });
    }
}

// ---- address-book panel, vCard preview
void frmImportPb::buildWabVcfColumns() {
    fraWabVcf = named(new QFrame, QStringLiteral("fraWabVcf"));
    auto* wv = new QGridLayout(fraWabVcf);
    const char* wvCaptions[] = {"Nachname",     "Vorname",     "Telefon",
                                "Tel. (Mobil)", "Tel. (Büro)", "Email"};
    const int wvRow[] = {0, 1, 0, 1, 2, 2};
    const int wvCol[] = {0, 0, 2, 2, 2, 0};
    for (const int i : readingOrder(wvRow, wvCol)) {
        auto* caption = new QLabel(QString::fromUtf8(wvCaptions[i]));
        wv->addWidget(caption, wvRow[i], wvCol[i]);
        cmbWabVCF[i] = named(new QComboBox, indexed("cmbWabVCF", i));
        caption->setBuddy(cmbWabVCF[i]);
        wv->addWidget(cmbWabVCF[i], wvRow[i], wvCol[i] + 1);
    }
    chkWabVcfUseGebu = named(new QCheckBox(QStringLiteral("Geburtstage verwenden")),
                             QStringLiteral("chkWabVcfUseGebu"));
    chkWabVcfUseGebu->setChecked(true);
    lblStatic25 = named(new QLabel(QStringLiteral("Uhrzeit")), QStringLiteral("lblStatic25"));
    cmbGebuTimeDefaultWaB = named(new QComboBox, QStringLiteral("cmbGebuTimeDefaultWaB"));
    cmbGebuTimeDefaultWaB->addItems(halfHours());
    lblStatic25->setBuddy(cmbGebuTimeDefaultWaB);
    lblStatic24 = named(new QLabel(QStringLiteral("wenn nicht im Jahrestag enthalten")),
                        QStringLiteral("lblStatic24"));
    wv->addWidget(chkWabVcfUseGebu, 3, 0, 1, 2);
    wv->addWidget(lblStatic25, 3, 2);
    auto* wvTime = new QHBoxLayout;
    wvTime->addWidget(cmbGebuTimeDefaultWaB);
    wvTime->addWidget(lblStatic24);
    wv->addLayout(wvTime, 3, 3);
    auto* wvLine = new QLabel(QStringLiteral(
        "Wählen Sie in den Auswahlfeldern die Spalten, die die entsprechenden Daten enthalten."));
    wvLine->setWordWrap(true);
    wv->addWidget(wvLine, 4, 0, 1, 4);
}

void frmImportPb::connectWabVcfColumns() {
    connect(chkWabVcfUseGebu, &QCheckBox::stateChanged, this, [this](int state) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{cmbGebuTimeDefaultWaB, lblStatic24, lblStatic25})
            w->setEnabled(state == Qt::Checked);
        autoRefresh();
    });
    connect(cmbGebuTimeDefaultWaB, &QComboBox::activated, this, [this] { autoRefresh(); });
    for (QComboBox* box : cmbWabVCF)
        connect(box, &QComboBox::activated, this, [this] { autoRefresh(); });
}

// ---- the preview: one list per preview kind, only one of them shown
void frmImportPb::buildPreviewLists(QHBoxLayout* middle) {
    auto* left = new QVBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Vorschauliste der neuen Einträge"));
    left->addWidget(heading);
    lvwPreview = named(new QTreeWidget, QStringLiteral("lvwPreview"));
    lvwPreview->setHeaderLabels({"Name", "Telefonnummer", "Geburtstag"});
    // The designed widths (155, 155, 100) are wider than the list at the window's least width:
    // name and number share what the birthday leaves of the viewport.
    lvwPreview->viewport()->installEventFilter(this);
    lvwVCF = named(new QTreeWidget, QStringLiteral("lvwVCF"));
    lvwVCF->setHeaderLabels(
        {"Nachname", "Vorname", "Telefon", "Tel. (Mobil)", "Tel. (Büro)", "Email", "Jahrestag"});
    // The columns share the viewport, whose size is known only when it gets its own resize.
    lvwVCF->viewport()->installEventFilter(this);
    for (QTreeWidget* list : {lvwPreview, lvwVCF}) {
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setToolTip(QStringLiteral("Vorschau Importliste"));
        NameAfter(list, heading->text());
        list->header()->setStretchLastSection(false);
        list->installEventFilter(this);
        // Sorted only on a header click, so that a rebuild shows the file's order.
        new ListSorter(list);
        connect(list, &QTreeWidget::itemChanged, this, &frmImportPb::onItemChanged);
        left->addWidget(list, 1);
    }
    middle->addLayout(left, 1);
}

// ---- right of the preview: refresh and the ticks by hand
void frmImportPb::buildSelectionButtons(QVBoxLayout* right) {
    cmdRefresh =
        named(new QPushButton(QStringLiteral("Aktualisieren")), QStringLiteral("cmdRefresh"));
    cmdRefresh->setToolTip(QStringLiteral("Vorschau manuell aktualisieren"));
    cmdSelNon = named(new QPushButton(QStringLiteral("Keiner")), QStringLiteral("cmdSelNon"));
    cmdSelNon->setToolTip(QStringLiteral("Keinen Eintrag zum Import auswählen"));
    cmdSelAll = named(new QPushButton(QStringLiteral("Alle")), QStringLiteral("cmdSelAll"));
    cmdSelAll->setToolTip(QStringLiteral("Alle Einträge zum Import auswählen"));
    cmdSelSet =
        named(new QPushButton(QStringLiteral("Markierte wählen")), QStringLiteral("cmdSelSet"));
    cmdSelSet->setToolTip(
        QStringLiteral("Alle Einträge, die per Maus markiert wurden zum Import auswählen"));
    cmdSelUnset =
        named(new QPushButton(QStringLiteral("Markierte abwählen")), QStringLiteral("cmdSelUnset"));
    cmdSelUnset->setToolTip(
        QStringLiteral("Alle Einträge, die per Maus markiert wurden nicht zum Import auswählen"));
    chkPreviewAutoRefresh =
        named(new QCheckBox(QStringLiteral("Vorschau automatisch aktualisieren")),
              QStringLiteral("chkPreviewAutoRefresh"));
    chkPreviewAutoRefresh->setToolTip(
        QStringLiteral("Vorschau nach jeder Änderung automatisch aktualisieren"));
    chkPreviewAutoRefresh->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdRefresh, cmdSelNon, cmdSelAll, cmdSelSet,
                                                      cmdSelUnset, chkPreviewAutoRefresh})
        right->addWidget(w);
}

void frmImportPb::connectSelectionButtons() {
    connect(chkPreviewAutoRefresh, &QCheckBox::stateChanged, this, [this](int state) {
        if (state == Qt::Checked)
            RefreshPreview();
    });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { RefreshPreview(); });
    connect(cmdSelAll, &QPushButton::clicked, this, [this] {
        SelectAll(m_rows, kind());
        applyStates();
    });
    connect(cmdSelNon, &QPushButton::clicked, this, [this] {
        SelectNone(m_rows);
        applyStates();
    });
    connect(cmdSelSet, &QPushButton::clicked, this, [this] {
        SelectMarked(m_rows, kind(), mouseSelection());
        applyStates();
    });
    connect(cmdSelUnset, &QPushButton::clicked, this, [this] {
        UnselectMarked(m_rows, mouseSelection());
        applyStates();
    });
}

// ---- right of the preview: the own country code and turning +49 into 0
void frmImportPb::buildCountryRule(QVBoxLayout* right) {
    // The caption is longer than the column is wide: a wrapped label beside the box.
    const QString caption49 =
        QStringLiteral("Internationale Vorwahl (+ oder 00) bei inländischen Nummern "
                       "gigasetgerecht umwandeln (empfohlen)");
    chk49_00 = named(new QCheckBox, QStringLiteral("chk49_00"));
    chk49_00->setAccessibleName(caption49);
    chk49_00->setChecked(true);
    lbl49_00 = named(new QLabel(caption49), QStringLiteral("lbl49_00"));
    lbl49_00->setWordWrap(true);
    lbl49_00->setBuddy(chk49_00);
    lbl49_00->installEventFilter(this);
    lblStatic13 =
        named(new QLabel(QStringLiteral("Eigene Landesvorwahl")), QStringLiteral("lblStatic13"));
    txtCountry = named(new QLineEdit, QStringLiteral("txtCountry"));
    txtCountry->setMaxLength(4);
    txtCountry->setToolTip(
        QStringLiteral("Eigene Landesvorwahl beginnt mit + (z.B. +49 für Deutschland)"));
    auto* row49 = new QHBoxLayout;
    row49->addWidget(chk49_00, 0, Qt::AlignTop);
    row49->addWidget(lbl49_00, 1);
    right->addLayout(row49);
    lblStatic13->setBuddy(txtCountry);
    right->addWidget(lblStatic13);
    right->addWidget(txtCountry);
}

// ---- below the preview: marking what the main window's list already holds
void frmImportPb::buildMarking(QVBoxLayout* main) {
    chkMarkExistingContacts[0] =
        named(new QCheckBox(QStringLiteral(
                  "Bereits vorhandene Telefonbucheinträge grün einfärben und nicht auswählen")),
              QStringLiteral("chkMarkExistingContacts0"));
    chkMarkExistingContacts[1] = named(
        new QCheckBox(QStringLiteral("Name nicht vergleichen, nur auf vorhandene Nummern prüfen")),
        QStringLiteral("chkMarkExistingContacts1"));
    for (QCheckBox* box : chkMarkExistingContacts) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    main->addWidget(chkMarkExistingContacts[0]);
    auto* indent = new QHBoxLayout;
    indent->addSpacing(16);
    indent->addWidget(chkMarkExistingContacts[1]);
    main->addLayout(indent);
}

void frmImportPb::connectMarking() {
    for (int m = 0; m < 2; ++m) {
        connect(chkMarkExistingContacts[m], &QCheckBox::stateChanged, this, [this] {
            const bool on = chkMarkExistingContacts[0]->checkState() == Qt::Checked;
            chkMarkExistingContacts[1]->setEnabled(on);
            if (!on && chkMarkExistingContacts[1]->checkState() != Qt::Unchecked)
                chkMarkExistingContacts[1]->setCheckState(Qt::Unchecked);
            RefreshPreview();
        });
    }
}

// ---- below the preview: the digits for an outside line, and the help link
void frmImportPb::buildAmtRule(QVBoxLayout* main) {
    auto* amtRow = new QHBoxLayout;
    chkAmt = named(new QCheckBox(QStringLiteral("Amtsholung - Diese Ziffern voranstellen")),
                   QStringLiteral("chkAmt"));
    chkAmt->setToolTip(QStringLiteral("Jeder Rufnummer diese Nummer zur Amtsholung voranstellen"));
    txtAmt = named(new QLineEdit, QStringLiteral("txtAmt"));
    txtAmt->setMaxLength(3);
    txtAmt->setMaximumWidth(50);
    txtAmt->setEnabled(false);
    txtAmt->setToolTip(
        QStringLiteral("Ziffer für Amtsholung in Telefonanlagen. Nur nötig bei Telefonanlagen."));
    chkAmtNurWenn = named(new QCheckBox(QStringLiteral("nur wenn Nummer min.")),
                          QStringLiteral("chkAmtNurWenn"));
    chkAmtNurWenn->setEnabled(false);
    cmbAmtMinLen = named(new QComboBox, QStringLiteral("cmbAmtMinLen"));
    cmbAmtMinLen->addItems({"3", "4", "5", "6", "7", "8"});
    cmbAmtMinLen->setEnabled(false);
    label1 = named(new QLabel(QStringLiteral("Ziffern lang.")), QStringLiteral("label1"));
    lblShowHelp0 =
        named(new QLabel(QStringLiteral("<a href=\"#\">?</a>")), QStringLiteral("lblShowHelp0"));
    lblShowHelp0->setToolTip(QStringLiteral("Hilfe anzeigen"));
    NameAfter(lblShowHelp0, lblShowHelp0->toolTip());
    for (QWidget* w :
         std::initializer_list<QWidget*>{chkAmt, txtAmt, chkAmtNurWenn, cmbAmtMinLen, label1})
        amtRow->addWidget(w);
    NameAfter(txtAmt, QStringLiteral("Amtsholung"));
    NameAfter(cmbAmtMinLen, chkAmtNurWenn->text() + QLatin1Char(' ') + label1->text());
    amtRow->addStretch(1);
    amtRow->addWidget(lblShowHelp0);
    main->addLayout(amtRow);
}

// The country rule and the outside-line rule: both change every number in the preview.
void frmImportPb::connectNumberRules() {
    connect(chk49_00, &QCheckBox::stateChanged, this, [this](int state) {
        txtCountry->setEnabled(state != Qt::Unchecked);
        autoRefresh();
    });
    connect(chkAmt, &QCheckBox::stateChanged, this, [this](int state) {
        const bool on = state == Qt::Checked;
        txtAmt->setEnabled(on);
        chkAmtNurWenn->setEnabled(on);
        if (!on) {
            chkAmtNurWenn->setChecked(false);
            cmbAmtMinLen->setEnabled(false);
        }
        autoRefresh();
    });
    connect(chkAmtNurWenn, &QCheckBox::stateChanged, this, [this](int state) {
        cmbAmtMinLen->setEnabled(state == Qt::Checked);
        autoRefresh();
    });
    connect(cmbAmtMinLen, &QComboBox::activated, this, [this] { autoRefresh(); });
    // An accepted entry refreshes the preview.
    const auto refreshIf = [this](bool (*accepts)(const QString&)) {
        return [this, accepts](const QString& text) {
            if (!accepts(text))
                return false;
            autoRefresh();
            return true;
        };
    };
    ValidateOnFocusOut(txtAmt, {cmdAbbruch}, refreshIf(IsNonNegativeInteger), [] {
        MsgBox::show(
            QStringLiteral("Bitte geben Sie für die Amtsholung einen Wert von 0 bis 999 ein."),
            MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
    });
    ValidateOnFocusOut(txtCountry, {cmdAbbruch}, refreshIf(IsValidCountryCode), [this] {
        MsgBox::show(QStringLiteral("Bitte geben Sie die eigene Ladesvorwahl mit einem + "
                                    "beginnend ein. Für Deutschland +49"),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        autoRefresh();
    });
}

// ---- the bottom line: the second help text, cancel and import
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
    cmdImport->setAutoDefault(false);
    cmdAbbruch->setAutoDefault(false);
    bottom->addWidget(cmdAbbruch);
    bottom->addWidget(cmdImport);
    main->addLayout(bottom);
}

void frmImportPb::connectButtons() {
    connect(cmdAbbruch, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(lblShowHelp0, &QLabel::linkActivated, this, [] { ShowHelpTopic(1000); });
    ReachByKeyboard(lblShowHelp0, [] { ShowHelpTopic(1000); });
}

// ---- the status bar, with the progress bar laid over its "prg" panel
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
    try {
        SetPanelControl(prg, sta, QStringLiteral("prg"));
    } catch (const PanelError&) {
    }
    prg->hide();
    tmrStaAkt = named(new timebase::Timer(this), QStringLiteral("tmrStaAkt"));
    tmrStaAkt->setDelay(0.01);
    connect(tmrStaAkt, &timebase::Timer::timeout, this, [this] {
        try {
            AdjustControlToPanel(prg, sta, QStringLiteral("prg"));
        } catch (const PanelError&) {
        }
    });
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
    fraCSV->setVisible(m_importType == 0);
    const bool vcf = vcfMode();
    fraWab->setVisible(m_importType == 1 && !vcf);
    fraWabVcf->setVisible(m_importType == 1 && vcf);
    fraCsvPb->setVisible(!vcf);
    fraCsvVcf->setVisible(vcf);
    lvwVCF->setVisible(vcf);
    lvwPreview->setVisible(!vcf);
    txtCountry->setVisible(!vcf);
    lblStatic13->setVisible(!vcf);
    chk49_00->setVisible(!vcf);
    lbl49_00->setVisible(!vcf);
}

void frmImportPb::restoreSettings() {
    for (int i = 0; i < 5; ++i) {
        const QString c1 = iniStr(indexed("cmbCount1", i), "15");
        cmbCount1[i]->setCurrentText(IsPositiveInteger(c1) ? c1 : QStringLiteral("15"));
        const QString c2 = iniStr(indexed("cmbCount2", i), "01");
        cmbCount2[i]->setCurrentText(IsPositiveInteger(c2) ? c2 : QStringLiteral("01"));
        txtMiddle[i]->setText(iniStr(indexed("txtMiddle", i), ", |").remove(u'|'));
        addTags(cmbField1[i], kNameFields);
        addTags(cmbField2[i], kNameFields);
        restoreIndex(cmbField1[i], indexed("cmbField1", i), 0);
        restoreIndex(cmbField2[i], indexed("cmbField2", i), 1);
        restoreCheck(chkProcessNr[i], indexed("chkProcessNr", i), 1);
    }
    const char* ends[] = {"| P", "| H", "| G", "| F", "| F"};
    for (int i = 0; i < 5; ++i)
        txtEnd[i]->setText(iniStr(indexed("txtEnd", i), QString::fromLatin1(ends[i])).remove(u'|'));
    restoreCheck(chkPreviewAutoRefresh, "chkPreviewAutoRefresh", 1);
    restoreCheck(chkBirthdays, "chkBirthdays", 1);
    restoreIndex(cmbWabTimeGebu, "cmbWabTimeGebu", 20);
    const QString country = iniStr("txtCountry", "+49");
    txtCountry->setText(IsValidCountryCode(country) && country.size() <= 4 ? country
                                                                           : QStringLiteral("+49"));
    addTags(cmbWabVCF[0], kNameFields);
    addTags(cmbWabVCF[1], kNameFields);
    for (int k = 2; k <= 4; ++k)
        addTags(cmbWabVCF[k], kNumberFields);
    addTags(cmbWabVCF[5], kMailFields);
    const int vcfDefaults[] = {0, 1, 0, 1, 2, 0};
    for (int k = 0; k < 6; ++k)
        restoreIndex(cmbWabVCF[k], indexed("cmbWabVCF", k), vcfDefaults[k]);
    const QString wabTime = iniStr("cmbGebuTimeDefaultWaB", "10:00");
    const int wabTimeIndex = cmbGebuTimeDefaultWaB->findText(wabTime);
    cmbGebuTimeDefaultWaB->setCurrentIndex(
        wabTimeIndex >= 0 ? wabTimeIndex : cmbGebuTimeDefaultWaB->findText("10:00"));
    restoreCheck(chkWabVcfUseGebu, "chkWabVcfUseGebu", 1);
    restoreCheck(chkMarkExistingContacts[0], "chkMarkExistingContacts0", 1);
    restoreCheck(chkMarkExistingContacts[1], "chkMarkExistingContacts1", 0);
    for (QCheckBox* box : chkMarkExistingContacts)
        box->setTristate(false);
    chkMarkExistingContacts[1]->setEnabled(chkMarkExistingContacts[0]->isChecked());
    restoreCheck(chkAmt, "chkAmt", 0);
    const QString amt = iniStr("txtAmt", "0");
    txtAmt->setText(IsNonNegativeInteger(amt) && amt.size() <= 3 ? amt : QStringLiteral("0"));
    txtAmt->setEnabled(chkAmt->isChecked());
    chkAmtNurWenn->setEnabled(chkAmt->isChecked());
    cmbAmtMinLen->setCurrentText(QStringLiteral("3"));
}

void frmImportPb::SaveImportSettings() {
    // One write under one lock: a second Korvo that keeps the file's lock costs one wait.
    const bool stored = UpdateIni([&](IniText& ini) {
        bool ok = true;
        const auto str = [&](const QString& key, const QString& value) {
            ok = ini.setStr(kSection, key, value) && ok;
        };
        const auto num = [&](const QString& key, int value) {
            ok = ini.setNum(kSection, key, float(value)) && ok;
        };
        for (int i = 0; i < 5; ++i) {
            str(indexed("cmbCount1", i), cmbCount1[i]->currentText());
            str(indexed("cmbCount2", i), cmbCount2[i]->currentText());
            str(indexed("txtMiddle", i), u'|' + txtMiddle[i]->text());
            str(indexed("txtEnd", i), u'|' + txtEnd[i]->text());
            num(indexed("cmbField1", i), cmbField1[i]->currentIndex());
            num(indexed("cmbField2", i), cmbField2[i]->currentIndex());
            num(indexed("chkProcessNr", i), vbValue(chkProcessNr[i]));
        }
        num("chkPreviewAutoRefresh", vbValue(chkPreviewAutoRefresh));
        for (int i = 0; i < 3; ++i)
            str(indexed("cmbCsvField", i),
                cmbCsvField[i]->currentIndex() < 0 ? QString() : cmbCsvField[i]->currentText());
        // The vCard columns too: the column choice reads them back.
        for (int i = 0; i < 7; ++i)
            str(indexed("cmbCsvFieldVCF", i), cmbCsvFieldVCF[i]->currentIndex() < 0
                                                  ? QString()
                                                  : cmbCsvFieldVCF[i]->currentText());
        num("chkBirthdays", vbValue(chkBirthdays));
        num("cmbWabTimeGebu", cmbWabTimeGebu->currentIndex());
        str("txtCountry", txtCountry->text());
        num("chkAmt", vbValue(chkAmt));
        str("txtAmt", txtAmt->text());
        for (int k = 0; k < 6; ++k)
            str(indexed("cmbWabVCF", k), QString::number(cmbWabVCF[k]->currentIndex()));
        str("cmbGebuTimeDefaultWaB", cmbGebuTimeDefaultWaB->currentText());
        num("chkWabVcfUseGebu", vbValue(chkWabVcfUseGebu));
        return ok;
    });
    if (!stored)
        TellIniWriteFailure();
}

void frmImportPb::saveMarkOptions() {
    const bool stored = UpdateIni([&](IniText& ini) {
        bool ok = true;
        for (int m = 0; m < 2; ++m)
            ok = ini.setNum(kSection, indexed("chkMarkExistingContacts", m),
                            vbValue(chkMarkExistingContacts[m])) &&
                 ok;
        return ok;
    });
    if (!stored)
        TellIniWriteFailure();
}

void frmImportPb::autoRefresh() {
    if (chkPreviewAutoRefresh->checkState() == Qt::Checked)
        pressRefresh();
}

void frmImportPb::pressRefresh() {
    cmdRefresh->click();
}

void frmImportPb::setStatus(const QString& text) {
    staPanel->setText(text);
}

QChar frmImportPb::separator() const {
    const QString t = cmbCsvSep->currentText();
    const qsizetype open = t.indexOf(u'[');
    return open >= 0 && open + 1 < t.size() ? t.at(open + 1) : QChar(u';');
}

RuleOptions frmImportPb::ruleOptions() const {
    RuleOptions o;
    o.countryRule = !vcfMode() && chk49_00->checkState() == Qt::Checked;
    o.country = txtCountry->text();
    o.amt = chkAmt->checkState() == Qt::Checked;
    o.amtDigits = txtAmt->text();
    o.amtOnlyIfLength = chkAmtNurWenn->checkState() == Qt::Checked;
    o.amtMinLength = CaptionNumber(cmbAmtMinLen->currentText());
    return o;
}

WabOptions frmImportPb::wabOptions() const {
    WabOptions o;
    for (int k = 0; k < 5; ++k) {
        WabNameRule& r = o.rules[k];
        r.process = chkProcessNr[k]->checkState() == Qt::Checked;
        r.field1 = tagOf(cmbField1[k]);
        r.field2 = tagOf(cmbField2[k]);
        r.count1 = cmbCount1[k]->currentText();
        r.count2 = cmbCount2[k]->currentText();
        r.middle = txtMiddle[k]->text();
        r.end = txtEnd[k]->text();
    }
    o.birthdays = chkBirthdays->checkState() == Qt::Checked;
    o.birthdayTime = cmbWabTimeGebu->currentText();
    for (int k = 0; k < 6; ++k)
        o.vcfFields[k] = tagOf(cmbWabVCF[k]);
    o.vcfBirthdays = chkWabVcfUseGebu->checkState() == Qt::Checked;
    o.vcfBirthdayTime = cmbGebuTimeDefaultWaB->currentText();
    return o;
}

FileMapping frmImportPb::fileMapping() const {
    FileMapping m;
    const bool vcf = vcfMode();
    for (int i = 0; i < (vcf ? 7 : 3); ++i) {
        const QComboBox* box = vcf ? cmbCsvFieldVCF[i] : cmbCsvField[i];
        const int index = box->currentIndex();
        m.column[i] = index < 0 || box->currentText() == ImportColumns::kNotUsed ? -1 : index;
    }
    m.telFile = GetFileExtension(txtCsvPath->text()).toUpper() == QLatin1String("TEL");
    m.defaultTime = cmbGebuTimeDefault->currentText();
    return m;
}

void frmImportPb::RefreshPreview() {
    if (m_noRefresh)
        return;
    // Runs while the user types: a disabled window would take the focus out of the box.
    ScopedWaitCursor wait;
    const PreviewKind k = kind();
    QList<PreviewRow> rows;
    if (m_importType == 0) {
        const QString path = txtCsvPath->text();
        if (QFileInfo(path).isFile()) {
            setStatus(QStringLiteral("Lese %1...").arg(path));
            ImportFile::ReadError error = ImportFile::ReadError::None;
            const ImportFile::Table* table =
                m_cache.get(path, separator(), txtCsvImportUmklammernd->text(), error);
            if (table)
                rows = RowsFromTable(*table, k, fileMapping());
            const QString refused = ImportFile::ErrorText(error, path);
            if (!refused.isEmpty()) {
                // Said once: without a file the next rebuild reads nothing.
                txtCsvPath->setText(kNoFile);
                m_dialogFile.clear();
                MsgBox::show(refused, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
            }
        }
    } else if (m_importType == 1) {
        LabelPanel status(staPanel);
        rows = k == PreviewKind::Vcf ? FillVcfListFromWab(m_contacts, wabOptions(), &status)
                                     : FillPreviewFromWab(m_contacts, wabOptions(), &status);
    }
    ApplyRules(rows, k, ruleOptions());
    if (chkMarkExistingContacts[0]->checkState() == Qt::Checked) {
        setStatus(QStringLiteral("Vergleiche vorhandene Kontakte..."));
        const bool numbersOnly = chkMarkExistingContacts[1]->checkState() == Qt::Checked;
        QList<QStringList> existing;
        if (k == PreviewKind::Vcf)
            existing = m_host.vcfRows();
        else if (optDest[1]->isChecked())
            existing = m_host.providerRows(); // the list the rows go to
        else
            existing = m_host.phoneBookRows();
        MarkExisting(rows, k, existing, numbersOnly);
        setStatus(QStringLiteral("Bereit."));
    }
    SelectAll(rows, k);
    m_rows = rows;
    showRows();
    prg->hide();
    setStatus(QString());
}

void frmImportPb::showRows() {
    QTreeWidget* list = activeList();
    const int columns = ColumnCount(kind());
    m_noItemEvents = true;
    list->setUpdatesEnabled(false);
    lvwPreview->clear();
    lvwVCF->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const PreviewRow& row = m_rows.at(i);
        QStringList texts;
        for (int c = 0; c < columns; ++c)
            texts << row.cells[c];
        auto* item = new QTreeWidgetItem(texts);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(0, kIndexRole, i);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        for (int c = 0; c < columns; ++c) {
            if (row.colors[c] != CellColor::Default)
                item->setForeground(c, row.colors[c] == CellColor::Red ? kRed : kGreen);
        }
        items << item;
    }
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
    m_noItemEvents = false;
}

void frmImportPb::applyStates() {
    QTreeWidget* list = activeList();
    const int columns = ColumnCount(kind());
    m_noItemEvents = true;
    for (int t = 0; t < list->topLevelItemCount(); ++t) {
        QTreeWidgetItem* item = list->topLevelItem(t);
        const PreviewRow& row = m_rows.at(item->data(0, kIndexRole).toInt());
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        for (int c = 0; c < columns; ++c) {
            item->setText(c, row.cells[c]);
            item->setForeground(c, row.colors[c] == CellColor::Red     ? QBrush(kRed)
                                   : row.colors[c] == CellColor::Green ? QBrush(kGreen)
                                                                       : QBrush());
        }
    }
    m_noItemEvents = false;
}

QList<int> frmImportPb::listOrder() const {
    QList<int> order;
    const QTreeWidget* list = activeList();
    for (int t = 0; t < list->topLevelItemCount(); ++t)
        order << list->topLevelItem(t)->data(0, kIndexRole).toInt();
    return order;
}

QList<int> frmImportPb::mouseSelection() const {
    QList<int> selected;
    for (const QTreeWidgetItem* item : activeList()->selectedItems())
        selected << item->data(0, kIndexRole).toInt();
    return selected;
}

QList<PreviewRow> frmImportPb::previewRows() const {
    QList<PreviewRow> rows;
    for (const int i : listOrder())
        rows << m_rows.at(i);
    return rows;
}

void frmImportPb::onItemChanged(QTreeWidgetItem* item, int column) {
    if (m_noItemEvents || column != 0)
        return;
    const int i = item->data(0, kIndexRole).toInt();
    if (i < 0 || i >= m_rows.size())
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    m_rows[i].checked = checked;
    if (checked && item->treeWidget() == lvwVCF && HasNoVcfNumber(m_rows[i])) {
        MsgBox::show(QStringLiteral("Der Eintrag hat keine einzige Telefonnummer und kann nicht "
                                    "importiert werden. Dieser Eintrag wurden abgewählt."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        m_rows[i].checked = false;
        m_noItemEvents = true;
        item->setCheckState(0, Qt::Unchecked);
        m_noItemEvents = false;
    }
}

bool frmImportPb::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvwVCF->viewport() && event->type() == QEvent::Resize) {
        const int share = std::max(40, (lvwVCF->viewport()->width() - 4) / 7);
        for (int c = 0; c < 7; ++c)
            lvwVCF->setColumnWidth(c, share);
    }
    if (watched == lvwPreview->viewport() && event->type() == QEvent::Resize) {
        const int birthday = std::max(lvwPreview->header()->sectionSizeHint(2),
                                      TextColumnWidth(lvwPreview, u"00.00  00:00"));
        const int share = std::max(40, (lvwPreview->viewport()->width() - birthday) / 2);
        lvwPreview->setColumnWidth(0, share);
        lvwPreview->setColumnWidth(1, share);
        lvwPreview->setColumnWidth(2, birthday);
    }
    if (watched == lbl49_00 && event->type() == QEvent::MouseButtonRelease &&
        chk49_00->isEnabled()) {
        chk49_00->toggle();
        return true;
    }
    if ((watched == lvwPreview || watched == lvwVCF) && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5) {
            pressRefresh();
            return true;
        }
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            LvwSelectAll(static_cast<QTreeWidget*>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmImportPb::mnuOpen_Sel_Click(int index) {
    if (index != 0 && index != 1)
        return;
    const QString dir = index == 0 ? GetLastInitDir(kSection, QStringLiteral("cmdlgCsv"))
                                   : Sy.Paths.Storage + QStringLiteral("/Backup");
    const QStringList files = FileDialogs::instance().openFiles(
        this, QStringLiteral("Korvo - Datei importieren"), dir,
        QStringLiteral("Importdateien (*.csv *.txt *.tel);;Alle Dateien (*)"), false);
    if (files.isEmpty()) {
        txtCsvPath->setText(kNoFile);
        return;
    }
    const QString path = files.first();
    if (!QFileInfo(path).isFile()) {
        // A pipe or device would block the separator guess.
        MsgBox::show(ImportFile::ErrorText(ImportFile::ReadError::NotRegular, path),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        txtCsvPath->setText(kNoFile);
        return;
    }
    m_dialogFile = path;
    txtCsvPath->setText(path);
    m_noRefresh = true;
    bool quoted = false;
    const QString sep = DetectCsvSeparator(path, quoted);
    cmbCsvSep->setCurrentIndex(sep == QLatin1String("\t") ? 2 : sep == QLatin1String(",") ? 0 : 1);
    if (quoted) {
        chkCsvImportUmklammernd->setChecked(true);
        txtCsvImportUmklammernd->setText(QStringLiteral("\""));
    }
    readCsvHeader(path, separator(), txtCsvImportUmklammernd->text());
    m_noRefresh = false;
    RefreshPreview();
    if (index == 0)
        SetLastInitDir(kSection, QStringLiteral("cmdlgCsv"), m_dialogFile);
}

void frmImportPb::readCsvHeader(const QString& path, QChar sep, const QString& enclosing) {
    if (!QFileInfo::exists(path))
        return;
    ScopedWaitCursor wait;
    setStatus(QStringLiteral("Lese %1...").arg(path));
    const bool vcf = vcfMode();
    QList<QComboBox*> boxes;
    if (vcf)
        boxes = {cmbCsvFieldVCF, cmbCsvFieldVCF + 7};
    else
        boxes = {cmbCsvField, cmbCsvField + 3};
    for (QComboBox* box : boxes)
        box->clear();
    bool empty = false;
    ImportFile::ReadError error = ImportFile::ReadError::None;
    const QStringList columns = ImportFile::HeaderColumns(
        m_cache, path, sep, enclosing, ImportColumns::FixedHeader(path, vcf), empty, error);
    const QString refused = ImportFile::ErrorText(error, path);
    if (!refused.isEmpty() || empty) {
        MsgBox::show(refused.isEmpty()
                         ? QStringLiteral("Die Datei %1 enthält keine Daten in der ersten Zeile "
                                          "anhand derer sich die Spalten erkennen lassen.\r\nWenn "
                                          "Sie die Datei von Hand bearbeitet haben, sorgen Sie "
                                          "dafür, daß sich in der ersten Zeile Daten (am besten "
                                          "die Spaltennamen) befinden.")
                               .arg(path)
                         : refused,
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
        txtCsvPath->setText(kNoFile);
        m_dialogFile.clear();
    }
    if (columns.isEmpty())
        return;
    for (int i = 0; i < boxes.size(); ++i) {
        boxes[i]->addItems(columns);
        if (vcf ? ImportColumns::HasNotUsedVcf(i) : ImportColumns::HasNotUsedPb(i))
            boxes[i]->addItem(ImportColumns::kNotUsed);
    }
    m_noRefresh = true;
    for (int i = 0; i < boxes.size(); ++i) {
        QString candidates =
            vcf ? ImportColumns::DefaultCandidatesVcf(i) : ImportColumns::DefaultCandidatesPb(i);
        const QString saved = ReadIniStr(kSection, boxes[i]->objectName(), QString(), kNoValue);
        if (saved != kNoValue)
            candidates += u'|' + saved;
        QStringList entries;
        for (int e = 0; e < boxes[i]->count(); ++e)
            entries << boxes[i]->itemText(e);
        boxes[i]->setCurrentIndex(ImportColumns::SelectFromCandidates(entries, candidates));
    }
    m_noRefresh = false;
    setStatus(QString());
}

void frmImportPb::cmdImport_Click() {
    if (m_uploading)
        return; // one handset operation at a time
    if (vcfMode()) {
        ImportVcfToHandset();
        return;
    }
    const QList<int> order = listOrder();
    QList<PreviewRow> rows;
    for (const int i : order)
        rows << m_rows.at(i);
    const ImportDestination dest = optDest[0]->isChecked()   ? ImportDestination::PhoneBook
                                   : optDest[1]->isChecked() ? ImportDestination::ProviderList
                                                             : ImportDestination::None;
    const bool transferred = ImportToLists(rows, dest, m_host);
    for (int k = 0; k < order.size(); ++k)
        m_rows[order[k]] = rows[k];
    applyStates();
    if (transferred)
        SaveImportSettings();
}

void frmImportPb::ImportVcfToHandset() {
    const QList<int> order = listOrder();
    QList<PreviewRow> rows;
    for (const int i : order)
        rows << m_rows.at(i);
    const int freeSlots =
        CaptionNumber(m_host.vcfCapacityText()) - CaptionNumber(m_host.vcfUsedText());
    const VcfUploadPlan plan = PrepareVcfUpload(rows, freeSlots);
    for (int k = 0; k < order.size(); ++k)
        m_rows[order[k]] = rows[k];
    applyStates();
    if (plan.records.isEmpty())
        return;
    prg->setMaximum(int(plan.records.size()));
    prg->setValue(0);
    prg->show();
    setStatus(QStringLiteral("Datensätze werden importiert..."));
    m_uploading = true;
    bool ok = false;
    {
        // Disabled from the first record to the last.
        WindowBusy busy(this);
        LabelPanel panel(staPanel);
        BarGauge gauge(prg);
        ok = m_host.writeVcfRecords(plan.records, {&panel, &gauge, &busy});
    }
    m_uploading = false;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (!ok) {
        if (const auto text =
                FailureText(QStringLiteral("Es ist ein Fehler beim Importieren aufgetreten.")))
            MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Information,
                         QStringLiteral("Korvo - Datensätze Importieren"));
        done(QDialog::Rejected);
        return;
    }
    for (PreviewRow& row : m_rows) {
        if (row.checked)
            row.checked = false; // uploaded: a second press must not upload them again
    }
    applyStates();
    prg->hide();
    MsgBox::show(QStringLiteral("Importieren erfolgreich abgeschlossen."), MsgBox::Buttons::Ok,
                 MsgBox::Icon::Information);
    setStatus(QStringLiteral("Importieren erfolgreich abgeschlossen."));
    SaveImportSettings();
    if (m_closeAfterUpload)
        done(QDialog::Rejected);
}

void frmImportPb::onBytesRxed(float count) {
    QString text = staPanel->text();
    if (text == QLatin1String("Datenkanal geschlossen."))
        return;
    const qsizetype dots = text.indexOf(QLatin1String("..."));
    if (dots >= 0)
        text = text.left(dots + 4);
    setStatus(text + QStringLiteral("   ") + QString::number(qint64(count)) +
              QStringLiteral(" Bytes empfangen"));
}

QString frmImportPb::addressBookPath() {
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/contacts");
    // A folder the sync tools made but filled with nothing counts as none.
    if (AddressBook::HoldsCard(standard))
        return standard;
    const QString stored =
        ReadIniStr(kSection, QStringLiteral("AddressBookPath"), QString(), kNoValue);
    if (stored != kNoValue && QFileInfo::exists(stored))
        return stored;
    const QStringList chosen = FileDialogs::instance().openFiles(
        this, QStringLiteral("Korvo - Adressbuch (vCard-Datei) wählen"), QDir::homePath(),
        QStringLiteral("vCard-Dateien (*.vcf);;Alle Dateien (*)"), false);
    if (chosen.isEmpty())
        return QString();
    if (!WriteIniStr(kSection, QStringLiteral("AddressBookPath"), chosen.first()))
        TellIniWriteFailure();
    return chosen.first();
}

bool frmImportPb::ReadWab() {
    if (m_wabRead)
        return true;
    m_wabRead = true;
    if (&AddressBook::Library::instance() == &AddressBook::Vcards()) {
        const QString path = addressBookPath();
        if (path.isEmpty())
            return false;
        AddressBook::Vcards().setPath(path);
    }
    delete cWab;
    cWab = new clsWab(this);
    connect(cWab, &clsWab::BusyStart, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        prg->setValue(0);
        prg->show();
        setStatus(QStringLiteral("Windows Adressbuch wird eingelesen..."));
    });
    connect(cWab, &clsWab::Busy, this, [this](int32_t max, int32_t act) {
        prg->setMaximum(max);
        prg->setValue(act);
    });
    connect(cWab, &clsWab::BusyEnd, this, [this] {
        QApplication::restoreOverrideCursor();
        prg->hide();
        setStatus(QString());
    });
    if (!cWab->OpenWab())
        return false;
    if (&AddressBook::Library::instance() == &AddressBook::Vcards() &&
        !AddressBook::Vcards().skipped().isEmpty())
        MsgBox::show(QStringLiteral("Diese Dateien des Adressbuchs wurden nicht gelesen (keine "
                                    "normale Datei, nicht lesbar oder größer als 256 MB):\r\n") +
                         AddressBook::Vcards().skipped().join(QStringLiteral("\r\n")),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
    int32_t count = 0;
    const bool ok = cWab->LoadContacts(count);
    cWab->CloseWap();
    m_contacts.clear();
    for (int32_t i = 1; i <= cWab->ContactCount(); ++i) {
        WabContact c;
        if (cWab->GetContact(i, c))
            m_contacts << c;
    }
    return ok;
}

void frmImportPb::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_importType != 1 || m_wabRead)
        return;
    // Read once per opening, after the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        if (m_wabRead)
            return;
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
    if (m_uploading) {
        m_closeAfterUpload = true; // closing waits for the upload
        return;
    }
    saveMarkOptions();
    if (clsMmc* mmc = m_host.mmc())
        disconnect(mmc, nullptr, this, nullptr);
    try {
        ReleasePanelControl(prg, this);
    } catch (const PanelError&) {
    }
    QDialog::done(result);
}

void ShowImportWindow(ImportHost& host, int importType, ImportDestination destination,
                      QWidget* owner) {
    frmImportPb window(host, importType, destination, owner);
    window.setWindowModality(Qt::WindowModal);
    window.exec();
}
