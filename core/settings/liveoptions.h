#pragma once
// The settings dialog's options as they stand now, for code below the windows: an open
// dialog counts as it stands, saved or not; otherwise the stored value.

bool LiveUtf8Contacts();
