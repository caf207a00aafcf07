// Every window as a screen reader reads it: the window is one (a frame or a dialog), each
// showing control that takes the focus says what it is for, and no two controls of one window
// that do different things share a name.
// One table of every window a person can reach; the main window once per page.

#include "mainwindowfixture.h"

#include "addressbook.h"
#include "clsmmc.h"
#include "controls/uccalendar.h"
#include "filedialogs.h"
#include "fixtures/importhost.h"
#include "fixtures/queued.h"
#include "frmexport.h"
#include "frmfun.h"
#include "frmimportpb.h"
#include "frmmmc_view.h"
#include "frmmmcopencontrols.h"
#include "frmneentry.h"
#include "frmtbentry.h"
#include "frmvcfneu.h"
#include "frmvorwahl.h"
#include "phonebook/vcffixture.h"
#include "settings/frmeinstellungen.h"
#include "startup/frmstart.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <functional>

namespace {

QString who(const QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QWidget* p = w->parentWidget();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") +
           (p ? who(p) : QStringLiteral("?"));
}

QAccessibleInterface* said(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

// Showing and reachable by the keyboard or a click, as the screen reader's state says.
bool reachable(QWidget* w) {
    QAccessibleInterface* a = said(w);
    return a && a->state().focusable && !a->state().invisible && w->isVisible();
}

// On Linux Qt names a combo box after its value, which says nothing of what it is for, and
// gives its labels as a relation, which the screen reader speaks in front.
QString nameOf(QWidget* w) {
    QAccessibleInterface* a = said(w);
    if (a->role() != QAccessible::ComboBox)
        return a->text(QAccessible::Name).trimmed();
    QStringList labels;
    for (const auto& [label, relation] : a->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed();
    return labels.join(QLatin1Char(' '));
}

bool saysSomething(const QString& name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A frame's title names a control only when the frame holds nothing else (Qt's fallback for
// a control without a label).
bool namedAfterCrowdedFrame(QWidget* w, const QString& name, const QList<QWidget*>& controls) {
    auto* frame = qobject_cast<QGroupBox*>(w->parentWidget());
    if (!frame || name != frame->title().remove(QLatin1Char('&')))
        return false;
    return std::any_of(controls.begin(), controls.end(),
                       [&](QWidget* other) { return other != w && frame->isAncestorOf(other); });
}

// What a person hears wrong in `window`, one line per control.
QStringList nameFaults(QWidget* window, const QString& title) {
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && reachable(w))
            controls << w;
    QStringList faults;
    QMultiMap<QString, QWidget*> byName;
    for (QWidget* w : controls) {
        const QString name = nameOf(w);
        const QString at = title + QStringLiteral(": ") + who(w);
        if (!saysSomething(name))
            faults << at + QStringLiteral(" has no name") +
                          (name.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(name));
        else if (namedAfterCrowdedFrame(w, name, controls))
            faults << at + QStringLiteral(" is named after its frame \"%1\"").arg(name);
        else
            byName.insert(name, w);
        // A button that shows only an icon says what its tooltip says.
        if (auto* b = qobject_cast<QAbstractButton*>(w);
            b && !b->icon().isNull() && !saysSomething(b->text()) && name != b->toolTip())
            faults << at + QStringLiteral(" is \"%1\", its tooltip \"%2\"").arg(name, b->toolTip());
    }
    for (const QString& name : byName.uniqueKeys()) {
        QList<QWidget*> same = byName.values(name);
        // A control that hands its focus to another is that control.
        same.removeIf([](QWidget* w) { return w->focusProxy(); });
        if (same.size() < 2)
            continue;
        QStringList names;
        for (QWidget* w : same)
            names << who(w);
        names.sort();
        faults << title + QStringLiteral(": \"%1\" names %2").arg(name, names.join(", "));
    }
    return faults;
}

// A screen reader tells a window by its role: a filler is no window, and its title goes
// unsaid.
QStringList windowFaults(QWidget* window, const QString& title) {
    const QAccessible::Role role = said(window)->role();
    if (role == QAccessible::Window || role == QAccessible::Dialog)
        return {};
    return {title + QStringLiteral(": no window to a screen reader (role %1)").arg(role)};
}

// Collects the faults of every window a row shows.
struct Reader {
    QStringList faults;
    void read(QWidget* window, const QString& title) {
        QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(title));
        QVERIFY(queuedWorkDone());
        faults << windowFaults(window, title) << nameFaults(window, title);
    }
};

void click(QAbstractButton* b) {
    // A check box takes clicks on its square, wherever its text ends.
    const QPoint at = qobject_cast<QCheckBox*>(b) ? QPoint(6, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, {}, at);
}

void mainWindowPages(Reader& r, int type, const QStringList& nodes) {
    MainWindowEnv env(SimOfType(type));
    frmPB w;
    start(w);
    r.read(&w, QStringLiteral("main window, start page"));
    for (const QString& node : nodes) {
        clickNode(w, node);
        QTRY_VERIFY(w.isEnabled());
        r.read(&w, QStringLiteral("main window, page ") + node);
    }
}

using Opener = std::function<void(Reader&)>;

} // namespace

Q_DECLARE_METATYPE(Opener)

class TestAccessibleNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void everyControlSaysWhatItIsFor_data() {
        QTest::addColumn<Opener>("open");
        QTest::newRow("main window, AT phone book handset") << Opener([](Reader& r) {
            mainWindowPages(r, 3, {"TB", "NE", "SOUND", "DIV", "SPONSOR_Pellora"});
        });
        QTest::newRow("main window, vCard handset") << Opener([](Reader& r) {
            mainWindowPages(r, 12, {"TB", "FFS", "DIV"});
        });
        QTest::newRow("phone-book entry and its date picker") << Opener([](Reader& r) {
            Sy.PhoneType = 3;
            frmTBentry d;
            d.show();
            r.read(&d, QStringLiteral("phone-book entry"));
            click(d.chkUsebDate);
            click(d.chkVip);
            click(d.cmdEditDate);
            QVERIFY(d.calDate->isVisible());
            r.read(&d, QStringLiteral("phone-book entry with its picker"));
        });
        QTest::newRow("provider entry") << Opener([](Reader& r) {
            frmNEentry d;
            d.show();
            r.read(&d, QStringLiteral("provider entry"));
        });
        QTest::newRow("vCard entry and its date picker") << Opener([](Reader& r) {
            VcfSession s(12);
            frmVCFneu d(s.book, &s.mmc);
            d.show();
            r.read(&d, QStringLiteral("vCard entry"));
            click(d.chkGebu);
            click(d.cmdGebuEdit);
            QVERIFY(d.calGebu->isVisible());
            r.read(&d, QStringLiteral("vCard entry with its picker"));
        });
        QTest::newRow("prefixes") << Opener([](Reader& r) {
            frmVorwahl d;
            d.Form_Present(QStringLiteral("00,49,0,30"));
            d.show();
            r.read(&d, QStringLiteral("prefixes"));
        });
        QTest::newRow("settings") << Opener([](Reader& r) {
            // As the main window's node opens it: with its cancel button.
            frmEinstellungen& d = frmEinstellungen::instance();
            d.ShowWithCancel();
            r.read(&d, QStringLiteral("settings"));
            d.hide();
        });
        QTest::newRow("start window") << Opener([](Reader& r) {
            frmStart w;
            w.show();
            r.read(&w, QStringLiteral("start window"));
        });
        QTest::newRow("credits") << Opener([](Reader& r) {
            QWidget main;
            auto* w = new frmFun(&main);
            w->show();
            r.read(w, QStringLiteral("credits"));
            w->close();
        });
        QTest::newRow("export") << Opener([](Reader& r) {
            QTreeWidget list;
            list.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Nummer")});
            frmExport d;
            d.formPresent(&list, QStringLiteral("Telefonbuch"));
            d.show();
            // Each destination shows fields of its own.
            for (QRadioButton* destination : d.optDest) {
                QTest::mouseClick(destination, Qt::LeftButton, {},
                                  QPoint(6, destination->height() / 2));
                QVERIFY(destination->isChecked());
                r.read(&d, QStringLiteral("export to \"%1\"").arg(destination->text()));
            }
        });
        QTest::newRow("import") << Opener([](Reader& r) {
            const struct {
                int phoneType, importType;
                ImportDestination to;
                const char* title;
            } windows[] = {
                {3, 0, ImportDestination::PhoneBook, "import of a file into the phone book"},
                {3, 0, ImportDestination::ProviderList, "import of a file into the provider list"},
                {12, 0, ImportDestination::PhoneBook, "import of a file into the vCard book"},
                {3, 1, ImportDestination::PhoneBook, "import of the address book"},
                {12, 1, ImportDestination::PhoneBook, "import of the address book as vCards"},
            };
            // One contact in the address book, so that its import window opens.
            AddressBook::MemoryLibrary library;
            AddressBook::Property name;
            name.tag = AddressBook::Tag::Surname;
            name.texts << QStringLiteral("Berg");
            library.entries = {{name}};
            AddressBook::Library::setInstance(&library);
            const auto restore = qScopeGuard([] { AddressBook::Library::setInstance(nullptr); });
            for (const auto& w : windows) {
                Sy.PhoneType = w.phoneType;
                ListsOnlyImportHost host;
                frmImportPb d(host, w.importType, w.to);
                d.show();
                r.read(&d, QString::fromLatin1(w.title));
            }
        });
        QTest::newRow("import of a quoted CSV") << Opener([](Reader& r) {
            // Korvo ticks "Zeichen ausfiltern" for it: the filter characters' box shows.
            QTemporaryDir dir;
            const QString storage = Sy.Paths.Storage;
            const auto restoreStorage = qScopeGuard([storage] { Sy.Paths.Storage = storage; });
            Sy.Paths.Storage = dir.path();
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
            QFile csv(dir.filePath(QStringLiteral("kontakte.csv")));
            const QByteArray text = "\"Name\";\"Nummer\"\r\n\"Berg\";\"089 1\"\r\n";
            QVERIFY(csv.open(QIODevice::WriteOnly) && csv.write(text) == text.size());
            csv.close();
            Sy.PhoneType = 3;
            ListsOnlyImportHost host;
            frmImportPb d(host, 0, ImportDestination::PhoneBook);
            ScriptedFileDialogs dialogs;
            dialogs.answer({csv.fileName()});
            d.mnuOpen_Sel_Click(0);
            d.show();
            QVERIFY(d.file->txtCsvImportUmklammernd->isVisible());
            r.read(&d, QStringLiteral("import of a quoted CSV"));
        });
        QTest::newRow("preview") << Opener([](Reader& r) {
            // A picture and a text each show their own frame.
            QTemporaryDir dir;
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            QVERIFY(picture.save(dir.filePath(QStringLiteral("bild.png"))));
            QFile text(dir.filePath(QStringLiteral("notiz.txt")));
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("Notiz") == 5);
            text.close();
            // The window stores its place as it shows the next file.
            const QString storage = Sy.Paths.Storage;
            const auto restoreStorage = qScopeGuard([storage] { Sy.Paths.Storage = storage; });
            Sy.Paths.Storage = dir.path();
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
            frmMmc_View w;
            for (const QString& file : {QStringLiteral("bild.png"), QStringLiteral("notiz.txt")}) {
                w.Form_Present(dir.filePath(file), file, 0);
                r.read(&w, QStringLiteral("preview of ") + file);
            }
        });
        QTest::newRow("upload panel") << Opener([](Reader& r) {
            frmMmcOpenControls w;
            w.show();
            r.read(&w, QStringLiteral("upload panel"));
        });
    }
    void everyControlSaysWhatItIsFor() {
        QFETCH(Opener, open);
        Reader r;
        open(r);
        if (QTest::currentTestFailed())
            return;
        for (const QString& fault : r.faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(r.faults.isEmpty(), qPrintable(r.faults.value(0)));
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "test_accessiblenames.moc"
