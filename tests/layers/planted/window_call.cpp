// Planted for the self-test: a procedure that calls a function of each window library,
// declared here so that no window header shows it.
#include <QString>

struct RingtoneControls;
void ShowRingtoneSettings(const RingtoneControls& c); // korvo_mainwindow
enum class StartResult;
StartResult LoadStartWindow(); // korvo_corewindow
QString FfsMemWarningText();   // korvo_handsetfswindow
void InstallWidgetBackends();  // korvo_platformwindow

void plantedWindowCall(const RingtoneControls& c) {
    ShowRingtoneSettings(c);
    LoadStartWindow();
    FfsMemWarningText();
    InstallWidgetBackends();
}
