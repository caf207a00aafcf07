/*
 * Lets the user export the rows and columns of a tree list to Excel, Word, CSV or HTML. The
 * constructor builds the widgets; formPresent then attaches a source list, rebuilds the list of
 * columns and loads the settings stored for that source, so it has to run before an export has
 * anything to work on. A click on Export checks the boxes and choices, copies the source list and
 * the choices into plain values, and hands them with a job and the progress sinks to a free
 * function for the chosen destination. Settings are written after an export that succeeded, and a
 * cancelled or failed one leaves them as they were.
 */
#include "frmexport.h"

#include "controls/accessiblenames.h"
#include "controls/iconbutton.h"
#include "controls/listview.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "controls/ucheadline.h"
#include "controls/validatefocus.h"
#include "exportcsv.h"
#include "exportsettings.h"
#include "filedialogs.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The bar, fitted into its panel of the status bar each time it shows.
class frmExport::PanelGauge final : public ProgressSink {
public:
    // Takes the window's prg, so the gauge has to be made after buildControls has created the bar;
    // sinks() makes it on first use.
    explicit PanelGauge(frmExport& window) : m_window(window), m_bar(window.prg) {}
    int value() const override { return m_bar.value(); }
    int maximum() const override { return m_bar.maximum(); }
    void setValue(int value) override { m_bar.setValue(value); }
    void setMaximum(int maximum) override { m_bar.setMaximum(maximum); }
    void setVisible(bool visible) override {
        // The fit comes before the showing, so the bar does not first appear at the place its
        // panel had earlier. Hiding needs no fit.
        if (visible && m_bar.bar())
            AdjustControlToPanel(m_bar.bar(), m_window.sta, QStringLiteral("prg"));
        m_bar.setVisible(visible);
    }

private:
    // The window holds this gauge in m_gauge, so the reference stays good for as long as the gauge
    // lives.
    frmExport& m_window;
    BarGauge m_bar;
};

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Joined with the 1-based column number to form an entry's key: column 3 gets Col_3.
const QString kColKeyPrefix = QStringLiteral("Col_");
// pickFile passes the filter to the dialog and again to CdlgFixExtension, so both work from the
// same patterns.
const QString kCsvFilter = QStringLiteral("CSV Datei (*.csv)");
const QString kHtmlFilter = QStringLiteral("HTML Datei (*.htm *.html)");

void info(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
}

// Reads back the 1-based source column that formPresent stored under Qt::UserRole. An entry
// without that value would give 0, which is no column number here.
int columnOf(const QTreeWidgetItem* entry) {
    return entry->data(0, Qt::UserRole).toInt();
}

QToolButton* pickerButton(QWidget* parent, const QString& name, const QString& tip) {
    return IconButton(parent, name, tip, QStyle::SP_DirOpenIcon);
}

// The parent may be null: buildCsvFields makes two labels before their panel exists.
QLabel* label(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // By default a QLabel guesses whether its text is rich text; plain text shows characters such
    // as < as they are.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A check box whose long caption wraps at the width the layout gives it, so the window
// fits small screens; text() stays the whole caption.
class WrappingCheckBox : public QCheckBox {
public:
    WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells the layout that the height follows from the width, so it asks heightForWidth
        // instead of settling for one fixed height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The height of 10000 is mere headroom: the text wraps at the rectangle's width, and
        // boundingRect reports the height it really takes. Three lines of 15 pixels give 45 + 2 =
        // 47; a single line of 15 beside an indicator of 20 gives 20 + 2 = 22.
        const QRect r = textRect(QRect(0, 0, width, 10000));
        return std::max(indicatorSize().height(),
                        fontMetrics().boundingRect(r, Qt::TextWordWrap, text()).height()) +
               2;
    }
    QSize sizeHint() const override {
        // Room for the indicator, a gap of 6 and about 40 average characters. With an indicator of
        // 13 and characters of 7 pixels that is 13 + 6 + 280 = 299, and the height is then worked
        // out for this width.
        const int width = indicatorSize().width() + 6 + fontMetrics().averageCharWidth() * 40;
        return {width, heightForWidth(width)};
    }
    // Equal to sizeHint, so the layout does not squeeze the caption into a narrower column with
    // more lines.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The text is cleared in the option alone, so the style draws just the indicator and
        // text() stays whole. The caption follows in a separate call that can wrap.
        option.text.clear();
        // A rectangle of the indicator's own size at the top left keeps the box level with the
        // first line of the caption; the full rectangle would let the style centre it against the
        // wrapped lines.
        option.rect = QRect(QPoint(0, 0), indicatorSize());
        style()->drawControl(QStyle::CE_CheckBox, &option, &p, this);
        style()->drawItemText(&p, textRect(rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                              palette(), isEnabled(), text(), QPalette::WindowText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The focus frame goes round the caption's area, as the option drawn above covers no
            // more than the indicator.
            focus.rect = textRect(rect());
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    // QCheckBox would ask the style for the click area. Here the whole widget counts, so a click
    // on a wrapped line toggles the box too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QSize indicatorSize() const {
        return {style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this)};
    }
    // Cuts off the strip on the left that the indicator and its spacing take: 13 + 6 leaves 281 of
    // 300 pixels. heightForWidth and paintEvent both go through here, so the text is measured at
    // the same width it is painted in.
    QRect textRect(const QRect& all) const {
        const int left = indicatorSize().width() +
                         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
        return all.adjusted(left, 0, 0, 0);
    }
};

} // namespace

frmExport::frmExport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmExport"));
    // Has to come before Form_Load, which fills and hides widgets created here.
    buildControls();
    Form_Load();
    // heightForWidth gives -1 when nothing in the layout ties height to width; the height of
    // sizeHint is used in that case.
    resize(760, heightForWidth(760) > 0 ? heightForWidth(760) : sizeHint().height());
}

frmExport::~frmExport() {
    // Form_Unload: the progress bar leaves its panel.
    if (prg)
        ReleasePanelControl(prg, lngPrgParent);
}

// Target folder for the Excel and Word jobs; the CSV and HTML jobs take their paths from the text
// boxes instead.
QString frmExport::officeFolder() {
    return Sy.Paths.Storage + QStringLiteral("/Export");
}

void frmExport::buildControls() {
    auto* main = new QVBoxLayout(this);
    // No margin at the bottom, so the status bar, added last, sits on the window's lower edge.
    main->setContentsMargins(8, 8, 8, 0);

    ucHeadline1 = new ucHeadline(this);
    ucHeadline1->setObjectName(QStringLiteral("ucHeadline"));
    main->addWidget(ucHeadline1);

    auto* columns = new QHBoxLayout;
    main->addLayout(columns, 1);
    QGroupBox* dest = buildDestinations();
    columns->addWidget(dest, 3);
    QGroupBox* rows = buildRowsAndColumns();
    columns->addWidget(rows, 2);
    // Index 0 is the rows box and index 1 the destinations, matching the object names picXP0 and
    // picXP1, although the destinations stand first in the layout.
    picXP << rows << dest;

    buildOptions(main);
    buildButtonsAndStatus(main);
    // Connecting and the focus rules use the pointers set by the build steps above, so these two
    // calls stay at the end.
    connectControls();
    setFocusRules();
}

// The four destinations, with the CSV fields and the HTML panel lying over them in one place.
QGroupBox* frmExport::buildDestinations() {
    auto* dest = new QGroupBox(this);
    dest->setObjectName(QStringLiteral("picXP1"));
    auto* destLayout = new QGridLayout(dest);
    // The position in this list is the destination's number throughout the class: 0 Excel, 1 Word,
    // 2 CSV, 3 HTML. The icons, optDest_Click, cmdExport_Click and the stored dest value count the
    // same way, so a changed order would give stored settings another meaning.
    const QStringList destTexts{QStringLiteral("In eine neue Microsoft Excel Tabelle"),
                                QStringLiteral("In eine neue Microsoft Word Datei"),
                                QStringLiteral("In eine *.CSV Datei"),
                                QStringLiteral("In eine *.HTML Datei")};
    const QList<QStyle::StandardPixmap> icons{QStyle::SP_FileDialogDetailedView,
                                              QStyle::SP_FileDialogContentsView,
                                              QStyle::SP_FileIcon, QStyle::SP_DriveNetIcon};
    for (int i = 0; i < 4; ++i) {
        auto* img = new QLabel(dest);
        img->setObjectName(QStringLiteral("imgOptDest%1").arg(i));
        img->setPixmap(style()->standardIcon(icons[i]).pixmap(16, 16));
        // A QLabel has no clicked signal; eventFilter turns a press on the icon into the choice of
        // its radio button.
        img->installEventFilter(this);
        imgOptDest << img;
        auto* opt = new QRadioButton(destTexts[i], dest);
        opt->setObjectName(QStringLiteral("optDest%1").arg(i));
        // toggled fires for the button that goes off as well as for the one that goes on. Just the
        // latter is passed on, so a change of destination is handled once.
        connect(opt, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optDest_Click(i);
        });
        optDest << opt;
        destLayout->addWidget(img, i, 0);
        destLayout->addWidget(opt, i, 1, 1, 2);
    }

    // Has to run before buildHtmlFields, because it creates all five lblCsvPreStatic labels and
    // the HTML panel takes over numbers 3 and 4.
    QWidget* csvFields = buildCsvFields(dest);
    buildHtmlFields(dest);
    destLayout->addWidget(csvFields, 4, 0, 1, 3, Qt::AlignTop);
    destLayout->addWidget(picDestHtml, 4, 0, 1, 3);
    // The empty row 5 takes the spare height, which keeps the radio buttons and fields together at
    // the top.
    destLayout->setRowStretch(5, 1);
    destLayout->setColumnStretch(2, 1);
    return dest;
}

QWidget* frmExport::buildCsvFields(QWidget* dest) {
    auto* csvFields = new QWidget(dest);
    csvFields->setObjectName(QStringLiteral("fraCsvFields"));
    auto* csvGrid = new QGridLayout(csvFields);
    csvGrid->setContentsMargins(0, 0, 0, 0);
    const QStringList preTexts{QStringLiteral("Trennzeichen"), QStringLiteral("Datei"),
                               QStringLiteral("Trennzeichen in den Daten durch dieses Zeichen "
                                              "ersetzen"),
                               QStringLiteral("Vorlage"), QStringLiteral("Ausgabedatei")};
    // Labels 0 to 2 belong to the CSV fields. Labels 3 and 4 start without a parent, since
    // picDestHtml does not exist yet, and have no owner until buildHtmlFields adopts them.
    for (int i = 0; i < 5; ++i)
        lblCsvPreStatic << label(i < 3 ? csvFields : nullptr,
                                 QStringLiteral("lblCsvPreStatic%1").arg(i), preTexts[i]);
    cmbCsvSep = new QComboBox(csvFields);
    cmbCsvSep->setObjectName(QStringLiteral("cmbCsvSep"));
    txtCsvPath = new QLineEdit(csvFields);
    txtCsvPath->setObjectName(QStringLiteral("txtCsvPath"));
    cmdPathSet = pickerButton(csvFields, QStringLiteral("cmdPathSet"),
                              QStringLiteral("Datei für *.CSV Export wählen"));
    txtCsvReplace = new QLineEdit(csvFields);
    txtCsvReplace->setObjectName(QStringLiteral("txtCsvReplace"));
    txtCsvReplace->setMaximumWidth(80);
    lblCsvPreStatic[0]->setBuddy(cmbCsvSep);
    lblCsvPreStatic[1]->setBuddy(txtCsvPath);
    lblCsvPreStatic[2]->setBuddy(txtCsvReplace);
    csvGrid->addWidget(lblCsvPreStatic[0], 0, 0);
    csvGrid->addWidget(cmbCsvSep, 0, 1, 1, 2);
    csvGrid->addWidget(lblCsvPreStatic[1], 1, 0);
    csvGrid->addWidget(txtCsvPath, 1, 1);
    csvGrid->addWidget(cmdPathSet, 1, 2);
    csvGrid->addWidget(lblCsvPreStatic[2], 2, 0, 1, 2);
    csvGrid->addWidget(txtCsvReplace, 2, 2);
    csvGrid->setColumnStretch(1, 1);

    return csvFields;
}

void frmExport::buildHtmlFields(QWidget* dest) {
    picDestHtml = new QWidget(dest);
    picDestHtml->setObjectName(QStringLiteral("picDestHtml"));
    // The panel shares its grid cell with the CSV fields, which stay visible beneath it; without a
    // filled background they would show through.
    picDestHtml->setAutoFillBackground(true);
    auto* htmlGrid = new QGridLayout(picDestHtml);
    htmlGrid->setContentsMargins(0, 0, 0, 0);
    // Takes over the two labels that buildCsvFields left without a parent.
    lblCsvPreStatic[3]->setParent(picDestHtml);
    lblCsvPreStatic[4]->setParent(picDestHtml);
    txtHtmlTemplatePath = new QLineEdit(picDestHtml);
    txtHtmlTemplatePath->setObjectName(QStringLiteral("txtHtmlTemplatePath"));
    cmdSelHtmlTemplate = pickerButton(picDestHtml, QStringLiteral("cmdSelHtmlTemplate"),
                                      QStringLiteral("Vorlage für *.html Export wählen"));
    txtHtmlDestPath = new QLineEdit(picDestHtml);
    txtHtmlDestPath->setObjectName(QStringLiteral("txtHtmlDestPath"));
    cmdSelHtmlDestPath = pickerButton(picDestHtml, QStringLiteral("cmdSelHtmlDestPath"),
                                      QStringLiteral("Zieldatei für *.html Export wählen"));
    lblCsvPreStatic[3]->setBuddy(txtHtmlTemplatePath);
    lblCsvPreStatic[4]->setBuddy(txtHtmlDestPath);
    htmlGrid->addWidget(lblCsvPreStatic[3], 0, 0);
    htmlGrid->addWidget(txtHtmlTemplatePath, 0, 1);
    htmlGrid->addWidget(cmdSelHtmlTemplate, 0, 2);
    htmlGrid->addWidget(lblCsvPreStatic[4], 1, 0);
    htmlGrid->addWidget(txtHtmlDestPath, 1, 1);
    htmlGrid->addWidget(cmdSelHtmlDestPath, 1, 2);
    htmlGrid->setRowStretch(2, 1);
    htmlGrid->setColumnStretch(1, 1);
}

// Which rows and which columns go out.
QGroupBox* frmExport::buildRowsAndColumns() {
    auto* rows = new QGroupBox(this);
    rows->setObjectName(QStringLiteral("picXP0"));
    auto* rowsLayout = new QVBoxLayout(rows);
    // Button 0 stands for all rows and button 1 for the marked ones. The captions stay empty here
    // because they contain row counts, which formPresent fills in.
    for (int i = 0; i < 2; ++i) {
        auto* opt = new QRadioButton(rows);
        opt->setObjectName(QStringLiteral("optRows%1").arg(i));
        optRows << opt;
        rowsLayout->addWidget(opt);
    }
    lvwCols = new QTreeWidget(rows);
    lvwCols->setObjectName(QStringLiteral("lvwCols"));
    lvwCols->setRootIsDecorated(false);
    lvwCols->setColumnCount(1);
    lvwCols->setHeaderLabels({QStringLiteral("Folgende Spalten exportieren")});
    NameAfter(lvwCols, lvwCols->headerItem()->text(0));
    lvwCols->header()->setStretchLastSection(true);
    rowsLayout->addWidget(lvwCols, 1);
    cmdSelAllCols = new QPushButton(QStringLiteral("Alle Spalten"), rows);
    cmdSelAllCols->setObjectName(QStringLiteral("cmdSelAllCols"));
    cmdSelAllCols->setToolTip(QStringLiteral("Alle Spalten zum Export auswählen"));
    // A push button in a dialog is an auto-default button and would take over Return while it has
    // the focus. With that off, Return still goes to cmdExport.
    cmdSelAllCols->setAutoDefault(false);
    rowsLayout->addWidget(cmdSelAllCols, 0, Qt::AlignLeft);

    return rows;
}

void frmExport::buildOptions(QVBoxLayout* main) {
    // Adds a box to the main layout, so the order of the calls below is the order on screen. The
    // length of the caption picks the class: over 80 characters it gets the wrapping box, which
    // applies here to the caption about column widths.
    auto addCheck = [this, main](const QString& name, const QString& text) {
        QCheckBox* box =
            text.size() > 80 ? new WrappingCheckBox(text, this) : new QCheckBox(text, this);
        box->setObjectName(name);
        main->addWidget(box);
        return box;
    };
    chkUseHeader = addCheck(QStringLiteral("chkUseHeader"),
                            QStringLiteral("Überschriften der Spalten mit exportieren"));
    chkAddEmptyCol = addCheck(QStringLiteral("chkAddEmptyCol"),
                              QStringLiteral("Leerzeile unter Überschriften einfügen"));
    chkOptimizeColWidth = addCheck(
        QStringLiteral("chkOptimizeColWidth"),
        QStringLiteral("Spaltenbreite in Word und Excel an Inhalt anpassen (Achtung: kann bei "
                       "vielen Spalten in Word Tabellen erzeugen, die über den Seitenrand "
                       "stehen; ggf abschalten)"));
    chkAutoOpenExportFile = addCheck(QStringLiteral("chkAutoOpenExportFile"),
                                     QStringLiteral("Erstellte Datei automatisch öffnen"));
    chkCloseAfterExport =
        addCheck(QStringLiteral("chkCloseAfterExport"),
                 QStringLiteral("Dieses Fenster nach erfolgreichem Export schließen"));

    // The first label gets its text just below, the second in Form_Load.
    for (int i = 0; i < 2; ++i) {
        QLabel* l = label(this, QStringLiteral("lblStaticComment%1").arg(i), QString());
        l->setWordWrap(true);
        lblStaticComment << l;
        main->addWidget(l);
    }
    lblStaticComment[0]->setText(
        QStringLiteral("Die Export Einstellungen werden für JEDE Tabelle komplett einzeln "
                       "abgespeichert und beim nächsten Aufruf wieder geladen."));
}

void frmExport::buildButtonsAndStatus(QVBoxLayout* main) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdExport = new QPushButton(QStringLiteral("Export"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setToolTip(QStringLiteral("Export starten"));
    cmdExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // Return in a text box triggers this button, which is why cmdExport_Click checks the boxes
    // itself.
    cmdExport->setDefault(true);
    cmdAbbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdAbbruch->setObjectName(QStringLiteral("cmdAbbruch"));
    cmdAbbruch->setToolTip(QStringLiteral("Export beenden"));
    cmdAbbruch->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Keeps Cancel from becoming the default button when it gets the focus.
    cmdAbbruch->setAutoDefault(false);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdAbbruch);
    main->addLayout(buttons);

    sta = new QStatusBar(this);
    sta->setObjectName(QStringLiteral("sta"));
    sta->setSizeGripEnabled(false);
    // The panels are found again by these keys: sinks() looks up status for the messages, while
    // Form_Load and PanelGauge use prg for the bar.
    AddStatusPanel(sta, QStringLiteral("status"));
    AddStatusPanel(sta, QStringLiteral("prg"), 160);
    main->addWidget(sta);
    prg = new QProgressBar(this);
    prg->setObjectName(QStringLiteral("prg"));
    prg->setTextVisible(false);
    // Stays hidden until an export shows it through PanelGauge.
    prg->hide();
}

void frmExport::connectControls() {
    connect(cmdExport, &QPushButton::clicked, this, &frmExport::cmdExport_Click);
    connect(cmdAbbruch, &QPushButton::clicked, this, &frmExport::cmdAbbruch_Click);
    connect(cmdSelAllCols, &QPushButton::clicked, this, &frmExport::cmdSelAllCols_Click);
    connect(cmdPathSet, &QToolButton::clicked, this, &frmExport::cmdPathSet_Click);
    connect(cmdSelHtmlTemplate, &QToolButton::clicked, this, &frmExport::cmdSelHtmlTemplate_Click);
    connect(cmdSelHtmlDestPath, &QToolButton::clicked, this, &frmExport::cmdSelHtmlDestPath_Click);
    connect(chkUseHeader, &QCheckBox::toggled, this, &frmExport::chkUseHeader_Click);
    connect(cmbCsvSep, &QComboBox::currentIndexChanged, this, &frmExport::cmbCsvSep_Click);
}

// The path checks on leaving a field, and the tab order.
void frmExport::setFocusRules() {
    // Cancel and the pickers take the focus without a test of the path.
    const QList<QWidget*> exempt{cmdAbbruch, cmdPathSet, cmdSelHtmlTemplate, cmdSelHtmlDestPath};
    // The same boxes are tested again by cmdExport_Click through ValidateNow, so a box checked
    // there needs its rule from here.
    for (QLineEdit* box : {txtCsvPath, txtHtmlTemplatePath, txtHtmlDestPath})
        ValidateOnFocusOut(box, exempt, IsAcceptablePathText, [] {
            MsgBox::show(kPathTextMessage, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                         QStringLiteral("Korvo"));
        });
    // Both lambdas read the combo box when they run, so the text is tested against the separator
    // chosen at that moment. An empty refusal means the text is accepted; otherwise the same
    // function supplies the message.
    ValidateOnFocusOut(
        txtCsvReplace, exempt,
        [this](const QString& text) {
            return CsvReplaceRefusal(cmbCsvSep->currentIndex(), text).isEmpty();
        },
        [this] { info(CsvReplaceRefusal(cmbCsvSep->currentIndex(), txtCsvReplace->text())); });

    const QList<QWidget*> order{optDest[0],
                                optDest[1],
                                optDest[2],
                                optDest[3],
                                cmbCsvSep,
                                txtCsvPath,
                                cmdPathSet,
                                txtCsvReplace,
                                txtHtmlTemplatePath,
                                cmdSelHtmlTemplate,
                                txtHtmlDestPath,
                                cmdSelHtmlDestPath,
                                optRows[0],
                                optRows[1],
                                lvwCols,
                                cmdSelAllCols,
                                chkUseHeader,
                                chkAddEmptyCol,
                                chkOptimizeColWidth,
                                chkAutoOpenExportFile,
                                chkCloseAfterExport,
                                cmdExport,
                                cmdAbbruch};
    // setTabOrder places the second widget right behind the first, so the pairs have to be set
    // from front to back. The 23 widgets give 22 calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmExport::Form_Load() {
    setWindowTitle(QStringLiteral("Korvo - Export"));
    // Keeps what SetPanelControl returns, because the destructor needs it to release the bar
    // again. The prg panel must already exist.
    lngPrgParent = SetPanelControl(prg, sta, QStringLiteral("prg"));
    for (const CsvSeparator& s : CsvSeparators())
        cmbCsvSep->addItem(s.entry);
    // Adding the first item to an empty combo box selects it, which already runs cmbCsvSep_Click
    // for index 0. The box goes back to no choice here; the handler ignores -1, so m_csvSep keeps
    // the first separator until another is chosen.
    cmbCsvSep->setCurrentIndex(-1);
    lblStaticComment[1]->setText(
        QStringLiteral("Die Sortierreihenfolge der Zeilen im Export entspricht immer der "
                       "aktuellen Sortierreihenfolge in der ursprünglichen Tabelle.") +
        kCrLf +
        QStringLiteral("Durch Mausklick auf einen Spaltenkopf in der ursprünglichen Tabelle "
                       "können Sie die Sortierreihenfolge ändern."));
    // The CSV fields are what shows until optDest_Click brings the HTML panel up.
    picDestHtml->hide();
}

// Prepares the window for one source list. A null lvw is allowed: the column list stays empty, no
// settings are loaded and the captions count 0 rows.
void frmExport::formPresent(QTreeWidget* lvw, const QString& strLvwFriendlyName,
                            const QList<int>& colIgnoreH, const QList<int>& colGreyH,
                            int16_t iPreferedCsvSepListIndex) {
    lvwCols->clear();
    lvwSrc = lvw;
    strListName = strLvwFriendlyName;
    // Both lists have to be in place before the loop, since GetColExportState reads them.
    colIgnore = colIgnoreH;
    colGrey = colGreyH;
    ucHeadline1->setCaption(QStringLiteral("Export: ") + strListName);
    const int count = lvwSrc ? lvwSrc->columnCount() : 0;
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    // Columns count from 1 in the state lists, keys and settings, but from 0 in QTreeWidget, hence
    // i - 1 for the header text.
    for (int i = 1; i <= count; ++i) {
        // State 2 leaves the column out of the list, 1 offers it in grey and unchecked, and 0
        // offers it checked.
        const int state = GetColExportState(i);
        if (state == 2)
            continue;
        auto* entry = new QTreeWidgetItem(lvwCols, {lvwSrc->headerItem()->text(i - 1)});
        entry->setData(0, ListView::KeyRole, kColKeyPrefix + QString::number(i));
        entry->setData(0, Qt::UserRole, i);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        // A starting value: LoadExportSettings sets the checks again once the list is complete.
        entry->setCheckState(0, state == 0 ? Qt::Checked : Qt::Unchecked);
        if (state == 1)
            entry->setForeground(0, grey);
    }
    // Needs the finished column list, because it passes the offered columns on and then sets their
    // checks.
    LoadExportSettings(iPreferedCsvSepListIndex);
    // The window opens on the chosen destination: an arrow key then moves the choice with the
    // focus, and Return exports where the focus shows.
    for (QRadioButton* destination : optDest) {
        if (destination->isChecked())
            destination->setFocus(Qt::OtherFocusReason);
    }
    // Counts as they are when the window is prepared. cmdExport_Click counts again instead of
    // relying on these captions.
    const int rowCount = lvwSrc ? lvwSrc->topLevelItemCount() : 0;
    optRows[0]->setText(QStringLiteral("Alle %1 Einträge exportieren").arg(rowCount));
    optRows[1]->setText(QStringLiteral("Nur die markierten %1 Einträge exportieren")
                            .arg(lvwSrc ? LvwCountSelected(lvwSrc) : 0));
}

int frmExport::GetColExportState(int column) const {
    // The :: reaches the free function; inside the class the plain name finds this member first.
    // The same holds for the load, save and export calls below.
    return ::GetColExportState(column, colIgnore, colGrey);
}

void frmExport::LoadExportSettings(int16_t iPreferedCsvSepListIndex) {
    if (!lvwSrc)
        return;
    // The source column numbers on offer, without those of state 2. If columns 1 to 4 exist and 3
    // is left out, this holds 1, 2, 4.
    QList<int> offered;
    for (int i = 0; i < lvwCols->topLevelItemCount(); ++i)
        offered << columnOf(lvwCols->topLevelItem(i));
    const ExportSettings s = ::LoadExportSettings(lvwSrc->objectName(), strListName, offered,
                                                  colGrey, iPreferedCsvSepListIndex);
    // Checking a button runs optDest_Click, which sets up the fields for that destination. A
    // number outside 0 to 3 matches no button and changes nothing.
    for (int i = 0; i < 4; ++i)
        if (s.dest == i)
            optDest[i]->setChecked(true);
    cmbCsvSep->setCurrentIndex(s.sepIndex);
    txtCsvReplace->setText(s.csvReplace);
    txtCsvPath->setText(s.csvPath);
    txtHtmlTemplatePath->setText(s.htmlTemplatePath);
    txtHtmlDestPath->setText(s.htmlDestPath);
    // The three folders are where the file dialogs open when the text box names no existing
    // folder.
    m_dirPath = s.dirPath;
    m_dirDest = s.dirHtmlDest;
    m_dirTemplate = s.dirHtmlTemplate;
    chkUseHeader->setChecked(s.useHeader);
    // Called by hand because toggled fires on a change alone. If the box is unchecked and the
    // stored value is false too, no signal comes and chkAddEmptyCol would stay enabled.
    chkUseHeader_Click();
    chkAddEmptyCol->setChecked(s.addEmptyCol);
    chkOptimizeColWidth->setChecked(s.optimizeColWidth);
    chkCloseAfterExport->setChecked(s.closeAfterExport);
    chkAutoOpenExportFile->setChecked(s.autoOpenExportFile);
    for (int i = 0; i < 2; ++i)
        if (s.rows == i)
            optRows[i]->setChecked(true);
    for (int i = 0; i < lvwCols->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = lvwCols->topLevelItem(i);
        // A column the settings do not contain yields the default false and ends up unchecked.
        entry->setCheckState(0, s.columns.value(columnOf(entry)) ? Qt::Checked : Qt::Unchecked);
    }
}

// Collects the state of the controls and stores it under the source list's object name, so lvwSrc
// must be set.
void frmExport::SaveExportSettings() {
    ExportSettings s;
    s.dest = -1;
    for (int i = 0; i < 4; ++i)
        if (optDest[i]->isChecked())
            s.dest = i;
    s.sepIndex = cmbCsvSep->currentIndex();
    s.csvReplace = txtCsvReplace->text();
    s.csvPath = txtCsvPath->text();
    s.htmlTemplatePath = txtHtmlTemplatePath->text();
    s.htmlDestPath = txtHtmlDestPath->text();
    s.useHeader = chkUseHeader->isChecked();
    s.addEmptyCol = chkAddEmptyCol->isChecked();
    s.optimizeColWidth = chkOptimizeColWidth->isChecked();
    s.closeAfterExport = chkCloseAfterExport->isChecked();
    s.autoOpenExportFile = chkAutoOpenExportFile->isChecked();
    // The same numbers that LoadExportSettings compares with its button index; -1 stands for
    // neither button.
    s.rows = optRows[0]->isChecked() ? 0 : optRows[1]->isChecked() ? 1 : -1;
    for (int i = 0; i < lvwCols->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = lvwCols->topLevelItem(i);
        s.columns[columnOf(entry)] = entry->checkState(0) == Qt::Checked;
    }
    // Once told: the second write of the step takes one try when the first gave up waiting.
    const bool settings = ::SaveExportSettings(lvwSrc->objectName(), s);
    // SetLastDirAllCmdlg stands first so that it runs even if the settings could not be written;
    // || would skip it otherwise. Whether one write fails or both, the user gets one message.
    if (!SetLastDirAllCmdlg() || !settings)
        TellIniWriteFailure();
}

bool frmExport::SetLastDirAllCmdlg() {
    // Without a source list there is no name to store the folders under; that counts as success,
    // so no failure is reported.
    return !lvwSrc ||
           ::SetLastDirAllCmdlg(lvwSrc->objectName(), m_lastPath, m_lastTemplate, m_lastDest);
}

// Copies every column and top-level row, whatever the user chose; choice() travels alongside and
// says what goes out. Cells count from 0 while the chosen columns count from 1, so column 3 is
// cells[2].
ExportList frmExport::sourceList() const {
    ExportList list;
    if (!lvwSrc)
        return list;
    list.name = lvwSrc->objectName();
    for (int c = 0; c < lvwSrc->columnCount(); ++c)
        list.headers << lvwSrc->headerItem()->text(c);
    // The list view keeps its rows in the order of its last sort.
    for (int r = 0; r < lvwSrc->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = lvwSrc->topLevelItem(r);
        ExportList::Row row;
        for (int c = 0; c < lvwSrc->columnCount(); ++c)
            row.cells << item->text(c);
        // Recorded per row so that an export of the marked rows can work from the copy without the
        // widget.
        row.selected = item->isSelected();
        list.rows << row;
    }
    return list;
}

ExportChoice frmExport::choice() const {
    ExportChoice c;
    c.rows = optRows[0]->isChecked()   ? RowChoice::All
             : optRows[1]->isChecked() ? RowChoice::Marked
                                       : RowChoice::None;
    QList<int> checked;
    for (int i = 0; i < lvwCols->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = lvwCols->topLevelItem(i);
        if (entry->checkState(0) == Qt::Checked)
            checked << columnOf(entry);
    }
    // The columns go out as ascending source numbers, whatever order the entries have in the list:
    // 5, 2 becomes 2, 5.
    std::sort(checked.begin(), checked.end());
    c.columns = checked;
    c.header = chkUseHeader->isChecked();
    // Disabling chkAddEmptyCol does not clear its check, so the header choice has to be tested as
    // well; otherwise an empty line could be asked for with no header above it.
    c.emptyLine = c.header && chkAddEmptyCol->isChecked();
    return c;
}

void frmExport::cmdExport_Click() {
    // Export acts on the destination's boxes, so it checks them first, as leaving them would:
    // Return reaches here with the focus still in one.
    QList<QLineEdit*> boxes;
    // Just the boxes of the chosen destination are tested. For Excel and Word the list stays
    // empty, so a bad path left in a CSV box does not block them.
    if (optDest[2]->isChecked())
        boxes = {txtCsvPath, txtCsvReplace};
    else if (optDest[3]->isChecked())
        boxes = {txtHtmlTemplatePath, txtHtmlDestPath};
    for (QLineEdit* box : boxes)
        if (!ValidateNow(box))
            return;
    const int rowCount = lvwSrc ? lvwSrc->topLevelItemCount() : 0;
    // The checks run from rows to columns and stop at the first problem, so the user sees one
    // message at a time and nothing has been written yet.
    if (optRows[0]->isChecked() && rowCount == 0) {
        info(QStringLiteral("Sie haben die Exportoption \"Alle Einträge exportieren\" gewählt.") +
             kCrLf +
             QStringLiteral("Die ausgewählte Liste enthält jedoch keine Einträge für den Export."));
        return;
    }
    if (optRows[1]->isChecked() && (!lvwSrc || LvwCountSelected(lvwSrc) == 0)) {
        info(QStringLiteral("Sie haben die Exportoption \"Nur die markierten Einträge "
                            "exportieren\" gewählt.") +
             kCrLf +
             QStringLiteral("Es wurden jedoch keine Einträge markiert, die exportiert werden "
                            "könnten."));
        return;
    }
    if (lvwCols->topLevelItemCount() == 0) {
        info(QStringLiteral("Es wurden keine Spalten gefunden, die exportiert werden könnten."));
        return;
    }
    if (LvwCountChecked(lvwCols) == 0) {
        info(QStringLiteral("Es wurden keine Spalten zum Export ausgewählt. Bitte wählen Sie "
                            "mindestens eine Spalte aus."));
        return;
    }
    bool ok = false;
    // Stays empty for Excel and Word, which keeps the automatic opening below to CSV and HTML
    // files.
    QString written;
    if (optDest[2]->isChecked()) {
        ok = Export2Csv();
        // Read after the export, because Export2Csv puts the job's path back into the box and the
        // file may have another name than the one typed.
        written = txtCsvPath->text();
    } else if (optDest[0]->isChecked()) {
        ok = Export2Excel();
    } else if (optDest[1]->isChecked()) {
        ok = Export2Word();
    } else if (optDest[3]->isChecked()) {
        ok = Export2Html();
        written = txtHtmlDestPath->text();
    } else {
        // No destination is chosen, so there is nothing to run and nothing to store.
        return;
    }
    // After a failed export the window stays open with its entries, and the settings are not
    // saved.
    if (!ok)
        return;
    SaveExportSettings();
    if (!written.isEmpty() && chkAutoOpenExportFile->isChecked() && FileExists(written))
        OpenExportedFile(written);
    if (chkCloseAfterExport->isChecked())
        accept();
}

bool frmExport::Export2Csv() {
    // A named variable, since its path is read back after the call. The box takes that path even
    // when the export fails.
    CsvJob job{txtCsvPath->text(), cmbCsvSep->currentIndex(), txtCsvReplace->text()};
    const bool ok = ::Export2Csv(job, sourceList(), choice(), sinks());
    txtCsvPath->setText(job.path);
    return ok;
}

bool frmExport::Export2Html() {
    // The destination comes first and the template second, the reverse of their order in the
    // window. Both are strings, so the compiler would not notice a swap.
    HtmlJob job{txtHtmlDestPath->text(), txtHtmlTemplatePath->text(), strListName};
    const bool ok = ::Export2Html(job, sourceList(), choice(), sinks());
    txtHtmlDestPath->setText(job.destPath);
    return ok;
}

bool frmExport::Export2Excel() {
    // Nothing is read back from this job, unlike the CSV and HTML ones, so cmdExport_Click has no
    // path to open afterwards.
    OfficeJob job{officeFolder(), strListName, chkOptimizeColWidth->isChecked(), QString()};
    return ::Export2Excel(job, sourceList(), choice(), sinks());
}

bool frmExport::Export2Word() {
    OfficeJob job{officeFolder(), strListName, chkOptimizeColWidth->isChecked(), QString()};
    return ::Export2Word(job, sourceList(), choice(), sinks());
}

void frmExport::cmdAbbruch_Click() {
    // Closes without saving, so changed choices are lost.
    reject();
}

// Checks the grey entries too, which start out unchecked in formPresent.
void frmExport::cmdSelAllCols_Click() {
    for (int i = 0; i < lvwCols->topLevelItemCount(); ++i)
        lvwCols->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

// Shared by the three pickers. lastPath refers to the caller's member, which SetLastDirAllCmdlg
// later stores; it changes only when a file was chosen.
void frmExport::pickFile(QLineEdit* box, const QString& title, const QString& filter, bool save,
                         QString& lastPath, const QString& startFolder) {
    const QString folder = GetParentFolder(box->text());
    // The dialog opens where the box points if that folder exists, and in startFolder otherwise.
    // With C:/Data/a.csv in the box it opens in C:/Data, as long as that is a folder.
    const QString start = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : startFolder;
    QString chosen =
        save ? FileDialogs::instance().saveFile(this, title, start, filter)
             : FileDialogs::instance().openFiles(this, title, start, filter, false).value(0);
    CdlgFixExtension(chosen, filter);
    if (!chosen.isEmpty()) {
        box->setText(chosen);
        lastPath = chosen;
    }
    // The focus returns to the box even after a cancel, so its path is tested when the user moves
    // on from there.
    box->setFocus(Qt::OtherFocusReason);
}

void frmExport::cmdPathSet_Click() {
    pickFile(txtCsvPath, QStringLiteral("Korvo - Exportdatei wählen"), kCsvFilter, true, m_lastPath,
             m_dirPath);
}

void frmExport::cmdSelHtmlTemplate_Click() {
    pickFile(txtHtmlTemplatePath, QStringLiteral("Korvo - html Vorlage für Export wählen"),
             kHtmlFilter, false, m_lastTemplate, m_dirTemplate);
}

void frmExport::cmdSelHtmlDestPath_Click() {
    pickFile(txtHtmlDestPath, QStringLiteral("Korvo - html Datei für Export wählen"), kHtmlFilter,
             true, m_lastDest, m_dirDest);
}

void frmExport::optDest_Click(int index) {
    // Index 3 does not reach the block that uses this value: under the HTML panel the CSV controls
    // keep their last state, enabled when coming from CSV and disabled when coming from Word.
    const bool csvFields = index == 2 || index == 3;
    picDestHtml->setVisible(index == 3);
    if (index == 3)
        picDestHtml->raise();
    if (index != 3) {
        for (int i = 0; i < 3; ++i)
            lblCsvPreStatic[i]->setEnabled(csvFields);
        for (QWidget* w : {static_cast<QWidget*>(cmbCsvSep), static_cast<QWidget*>(txtCsvPath),
                           static_cast<QWidget*>(txtCsvReplace), static_cast<QWidget*>(cmdPathSet)})
            w->setEnabled(csvFields);
    }
    // Fitting column widths applies to Excel and Word. The check itself is kept while the box is
    // disabled.
    chkOptimizeColWidth->setEnabled(index == 0 || index == 1);
}

void frmExport::imgOptDest_Click(int index) {
    // Goes through the radio button, so optDest_Click runs by way of toggled. If the button is
    // already checked, nothing happens.
    optDest[index]->setChecked(true);
}

void frmExport::chkUseHeader_Click() {
    chkAddEmptyCol->setEnabled(chkUseHeader->isChecked());
}

void frmExport::cmbCsvSep_Click() {
    const int index = cmbCsvSep->currentIndex();
    // The index is -1 while nothing is chosen; m_csvSep then keeps its last value.
    if (index >= 0 && index < CsvSeparators().size())
        m_csvSep = CsvSeparators()[index].sep;
}

bool frmExport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // The cast pointer is merely compared with the stored icons. Another object gives -1 and
        // goes on to the base class.
        const int index = imgOptDest.indexOf(static_cast<QLabel*>(watched));
        if (index >= 0) {
            imgOptDest_Click(index);
            // The press is used up here and does not reach the label. The mouse button is not
            // looked at, so a right click chooses the destination as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The result points at members of this window, so it must not outlive the window.
OperationSinks frmExport::sinks() {
    m_statusSink.setLabel(qobject_cast<QLabel*>(StatusPanel(sta, QStringLiteral("status"))));
    // Made on the first export and kept for later ones, whereas the status label is looked up
    // again on each call.
    if (!m_gauge)
        m_gauge = std::make_unique<PanelGauge>(*this);
    return {&m_statusSink, m_gauge.get(), &m_busy};
}
