// Pictures of the controls that only Tab used to miss, each with the focus on it: the main
// window's toolbar, the file-system page's toolbar, the settings dialog's first link and the
// start window's cancel link, for a person to look at: BUILD/screenshots/keyboard_*.png when
// scripts/screenshots runs this under Xvfb (fixtures/shots.h). The focus frame lies inside
// each control; nothing moves.

#include "mainwindowfixture.h"

#include "fixtures/queued.h"
#include "fixtures/shots.h"
#include "settings/frmeinstellungen.h"
#include "startup/frmstart.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// In front and taking the keys; under Xvfb no window manager activates it.
bool inFront(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// Tab from the focus widget until `target` has the focus, at least once: a window gives its
// first control the focus when it comes to the front, without the frame a Tab shows.
bool tabTo(QWidget& window, QWidget* target) {
    for (int tabs = 0; tabs < 60; ++tabs) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : &window, Qt::Key_Tab);
        if (QApplication::focusWidget() == target)
            return window.testAttribute(Qt::WA_KeyboardFocusChange);
    }
    return false;
}

// The window's picture, and the place of every widget in it unchanged by the focus.
bool save(QWidget& window, QWidget* target, const QString& name) {
    QList<QRect> places;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : widgets)
        places << w->geometry();
    if (!tabTo(window, target) || !queuedWorkDone())
        return false;
    for (qsizetype i = 0; i < widgets.size(); ++i)
        if (widgets[i]->geometry() != places[i])
            return false;
    return window.grab().save(ShotPath(name));
}

} // namespace

class TestKeyboardShots : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        frmStart::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void toolbar() {
        MainWindowEnv env(SimOfType(1));
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("TB"));
        QVERIFY(inFront(w));
        QWidget* read = w.tlb->widgetForAction(w.tlbButton(QStringLiteral("read")));
        QVERIFY(save(w, read, QStringLiteral("keyboard_toolbar.png")));
    }

    void fileSystemToolbar() {
        MainWindowEnv env(SimOfType(12));
        env.obex.addDemoContent();
        frmPB w;
        start(w);
        clickNode(w, QStringLiteral("FFS"));
        QVERIFY(w.lvwFFs->topLevelItemCount() > 0);
        QVERIFY(inFront(w));
        QWidget* upload = w.tlbFFS->widgetForAction(w.tlbFFS->actions().value(0));
        QVERIFY(save(w, upload, QStringLiteral("keyboard_ffs_toolbar.png")));
    }

    void settingsLink() {
        MainWindowEnv env(SimOfType(1));
        frmEinstellungen& d = frmEinstellungen::instance();
        QVERIFY(inFront(d));
        QVERIFY(save(d, d.lblUSBInfo, QStringLiteral("keyboard_settings_link.png")));
        d.hide();
    }

    void startWindowLink() {
        frmStart& start = frmStart::instance();
        QVERIFY(inFront(start));
        QVERIFY(save(start, start.lblEsc, QStringLiteral("keyboard_start_link.png")));
    }
};

QTEST_MAIN(TestKeyboardShots)
#include "test_keyboard_shots.moc"
