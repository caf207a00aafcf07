// The rules every dialog keeps: cancelling (Escape, Cancel, the window's close button) takes a
// dialog away without checking a field; a refused save gives the field the focus back; and
// the date picker of both entry dialogs: where it opens, which date it shows, and that Escape
// closes it alone.

#include "addressbook.h"
#include "controls/uccalendar.h"
#include "fixtures/queued.h"
#include "fixtures/typing.h"
#include "frmexport.h"
#include "frmimportpb.h"
#include "frmneentry.h"
#include "frmtbentry.h"
#include "frmvcfneu.h"
#include "frmvorwahl.h"
#include "phonebook/vcffixture.h"
#include "timebase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Shows the dialog, asks for activation and waits for it; false means that it didn't become active
// in time. The cases depend on this, because QApplication::focusWidget() is null while no window
// of the program is active, and their keys go to that widget.
bool open(QWidget& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    return QTest::qWaitForWindowActive(&d);
}

// A click on a check box's square, wherever the box's label ends.
void clickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Import host with empty lists that counts what the import hands over. The count is compared with
// 0 and nothing else, so its exact size carries no meaning: the two append methods add the number
// of rows, a vCard write adds 1 per call.
struct RecordingImportHost : ImportHost {
    int appended = 0;
    void appendPhoneBookRows(const QList<QStringList>& rows) override { appended += rows.size(); }
    void appendProviderRows(const QList<QStringList>& rows) override { appended += rows.size(); }
    QList<QStringList> phoneBookRows() const override { return {}; }
    QList<QStringList> providerRows() const override { return {}; }
    QList<QStringList> vcfRows() const override { return {}; }
    QString vcfCapacityText() const override { return QStringLiteral("500"); }
    QString vcfUsedText() const override { return QStringLiteral("0"); }
    // Counts the call before reporting failure, so an attempted write shows up in `appended`
    // although no record is stored.
    bool writeVcfRecords(const QList<VcfRecord>&, const OperationSinks&) override {
        ++appended;
        return false;
    }
    clsMmc* mmc() const override { return nullptr; }
};

// One dialog on the screen with a refused text in its checked field (the focus still in it).
struct Opened {
    // The dialog owns the widgets that `cancel` and `field` point to, and `unchanged` may hold the
    // dialog's raw pointer, so none of the three may be used once `dialog` is gone. A
    // default-built Opened, with null pointers, stands for a dialog that did not open.
    std::unique_ptr<QDialog> dialog;
    QPushButton* cancel = nullptr;
    QLineEdit* field = nullptr;
    std::function<bool()> unchanged; // nothing was saved, sent or handed on
};

// Everything a dialog of the table may need, alive for the whole case.
struct Environment {
    // Declared first, so it is built before the constructor body needs its folder and is destroyed
    // after the other members. The vCard dialogs work on its book and client, and its boxes record
    // the messages that the cases check. An Environment has to outlive the dialogs made from it.
    VcfSession session{12};
    AddressBook::MemoryLibrary addressBook;
    RecordingImportHost importHost;
    QTreeWidget exportList;
    Environment() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The export root lies inside the session's own folder, so the export row can take an
        // empty folder as proof that nothing was written in this case.
        Sy.Paths.DefUserExpRoot = session.dir.filePath(QStringLiteral("documents"));
        QDir().mkpath(Sy.Paths.DefUserExpRoot);
        AddressBook::Property name;
        name.tag = AddressBook::Tag::Surname;
        name.texts << QStringLiteral("Berg");
        addressBook.entries = {{name}};
        // The library is registered by address and remains this object's member, so the destructor
        // has to take the registration back before the member goes.
        AddressBook::Library::setInstance(&addressBook);
        exportList.setObjectName(QStringLiteral("lvwNE"));
        exportList.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Nummer")});
        new QTreeWidgetItem(&exportList, {QStringLiteral("a"), QStringLiteral("1")});
    }
    ~Environment() { AddressBook::Library::setInstance(nullptr); }

    // True while the OBEX server has received no packet and no AT command containing "SACO=" has
    // reached the handset. Other commands don't count: a query "AT^SACO?" passes, a command
    // "AT^SACO=1" does not.
    bool nothingSent() const {
        return session.server.packets().isEmpty() &&
               session.handset->commands().filter(QStringLiteral("SACO=")).isEmpty();
    }

    // Builds the dialog that `which` names and leaves a text in its checked field. Each branch
    // hands the dialog to `o` before showing it, so the early `return {}` also deletes it. The
    // checked field is filled last, which keeps the focus there. A name that matches no branch
    // yields an empty Opened, which the calling test rejects.
    Opened open(const QString& which) {
        Opened o;
        if (which == QLatin1String("phone-book entry")) {
            auto* d = new frmTBentry;
            o.dialog.reset(d);
            o.cancel = d->cmdCancel;
            // The leading `::` is needed: inside this class the plain name finds the member
            // open(), which takes a dialog's name and hides the free function.
            if (!::open(*d))
                return {};
            typeInto(d->txtName, QStringLiteral("Oma"));
            clickBox(d->chkUsebDate);
            // February has no 31st, so this text can never pass as a date. The tick comes before
            // it, since a later click could take the focus out of the box.
            typeInto(o.field = d->txtbDate, QStringLiteral("31.02.1980"));
            // An entry equal to a default-built one means that the dialog has taken over none of
            // the typed fields.
            o.unchanged = [d] { return d->entry() == PhoneBookEntry{}; };
        } else if (which == QLatin1String("provider entry")) {
            auto* d = new frmNEentry;
            o.dialog.reset(d);
            o.cancel = d->cmdCancel;
            if (!::open(*d))
                return {};
            typeInto(o.field = d->txtNr, QStringLiteral("0"));
            o.unchanged = [d] { return d->entry() == ProviderEntry{}; };
        } else if (which.startsWith(QLatin1String("vCard entry"))) {
            auto* d = new frmVCFneu(session.book, &session.mmc);
            o.dialog.reset(d);
            o.cancel = d->cmdAbbruch;
            if (!::open(*d))
                return {};
            typeInto(d->txtNachName, QStringLiteral("Oma"));
            // The end of the row's name picks the field: "number" the mobile number, "birthday"
            // the date, anything else the time. A new vCard row therefore needs its own ending
            // here, or it silently tests the time box.
            if (which.endsWith(QLatin1String("number"))) {
                pasteInto(o.field = d->txtTelHandy, QStringLiteral("0171 ABC"));
            } else {
                clickBox(d->chkGebu);
                if (which.endsWith(QLatin1String("birthday")))
                    typeInto(o.field = d->txtGebu, QStringLiteral("31.02.1980"));
                else
                    typeInto(o.field = d->cmbGebuTime->lineEdit(), QStringLiteral("25:99"));
            }
            // Both halves are needed: success() is the dialog's own word, nothingSent() checks at
            // the handset and the server that no write went out.
            o.unchanged = [this, d] { return !d->success() && nothingSent(); };
        } else if (which == QLatin1String("prefixes")) {
            auto* d = new frmVorwahl;
            o.dialog.reset(d);
            o.cancel = d->cmdCancel;
            // The prefixes are filled in before the dialog is shown, and the paste into the second
            // field comes after that, so the filled-in values can't overwrite the refused text.
            d->Form_Present(QStringLiteral("00,49,0,30"));
            if (!::open(*d))
                return {};
            pasteInto(o.field = d->txtVw[1], QStringLiteral("4a9"));
            o.unchanged = [this] { return nothingSent(); };
        } else if (which == QLatin1String("import")) {
            // Set before the dialog is built, because the session was made for type 12. With type
            // 3 and the PhoneBook destination, rows taken over would go to the phone book list and
            // be counted by importHost.
            Sy.PhoneType = 3;
            auto* d = new frmImportPb(importHost, 1, ImportDestination::PhoneBook);
            o.dialog.reset(d);
            o.cancel = d->cmdAbbruch;
            if (!::open(*d))
                return {};
            clickBox(d->rules->chkAmt);
            typeInto(o.field = d->rules->txtAmt, QStringLiteral("-1"));
            o.unchanged = [this] { return importHost.appended == 0; };
        } else if (which == QLatin1String("export")) {
            auto* d = new frmExport;
            o.dialog.reset(d);
            o.cancel = d->cmdAbbruch;
            d->formPresent(&exportList, QStringLiteral("Providerliste"));
            if (!::open(*d))
                return {};
            typeInto(o.field = d->txtCsvPath, QStringLiteral("kaputt"));
            // Captures nothing and reads the global path when it is called, so it looks at the
            // export root that this Environment has set.
            o.unchanged = [] {
                return QDir(Sy.Paths.DefUserExpRoot).entryList(QDir::Files).isEmpty();
            };
        }
        return o;
    }
};

// The date box, the calendar button and the picker of either entry dialog.
struct DateParts {
    // Owns the dialog; the other four point to widgets inside it and are valid as long as it
    // lives.
    std::unique_ptr<QDialog> dialog;
    QCheckBox* use = nullptr;
    QLineEdit* box = nullptr;
    QAbstractButton* button = nullptr;
    ucCalendar* picker = nullptr;
};

// Builds the entry dialog without showing it, so a caller can still act before open(). Any name
// other than "phone-book entry" gives the vCard entry.
DateParts dateParts(const QString& which, Environment& env) {
    DateParts p;
    if (which == QLatin1String("phone-book entry")) {
        auto* d = new frmTBentry;
        p = {std::unique_ptr<QDialog>(d), d->chkUsebDate, d->txtbDate, d->cmdEditDate, d->calDate};
    } else {
        auto* d = new frmVCFneu(env.session.book, &env.session.mmc);
        p = {std::unique_ptr<QDialog>(d), d->chkGebu, d->txtGebu, d->cmdGebuEdit, d->calGebu};
    }
    return p;
}

// A dialog filled so that saving refuses one field. `key` saves from inside the dialog as
// its users do (Return at the default button; Ctrl+Return in the vCard entry); none where
// no key saves.
struct RefusedSave {
    // `field` is the widget expected to get the focus back. For a time it is the combo box and not
    // its line edit, because the line edit of an editable combo box passes its focus on to the
    // box.
    std::unique_ptr<QDialog> dialog;
    QPushButton* save = nullptr;
    QWidget* field = nullptr;
    std::optional<QKeyCombination> key;
};

// Fills the other fields that the save needs, so that one field is left to refuse, and in most
// rows leaves the focus somewhere else; otherwise a focus that never moved would look like one
// that was given back. The result is empty if the dialog did not open or the name is unknown.
RefusedSave refusedSave(const QString& which, Environment& env) {
    RefusedSave r;
    const QKeyCombination returnKey(Qt::Key_Return);
    if (which.startsWith(QLatin1String("phone-book entry"))) {
        auto* d = new frmTBentry;
        r = {std::unique_ptr<QDialog>(d), d->cmdSpeicher, nullptr, returnKey};
        if (!open(*d))
            return {};
        // The number alone is filled in and keeps the focus, so the refusal has to move it over to
        // the empty name.
        if (which.endsWith(QLatin1String("no name"))) {
            typeInto(d->txtNr, QStringLiteral("1"));
            r.field = d->txtName;
            return r;
        }
        // Name and number are both given, so the check that the "no name" row meets is passed and
        // the refusal comes from the time or the date.
        typeInto(d->txtName, QStringLiteral("Oma"));
        typeInto(d->txtNr, QStringLiteral("1"));
        clickBox(d->chkUsebDate);
        if (which.endsWith(QLatin1String("time"))) {
            typeInto(d->cmbTime->lineEdit(), QStringLiteral("25:99"));
            r.field = d->cmbTime;
        } else {
            // With the date ticked as used, an empty date box is refused. Without the tick this
            // row would not test the date at all.
            clearByKeys(d->txtbDate);
            r.field = d->txtbDate;
        }
        // The focus ends in another field.
        QTest::mouseClick(d->txtName, Qt::LeftButton);
    } else if (which.startsWith(QLatin1String("provider entry"))) {
        auto* d = new frmNEentry;
        // The number stays empty and is the refused field. Typing the name below leaves the focus
        // in the name.
        r = {std::unique_ptr<QDialog>(d), d->cmdSpeicher, d->txtNr, returnKey};
        if (!open(*d))
            return {};
        typeInto(d->txtName, QStringLiteral("Oma"));
    } else if (which.startsWith(QLatin1String("vCard entry"))) {
        auto* d = new frmVCFneu(env.session.book, &env.session.mmc);
        r = {std::unique_ptr<QDialog>(d), d->cmdSpeichern, nullptr,
             QKeyCombination(Qt::ControlModifier, Qt::Key_Return)};
        if (!open(*d))
            return {};
        typeInto(d->txtNachName, QStringLiteral("Oma"));
        if (which.endsWith(QLatin1String("no number"))) {
            // No telephone field is filled in, and the focus is in the surname; this is the field
            // that the dialog is expected to choose for the missing number.
            r.field = d->txtTelPrivat;
        } else {
            // The mobile number below gets past the check for a missing number, so the refusal is
            // about the e-mail's characters. The focus is already in this field, so here the
            // selected text is what shows that the refusal acted on it: after a paste the cursor
            // stands at the end with nothing selected.
            r.field = d->txtEmail;
            typeInto(d->txtTelHandy, QStringLiteral("0171"));
            pasteInto(d->txtEmail, QStringLiteral("oma@\u20ac\u0142.de"));
        }
    } else if (which.startsWith(QLatin1String("prefixes"))) {
        auto* d = new frmVorwahl;
        r = {std::unique_ptr<QDialog>(d), d->cmdSpeicher, d->txtVw[3], std::nullopt};
        d->Form_Present(QStringLiteral("00,49,0,30"));
        if (!open(*d))
            return {};
        // Empties the last of the four prefixes; the click into the first one then moves the focus
        // away from it.
        clearByKeys(d->txtVw[3]);
        QTest::mouseClick(d->txtVw[0], Qt::LeftButton);
    } else if (which.startsWith(QLatin1String("export"))) {
        auto* d = new frmExport;
        r = {std::unique_ptr<QDialog>(d), d->cmdExport, d->txtCsvPath, returnKey};
        d->formPresent(&env.exportList, QStringLiteral("Providerliste"));
        if (!open(*d))
            return {};
        // A file name without a folder is the refused path. The focus stays in this box, so Return
        // is pressed right there.
        typeInto(d->txtCsvPath, QStringLiteral("relativ.csv"));
    }
    return r;
}

// The dialog on the screen, its date used, `typed` in the date box, the calendar clicked.
bool typedAndCalendarClicked(DateParts& p, const QString& typed) {
    if (!open(*p.dialog))
        return false;
    clickBox(p.use);
    typeInto(p.box, typed);
    QTest::mouseClick(p.button, Qt::LeftButton);
    // True says only that the dialog opened and the clicks were made. With a refused date the
    // picker stays closed, so callers check its visibility themselves.
    return true;
}

} // namespace

// Each row builds its own Environment and dialog, so rows don't hand scripted answers, records or
// typed texts on to one another and can be run singly.
class TestDialogRules : public QObject {
    Q_OBJECT
private slots:
    // Crosses eight dialog states with three ways to cancel, 24 rows in all. The names are also
    // the keys that Environment::open() matches by equality, start or end, so both places have to
    // change together.
    void cancelChecksNothing_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        for (const char* dialog :
             {"phone-book entry", "provider entry", "vCard entry, birthday", "vCard entry, time",
              "vCard entry, number", "prefixes", "import", "export"}) {
            for (const char* how : {"Escape", "Cancel clicked", "window closed"})
                QTest::addRow("%s: %s", dialog, how) << dialog << how;
        }
    }
    void cancelChecksNothing() {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        Environment env; // its scripted boxes fail the test on any message
        Opened o = env.open(dialog);
        QVERIFY(o.dialog && o.field);
        // Makes sure that the cancel really starts from the refused field; with the focus
        // elsewhere the case would pass without testing anything. For the time the focus widget is
        // the combo box, reached through the line edit's focus proxy.
        QCOMPARE(QApplication::focusWidget(),
                 o.field->focusProxy() ? o.field->focusProxy() : static_cast<QWidget*>(o.field));
        // Escape goes to the focused field, not to the dialog, so it takes the path of a real key
        // press and would show a field that swallows it. The last branch closes the native window,
        // as the title bar's button does.
        if (how == QLatin1String("Escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("Cancel clicked"))
            QTest::mouseClick(o.cancel, Qt::LeftButton);
        else
            o.dialog->windowHandle()->close();
        QTRY_VERIFY(!o.dialog->isVisible());
        // A check that was queued when the field lost its focus would raise its box only now, so
        // the queue is emptied before the messages are read.
        QVERIFY(queuedWorkDone());
        QCOMPARE(env.session.boxes.texts(), QStringList{});
        // Rejected is also the result a dialog starts with, so this rules out an accepted dialog,
        // while the visibility check above shows that it closed.
        QCOMPARE(o.dialog->result(), int(QDialog::Rejected));
        QVERIFY(o.unchanged());
    }

    // A save that refuses a field gives that field the focus back with its text selected,
    // after a click on the save button as after the key that saves from inside the dialog,
    // and tells it once; nothing is saved.
    void saveRefusalFocusesTheField_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        const QString names = QStringLiteral("Bitte geben Sie Namen und Nummer ein!");
        const struct {
            const char* dialog;
            QString message;
        } cases[] = {
            {"phone-book entry: no name", names},
            {"phone-book entry: time",
             QStringLiteral("Bitte geben Sie eine gültige Uhrzeit ein! (z.B. 12:30)")},
            {"phone-book entry: no date",
             QStringLiteral("Bitte geben Sie ein gültiges Datum ein! (z.B. 13.11.)")},
            {"provider entry: no number", names},
            {"vCard entry: no number",
             QStringLiteral("Bitte geben Sie mindestens eine Telefonnummer ein.")},
            {"vCard entry: a character the handset lacks",
             QStringLiteral("Der Eintrag enthält Zeichen, die das Telefon nicht speichern kann.")},
            {"prefixes: an empty field",
             QStringLiteral("Mindestens eines der Eingabefelder A-D ist leer. Diese Eingabe macht "
                            "keinen Sinn. Bitte prüfen Sie Ihre Eingabe oder schalten Sie die "
                            "Verwendung von Vorwalen aus.")},
            {"export: relative CSV path", kPathTextMessage},
        };
        // Eight cases times two ways, less the prefixes by key and the export by click, make 14
        // rows. The part of the name after the colon tells refusedSave() which field to spoil, as
        // far as the dialog has more than one such case.
        for (const auto& c : cases) {
            const QString dialog = QString::fromLatin1(c.dialog);
            for (const char* how : {"click", "key"}) {
                const bool key = QLatin1String(how) == QLatin1String("key");
                // No key saves the prefixes; the export's box is checked as the click takes
                // the focus from it (the focus-out rows of its own test).
                if ((key && dialog.startsWith(QLatin1String("prefixes"))) ||
                    (!key && dialog.startsWith(QLatin1String("export"))))
                    continue;
                QTest::addRow("%s, %s", c.dialog, how) << c.dialog << how << c.message;
            }
        }
    }
    void saveRefusalFocusesTheField() {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        QFETCH(QString, message);
        Environment env;
        RefusedSave r = refusedSave(dialog, env);
        QVERIFY(r.dialog && r.field);
        // Text and selection live in a line edit, the focus in `r.field`; for a combo box these
        // are two widgets, so the edit is fetched separately.
        auto* edit = qobject_cast<QLineEdit*>(r.field);
        if (auto* combo = qobject_cast<QComboBox*>(r.field))
            edit = combo->lineEdit();
        QVERIFY(edit);
        // Read before the save, as the text that has to be found selected afterwards. For an empty
        // field both are empty, and the focus comparison alone carries the check.
        const QString refused = edit->text();
        env.session.boxes.answer(MsgBox::Result::Ok);
        if (how == QLatin1String("click")) {
            QTest::mouseClick(r.save, Qt::LeftButton);
        } else {
            QVERIFY(r.key);
            // Sent to the widget that has the focus, so the key has to find its way from a field
            // to the dialog's save as it does for a user.
            QTest::keyClick(QApplication::focusWidget(), r.key->key(), r.key->keyboardModifiers());
        }
        QVERIFY(queuedWorkDone());
        // Exactly one box for the whole case. The set-up is included, so a message raised on
        // leaving a field and then again by the save would be counted as two.
        QCOMPARE(env.session.boxes.texts().size(), 1);
        QVERIFY2(env.session.boxes.texts().front().startsWith(message),
                 qPrintable(env.session.boxes.texts().front()));
        QCOMPARE(QApplication::focusWidget(), r.field);
        QCOMPARE(edit->selectedText(), refused);
        QVERIFY(r.dialog->isVisible());
        // A visible dialog with the starting result has not been accepted, so the user can correct
        // the field and save again.
        QCOMPARE(r.dialog->result(), int(QDialog::Rejected));
        QVERIFY(env.nothingSent());
    }

    // At its smallest size, each entry dialog shows the whole picker next to its button.
    void pickerInsideTheDialog_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("phone-book entry") << "phone-book entry";
        QTest::newRow("vCard entry") << "vCard entry";
    }
    void pickerInsideTheDialog() {
        QFETCH(QString, dialog);
        Environment env;
        DateParts p = dateParts(dialog, env);
        QVERIFY(open(*p.dialog));
        clickBox(p.use);
        // The smallest size leaves the least room for the picker. The queue is run before the
        // click so that the layout has moved the button to its new place.
        p.dialog->resize(p.dialog->minimumSizeHint());
        QVERIFY(queuedWorkDone());
        QTest::mouseClick(p.button, Qt::LeftButton);
        QVERIFY(p.picker->isVisible());
        // The dialog's area in its own coordinates, with the origin at 0,0. The picker's geometry
        // is relative to its parent and is compared as it is, which holds while the picker is a
        // direct child of the dialog.
        const QRect inside(QPoint(0, 0), p.dialog->size());
        QVERIFY2(inside.contains(p.picker->geometry()),
                 qPrintable(QStringLiteral("picker %1,%2 %3x%4 in a dialog of %5x%6")
                                .arg(p.picker->x())
                                .arg(p.picker->y())
                                .arg(p.picker->width())
                                .arg(p.picker->height())
                                .arg(inside.width())
                                .arg(inside.height())));
        // Moved no further than needed: its right edge is not left of the button.
        const QRect button(p.button->mapTo(p.dialog.get(), QPoint(0, 0)), p.button->size());
        // An example: with the button's left edge at 300, a picker 200 wide at x = 90 ends at 289
        // and fails, while one at x = 101 ends at 300 and passes.
        QVERIFY(p.picker->geometry().right() >= button.left());
    }

    // The calendar button checks the date box as leaving it does, then shows its date.
    void calendarButtonTakesTheTypedDate_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("shown"); // invalid: refused, no picker
        // Three rows for each dialog. In the second, "3.4.95" is read as 3 April 1995, and the box
        // is expected to be rewritten as "03.04.1995".
        for (const char* dialog : {"phone-book entry", "vCard entry"}) {
            QTest::addRow("%s: a date", dialog) << dialog << "01.02.1980" << QDate(1980, 2, 1);
            QTest::addRow("%s: two-digit year", dialog) << dialog << "3.4.95" << QDate(1995, 4, 3);
            QTest::addRow("%s: no date", dialog) << dialog << "31.02.1980" << QDate();
        }
        // The clock stands in 2031. The anniversary stores no year: its 29.02. is a day of
        // the last leap year. A birthday keeps its year, which has no 29.02.
        QTest::newRow("phone-book entry: 29.02. without a year") << "phone-book entry"
                                                                 << "29.02." << QDate(2028, 2, 29);
        QTest::newRow("vCard entry: 29.02. without a year") << "vCard entry"
                                                            << "29.02." << QDate();
    }
    void calendarButtonTakesTheTypedDate() {
        QFETCH(QString, dialog);
        QFETCH(QString, typed);
        QFETCH(QDate, shown);
        Environment env;
        // The date without a year depends on today's date, so the clock is fixed before the dialog
        // is built. The guard gives the real clock back even when a check ends the function early.
        timebase::setWallClock(QDateTime(QDate(2031, 3, 5), QTime(7, 8, 9)));
        const auto clock = qScopeGuard([] { timebase::setWallClock(QDateTime()); });
        // An answer is scripted for refused dates alone, so a box that comes up for a valid date
        // finds none.
        if (!shown.isValid())
            env.session.boxes.answer(MsgBox::Result::Ok);
        DateParts p = dateParts(dialog, env);
        QVERIFY(typedAndCalendarClicked(p, typed));
        QVERIFY(queuedWorkDone());
        if (shown.isValid()) {
            QVERIFY(env.session.boxes.texts().isEmpty());
            QVERIFY(p.picker->isVisible());
            // The picker's value, the day marked in its month view and the text in the box are
            // three separate states, and all have to agree on the date.
            QCOMPARE(p.picker->Value(), shown);
            QCOMPARE(p.picker->monthView()->selectedDate(), shown);
            QCOMPARE(p.box->text(), shown.toString(QStringLiteral("dd.MM.yyyy")));
            return;
        }
        QCOMPARE(env.session.boxes.texts().size(), 1);
        QVERIFY(env.session.boxes.texts().front().startsWith(
            QLatin1Char('"') + typed + QStringLiteral("\" ist keine gültige Datumseingabe.")));
        QVERIFY(!p.picker->isVisible());
        // The refusal leaves the user in the date box with the typed text selected, so the next
        // key replaces it.
        QCOMPARE(QApplication::focusWidget(), p.box);
        QCOMPARE(p.box->selectedText(), typed);
    }

    // Escape with the picker open, or its cancel picture, closes the picker alone: what was
    // typed stays, a day looked at is not taken, and no box comes.
    // An editable combo box keeps what is typed: no completion from its list ("1" is no
    // "10:00", a melody's first letter no whole name).
    void typedComboKeepsItsText_data() {
        QTest::addColumn<QString>("box");
        QTest::newRow("phone-book entry: time") << "phone-book entry: time";
        QTest::newRow("phone-book entry: melody") << "phone-book entry: melody";
        QTest::newRow("vCard entry: time") << "vCard entry: time";
    }
    void typedComboKeepsItsText() {
        QFETCH(QString, box);
        Environment env;
        std::unique_ptr<QDialog> dialog;
        QComboBox* combo = nullptr;
        if (box.startsWith(QLatin1String("phone-book"))) {
            auto* d = new frmTBentry;
            dialog.reset(d);
            QVERIFY(open(*d));
            if (box.endsWith(QLatin1String("time"))) {
                clickBox(d->chkUsebDate);
                combo = d->cmbTime;
            } else {
                clickBox(d->chkVip);
                combo = d->cmbVipSnd;
            }
        } else {
            auto* d = new frmVCFneu(env.session.book, &env.session.mmc);
            dialog.reset(d);
            QVERIFY(open(*d));
            clickBox(d->chkGebu);
            combo = d->cmbGebuTime;
        }
        // A disabled or empty box could not complete anything, and the check below would then pass
        // without a meaning.
        QVERIFY(combo->isEnabled() && combo->count() > 0);
        // The first character of an entry that is in the list, so a completion would have a match
        // to fill in. The text must still be that one character afterwards.
        const QString typed = combo->itemText(combo->count() - 1).left(1);
        typeInto(combo->lineEdit(), typed);
        QCOMPARE(combo->lineEdit()->text(), typed);
    }

    void cancellingThePicker_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        for (const char* dialog : {"phone-book entry", "vCard entry"}) {
            QTest::addRow("%s: Escape", dialog) << dialog << "Escape";
            QTest::addRow("%s: cancel picture", dialog) << dialog << "cancel picture";
        }
    }
    void cancellingThePicker() {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        Environment env;
        DateParts p = dateParts(dialog, env);
        QVERIFY(typedAndCalendarClicked(p, QStringLiteral("24.12.2001")));
        QVERIFY(p.picker->isVisible());
        // The key goes to the day grid inside the calendar, where Right moves on by one day, from
        // 24 to 25 December. The next line makes sure that the picker's value followed; without
        // that there would be no change to take back.
        QTest::keyClick(p.picker->monthView()->findChild<QAbstractItemView*>(), Qt::Key_Right);
        QCOMPARE(p.picker->Value(), QDate(2001, 12, 25));
        if (how == QLatin1String("Escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(p.picker->findChild<QLabel*>(QStringLiteral("imgCancel")),
                              Qt::LeftButton);
        QVERIFY(!p.picker->isVisible());
        QVERIFY(p.dialog->isVisible());
        QCOMPARE(p.box->text(), QStringLiteral("24.12.2001"));
        // Cancelling also resets the picker's own value from the 25th to the 24th, so the day
        // looked at does not linger in the picker.
        QCOMPARE(p.picker->Value(), QDate(2001, 12, 24));
        // The next Escape is the dialog's again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // This works only if the focus is on a widget of the dialog again after the picker has
        // closed, since the Escape above was sent to the focus widget.
        QTRY_VERIFY(!p.dialog->isVisible());
        QCOMPARE(p.dialog->result(), int(QDialog::Rejected));
        QVERIFY(env.session.boxes.texts().isEmpty());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDialogRules)
#include "test_dialogrules.moc"
