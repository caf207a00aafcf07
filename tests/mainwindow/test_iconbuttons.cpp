// Buttons that show only an icon: a screen reader says what they do.

#include "frmexport.h"
#include "frmmmc_view.h"
#include "frmmmcopencontrols.h"
#include "frmtbentry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QtTest>
#include <functional>
#include <memory>

using Factory = std::function<std::unique_ptr<QWidget>()>;
// addColumn and QFETCH carry the factory through Qt's meta-type system, so the type must be
// declared at global scope before the test class uses it.
Q_DECLARE_METATYPE(Factory)

class TestIconButtons : public QObject {
    Q_OBJECT
private slots:
    // A row holds a factory rather than a widget, so the window is built only when its row runs,
    // together with the number of icon-only buttons expected in it.
    void namedAfterTheirTooltip_data() {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<int>("buttons");
        QTest::newRow("phone-book entry: calendar")
            << Factory([] { return std::make_unique<frmTBentry>(); }) << 1;
        QTest::newRow("export: file pickers")
            << Factory([] { return std::make_unique<frmExport>(); }) << 3;
        QTest::newRow("file preview: save, play, stop")
            << Factory([] { return std::make_unique<frmMmc_View>(); }) << 3;
        QTest::newRow("upload panel: play and stop")
            << Factory([] { return std::make_unique<frmMmcOpenControls>(); }) << 4;
    }
    void namedAfterTheirTooltip() {
        QFETCH(Factory, make);
        // Owned here, so the window is also destroyed when a failed check returns early.
        const std::unique_ptr<QWidget> window = make();
        int iconOnly = 0;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            // Qt's own calendar arrows never show: the month and year lists stand in.
            if (!b->text().isEmpty() || b->icon().isNull() ||
                b->objectName().startsWith(QLatin1String("qt_")))
                continue;
            ++iconOnly;
            QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
            // Qt's accessibility cache owns the interface; it must not be deleted here.
            QAccessibleInterface* said = QAccessible::queryAccessibleInterface(b);
            QVERIFY(said);
            QCOMPARE(said->text(QAccessible::Name), b->toolTip());
        }
        // Catches buttons the loop skipped: if one of the export window's three lost its icon, the
        // count would be 2 and the row fails.
        QTEST(iconOnly, "buttons");
    }
};

QTEST_MAIN(TestIconButtons)
#include "test_iconbuttons.moc"
