// One wait per user step: a step begins with the user's input (a click, a key, a window
// closed), in whatever event loop it comes; what a timer runs belongs to no step. A stopped
// Korvo keeps the INI's lock (here the test's own second descriptor) throughout.

#include "filelock.h"
#include "fixtures/testclock.h"
#include "fixtures/useraction.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <sys/file.h>

namespace {

qint64 fullWait() {
    return timebase::scaledMs(filelock::kWaitSeconds);
}

// Counts the events of one type that reach an object.
class EventCount : public QObject {
public:
    EventCount(QObject* watched, QEvent::Type type) : m_type(type) {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

// A window whose button runs `onClick`, shown, inside the application's event loop.
struct Window {
    QWidget widget;
    QPushButton* button = new QPushButton(QStringLiteral("Speichern"), &widget);
    std::function<void()> onClick;
    Window() {
        widget.resize(200, 100);
        (new QVBoxLayout(&widget))->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { onClick(); });
        widget.show();
        QApplication::setActiveWindow(&widget);
    }
};

// The user's click, as the application's main loop delivers it; returns once `onClick` ran.
void clickInMainLoop(QPushButton* button) {
    QEventLoop main;
    QObject::connect(button, &QPushButton::clicked, &main, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    main.exec();
}

} // namespace

class TestUserStep : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QFile m_holder;
    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<MsgBox::Scripted> m_boxes;

    QString notStored() const {
        return QStringLiteral("Die Einstellungsdatei konnte nicht geschrieben werden:\r\n") +
               DefaultIniFile() +
               QStringLiteral("\r\n\r\nBitte prüfen Sie, ob Korvo in diesem Ordner schreiben "
                              "darf.");
    }

    // A write the user asked for, told when it fails; how long it waited.
    qint64 save(const QString& key) {
        timebase::Stopwatch waited;
        waited.start();
        if (!WriteIniStr(QStringLiteral("Test"), key, QStringLiteral("1")))
            TellIniWriteFailure();
        return waited.elapsed();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        Sy.Paths.Storage = m_dir.path();
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
    }
    void init() {
        endUserAction();
        QFile ini(DefaultIniFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Test]\nkept=0\n");
        ini.close();
        m_holder.setFileName(DefaultIniFile());
        QVERIFY(m_holder.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(m_holder.handle(), LOCK_EX | LOCK_NB), 0);
        m_clock = std::make_unique<TestClock>();
        m_boxes = std::make_unique<MsgBox::Scripted>();
        for (int i = 0; i < 3; ++i)
            m_boxes->answer(MsgBox::Result::Ok);
    }
    void cleanup() {
        m_boxes.reset();
        m_clock.reset();
        m_holder.close();
        endUserAction();
    }

    // The step's first write waits and is told; a dialog of the same step takes a click of
    // its own, which begins the next step: its write waits again and is told again.
    void dialogOfAStepThatGaveUp() {
        Window w;
        qint64 first = -1;
        qint64 inDialog = -1;
        int boxesBeforeDialog = -1;
        w.onClick = [&] {
            first = save(QStringLiteral("first"));
            boxesBeforeDialog = int(m_boxes->texts().size());
            QDialog dialog(&w.widget);
            auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
            QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
                inDialog = save(QStringLiteral("dialog"));
                dialog.accept();
            });
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
            dialog.exec();
        };
        clickInMainLoop(w.button);
        QCOMPARE(first, fullWait());
        QCOMPARE(boxesBeforeDialog, 1);
        QCOMPARE(inDialog, fullWait());
        QCOMPARE(m_boxes->texts(), (QStringList{notStored(), notStored()}));
    }

    // Inside a step that gave up, what a timer runs waits once for each write and tells its
    // failure.
    void timerInsideAStepThatGaveUp() {
        Window w;
        qint64 first = -1;
        qint64 byTimer = -1;
        qint64 byTimerAgain = -1;
        w.onClick = [&] {
            first = save(QStringLiteral("first"));
            QDialog dialog(&w.widget);
            timebase::singleShot(timebase::scaledMs(0.5), &dialog, [&] {
                byTimer = save(QStringLiteral("timer"));
                byTimerAgain = save(QStringLiteral("timer again"));
                dialog.accept();
            });
            dialog.exec();
        };
        clickInMainLoop(w.button);
        QCOMPARE(first, fullWait());
        QCOMPARE(byTimer, fullWait());
        QCOMPARE(byTimerAgain, fullWait());
        QCOMPARE(m_boxes->texts(), (QStringList{notStored(), notStored(), notStored()}));
    }

    // The step goes on after its event loop had nothing left to do: a later write of it (a
    // queued call) takes one try and says nothing more.
    void idleLoopEndsNoStep() {
        Window w;
        qint64 first = -1;
        qint64 later = -1;
        QEventLoop main;
        QMetaObject::Connection idle;
        w.onClick = [&] {
            first = save(QStringLiteral("first"));
            idle = QObject::connect(QAbstractEventDispatcher::instance(),
                                    &QAbstractEventDispatcher::aboutToBlock, &w.widget, [&] {
                                        QObject::disconnect(idle);
                                        QTimer::singleShot(0, &w.widget, [&] {
                                            later = save(QStringLiteral("later"));
                                            main.quit();
                                        });
                                    });
        };
        QTimer::singleShot(0, w.button, [&] { QTest::mouseClick(w.button, Qt::LeftButton); });
        main.exec();
        QCOMPARE(first, fullWait());
        QCOMPARE(later, 0);
        QCOMPARE(m_boxes->texts(), QStringList{notStored()});
    }

    // The wait runs the event loop: the window is painted meanwhile, and the user's input
    // waits until the step is over.
    void waitPaintsAndHoldsInputBack() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        w.widget.setMouseTracking(true);
        const EventCount paints(&w.widget, QEvent::Paint);
        const EventCount moves(&w.widget, QEvent::MouseMove);
        int paintsInWait = -1;
        int movesInWait = -1;
        qint64 waited = -1;
        w.onClick = [&] {
            const int paintsBefore = paints.count;
            const int movesBefore = moves.count;
            // Both reach the event loop's queues before the wait starts: the move as the
            // window system's input.
            QCursor::setPos(w.widget.mapToGlobal(QPoint(5, 5)));
            w.widget.update();
            waited = save(QStringLiteral("painted"));
            paintsInWait = paints.count - paintsBefore;
            movesInWait = moves.count - movesBefore;
        };
        clickInMainLoop(w.button);
        QCOMPARE(waited, fullWait());
        QVERIFY(paintsInWait > 0);
        QCOMPARE(movesInWait, 0);
        QTRY_VERIFY(moves.count > 0);
    }
};

QTEST_MAIN(TestUserStep)
#include "test_userstep.moc"
