#pragma once
// Ringtones of phone types 2-4: the handset's melody list and the melody and volume of its
// four events, read into Sy and shown in the ringtone page's controls. The replies are read
// by phonebook/ringtonereplies.h; this module does the exchanges and fills the widgets.

#include "ringtonereplies.h"

#include <QString>
#include <array>

class QComboBox;
class QTreeWidget;

// The controls the three procedures fill; the combos in event order (WREX, WRIN, WRAP, WRAL).
struct RingtoneControls {
    QTreeWidget* LvwSounds = nullptr;
    std::array<QComboBox*, kRingtoneEvents> cmbID{};
    std::array<QComboBox*, kRingtoneEvents> cmbVol{};
    bool* mblnNoCmbChange = nullptr;
};

// Each runs inside the caller's LinkOperation, which holds the window busy; status texts go
// to its status sink. A failure is shown (string 2002 and the command) and returns false.
bool ReadSoundList(const RingtoneControls& c);
bool ReadRingtoneSettings(const RingtoneControls& c);
// Shows the settings as last read (Sy) in the combos.
void ShowRingtoneSettings(const RingtoneControls& c);
bool SetRingtone(const QString& strCmd);
