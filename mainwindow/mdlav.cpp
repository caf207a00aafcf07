/*
 * Reads the handset's melodies and event settings over the link, keeps them in Sy and mirrors them
 * in the page's controls. An exchange sends a command with Tx, waits in Rx and parses the reply
 * before anything shared is changed. The melody list should be read before the settings, because a
 * setting is shown by looking up its melody name in the combos that ReadSoundList fills. Failures
 * share one path that offers a message box and sets the status text.
 */
#include "mdlav.h"

#include "controls/listview.h"
#include "link/mdlkommunikation.h"
#include "melodynames.h"
#include "msgbox.h"
#include "settings/resstrings.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"

#include <QComboBox>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>

namespace {

void status(const QString& text) {
    SetStatus(LinkOperation::sinks().status, text);
}

// The box appears only if FailureText yields a text; otherwise the failure shows in the status
// alone.
void transferError(const QString& command) {
    if (const auto text = FailureText(GetResString(2002) + command))
        MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                     QString::fromLatin1(kAppName));
}

void failed(const QString& command, const QString& statusText) {
    transferError(command);
    status(StatusText(statusText));
}

// Hands out a reference into Sy, so the same function serves for storing and for showing. Wral
// leaves the switch and is returned at the end, which gives every path a result.
RingtoneSetting& settingOf(RingtoneEvent event) {
    switch (event) {
    case RingtoneEvent::Wrex:
        return Sy.Wrex;
    case RingtoneEvent::Wrin:
        return Sy.Wrin;
    case RingtoneEvent::Wrap:
        return Sy.Wrap;
    case RingtoneEvent::Wral:
        break;
    }
    return Sy.Wral;
}

void fillBuiltIn(const RingtoneControls& c) {
    if (c.LvwSounds)
        c.LvwSounds->clear();
    for (QComboBox* combo : c.cmbID)
        if (combo)
            combo->clear();
    // Ten numbered names come first in the combos, and ReadSoundList adds the handset's own
    // melodies behind them. The tree gets only the latter.
    for (int n = 1; n <= 10; ++n)
        for (QComboBox* combo : c.cmbID)
            if (combo)
                combo->addItem(QStringLiteral("Melodie %1").arg(n));
}

// A name the list lacks (an unknown id, or 0) leaves the combo without a selection, so
// that a later volume change cannot send a melody the handset did not report.
void showSetting(const RingtoneControls& c, int row, const RingtoneSetting& s) {
    // Volumes count from 1 and combo rows from 0: volume 3 selects row 2, while 0 or a value above
    // the row count clears the selection.
    if (QComboBox* vol = c.cmbVol[row])
        vol->setCurrentIndex(s.Vol >= 1 && s.Vol <= vol->count() ? s.Vol - 1 : -1);
    if (QComboBox* id = c.cmbID[row]) {
        const QString name = GetSoundName(s.ID);
        id->setCurrentIndex(name.isEmpty() ? -1 : id->findText(name, Qt::MatchExactly));
    }
}

} // namespace

bool ReadSoundList(const RingtoneControls& c) {
    status(QStringLiteral("Klingeltöne werden ein eingelesen..."));

    const QString command = SoundListCommand(Sy.PhoneType);
    QString reply;
    Tx(command);
    QVector<SoundTableEntry> entries;
    // A failed read leaves the list and the combos as they were.
    if (command.isEmpty() || !Rx(reply, command, 3.0, false) || !ParseSoundList(reply, entries)) {
        failed(command, QStringLiteral("Fehler beim Einlesen der Klingeltöne"));
        return false;
    }
    fillBuiltIn(c);
    // An empty entry takes index 0, so the first melody of the reply sits at index 1.
    Sy.Sounds = {SoundTableEntry{}};
    Sy.Sounds += entries;
    const QIcon icon =
        c.LvwSounds ? c.LvwSounds->style()->standardIcon(QStyle::SP_MediaVolume) : QIcon();
    for (const SoundTableEntry& entry : entries) {
        if (c.LvwSounds) {
            auto* row = new QTreeWidgetItem(c.LvwSounds, {entry.Name, entry.Item3});
            // The key is the letter A followed by the id, so id 17 gives "A17".
            row->setData(0, ListView::KeyRole, QStringLiteral("A") + QString::number(entry.Id));
            row->setIcon(0, icon);
        }
        for (QComboBox* combo : c.cmbID)
            if (combo)
                combo->addItem(entry.Name);
    }
    status(QStringLiteral("Bereit."));
    return true;
}

bool ReadRingtoneSettings(const RingtoneControls& c) {
    status(QStringLiteral("Klingeltöne werden eingelesen..."));
    bool dummy = false;
    // Without a caller's flag the reference binds to a local, so the code below can set it without
    // testing for null each time.
    bool& noChange = c.mblnNoCmbChange ? *c.mblnNoCmbChange : dummy;
    noChange = true;
    LinkPause(0.85);
    // Replies are collected here first. If the third query fails, the two settings already parsed
    // are dropped and Sy keeps its former values.
    std::array<RingtoneSetting, kRingtoneEvents> read{};
    for (int row = 0; row < kRingtoneEvents; ++row) {
        const auto event = static_cast<RingtoneEvent>(row);
        if (row > 0)
            LinkPause(0.17);
        const QString command = RingtoneQueryCommand(event);
        QString reply;
        Tx(command);
        if (!Rx(reply, command, row == 0 ? 5.0 : 3.0, false) ||
            !ParseRingtoneSetting(reply, event, read[row])) {
            // Shows the old values from Sy again and releases the flag before the message box can
            // open.
            ShowRingtoneSettings(c);
            noChange = false;
            failed(command, QStringLiteral("Fehler beim Einlesen der Klingeltöne"));
            return false;
        }
    }
    // Shown only when all four came: a failed read leaves the combos as they were.
    for (int row = 0; row < kRingtoneEvents; ++row)
        settingOf(static_cast<RingtoneEvent>(row)) = read[row];
    ShowRingtoneSettings(c);
    noChange = false;
    status(QStringLiteral("Bereit."));
    return true;
}

void ShowRingtoneSettings(const RingtoneControls& c) {
    bool dummy = false;
    bool& noChange = c.mblnNoCmbChange ? *c.mblnNoCmbChange : dummy;
    // The former value is put back instead of false, because ReadRingtoneSettings calls this with
    // the flag already set and clears it itself.
    const bool before = noChange;
    noChange = true;
    for (int row = 0; row < kRingtoneEvents; ++row)
        showSetting(c, row, settingOf(static_cast<RingtoneEvent>(row)));
    noChange = before;
}

bool SetRingtone(const QString& strCmd) {
    status(QStringLiteral("Klingelton wird gesetzt..."));
    QString reply;
    Tx(strCmd);
    // Setting changes the handset: a lost reply must not send it twice.
    if (!Rx(reply, strCmd, 3.0, false, false)) {
        failed(strCmd, QStringLiteral("Fehler beim setzen des Klingeltons."));
        return false;
    }
    status(QStringLiteral("Bereit."));
    return true;
}
