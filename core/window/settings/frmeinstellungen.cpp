/*
 * Lets the user choose the phone's COM port and a few program options, and stores them in the ini
 * file. One instance is built on first use and then hidden rather than destroyed, since its check
 * boxes serve as the current settings for other windows. Form_Load fills the port list once, and
 * LoadSettings brings the stored values into the controls at each new showing and on Cancel. OK
 * writes the values first and only then closes the port and moves on to the start window through
 * the hooks. The port number exists only as text in the list entry, so ComEntryText and
 * leadingNumber must agree on its form.
 */
#include "frmeinstellungen.h"

#include "controls/keyboardreach.h"
#include "controls/ucheadline.h"
#include "link/clscomenum.h"
#include "link/mdlcominfos.h"
#include "link/mdlkommunikation.h"
#include "link/mdlsearch.h"
#include "msgbox.h"
#include "settings/debuglog.h"
#include "settings/liveoptions.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"
#include "text/mdlmain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>
#include <limits>
#include <stdexcept>

namespace {

const QString kSection = QStringLiteral("frmEinstellungen");
const QString kCrLf = QStringLiteral("\r\n");

// Null until instance() is first called. The form is owned through this pointer, as it has no
// parent widget.
frmEinstellungen* g_instance = nullptr;

QString app() {
    return QString::fromLatin1(kAppName);
}

// The part of a list entry after "COM n": blanks and the description in parentheses.
QString descriptionPart(int port, const QString& description) {
    if (description.isEmpty())
        return QString();
    // Port 5 gives "COM 5", four blanks and "(X)"; port 12 gives "COM 12", two blanks and "(X)".
    // LoadSettings looks entries up by their whole text, so the number of blanks is part of the
    // match.
    return QString(port >= 0 && port < 10 ? 4 : 2, QLatin1Char(' ')) + QLatin1Char('(') +
           description + QLatin1Char(')');
}

// The number a port name stands for: "COM12" -> 12; 0 for any other name.
int16_t portNumberOf(const QString& upperName) {
    // The comparison is case-sensitive, so callers pass the name in upper case.
    if (!upperName.startsWith(QLatin1String("COM")))
        return 0;
    QString rest = upperName;
    rest.remove(QLatin1String("COM"));
    bool ok = false;
    const int n = rest.trimmed().toInt(&ok);
    // The range is tested before the cast, so "COM40000" gives 0 and is not wrapped into a wrong
    // port number. Callers take 0 as "no port" and skip the name.
    return ok && n > 0 && n <= std::numeric_limits<int16_t>::max() ? static_cast<int16_t>(n) : 0;
}

// The leading whole number of the text from a 0-based position on (blanks before it are
// skipped); 0 when there is none.
int leadingNumber(const QString& text, int from) {
    // With "COM 12  (X)" and from = 3 the tail is "12  (X)", the loop stops after two digits and
    // the result is 12. At most nine digits are taken, so the number always fits an int. An empty
    // text, or one shorter than `from`, gives 0.
    const QString tail = text.mid(from).trimmed();
    qsizetype end = 0;
    while (end < tail.size() && tail.at(end).isDigit() && end < 9)
        ++end;
    return end == 0 ? 0 : tail.left(end).toInt();
}

// Seconds since midnight as the start-up log writes them, "0034567.89".
QString secondsStamp() {
    const double seconds = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    // arg() writes a point whatever the locale, so the decimal sign is exchanged afterwards. The
    // example above is 09:36:07.89: 9 * 3600 + 36 * 60 + 7.89 = 34567.89, filled with zeros to ten
    // characters.
    QString text = QStringLiteral("%1").arg(seconds, 10, 'f', 2, QLatin1Char('0'));
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

void startLog(const QString& line) {
    // The line break comes before the text, so each entry begins a new line and the last one stays
    // open; Form_Load adds the closing break.
    Sy.StrStCom += kCrLf + QLatin1Char('@') + secondsStamp() + line;
}

// A QLabel has no click signal, so this gives only the look of a link. The constructor connects
// the action twice: by the event filter for the mouse and by ReachByKeyboard.
QLabel* makeLink(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xC0));
    label->setPalette(pal);
    label->setToolTip(QStringLiteral(
        "Klicken Sie hier, um die COM Ports zu ermitteln, die es auf Ihrem PC gibt."));
    return label;
}

// A whole number as a check box value takes it; false for anything else.
bool checkValueOf(const QString& text, int& value) {
    // A whole number is tried first, then a decimal number in the user's locale, rounded. With a
    // decimal comma "0,6" becomes 1 and is accepted, while "1,7" becomes 2 and is refused, as is a
    // plain "2". Use `value` only when the result is true; after a refusal it may hold another
    // number.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    if (!ok) {
        const double d = QLocale().toDouble(text.trimmed(), &ok);
        // Only near 0 and 1 can round to either; anything else is refused before the cast.
        if (!ok || !(d > -1.0 && d < 2.0))
            return false;
        value = qRound(d);
    }
    return value == 0 || value == 1;
}

} // namespace

// One set of hooks for the whole program, created at the first call and handed out by reference so
// that others can fill it in. A hook may be empty, so test it before calling it.
SettingsDialogHooks& settingsDialogHooks() {
    static SettingsDialogHooks hooks;
    return hooks;
}

frmEinstellungen& frmEinstellungen::instance() {
    if (!g_instance) {
        // The pointer is set before Form_Load runs, so a call of instance() from inside the
        // loading finds this form and does not build a second one.
        g_instance = new frmEinstellungen;
        g_instance->Form_Load();
    }
    return *g_instance;
}

bool frmEinstellungen::isLoaded() {
    return g_instance != nullptr;
}

// Besides the form, this resets the state that outlives it: the live UTF-8 option and the result
// of the port enumeration probe. The next instance() then builds and fills a new form.
void frmEinstellungen::unloadForTests() {
    delete g_instance;
    g_instance = nullptr;
    SetLiveUtf8Contacts(std::nullopt);
    ResetSPortEnumProbe();
}

QString frmEinstellungen::ComEntryText(int port, const QString& description) {
    return QStringLiteral("COM ") + QString::number(port) + descriptionPart(port, description);
}

frmEinstellungen::frmEinstellungen() : QDialog(nullptr) {
    setObjectName(QStringLiteral("frmEinstellungen"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    ucHeadline1 = new ucHeadline(this);
    ucHeadline1->setCaption(QStringLiteral("Schnittstelle"));
    ucHeadline2 = new ucHeadline(this);
    ucHeadline2->setCaption(QStringLiteral("Sicherheit"));
    ucHeadline3 = new ucHeadline(this);
    ucHeadline3->setCaption(QStringLiteral("Diverses"));

    for (const QString& text :
         {QStringLiteral("Achtung"), QStringLiteral("Anschluss"),
          QStringLiteral("Bei Gigasets mit Bluetooth Funktion MUSS Bluetooth abgeschaltet sein, "
                         "wenn ein Datenkabel benutzt wird. Andernfalls wird das Telefon nicht "
                         "gefunden! Gleichzeitiger Betrieb von Bluetooth und Datenkabel ist "
                         "NICHT möglich! Das Telefon darf in KEINEM Untermenü sein.")}) {
        // The order of the texts fixes the indexes used below: 0 is the warning's title, 1 the
        // caption of the port list, 2 the warning text.
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        lblStatic.append(label);
    }
    lblStatic[2]->setWordWrap(true);
    QFont bold = lblStatic[0]->font();
    bold.setBold(true);
    lblStatic[0]->setFont(bold);

    cmbCom = new QComboBox(this);
    cmbCom->setObjectName(QStringLiteral("cmbCom"));
    cmbCom->setMinimumWidth(260);
    lblCheckCOMs = makeLink(QStringLiteral("Mögliche Anschlüsse / Ports neu ermitteln"), this);
    lblUSBInfo = makeLink(QStringLiteral("Hinweis zu USB Kabel - hier klicken"), this);
    label1 = makeLink(QStringLiteral("Hinweis zu Bluetooth - hier klicken"), this);
    for (QLabel* link : {lblCheckCOMs, lblUSBInfo, label1})
        link->installEventFilter(this);
    ReachByKeyboard(lblCheckCOMs, [this] { lblCheckCOMs_Click(); });
    ReachByKeyboard(lblUSBInfo, [this] { lblUSBInfo_Click(); });
    ReachByKeyboard(label1, [this] { label1_Click(); });

    chkAutoBackup = new QCheckBox(
        QStringLiteral("Automatisches Sicherheitsbackup der Telefonbücher (dringend empfohlen)"),
        this);
    chkSwWarnung = new QCheckBox(
        QStringLiteral("Warnhinweise beim Umschalten ohne vorheriges Speichern ausgeben"), this);
    chkShowSuccessPopup =
        new QCheckBox(QStringLiteral("Erfolgsmeldungen als Popup-Fenster anzeigen"), this);
    chkUTF8contcats = new QCheckBox(
        QStringLiteral("Sonderzeichen im Telefonbuch immer konvertieren (experimentell)"), this);
    chkUTF8contcats->setToolTip(
        QStringLiteral("Bitte schalten Sie diese Funktion ein, wenn es beim Übertragen von "
                       "Sonderzeichen wie Äüö etc. zum Telefon zu fehlerhafter Darstellung im "
                       "Telefon kommt"));
    // toggled is emitted only on a change, and a new check box starts unchecked. Without this call
    // the live option would have no value until the box is first switched.
    SetLiveUtf8Contacts(false);
    connect(chkUTF8contcats, &QCheckBox::toggled, this, [](bool on) { SetLiveUtf8Contacts(on); });

    cmdOK = new QPushButton(this);
    cmdAbbruch = new QPushButton(this);
    connect(cmdOK, &QPushButton::clicked, this, &frmEinstellungen::cmdOK_Click);
    connect(cmdAbbruch, &QPushButton::clicked, this, &frmEinstellungen::cmdAbbruch_Click);

    tmrRefresh = new timebase::Timer(this);
    tmrRefresh->setDelay(0.1);
    connect(tmrRefresh, &timebase::Timer::timeout, this, &frmEinstellungen::tmrRefresh_Timer);

    // The Bluetooth warning sits in a frame of its own with the warning sign.
    frameCom = new QFrame(this);
    frameCom->setFrameShape(QFrame::StyledPanel);
    auto* image2 = new QLabel(frameCom);
    image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* warningTitle = new QVBoxLayout;
    warningTitle->addWidget(image2, 0, Qt::AlignHCenter);
    warningTitle->addWidget(lblStatic[0], 0, Qt::AlignHCenter);
    warningTitle->addStretch(1);
    auto* frameLayout = new QHBoxLayout(frameCom);
    // Adding the labels to the frame's layout makes them children of the frame, although they were
    // created with the dialog as parent.
    frameLayout->addLayout(warningTitle);
    frameLayout->addWidget(lblStatic[2], 1);

    auto* portRow = new QGridLayout;
    portRow->setContentsMargins(12, 0, 0, 0);
    lblStatic[1]->setBuddy(cmbCom);
    portRow->addWidget(lblStatic[1], 0, 0);
    portRow->addWidget(cmbCom, 0, 1);
    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    links->addWidget(lblCheckCOMs);
    links->addWidget(lblUSBInfo);
    links->addWidget(label1);
    portRow->addLayout(links, 1, 1);
    portRow->setColumnStretch(1, 1);

    // The row has no parent yet; the addLayout call that receives it takes ownership. Its left
    // margin is the same 12 pixels as that of the port row.
    auto indented = [](QWidget* w) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 0, 0);
        row->addWidget(w);
        return row;
    };

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdAbbruch);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ucHeadline1);
    layout->addLayout(portRow);
    layout->addWidget(frameCom);
    layout->addSpacing(6);
    layout->addWidget(ucHeadline2);
    layout->addLayout(indented(chkAutoBackup));
    layout->addLayout(indented(chkSwWarnung));
    layout->addSpacing(6);
    layout->addWidget(ucHeadline3);
    layout->addLayout(indented(chkShowSuccessPopup));
    layout->addLayout(indented(chkUTF8contcats));
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(500, sizeHint().height());
}

// Runs once for each instance, right after construction, and supplies the button texts, the window
// title and the port list. The stored choice is not selected here but by LoadSettings.
void frmEinstellungen::Form_Load() {
    setWindowTitle(app() + QStringLiteral(" - ") + GetResString(1011));
    cmdAbbruch->setText(GetResString(3004));
    cmdOK->setText(GetResString(3005));
    lblStatic[0]->setText(QStringLiteral("Achtung\nBluetooth"));

    QList<int16_t> numbers;
    auto collect = [&](const QString& name) {
        const int16_t n = portNumberOf(name);
        if (n != 0)
            CollectionAddSorted(numbers, n);
    };
    // Two sources for the port names: the SPort enumeration if its probe succeeds, otherwise
    // clsComEnum. Both pass through collect, so names without a usable number appear in the log
    // but not in the list.
    if (CheckSPortEnumOnce()) {
        const int32_t count = SPortCountPorts();
        startLog(QStringLiteral(" Enter: GetComDescr eComm:CountPorts=") + QString::number(count));
        for (int32_t i = 0; i < count; ++i) {
            QString name;
            try {
                name = SPortPortName(i).toUpper();
            } catch (const std::exception&) {
                break; // a device went away while the list was read
            }
            startLog(QStringLiteral(" sPort(%1)=").arg(i) + name);
            collect(name);
        }
        startLog(QStringLiteral(" Done: GetComDescr eComm:CountPorts=") + QString::number(count));
    } else {
        clsComEnum ports;
        ports.Refresh();
        const int16_t count = ports.CountPorts();
        startLog(QStringLiteral(" Enter: GetComDescr cComEnum:CountPorts=") +
                 QString::number(count));
        for (int16_t i = 0; i < count; ++i) {
            const QString name = ports.GetPortName(i).toUpper();
            startLog(QStringLiteral(" sPort(%1)=").arg(i) + name);
            collect(name);
        }
        startLog(QStringLiteral(" Done: GetComDescr cComEnum:CountPorts=") +
                 QString::number(count));
    }
    startLog(QStringLiteral(" Call: RefreshComDesc"));
    WriteDebugHeader();

    // The descriptions are refreshed once before the loop asks for them port by port;
    // lblCheckCOMs_Click and LoadSettings keep the same order.
    RefreshComDesc();
    startLog(QStringLiteral(" Done: RefreshComDesc"));
    startLog(QStringLiteral(" Enter: GetComDescr/Names"));
    WriteDebugHeader();
    for (int16_t number : numbers) {
        // Filled by GetComDesc and used only for the log. They are declared inside the loop so
        // that no port shows the values of the one before.
        QString manufacturer;
        QString hardwareId;
        const QString description = GetComDesc(number, manufacturer, hardwareId);
        startLog(QStringLiteral(" COM(%1)=>").arg(number) + description + QStringLiteral("< MFG=") +
                 manufacturer + QStringLiteral(" HwID=") + hardwareId);
        cmbCom->addItem(ComEntryText(number, description));
    }
    startLog(QStringLiteral(" Done: GetComDescr/Names"));
    Sy.StrStCom += kCrLf;
    WriteDebugHeader();
}

void frmEinstellungen::ShowWithoutCancel() {
    // The button's visibility is also the dialog's mode: reject and closeEvent read it to decide
    // whether there is a main window to go back to. It is therefore set before each show().
    cmdAbbruch->setVisible(false);
    show();
    raise();
    activateWindow();
}

void frmEinstellungen::ShowWithCancel() {
    cmdAbbruch->setVisible(true);
    show();
    raise();
    activateWindow();
}

void frmEinstellungen::Form_Activate() {
    // Without an ini file the controls keep the state they have.
    if (FileExists(DefaultIniFile()))
        LoadSettings();
    tmrRefresh->start();
}

void frmEinstellungen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Loading then would overwrite choices the user has not yet confirmed.
    if (!event->spontaneous())
        Form_Activate();
}

void frmEinstellungen::tmrRefresh_Timer() {
    // Stopping the timer here makes it fire once per activation.
    tmrRefresh->stop();
    ucHeadline1->Refresh();
    cmbCom->update();
    ucHeadline2->Refresh();
    chkAutoBackup->update();
    chkSwWarnung->update();
    ucHeadline3->Refresh();
    chkShowSuccessPopup->update();
    chkUTF8contcats->update();
}

void frmEinstellungen::cmdOK_Click() {
    // The old port must be read before the loop below overwrites it, because the comparison
    // further down decides what happens to the main window. A missing entry reads as 0, so
    // choosing any listed port then counts as a change.
    const int stored =
        ReadIniInt(kSection, QStringLiteral("ComPortNew"), 0, std::numeric_limits<int16_t>::min(),
                   std::numeric_limits<int16_t>::max());
    const QString chosenText = cmbCom->currentText();
    auto checkValue = [](const QCheckBox* box) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    // In "COM 12  (X)" the number starts at position 4. An empty list gives an empty text, and 0
    // is stored as the port.
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("Version"), QString::fromLatin1(kPrgVersion)},
        {QStringLiteral("ComPortNew"), QString::number(leadingNumber(chosenText, 4))},
        {QStringLiteral("AutoBackup"), checkValue(chkAutoBackup)},
        {QStringLiteral("SwWarning"), checkValue(chkSwWarnung)},
        {QStringLiteral("chkShowSuccessPopup"), checkValue(chkShowSuccessPopup)},
        {QStringLiteral("chkUseUTF8contacts"), checkValue(chkUTF8contcats)},
    };
    // The first failed write ends the method with the dialog still open and the user's choices in
    // it; the COM port and the other windows have not been touched by then.
    for (const auto& [key, value] : values) {
        if (!WriteIniStr(kSection, key, value)) {
            // Restarting would find the old version and bring this dialog back for ever.
            DebugTrace(QStringLiteral("frmEinstellungen"),
                       QStringLiteral("WriteIniStr failed: ") + key);
            MsgBox::show(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden.") +
                             kCrLf + DefaultIniFile() + kCrLf + kCrLf +
                             QStringLiteral("Bitte prüfen Sie, ob ") + app() +
                             QStringLiteral(" in diesem Ordner schreiben darf, und versuchen Sie "
                                            "es erneut."),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, app());
            return;
        }
    }

    CloseComPort();
    hide();
    // Position 3 is the blank before the number, which leadingNumber skips, so this is the same
    // number as the one stored above.
    const int chosen = leadingNumber(chosenText, 3);
    SettingsDialogHooks& hooks = settingsDialogHooks();
    // A changed port, or no phone type set so far, unloads the main window; otherwise it is only
    // hidden. With 4 stored and a phone type set, choosing 4 again hides it and choosing 5 unloads
    // it. The start window is loaded in both cases.
    if (chosen != stored || Sy.PhoneType == 0) {
        if (hooks.unloadMainWindow)
            hooks.unloadMainWindow();
    } else if (hooks.hideMainWindow) {
        hooks.hideMainWindow();
    }
    if (hooks.loadStartWindow)
        hooks.loadStartWindow();
}

void frmEinstellungen::cmdAbbruch_Click() {
    // The form lives on and others read its boxes, so discarded choices have to be replaced by the
    // stored ones. Setting the UTF-8 box back also corrects the live option through its toggled
    // signal.
    LoadSettings();
    hide();
    if (settingsDialogHooks().showMainWindow)
        settingsDialogHooks().showMainWindow();
}

void frmEinstellungen::reject() {
    // QDialog calls this for Escape. Without a Cancel button the key does nothing, and the base
    // method is not called, so the dialog stays open until OK or the window's close button.
    if (cmdAbbruch->isVisible())
        cmdAbbruch_Click();
}

void frmEinstellungen::closeEvent(QCloseEvent* event) {
    // The dialog is never destroyed: other windows read its check boxes all the time.
    event->ignore();
    // Other code may ask an already hidden dialog to close; that must neither show the main window
    // nor end the program.
    if (!isVisible())
        return;
    if (cmdAbbruch->isVisible()) {
        cmdAbbruch_Click();
        return;
    }
    // Without Cancel there is no window to return to: closing means giving up.
    hide();
    if (searchHooks().endProgram)
        searchHooks().endProgram();
}

void frmEinstellungen::lblCheckCOMs_Click() {
    const QString tag = QStringLiteral("RebuildCmbCom");
    DebugTrace(tag, QStringLiteral("Enter"));
    // The numbers are gathered completely before the list is cleared, from the same two sources as
    // in Form_Load.
    QList<int16_t> numbers;
    auto collect = [&](const QString& name) {
        DebugTrace(tag, QStringLiteral("sPortName=") + name);
        const int16_t n = portNumberOf(name);
        if (n == 0)
            return;
        CollectionAddSorted(numbers, n);
        DebugTrace(tag, QStringLiteral("Added:") + QString::number(n));
    };
    if (CheckSPortEnumOnce()) {
        const int32_t count = SPortCountPorts();
        DebugTrace(tag, QStringLiteral("eComm.CountPorts=") + QString::number(count));
        for (int32_t i = 0; i < count; ++i) {
            // An exception from the enumeration ends the loop, but the ports read before it stay
            // in the list.
            try {
                collect(SPortPortName(i).toUpper());
            } catch (const std::exception&) {
                break;
            }
        }
    } else {
        clsComEnum ports;
        ports.Refresh();
        const int16_t count = ports.CountPorts();
        DebugTrace(tag,
                   QStringLiteral("Sport Failure - cComEnum.CountPorts=") + QString::number(count));
        for (int16_t i = 0; i < count; ++i)
            collect(ports.GetPortName(i).toUpper());
    }

    // Clearing also drops the current choice and an entry LoadSettings had added for a stored port
    // that is not present. The user has to choose again, which the message below asks for.
    cmbCom->clear();
    RefreshComDesc();
    DebugTrace(tag, QStringLiteral("Loop"));
    for (int16_t number : numbers) {
        QString manufacturer;
        QString hardwareId;
        const QString description = GetComDesc(number, manufacturer, hardwareId);
        DebugTrace(tag, QStringLiteral("AdCmb") + QStringLiteral("COM ") + QString::number(number) +
                            QStringLiteral(" Desc=") + descriptionPart(number, description) +
                            QStringLiteral(" MFG=") + manufacturer + QStringLiteral(" HwID=") +
                            hardwareId);
        cmbCom->addItem(ComEntryText(number, description));
    }
    MsgBox::show(QStringLiteral("Liste neu gebildet, bitte wählen Sie den Anschluß aus."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Information, app());
    // An empty list has no current text, and OK would then store port 0.
    if (cmbCom->count() > 0)
        cmbCom->setCurrentIndex(0);
    DebugTrace(tag, QStringLiteral("All done"));
}

void frmEinstellungen::lblUSBInfo_Click() {
    const QString q = QStringLiteral("\"");
    const QString text =
        QStringLiteral("Korvo unterstützt USB Datenkabel, wenn diese vom Hersteller einen Treiber "
                       "mitbringen, der einen seriellen COM Port simuliert (genannt ") +
        q + QStringLiteral("virtueller COM Port") + q + QStringLiteral(").") + kCrLf +
        QStringLiteral("Der virtuelle COM Port verhält sich Programmen wie Korvo gegenüber so, "
                       "wie ein normaler COM Port, sodass das Programm ") +
        q + QStringLiteral("denkt") + q +
        QStringLiteral(", es hätte es mit einem tatsächlich vorhandenem COM Port zu tun.") + kCrLf +
        QStringLiteral("Wenn Ihr Telefon über ein Standard Mini-USB oder Micro-USB Kabel (wie man "
                       "sie für Kamers und Handys verwendet) verbunden ist, wurde der passende "
                       "Treiber bereits durch Korvo insalliert.") +
        kCrLf + kCrLf +
        QStringLiteral("Bei anderen Kabeln sollte in der Anleitung zum Kabel die "
                       "Installationsprozedur beschrieben sein. Wählen Sie anschließend in Korvo "
                       "die Nummer des COM Ports, der von dem Treiber zur Verfügung gestellt wird "
                       "(erfahrungsgemäß 4, 5 oder höher).") +
        kCrLf + QStringLiteral("Klicken Sie auf ") + q +
        QStringLiteral("Mögliche Ports & Bezeichnung ermitteln") + q +
        QStringLiteral(" um die Auswahl einzuschränken.") + kCrLf + kCrLf +
        QStringLiteral("Achtung: Es kann immer nur EIN Programm auf den virtuellen COM Port "
                       "zugreifen! Andere Programme sind ggf. vorher zu beenden.");
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, app());
}

void frmEinstellungen::label1_Click() {
    ShowHelpTopic(1001);
}

bool frmEinstellungen::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, since only then is the cast to QMouseEvent valid. Handled releases
    // return true and go no further; everything else is left to QDialog.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblCheckCOMs) {
            lblCheckCOMs_Click();
            return true;
        }
        if (watched == lblUSBInfo) {
            lblUSBInfo_Click();
            return true;
        }
        if (watched == label1) {
            label1_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoadSettings() {
    // Creates the form if there is none yet, so this can be called before the dialog was ever
    // shown.
    frmEinstellungen& form = frmEinstellungen::instance();
    struct Box {
        QCheckBox* box;
        const char* key;
        bool missing;
    };
    // The last value is the state of a box whose key is not in the ini file: backup and switch
    // warning are on by default, the other two off.
    const Box boxes[] = {
        {form.chkAutoBackup, "AutoBackup", true},
        {form.chkSwWarnung, "SwWarning", true},
        {form.chkShowSuccessPopup, "chkShowSuccessPopup", false},
        {form.chkUTF8contcats, "chkUseUTF8contacts", false},
    };
    // For unreadable values: the two protective options are switched on, even where one was just
    // loaded as off, and the other two boxes stay as they are.
    auto fail = [&] {
        form.chkAutoBackup->setChecked(true);
        form.chkSwWarnung->setChecked(true);
    };

    const std::optional<int32_t> stored =
        IniNumberToInt(ReadIniNum(kSection, QStringLiteral("ComPortNew"), 1),
                       std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    // A port number that cannot be taken as a 16-bit value ends the loading: neither the list nor
    // the stored check box values are looked at.
    if (!stored) {
        fail();
        return;
    }
    const auto port = static_cast<int16_t>(*stored);
    RefreshComDesc();
    QString manufacturer;
    QString hardwareId;
    const QString entry =
        frmEinstellungen::ComEntryText(port, GetComDesc(port, manufacturer, hardwareId));
    // A stored port that is not connected now gets an entry of its own at the end of the list.
    // With 7 stored and no description known this is "COM 7". Without it nothing could be selected
    // for that port, and OK would store a different one.
    if (form.cmbCom->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        form.cmbCom->addItem(entry);
    form.cmbCom->setCurrentIndex(
        form.cmbCom->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive));

    for (const Box& b : boxes) {
        const QString text = ReadIniStr(kSection, QString::fromLatin1(b.key));
        if (text == kNoValue) {
            b.box->setChecked(b.missing);
            continue;
        }
        int value = 0;
        // A value such as "2" or "ja" stops here, and the boxes after this one are not read.
        if (!checkValueOf(text, value)) {
            fail();
            return;
        }
        b.box->setChecked(value == 1);
    }
}
