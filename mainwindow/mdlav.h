#pragma once
// Ringtones of phone types 2-4: the handset's melody list and the melody and volume of its
// four events, read into Sy and shown in the ringtone page's controls. The replies are read
// by phonebook/ringtonereplies.h; this module does the exchanges and fills the widgets.

#include "ringtonereplies.h"

#include <QString>
#include <array>

class QComboBox;
class QLabel;
class QProgressBar;
class QTreeWidget;
class QWidget;

// The controls the three procedures fill; the combos in event order (WREX, WRIN, WRAP, WRAL).
struct RingtoneControls {
    QTreeWidget* LvwSounds = nullptr;
    std::array<QComboBox*, kRingtoneEvents> cmbID{};
    std::array<QComboBox*, kRingtoneEvents> cmbVol{};
    bool* mblnNoCmbChange = nullptr;
};

// Each disables `frm` while it waits; status texts go to `pn` (may be nullptr). `prg` is
// not used. A failure is shown (string 2002 and the command) and returns false.
bool ReadSoundList(QWidget* frm, QLabel* pn, QProgressBar* prg, const RingtoneControls& c);
bool ReadRingtoneSettings(QWidget* frm, QLabel* pn, QProgressBar* prg, const RingtoneControls& c);
// Shows the settings as last read (Sy) in the combos.
void ShowRingtoneSettings(const RingtoneControls& c);
bool SetRingtone(const QString& strCmd, QWidget* frm, QLabel* pn, QProgressBar* prg);
