// What windows remember between runs (dialog folders, places), their busy state, and the
// calls that take an owner window.
#include "controls/mdlkonverter_windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "filedialogs.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "text/mdlmain.h"

namespace {

const QString kLastInitDir = QStringLiteral("LastInitDir");

// False under a plain QCoreApplication or before an application object exists; the override cursor
// and the primary screen are used only when this holds.
bool haveGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Whether SetFormBusy's hourglass is up; it is pushed once however many windows are busy.
bool g_hourglass = false;

// Qt stacks override cursors, so each push needs exactly one restore. Returning early when the
// state already matches keeps that balance: two calls with true push one cursor, and the next call
// with false takes it off.
void setHourglass(bool on) {
    if (on == g_hourglass || !haveGui())
        return;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    g_hourglass = on;
}

// A window counts as fixed either by its window flag or because its minimum and maximum size are
// equal. SaveFormPosition and RestoreFormPosition both ask this, so a fixed window neither stores
// nor reads a size.
bool isSizable(const QWidget* form) {
    return !(form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint) &&
           form->minimumSize() != form->maximumSize();
}

int twipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// "a|b" as two numbers; false when either is not a number.
bool splitPair(const QString& value, double& first, double& second) {
    // "1500|300" gives 1500 and 300, with blanks around either number ignored. Without a bar,
    // indexOf returns -1 and both halves become the whole text, so "5" would read as 5 and 5;
    // callers therefore check isPresentPair first.
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    bool ok1 = false;
    bool ok2 = false;
    first = value.left(bar).trimmed().toDouble(&ok1);
    second = value.mid(bar + 1).trimmed().toDouble(&ok2);
    return ok1 && ok2;
}

bool isPresentPair(const QString& value) {
    return value != kNoValue && value.contains(QLatin1Char('|'));
}

} // namespace

QString BrowseForFolder(QWidget* owner, const QString& title) {
    const QString shown = title.isEmpty() ? QStringLiteral("Wählen Sie einen Ordner aus") : title;
    return FileDialogs::instance().chooseFolder(owner, shown, GetSpecialFolder(16, false));
}

bool ShellExecuteAndWait(QWidget* owner, const QString& program, const QStringList& parameters,
                         const QString& folder, bool hidden, double timeLimit) {
    Q_UNUSED(hidden) // programs run without a window of their own anyway
    // The owner takes no input while its child runs, although window events keep flowing.
    const QPointer<QWidget> form(owner);
    // The earlier state is put back rather than a plain true, so an owner that was already
    // disabled stays disabled. The guarded pointer is tested again after the wait because the
    // owner can be destroyed while events are handled.
    const bool wasEnabled = form && form->isEnabled();
    if (form)
        form->setEnabled(false);
    const bool ok = ShellAndWait(program, parameters, folder, timeLimit) == 0;
    if (form)
        form->setEnabled(wasEnabled);
    return ok;
}

QString GetLastInitDir(const QString& formName, const QString& controlName) {
    if (formName.isEmpty())
        return Sy.Paths.DefUserExpRoot;
    const QString folder = ReadIniStr(kLastInitDir, formName + QLatin1Char('_') + controlName);
    // A remembered folder counts only while it still exists; one that was deleted or sits on a
    // missing drive falls through to the default.
    if (folder != kNoValue && !folder.isEmpty() && DirExists(folder))
        return folder;
    return Sy.Paths.DefUserExpRoot;
}

void SetLastInitDir(const QString& formName, const QString& controlName, const QString& path) {
    QString folder = GetParentFolder(path);
    if (formName.isEmpty() || folder.isEmpty())
        return;
    // The chop drops the last character, the closing separator. For the root "/" that would leave
    // an empty string, so it is stored as it is.
    if (folder != QLatin1String("/"))
        folder.chop(1);
    if (!WriteIniStr(kLastInitDir, formName + QLatin1Char('_') + controlName, folder))
        TellIniWriteFailure();
}

// A minimized window is skipped, which leaves its last stored place untouched. A window without an
// object name has no section to write to.
void SaveFormPosition(QWidget* form) {
    if (!form || form->isMinimized() || form->objectName().isEmpty())
        return;
    const QString name = form->objectName();
    const bool maximized = form->isMaximized();
    // The place is the frame's corner (as move() takes it), the size the client area's (as
    // resize() takes it), both of the window's normal rectangle.
    QPoint corner = form->pos();
    QSize size = form->size();
    if (maximized) {
        const QRect normal = form->normalGeometry();
        if (normal.isValid()) {
            // normalGeometry() leaves out the frame, while move() expects the frame's corner, so
            // the present frame offset is taken off. With a normal corner of (100,130), a client
            // corner at (8,30) and a frame at (0,0), the stored corner is (92,100).
            corner = normal.topLeft() - (form->geometry().topLeft() - form->pos());
            size = normal.size();
        } else {
            size = QSize(); // never shown normal: nothing to remember but the state
        }
    }
    // One write: a second Korvo that keeps the file's lock costs one wait.
    const bool sizable = isSizable(form);
    // Each setStr runs before the earlier result is combined with it, so one failed value does not
    // keep the following ones from being tried. The result is true only when all of them
    // succeeded.
    const bool stored = UpdateIni([&](IniText& ini) {
        bool ok = true;
        if (size.isValid()) {
            ok = ini.setStr(name, name + QLatin1String("_Position"),
                            QString::number(corner.x() * kTwipsPerPixel) + QLatin1Char('|') +
                                QString::number(corner.y() * kTwipsPerPixel));
            if (sizable)
                ok = ini.setStr(name, name + QLatin1String("_Size"),
                                QString::number(size.width() * kTwipsPerPixel) + QLatin1Char('|') +
                                    QString::number(size.height() * kTwipsPerPixel)) &&
                     ok;
        }
        // Only 2 (maximized) and 0 are written here, though RestoreFormPosition also accepts 1 and
        // treats it like 0.
        return ini.setStr(name, QStringLiteral("WindowState"),
                          maximized ? QStringLiteral("2") : QStringLiteral("0")) &&
               ok;
    });
    if (!stored)
        ReportIniWriteFailure();
}

// Works in two stages: state and size first, then the corner. A stored value that cannot be read
// ends the whole call at that point, and whatever was applied before it stays applied.
void RestoreFormPosition(QWidget* form, bool withPosition, bool withoutSize) {
    if (!form || form->objectName().isEmpty())
        return;
    const QString name = form->objectName();

    if (!withoutSize && isSizable(form)) {
        int state = 0;
        const QString stored = ReadIniStr(name, QStringLiteral("WindowState"));
        if (stored != kNoValue) {
            bool ok = false;
            state = stored.trimmed().toInt(&ok);
            // A state that is no number or lies outside 0 to 2 stops here, before size and
            // position are looked at. A missing state is different: it counts as 0 and the restore
            // goes on.
            if (!ok || state < 0 || state > 2)
                return;
        }
        // A maximized window is shown at once and the call ends, so neither the stored size nor
        // the stored corner is applied to it.
        if (state == 2) {
            form->setWindowState((form->windowState() & ~Qt::WindowMinimized) |
                                 Qt::WindowMaximized);
            form->show();
            return;
        }
        // Both flags are cleared before resize(), so that the stored size goes to the window in
        // its normal state.
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));

        const QString size = ReadIniStr(name, name + QLatin1String("_Size"));
        if (isPresentPair(size)) {
            double width = 0;
            double height = 0;
            if (!splitPair(size, width, height))
                return;
            form->resize(twipsToPixels(width), twipsToPixels(height));
        }
    }

    // Both stay 0 when no position is asked for or none is stored, and the move at the end then
    // takes the window to the origin.
    double left = 0;
    double top = 0;
    if (withPosition) {
        const QString position = ReadIniStr(name, name + QLatin1String("_Position"));
        if (isPresentPair(position)) {
            if (!splitPair(position, left, top))
                return;
            const QScreen* screen = QGuiApplication::primaryScreen();
            if (!screen)
                return;
            // The screen size is in pixels and the stored corner in twips, so the limits are
            // converted before comparing. Corners left of or above the origin are refused as well,
            // which includes a place on a screen to the left of the primary one.
            const QSize pixels = screen->geometry().size();
            // Only the corner is tested: a window may reach past the right or lower edge.
            if (top < 0 || left < 0 || left > pixels.width() * kTwipsPerPixel ||
                top > pixels.height() * kTwipsPerPixel)
                return;
        }
    }
    if (!(form->windowState() & Qt::WindowMaximized))
        form->move(twipsToPixels(left), twipsToPixels(top));
}

// With a filter that names both TXT and CSV, "a.txt.csv" becomes "a.txt". The test looks for the
// extensions anywhere in the filter text, ignoring case, and a name with fewer than two dots is
// left alone.
void CdlgFixExtension(QString& fileName, const QString& filter) {
    const QStringList parts = fileName.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return;
    const QString upperFilter = filter.toUpper();
    const QString& last = parts.last();
    if (!upperFilter.contains(last.toUpper()) ||
        !upperFilter.contains(parts[parts.size() - 2].toUpper()))
        return;
    // Only the final extension goes: "name.csv.csv" must keep one.
    fileName.chop(last.size() + 1);
}

// A null form still switches the hourglass, so the busy cursor can be used without a window to
// disable.
void SetFormBusy(QWidget* form, int32_t mode) {
    const bool ready = mode == 1;
    if (form)
        form->setEnabled(ready);
    setHourglass(!ready);
}

// The initializers must read the state before the body calls SetFormBusy, which disables the form,
// raises the hourglass and can take the focus away. WA_ForceDisabled tells whether the form itself
// was disabled; isEnabled() would also be false because of a disabled parent.
FormBusyGuard::FormBusyGuard(QWidget* form)
    : m_form(form), m_wasEnabled(form && !form->testAttribute(Qt::WA_ForceDisabled)),
      m_hadHourglass(g_hourglass), m_focus(form ? form->window()->focusWidget() : nullptr) {
    SetFormBusy(form, 0);
}

FormBusyGuard::~FormBusyGuard() {
    // The guarded pointer is null when the form was destroyed during the work; the hourglass is
    // still put back below.
    if (m_form) {
        m_form->setEnabled(m_wasEnabled);
        // A keyboard user goes on from the control that started the work, unless the work put
        // the focus elsewhere.
        QWidget* window = m_form->window();
        // Focus returns only if the form is enabled again, nothing else in the window holds focus,
        // and the remembered control is still in the same window, visible and enabled.
        if (m_wasEnabled && m_focus && !window->focusWidget() && m_focus->window() == window &&
            m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    // An inner guard found the hourglass up and leaves it up; the outermost one found it down and
    // removes it.
    setHourglass(m_hadHourglass);
}

bool CheckScreenSize() {
    const QScreen* screen = haveGui() ? QGuiApplication::primaryScreen() : nullptr;
    return screen && CheckScreenSize(screen->geometry().size());
}

bool CleanNumberTextBox(QLineEdit* box) {
    if (!box)
        return true;
    QString text = box->text();
    text.remove(QLatin1Char(' '));
    qsizetype kept = 0;
    for (; kept < text.size(); ++kept) {
        // Scanning stops at the first character outside the set: "0171 23-4" first becomes
        // "017123-4", then "017123", and the call returns false. Removed blanks alone do not count
        // as a cut, so "12 34" becomes "1234" and returns true.
        const int code = cp1252::byteOf(text[kept]);
        const bool allowed = code == 8 || code == '#' || code == '*' || code == '+' ||
                             (code >= '0' && code <= '9') || code == '?';
        if (!allowed)
            break;
    }
    const bool whole = kept == text.size();
    text.truncate(kept);
    // Writing only a changed text avoids needless change signals and leaves the cursor where it
    // was when there is nothing to clean.
    if (box->text() != text)
        box->setText(text);
    if (!whole)
        box->setCursorPosition(static_cast<int>(text.size()));
    return whole;
}
