#pragma once
// Names that come from the handset never become local paths unchecked: every download
// target built from a listed name goes through here.

#include <QString>

// Turns a handset name into one path component inside `folder`. Refuses (false, with a
// German message for the user in `error`) an empty name, "." and "..", names holding "/",
// "\", control characters, invisible format characters (direction overrides, zero-width
// characters) or line separators, and any result that would leave `folder`. The message
// shows such characters as "<202E>"-style markers.
bool SafeLocalPath(const QString& folder, const QString& handsetName, QString& path,
                   QString& error);

// Whether `name` may be the last component of a local path (same rules).
bool IsSafeFileName(const QString& name);
