#pragma once
// Odds and ends: the help pages and the check of a typed time of day.

#include <QString>
#include <cstdint>

// Opens the help page of a topic (0 = start page).
void ShowHelpTopic(int16_t topic);
// "hh:mm" with two digits each, hour 00-23, minute 00-59.
bool IsValidTimeText(const QString& text);
