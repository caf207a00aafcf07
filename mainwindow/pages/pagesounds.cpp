/*
 * Builds the ringtone page and keeps its combos in step with the handset. Four rows pair a melody
 * combo with a volume combo, and the row number runs through the code: it picks the caption, the
 * two combos from controls() and the event to send. A user's choice ends in assignmentChanged(),
 * which sends the pair and then reads the settings back, and which does nothing while the flag
 * behind m_noCmbChange is set. The constructor leaves the combos empty; FillVolumeCombos() gives
 * the volume ones their entries.
 */
#include "pagesounds.h"

#include "controls/accessiblenames.h"
#include "controls/mdlkonverter_windows.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "melodynames.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QComboBox* newCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    combo->setMinimumContentsLength(14);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

} // namespace

PageSounds::PageSounds(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fraSounds"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Klingeltöne"), this);
    frame->addWidget(box);
    auto* outer = new QVBoxLayout(box);

    outer->addWidget(new QLabel(QStringLiteral("Zugewiesene Klingeltöne"), box));
    auto* grid = new QGridLayout;
    // Same order as the combo arrays in controls(): row 2 is "Termine" and belongs to cmbWrapID
    // and cmbWrapVol.
    const char* captions[] = {"Externe Anrufe", "Interne Anrufe", "Termine", "Wecker"};
    cmbWrexID = newCombo(box, "cmbWrexID");
    cmbWrinID = newCombo(box, "cmbWrinID");
    cmbWrapID = newCombo(box, "cmbWrapID");
    cmbWralID = newCombo(box, "cmbWralID");
    cmbWrexVol = newCombo(box, "cmbWrexVol");
    cmbWrinVol = newCombo(box, "cmbWrinVol");
    cmbWrapVol = newCombo(box, "cmbWrapVol");
    cmbWralVol = newCombo(box, "cmbWralVol");
    // Taken only after the eight combos exist, because controls() copies the pointers as they are
    // at the time of the call.
    const RingtoneControls c = controls();
    for (int row = 0; row < kRingtoneEvents; ++row) {
        auto* caption = new QLabel(QString::fromUtf8(captions[row]), box);
        caption->setBuddy(c.cmbID[row]);
        grid->addWidget(caption, row, 0);
        grid->addWidget(c.cmbID[row], row, 1);
        auto* volume = new QLabel(QStringLiteral("Lautstärke"), box);
        grid->addWidget(volume, row, 2);
        grid->addWidget(c.cmbVol[row], row, 3);
        // Four volumes: each says whose it is.
        NameAfter(c.cmbVol[row], volume->text() + QLatin1Char(' ') + caption->text());
        c.cmbVol[row]->setMinimumContentsLength(10);
        // Only a user's choice sends: filling the combos by code must not.
        connect(c.cmbID[row], &QComboBox::activated, this, [this, row] { assignmentChanged(row); });
        connect(c.cmbVol[row], &QComboBox::activated, this,
                [this, row] { assignmentChanged(row); });
    }
    grid->setColumnStretch(4, 1);
    outer->addLayout(grid);

    auto* listHeading = new QLabel(QStringLiteral("Verfügbare individuelle Töne"), box);
    outer->addWidget(listHeading);
    LvwSounds = new QTreeWidget(box);
    NameAfter(LvwSounds, listHeading->text());
    LvwSounds->setObjectName(QStringLiteral("LvwSounds"));
    LvwSounds->setRootIsDecorated(false);
    LvwSounds->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Typ")});
    LvwSounds->header()->resizeSection(0, 220);
    outer->addWidget(LvwSounds, 1);

    // Walks the rows from left to right, melody then volume, and ends in the list. The combos were
    // created melodies first, so the default order would visit the four melodies before the
    // volumes.
    setTabOrder(cmbWrexID, cmbWrexVol);
    setTabOrder(cmbWrexVol, cmbWrinID);
    setTabOrder(cmbWrinID, cmbWrinVol);
    setTabOrder(cmbWrinVol, cmbWrapID);
    setTabOrder(cmbWrapID, cmbWrapVol);
    setTabOrder(cmbWrapVol, cmbWralID);
    setTabOrder(cmbWralID, cmbWralVol);
    setTabOrder(cmbWralVol, LvwSounds);
}

void PageSounds::setServices(QWidget* busyWindow, QLabel* sta, QProgressBar* prg,
                             bool* noCmbChange) {
    // Null falls back to the page itself and, below, to its own flag, so neither pointer is null
    // later. A flag passed in stays the caller's and is read at each choice, so it must outlive
    // the page.
    m_busyWindow = busyWindow ? busyWindow : this;
    m_sta.setLabel(sta);
    m_prg.setBar(prg);
    m_noCmbChange = noCmbChange ? noCmbChange : &m_ownNoCmbChange;
}

OperationSinks PageSounds::sinks() {
    m_busy.setWindow(m_busyWindow);
    return ReplacedSinks({sinkOf(m_sta), sinkOf(m_prg), &m_busy}, m_replaced);
}

RingtoneControls PageSounds::controls() const {
    RingtoneControls c;
    c.LvwSounds = LvwSounds;
    // The position in these arrays is the row number that assignmentChanged() casts to
    // RingtoneEvent, so reordering them would send a choice to another event.
    c.cmbID = {cmbWrexID, cmbWrinID, cmbWrapID, cmbWralID};
    c.cmbVol = {cmbWrexVol, cmbWrinVol, cmbWrapVol, cmbWralVol};
    c.mblnNoCmbChange = m_noCmbChange;
    return c;
}

void PageSounds::FillVolumeCombos() {
    const QStringList volumes = {QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3"), QStringLiteral("4"),
                                 QStringLiteral("5"), QStringLiteral("ansteigend")};
    for (QComboBox* combo : controls().cmbVol) {
        combo->clear();
        combo->addItems(volumes);
        // Adding items to an empty combo selects the first one. Index -1 leaves the volume open,
        // which assignmentChanged() takes as an incomplete choice.
        combo->setCurrentIndex(-1);
    }
}

void PageSounds::ReadAll(double pauseBetween) {
    if (Sy.PhoneType < 2 || Sy.PhoneType > 4)
        return;
    LinkOperation op(sinks());
    if (!op.ok())
        return;
    // Only a lost port ends the run here. If the melody list fails for another reason, the four
    // assignments are still read.
    if (!ReadSoundList(controls()) && PortLost())
        return;
    LinkPause(pauseBetween);
    ReadRingtoneSettings(controls());
}

void PageSounds::Refresh() {
    ReadAll(0.5);
}

void PageSounds::cmbWrexID_Click() {
    assignmentChanged(0);
}
void PageSounds::cmbWrinID_Click() {
    assignmentChanged(1);
}
void PageSounds::cmbWrapID_Click() {
    assignmentChanged(2);
}
void PageSounds::cmbWralID_Click() {
    assignmentChanged(3);
}

void PageSounds::assignmentChanged(int row) {
    // Stops a choice from being sent while code is setting the combos.
    if (*m_noCmbChange)
        return;
    const RingtoneControls c = controls();
    // Half a choice would send melody "0" or volume 0.
    if (c.cmbID[row]->currentIndex() < 0 || c.cmbVol[row]->currentIndex() < 0)
        return;
    const QString code = GetSoundCode(c.cmbID[row]->currentText());
    // A melody text without a code gives nothing to send, so the handset keeps its setting.
    if (code.isEmpty())
        return;
    // Volumes count from 1 and combo entries from 0: entry "3" is index 2 and goes out as 3,
    // "ansteigend" is index 5 and goes out as 6.
    const QString command = RingtoneSetCommand(static_cast<RingtoneEvent>(row), code,
                                               c.cmbVol[row]->currentIndex() + 1);
    LinkOperation op(sinks());
    // A refused or lost change reads nothing back: the combos show the last read settings.
    if (!op.ok() || !SetRingtone(command)) {
        ShowRingtoneSettings(c);
        return;
    }
    LinkPause(1.0);
    // Reads the settings back after an accepted change, so the combos follow what the handset
    // reports rather than what was asked for.
    ReadRingtoneSettings(c);
}
