#pragma once
// The message box and the file dialogs on Qt's widgets. The program installs them at start;
// a test that shows the real dialogs does too.

class FileDialogs;
namespace MsgBox {
class Backend;
}

MsgBox::Backend& WidgetMessageBoxes();
FileDialogs& WidgetFileDialogs();
void InstallWidgetBackends();
