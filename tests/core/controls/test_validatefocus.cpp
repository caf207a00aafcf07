// The focus-out check of a text box: when it runs, what a refusal does to the focus and to
// the click that moved it, the controls that take the focus without a check, and the same
// check run at once.

#include "controls/validatefocus.h"
#include "fixtures/queued.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <map>

namespace {

struct Form {
    QDialog window;
    QLineEdit* box = new QLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &window);
    QPushButton* cancel = new QPushButton(QStringLiteral("Abbrechen"), &window);
    // A dialog's own buttons, which the box's owner does not name.
    QDialogButtonBox* buttons =
        new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &window);
    int checks = 0;
    int refusals = 0;
    int okClicks = 0;
    int cancelClicks = 0;

    Form() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w :
             {static_cast<QWidget*>(box), static_cast<QWidget*>(other), static_cast<QWidget*>(ok),
              static_cast<QWidget*>(cancel), static_cast<QWidget*>(buttons)})
            layout->addWidget(w);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancelClicks; });
        QObject::connect(buttons->button(QDialogButtonBox::Open), &QPushButton::clicked,
                         [this] { ++okClicks; });
        QObject::connect(buttons, &QDialogButtonBox::rejected, [this] { ++cancelClicks; });
        ValidateOnFocusOut(
            box, {cancel},
            [this](const QString& text) {
                ++checks;
                return text.startsWith(QLatin1Char('/'));
            },
            [this] { ++refusals; });
        window.show();
    }
};

} // namespace

class TestValidateFocus : public QObject {
    Q_OBJECT

private slots:
    void leavingTheBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target"); // "ok", "cancel", "tab", "return", "box open",
                                             // "box cancel"
        QTest::addColumn<int>("checks");
        QTest::addColumn<bool>("refused");
        // OK's clicks in all, after the later click on OK with an accepted text.
        QTest::addColumn<int>("okClicksInAll");
        QTest::newRow("accepted text, click goes through")
            << QStringLiteral("/a") << "ok" << 1 << false << 2;
        QTest::newRow("refused text, the click is dropped")
            << QStringLiteral("a") << "ok" << 1 << true << 1;
        QTest::newRow("refused text, Tab") << QStringLiteral("a") << "tab" << 1 << true << 1;
        // Return presses the dialog's default button without the focus leaving the box.
        QTest::newRow("refused text, Return") << QStringLiteral("a") << "return" << 1 << true << 1;
        QTest::newRow("accepted text, Return presses OK")
            << QStringLiteral("/a") << "return" << 1 << false << 2;
        QTest::newRow("Cancel takes the focus without a check")
            << QStringLiteral("a") << "cancel" << 0 << false << 1;
        QTest::newRow("refused text, the button box's Open")
            << QStringLiteral("a") << "box open" << 1 << true << 1;
        QTest::newRow("the button box's Cancel takes the focus without a check")
            << QStringLiteral("a") << "box cancel" << 0 << false << 1;
    }

    void leavingTheBox() {
        QFETCH(QString, text);
        QFETCH(QString, target);
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.box->setFocus();
        f.box->setText(text);
        const std::map<QString, QWidget*> targets = {
            {QStringLiteral("ok"), f.ok},
            {QStringLiteral("cancel"), f.cancel},
            {QStringLiteral("box open"), f.buttons->button(QDialogButtonBox::Open)},
            {QStringLiteral("box cancel"), f.buttons->button(QDialogButtonBox::Cancel)}};
        if (target == QLatin1String("tab"))
            QTest::keyClick(f.box, Qt::Key_Tab);
        else if (target == QLatin1String("return"))
            QTest::keyClick(f.box, Qt::Key_Return);
        else
            QTest::mouseClick(targets.at(target), Qt::LeftButton);
        QVERIFY(queuedWorkDone());
        QTEST(f.checks, "checks");
        QFETCH(bool, refused);
        QCOMPARE(f.refusals, refused ? 1 : 0);
        if (refused) {
            QCOMPARE(QApplication::focusWidget(), f.box);
            QCOMPARE(f.box->selectedText(), text);
            QCOMPARE(f.okClicks, 0);
        } else if (target.endsWith(QLatin1String("open")) || target == QLatin1String("ok") ||
                   target == QLatin1String("return")) {
            QCOMPARE(f.okClicks, 1);
        } else {
            QCOMPARE(f.cancelClicks, 1);
        }
        // Once the refusal has been told, the window takes input again.
        f.box->setText(QStringLiteral("/ok"));
        QTest::mouseClick(f.ok, Qt::LeftButton);
        QFETCH(int, okClicksInAll);
        QTRY_COMPARE(f.okClicks, okClicksInAll);
        // A click dropped earlier must not arrive late either.
        QVERIFY(queuedWorkDone());
        QCOMPARE(f.okClicks, okClicksInAll);
    }

    // An editable combo box holds the focus for its line edit.
    void editableComboBox() {
        QWidget window;
        auto* combo = new QComboBox(&window);
        combo->setEditable(true);
        auto* ok = new QPushButton(QStringLiteral("OK"), &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        layout->addWidget(ok);
        int refusals = 0;
        ValidateOnFocusOut(
            combo->lineEdit(), {},
            [](const QString& text) { return text.startsWith(QLatin1Char('/')); },
            [&refusals] { ++refusals; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        combo->setFocus();
        combo->lineEdit()->setText(QStringLiteral("a"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(queuedWorkDone());
        QCOMPARE(refusals, 1);
        QCOMPARE(QApplication::focusWidget(), combo);
        QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral("a"));
    }

    // A control that takes no focus checks the box itself: the same test and refusal. A box
    // that leaving would not check (disabled, hidden) is not checked either.
    void checkNow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box"); // "shown", "disabled", "hidden"
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << "/a"
                                  << "shown" << true;
        QTest::newRow("refused") << "a"
                                 << "shown" << false;
        QTest::newRow("disabled box: no test") << "a"
                                               << "disabled" << true;
        QTest::newRow("hidden box: no test") << "a"
                                             << "hidden" << true;
    }
    void checkNow() {
        QFETCH(QString, text);
        QFETCH(QString, box);
        QFETCH(bool, accepted);
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTest::mouseClick(f.box, Qt::LeftButton);
        QTest::keyClicks(f.box, text);
        QTest::mouseClick(f.cancel, Qt::LeftButton); // the focus elsewhere, unchecked
        f.box->setEnabled(box != QLatin1String("disabled"));
        f.box->setVisible(box != QLatin1String("hidden"));
        QCOMPARE(ValidateNow(f.box), accepted);
        QCOMPARE(f.checks, box == QLatin1String("shown") ? 1 : 0);
        QCOMPARE(f.refusals, accepted ? 0 : 1);
        if (!accepted) {
            QCOMPARE(QApplication::focusWidget(), f.box);
            QCOMPARE(f.box->selectedText(), text);
        }
        QVERIFY(ValidateNow(f.other)); // a box without a test
    }

    // A save path's refusal: the field has the focus with its text selected once the message
    // is told, though the message took the focus away meanwhile, as a message box does.
    void refuseFieldGivesTheFocusBack_data() {
        QTest::addColumn<bool>("combo");
        QTest::newRow("text box") << false;
        QTest::newRow("editable combo box") << true;
    }
    void refuseFieldGivesTheFocusBack() {
        QFETCH(bool, combo);
        QWidget window;
        auto* box = new QLineEdit(&window);
        auto* times = new QComboBox(&window);
        auto* save = new QPushButton(QStringLiteral("Speichern"), &window);
        MakeTypedComboBox(times);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(times),
                           static_cast<QWidget*>(save)})
            layout->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* field = combo ? static_cast<QWidget*>(times) : box;
        QLineEdit* edit = combo ? times->lineEdit() : box;
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("25:99"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), save);
        int told = 0;
        RefuseField(field, [&] {
            ++told;
            QCOMPARE(QApplication::focusWidget(), field);
            save->setFocus(); // the message's window gives the focus back elsewhere
        });
        QCOMPARE(told, 1);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(edit->selectedText(), QStringLiteral("25:99"));
    }

    void leavingTheWindowRunsNoCheck() {
        Form f;
        QWidget elsewhere;
        auto* field = new QLineEdit(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.box->setFocus();
        f.box->setText(QStringLiteral("a"));
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        field->setFocus();
        QVERIFY(queuedWorkDone());
        QCOMPARE(f.checks, 0);
        QCOMPARE(f.refusals, 0);
    }
};

QTEST_MAIN(TestValidateFocus)
#include "test_validatefocus.moc"
