// The memory gauge: scale, text, the low state with its one automatic warning, the blink,
// and the reserve rule the upload shares with it.

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "memreserve.h"
#include "msgbox.h"
#include "text/mdlkonverter.h"
#include "ucffsmem.h"

// The gauge remembers that it has warned, so each test makes its own.
class TestUcFfsMem : public QObject {
    Q_OBJECT
private slots:
    // The maximum is the total divided by the divisor, without the remainder, plus one: 10001 / 10
    // + 1 = 1001. The rows sit on both sides of the steps at 10000 and 1000000; a negative total
    // counts as 0 and leaves 1.
    void scale_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("divisor");
        QTest::addColumn<int>("maximum");
        QTest::newRow("8000") << qint64(8000) << qint64(1) << 8001;
        QTest::newRow("10000") << qint64(10000) << qint64(1) << 10001;
        QTest::newRow("10001") << qint64(10001) << qint64(10) << 1001;
        QTest::newRow("1000000") << qint64(1000000) << qint64(100) << 10001;
        QTest::newRow("1000001") << qint64(1000001) << qint64(1000) << 1001;
        QTest::newRow("negative") << qint64(-5) << qint64(1000) << 1;
    }
    void scale() {
        QFETCH(qint64, total);
        QFETCH(qint64, divisor);
        QFETCH(int, maximum);
        MsgBox::Scripted boxes; // free 0 is low: the one automatic warning
        boxes.answer(MsgBox::Result::Ok);
        ucFfsMem g;
        g.setMeTotal(total);
        QCOMPARE(g.divisor(), divisor);
        QCOMPARE(g.prgMe->maximum(), maximum);
    }

    void states_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("text");
        // 39999 of 2000000 is 1.99995 %, so the text is rounded, not cut off.
        QTest::newRow("free under 40000 although 2 %")
            << qint64(2000000) << qint64(39999) << true << QStringLiteral("2% frei (%1 von %2)");
        // The limit itself is not low: 100000 of 2000000 is exactly 5 %.
        QTest::newRow("exactly 5 %: normal")
            << qint64(2000000) << qint64(100000) << false << QStringLiteral("5% frei (%1 von %2)");
        QTest::newRow("4 % of a large memory") << qint64(100000000) << qint64(4000000) << true
                                               << QStringLiteral("4% frei (%1 von %2)");
        // 90100 of 2000000 is 4.505 %, which would round to 5. The expected 4 shows that the
        // percentage comes from the scaled value: 90 of 2001 is 4.498 %.
        QTest::newRow("4 % on the bar, 4.5 % of the bytes")
            << qint64(2000000) << qint64(90100) << true << QStringLiteral("4% frei (%1 von %2)");
        QTest::newRow("nothing free") << qint64(2000000) << qint64(0) << true
                                      << QStringLiteral("kleiner 1% frei (%1 von %2)");
    }
    void states() {
        QFETCH(qint64, total);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, low);
        QFETCH(QString, text);
        MsgBox::Scripted boxes;
        // An answer is queued just for the rows in which the warning has to appear.
        if (low)
            boxes.answer(MsgBox::Result::Ok);
        ucFfsMem g;
        // Free first, then total, as the page reads them.
        g.setMeFree(freeBytes);
        g.setMeTotal(total);
        QCOMPARE(g.isLow(), low);
        // Both sizes go into one arg call, so the second cannot land in a placeholder brought in
        // by the first.
        QCOMPARE(g.prgMe->format(),
                 text.arg(FormatSizeKB(freeBytes, false), FormatSizeKB(total, false)));
        QCOMPARE(g.pictureKey(), low ? QStringLiteral("warning") : QStringLiteral("handy"));
        QCOMPARE(g.tmrWarning->isActive(), low);
        QCOMPARE(int(boxes.shown().size()), low ? 1 : 0);
        if (low) {
            QCOMPARE(boxes.texts().front(), FfsMemWarningText());
            QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Exclamation);
        }
        // The upload's reserve rule agrees with the gauge.
        QCOMPARE(FfsMemWouldBeLow(freeBytes, total), low);
    }

    // Free memory alone gives no percentage. If the gauge judged it already here, the read order
    // free, then total would warn too soon.
    void freeBeforeTotalChangesNothing() {
        MsgBox::Scripted boxes;
        ucFfsMem g;
        g.setMeFree(5000);
        QCOMPARE(g.prgMe->value(), 0);
        QCOMPARE(g.prgMe->format(), QString());
        QVERIFY(!g.isLow());
    }

    // Warned once per gauge; later low states only blink and answer clicks.
    void warnsOnceThenOnClick() {
        MsgBox::Scripted boxes;
        // One answer for the first low state, which is reached when the total arrives.
        boxes.answer(MsgBox::Result::Ok);
        ucFfsMem g;
        g.setMeFree(1000);
        g.setMeTotal(2000000);
        // 500000 of 2000000 is 25 %, so the low state ends and the next one is a new one.
        g.setMeFree(500000);
        QVERIFY(!g.isLow());
        g.imgPrgPre_Click(0); // normal state: no box
        g.setMeFree(1000);
        QCOMPARE(int(boxes.shown().size()), 1);
        // The click shows the warning again and needs its own answer.
        boxes.answer(MsgBox::Result::Ok);
        g.imgPrgPre_Click(0);
        QCOMPARE(int(boxes.shown().size()), 2);
    }

    void blinkStopsAfterLow() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        ucFfsMem g;
        g.setMeFree(1000);
        g.setMeTotal(2000000);
        QStringList shown;
        for (int i = 0; i < 3; ++i) {
            // The tick is called directly, so the test need not wait for the timer. The picture
            // starts at "warning" and changes with each tick.
            g.tmrWarning_Timer();
            shown << g.pictureKey();
        }
        QCOMPARE(shown, (QStringList{"handy", "warning", "handy"}));
        g.setMeFree(500000);
        QVERIFY(g.tmrWarning->isActive()); // left alone until its next tick
        // In the normal state the tick stops its own timer and leaves the normal picture,
        // whichever half of the blink was showing.
        g.tmrWarning_Timer();
        QVERIFY(!g.tmrWarning->isActive());
        QCOMPARE(g.pictureKey(), QStringLiteral("handy"));
    }
};

QTEST_MAIN(TestUcFfsMem)
#include "test_ucffsmem.moc"
