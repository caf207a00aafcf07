// Pictures of the type-3 phone book page, read from the simulated handset, and of both
// entry dialogs, for scripts/screenshots: phonebook_shots <folder>.

#include "pbfixture.h"

#include "controls/uccalendar.h"
#include "frmneentry.h"
#include "frmtbentry.h"
#include "pages/pagepbtb.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>

namespace {
bool save(QWidget& w, const QString& folder, const QString& name) {
    w.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name;
    if (!w.grab().save(path))
        return false;
    std::printf("screenshots: %s\n", qPrintable(path));
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: phonebook_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    PbEnv env(3);
    Sy.Sounds = {SoundTableEntry{}, SoundTableEntry{QStringLiteral("Jingle"), {}, 0, 11}};
    SimConfig cfg;
    PbLine line(cfg);

    PagePBTB page;
    page.resize(760, 300);
    page.Read();
    for (int c = 0; c < page.lvwTB->columnCount(); ++c)
        page.lvwTB->resizeColumnToContents(c);
    page.lvwTB->setCurrentItem(page.lvwTB->topLevelItem(1));
    bool ok = page.rows().size() == 4 && save(page, folder, QStringLiteral("phonebook_page.png"));

    frmTBentry tb;
    tb.LoadRow(page.rows().value(0));
    tb.chkVip->setChecked(true);
    tb.Form_Present(true);
    ok = ok && save(tb, folder, QStringLiteral("phonebook_entry.png"));

    // A new entry whose anniversary box was ticked after it opened: the hint shows whole.
    frmTBentry fresh;
    fresh.Form_Present(false);
    fresh.show();
    QApplication::processEvents();
    fresh.chkUsebDate->click();
    ok = ok && save(fresh, folder, QStringLiteral("phonebook_entry_new.png"));
    // The same with its date picker open: it lies wholly inside the dialog.
    fresh.cmdEditDate->click();
    ok = ok && fresh.calDate->isVisible() &&
         save(fresh, folder, QStringLiteral("phonebook_entry_picker.png"));

    frmNEentry ne;
    ne.LoadRow({QStringLiteral("Tarif, billig"), QStringLiteral("01088")});
    ne.Form_Present(true);
    ok = ok && save(ne, folder, QStringLiteral("provider_entry.png"));
    return ok && line.violations.isEmpty() ? 0 : 1;
}
