/*
 * Checks that a window can be sized by its client area in pixels and that its outer size is
 * reported in twips, 15 to the pixel, for plain windows and for one with a menu bar.
 */
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "controls/mdlformresize.h"

class TestMdlFormResize : public QObject {
    Q_OBJECT
private slots:
    void plainWindowGetsItsClientSize() {
        QWidget form;
        form.resize(50, 50);
        form.move(30, 40);
        float w = 0, h = 0;
        // The results come back through w and h: 300 * 15 = 4500 and 200 * 15 = 3000.
        CalcFormOuterSize(&form, 300, w, 200, h);
        QCOMPARE(w, 4500.0f);
        QCOMPARE(h, 3000.0f);
        SetFormClientSize(&form, 300, 200);
        QCOMPARE(form.size(), QSize(300, 200));
        QCOMPARE(form.pos(), QPoint(30, 40));
    }

    void negativeValueKeepsThatDimension() {
        QWidget form;
        form.resize(123, 50);
        SetFormClientSize(&form, -1, 200);
        QCOMPARE(form.size(), QSize(123, 200));
        float w = 0, h = 0;
        // With -1 the window's current height counts, the 200 set above, giving 3000 twips.
        CalcFormOuterSize(&form, 80, w, -1, h);
        QCOMPARE(w, 80.0f * 15);
        QCOMPARE(h, 200.0f * 15);
    }

    void menuBarComesOnTop() {
        QMainWindow form;
        form.menuBar()->addMenu(QStringLiteral("&Datei"));
        form.menuBar()->addMenu(QStringLiteral("&Hilfe"));
        form.setCentralWidget(new QWidget);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SetFormClientSize(&form, 300, 200);
        // The layout reaches the central widget through later events, so the size is polled; the
        // outer size is compared only afterwards.
        QTRY_COMPARE(form.centralWidget()->size(), QSize(300, 200));
        // Sized right, the outer size asked for is the window's frame size.
        float w = 0, h = 0;
        CalcFormOuterSize(&form, 300, w, 200, h);
        QCOMPARE(h, float(form.frameGeometry().height() * 15));
        QCOMPARE(w, float(form.frameGeometry().width() * 15));
        QVERIFY(h >= float((200 + form.menuBar()->height()) * 15));
    }
};

QTEST_MAIN(TestMdlFormResize)
#include "test_mdlformresize.moc"
