// Planted for the self-tests: a procedure that calls the main window's function filling the
// ringtone combo boxes, declared here so that no window header shows it.
struct RingtoneControls;
void ShowRingtoneSettings(const RingtoneControls& c);

void plantedWindowCall(const RingtoneControls& c) {
    ShowRingtoneSettings(c);
}
