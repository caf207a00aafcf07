// The window side of an operation's status, progress and cancel: what the client says reaches
// the widgets, names from outside stay plain text, and a widget that is gone takes nothing.

#include "controls/widgetsinks.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <memory>

class TestWidgetSinks : public QObject {
    Q_OBJECT
private slots:
    void labelShowsPlainText() {
        QLabel label;
        LabelPanel panel(&label);
        panel.setText(QStringLiteral("Download <b>x</b> nicht abgeschlossen."));
        QCOMPARE(label.text(), QStringLiteral("Download <b>x</b> nicht abgeschlossen."));
        QCOMPARE(label.textFormat(), Qt::PlainText);
    }

    void barFollowsTheGauge() {
        QProgressBar bar;
        BarGauge gauge(&bar);
        gauge.setMaximum(4);
        gauge.setValue(3);
        gauge.setVisible(true);
        QCOMPARE(bar.maximum(), 4);
        QCOMPARE(gauge.value(), 3);
        QVERIFY(!bar.isHidden());
        gauge.setVisible(false);
        QVERIFY(bar.isHidden());
    }

    // Nested busy pairs: the window takes input again only after the outermost one, and a
    // window that was disabled before stays so.
    void windowBusyNests_data() {
        QTest::addColumn<bool>("enabledBefore");
        QTest::newRow("enabled window") << true;
        QTest::newRow("disabled window") << false;
    }
    void windowBusyNests() {
        QFETCH(bool, enabledBefore);
        QWidget window;
        window.setEnabled(enabledBefore);
        WindowBusy busy(&window);
        busy.setBusy(true);
        busy.setBusy(true);
        QVERIFY(!window.isEnabled());
        busy.setBusy(false);
        QVERIFY(!window.isEnabled());
        busy.setBusy(false);
        QCOMPARE(window.isEnabled(), enabledBefore);
        busy.setBusy(false);
        QCOMPARE(window.isEnabled(), enabledBefore);
    }

    void checkBoxIsTheCancel() {
        QCheckBox box(QStringLiteral("Abbrechen"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        BoxCancel cancel(&box);
        QVERIFY(!cancel.isChecked());
        QTest::mouseClick(&box, Qt::LeftButton);
        QVERIFY(cancel.isChecked());
    }

    void widgetsThatAreGoneTakeNothing() {
        auto label = std::make_unique<QLabel>();
        auto bar = std::make_unique<QProgressBar>();
        LabelPanel panel(label.get());
        BarGauge gauge(bar.get());
        QCOMPARE(sinkOf(panel), static_cast<StatusSink*>(&panel));
        label.reset();
        bar.reset();
        panel.setText(QStringLiteral("x"));
        gauge.setValue(1);
        QCOMPARE(gauge.value(), 0);
        QCOMPARE(sinkOf(panel), nullptr);
        QCOMPARE(sinkOf(gauge), nullptr);
    }
};

QTEST_MAIN(TestWidgetSinks)
#include "test_widgetsinks.moc"
