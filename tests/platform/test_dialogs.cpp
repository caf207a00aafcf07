/*
 * Checks message boxes and file dialogs through two kinds of backend: the widget one, driven by a
 * timer while its box is open, and the scripted ones, which replace it for a scope, hand out
 * queued answers and record what was asked. A script ends the process when it meets something
 * unforeseen, so those cases start this same executable again with a "--child-" argument. main()
 * sends such a start to childMain() and runs the tests otherwise.
 */
#include "filedialogs.h"
#include "msgbox.h"
#include "widgetbackends.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <sys/resource.h>

using MsgBox::Buttons;
using MsgBox::Icon;
using MsgBox::Result;

// Needed so that these enums can be data columns and be fetched by QFETCH.
Q_DECLARE_METATYPE(MsgBox::Buttons)
Q_DECLARE_METATYPE(MsgBox::Icon)
Q_DECLARE_METATYPE(MsgBox::Result)

// Child modes: each shows something a script did not foresee and must not get past it.
static int childMain(const QByteArray& mode) {
    const rlimit noCore{0, 0}; // the expected abort leaves no core file behind
    setrlimit(RLIMIT_CORE, &noCore);
    if (mode == "--child-unqueued-box") {
        // The script is in place but has no answer queued, so show() has nothing to return.
        MsgBox::Scripted script;
        MsgBox::show(QStringLiteral("Unerwartete Meldung"), Buttons::YesNo, Icon::Question);
    } else if (mode == "--child-answer-not-offered") {
        MsgBox::Scripted script;
        // Yes is queued, but the box offers OK alone.
        script.answer(Result::Yes);
        MsgBox::show(QStringLiteral("Nur zur Kenntnis"), Buttons::Ok, Icon::Information);
    } else if (mode == "--child-unqueued-dialog") {
        ScriptedFileDialogs script;
        FileDialogs::instance().saveFile(nullptr, QStringLiteral("Datei speichern unter"),
                                         QString(), QString());
    } else if (mode == "--child-many-files-single-dialog") {
        ScriptedFileDialogs script;
        // Two paths are queued for a call whose last argument, false, allows a single file.
        script.answer({QStringLiteral("/a.csv"), QStringLiteral("/b.csv")});
        FileDialogs::instance().openFiles(nullptr, QStringLiteral("Datei zum Import öffnen"),
                                          QString(), QString(), false);
    } else {
        // An unknown mode ends normally, so a mistyped name fails the parent's check for a crash
        // instead of passing as one.
        return 99;
    }
    // Reached only if the script let the call through; the parent looks for this word in the
    // output.
    std::puts("survived");
    return 0;
}

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void realBoxShowsExactly_data() {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Icon>("icon");
        QTest::addColumn<QString>("title");
        // Counted from 1: a 2 on OK/Cancel preselects "Abbrechen".
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<int>("qtIcon");
        QTest::addColumn<QString>("expectedDefault");
        QTest::addColumn<QString>("press"); // a button text, or "Esc"
        QTest::addColumn<Result>("result");
        QTest::newRow("OK, empty title is the program name")
            << Buttons::Ok << Icon::Information << QString() << 1 << QStringList{"OK"} << "Korvo"
            << int(QMessageBox::Information) << "OK"
            << "OK" << Result::Ok;
        QTest::newRow("OK/Cancel, Cancel preselected")
            << Buttons::OkCancel << Icon::Exclamation << "Korvo - Problem" << 2
            << QStringList{"OK", "Abbrechen"} << "Korvo - Problem" << int(QMessageBox::Warning)
            << "Abbrechen"
            << "Abbrechen" << Result::Cancel;
        QTest::newRow("Yes/No, No preselected")
            << Buttons::YesNo << Icon::Question << QString() << 2 << QStringList{"Ja", "Nein"}
            << "Korvo" << int(QMessageBox::Question) << "Nein"
            << "Ja" << Result::Yes;
        // The pressed button differs from the preselected one, so returning the default by mistake
        // would be noticed.
        QTest::newRow("Yes/No/Cancel") << Buttons::YesNoCancel << Icon::Critical << QString() << 3
                                       << QStringList{"Ja", "Nein", "Abbrechen"} << "Korvo"
                                       << int(QMessageBox::Critical) << "Abbrechen"
                                       << "Nein" << Result::No;
        QTest::newRow("Retry/Cancel") << Buttons::RetryCancel << Icon::Question << QString() << 1
                                      << QStringList{"Wiederholen", "Abbrechen"} << "Korvo"
                                      << int(QMessageBox::Question) << "Wiederholen"
                                      << "Wiederholen" << Result::Retry;
        // A box with two buttons has no seventh, so the choice falls back to "Ja".
        QTest::newRow("default out of range is the first")
            << Buttons::YesNo << Icon::None << QString() << 7 << QStringList{"Ja", "Nein"}
            << "Korvo" << int(QMessageBox::NoIcon) << "Ja"
            << "Nein" << Result::No;
        // Yes/No has no cancel button, and "Ja" is preselected; Esc still has to give No.
        QTest::newRow("Esc on Yes/No answers No")
            << Buttons::YesNo << Icon::Question << QString() << 1 << QStringList{"Ja", "Nein"}
            << "Korvo" << int(QMessageBox::Question) << "Ja"
            << "Esc" << Result::No;
        QTest::newRow("Esc on Retry/Cancel answers Cancel")
            << Buttons::RetryCancel << Icon::Question << QString() << 1
            << QStringList{"Wiederholen", "Abbrechen"} << "Korvo" << int(QMessageBox::Question)
            << "Wiederholen"
            << "Esc" << Result::Cancel;
    }
    void realBoxShowsExactly() {
        QFETCH(Buttons, buttons);
        QFETCH(Icon, icon);
        QFETCH(QString, title);
        QFETCH(int, defaultButton);
        QFETCH(QStringList, texts);
        QFETCH(QString, expectedTitle);
        QFETCH(int, qtIcon);
        QFETCH(QString, expectedDefault);
        QFETCH(QString, press);
        QFETCH(Result, result);

        // Markup must reach the user as typed, never be interpreted.
        const QString text = QStringLiteral("<b>Datei</b> C:\\a&b.txt\r\nzweite Zeile");
        // The box is read and answered from inside its own event loop; checks follow after
        // it has closed so that a failed check can never leave it open.
        struct Seen {
            // Stays false if no message box came up; the first check after the call then fails
            // before the other values are compared.
            bool box = false;
            QString title, text, defaultText;
            int format = -1, icon = -1;
            QStringList buttons;
        } seen;
        // Queued before show() blocks: the timer fires once the box runs its event loop. Capturing
        // by reference is sound because show() returns only after the box has closed, while the
        // locals are still alive.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                // Some other modal window is closed so that the call below can return; seen.box
                // stays false and fails the case.
                if (modal)
                    modal->close();
                return;
            }
            seen.box = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.format = int(box->textFormat());
            seen.icon = int(box->icon());
            seen.defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QAbstractButton* toPress = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                seen.buttons << b->text();
                // No button is labelled "Esc", so for those rows toPress stays null and the key is
                // sent instead. A misspelt label would take the same path.
                if (b->text() == press)
                    toPress = b;
            }
            if (toPress)
                toPress->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // Blocks until the timer's function has pressed a button or Esc.
        const Result r = MsgBox::show(text, buttons, icon, title, defaultButton);
        QVERIFY(seen.box);
        QCOMPARE(seen.title, expectedTitle);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.format, int(Qt::PlainText));
        QCOMPARE(seen.icon, qtIcon);
        // The order of the buttons depends on the platform's style, so both lists are sorted and
        // only the set of texts is compared.
        seen.buttons.sort();
        texts.sort();
        QCOMPARE(seen.buttons, texts);
        QCOMPARE(seen.defaultText, expectedDefault);
        QCOMPARE(r, result);
    }

    void scriptedBoxAnswersAndRecords() {
        // Remembered to show that leaving the inner scope puts the former backend back.
        MsgBox::Backend* real = &MsgBox::backend();
        {
            MsgBox::Scripted script;
            QCOMPARE(&MsgBox::backend(), &script);
            // Answers are used up in the order they were queued: No goes to the first box, Retry
            // to the second.
            script.answer(Result::No);
            script.answer(Result::Retry);
            QCOMPARE(
                MsgBox::show("Trotzdem beenden?", Buttons::YesNo, Icon::Question, QString(), 2),
                Result::No);
            QCOMPARE(MsgBox::show("Versuch wiederholen?", Buttons::RetryCancel, Icon::Question,
                                  "Korvo - Problem"),
                     Result::Retry);
            // Both answers have been used; a leftover would mean that an expected box did not
            // appear.
            QCOMPARE(script.pending(), 0);
            QCOMPARE(script.texts(), (QStringList{"Trotzdem beenden?", "Versuch wiederholen?"}));
            const auto& first = script.shown().at(0);
            // The first call passed an empty title, and the program name is what gets recorded.
            QCOMPARE(first.title, QStringLiteral("Korvo"));
            QCOMPARE(first.buttons, Buttons::YesNo);
            QCOMPARE(first.icon, Icon::Question);
            QCOMPARE(first.defaultButton, 2);
            QCOMPARE(script.shown().at(1).title, QStringLiteral("Korvo - Problem"));
        }
        QCOMPARE(&MsgBox::backend(), real);
    }

    void scriptedFileDialogsAnswerAndRecord() {
        FileDialogs* real = &FileDialogs::instance();
        {
            ScriptedFileDialogs script;
            QCOMPARE(&FileDialogs::instance(), &script);
            script.answer({"/x/a.csv", "/x/b.txt"});
            // An empty list stands for a cancelled dialog; it uses up one answer like the others.
            script.answer({});
            script.answer({"/y/liste.HTM"});
            script.answer({"/z"});
            FileDialogs& d = FileDialogs::instance();
            QCOMPARE(d.openFiles(nullptr, "Öffnen", "/x", "CSV (*.csv);;Alle (*)", true),
                     (QStringList{"/x/a.csv", "/x/b.txt"}));
            // A marker that shows whether the call writes to the filter: cancelling leaves it
            // alone, the next call replaces it.
            QString filter = "unchanged";
            QCOMPARE(
                d.saveFile(nullptr, "Speichern", "/y", "HTML (*.htm *.html);;CSV (*.csv)", &filter),
                QString()); // cancelled
            QCOMPARE(filter, QStringLiteral("unchanged"));
            QCOMPARE(
                d.saveFile(nullptr, "Speichern", "/y", "CSV (*.csv);;HTML (*.htm *.html)", &filter),
                QStringLiteral("/y/liste.HTM"));
            // The filter follows from the answered name: ".HTM" matches "*.htm" regardless of
            // case, so the second filter is chosen although CSV comes first.
            QCOMPARE(filter, QStringLiteral("HTML (*.htm *.html)"));
            QCOMPARE(d.chooseFolder(nullptr, "Zielordner für Download auswählen", "/"),
                     QStringLiteral("/z"));
            // The cancelled call is recorded too, which makes four.
            QCOMPARE(int(script.calls.size()), 4);
            QCOMPARE(script.calls[0].kind, QStringLiteral("open"));
            QCOMPARE(script.calls[0].dir, QStringLiteral("/x"));
            QCOMPARE(script.calls[0].filter, QStringLiteral("CSV (*.csv);;Alle (*)"));
            QCOMPARE(script.calls[1].kind, QStringLiteral("save"));
            QCOMPARE(script.calls[3].kind, QStringLiteral("folder"));
            QCOMPARE(script.calls[3].title, QStringLiteral("Zielordner für Download auswählen"));
        }
        // The former dialogs are back once the script has gone out of scope.
        QCOMPARE(&FileDialogs::instance(), real);
    }

    void unforeseenDialogEndsTheTest_data() {
        QTest::addColumn<QString>("mode");
        // Text of the box or title of the dialog that has to turn up in the child's error output,
        // so that a stopped test tells which one was unforeseen.
        QTest::addColumn<QString>("message");
        QTest::newRow("box without answer") << "--child-unqueued-box"
                                            << "Unerwartete Meldung";
        QTest::newRow("answer the box does not offer") << "--child-answer-not-offered"
                                                       << "Nur zur Kenntnis";
        QTest::newRow("file dialog without answer") << "--child-unqueued-dialog"
                                                    << "Datei speichern unter";
        QTest::newRow("several files for a single-file dialog")
            << "--child-many-files-single-dialog"
            << "Datei zum Import öffnen";
    }
    void unforeseenDialogEndsTheTest() {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        QProcess child;
        // A separate process is needed because the expected abort would take the whole test run
        // with it.
        child.start(QCoreApplication::applicationFilePath(), {mode});
        QVERIFY(child.waitForFinished(60000)); // never hangs
        // A normal exit does not count, whatever its code: neither the 0 after "survived" nor the
        // 99 for an unknown mode passes.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(!child.readAllStandardOutput().contains("survived"));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        // Prints the child's whole error output when the text is missing from it.
        QVERIFY2(err.contains(message), qPrintable(err));
    }
};

int main(int argc, char** argv) {
    // Decided before QApplication exists, so the children run without a GUI. The 8 is the length
    // of "--child-"; other arguments go on to Qt Test.
    if (argc == 2 && qstrncmp(argv[1], "--child-", 8) == 0)
        return childMain(argv[1]);
    QApplication app(argc, argv);
    // Has to come before the tests: it supplies the real box that realBoxShowsExactly() operates
    // and that the scripts replace for a time.
    InstallWidgetBackends();
    TestDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dialogs.moc"
