#pragma once
// The settings dialog's options as they stand now, for code below the windows: an open
// dialog counts as it stands, saved or not; otherwise the stored value. The dialog keeps
// them current while it is loaded.

#include <optional>

bool LiveUtf8Contacts();
// The dialog's check box; nullopt once the dialog is gone.
void SetLiveUtf8Contacts(std::optional<bool> checked);
