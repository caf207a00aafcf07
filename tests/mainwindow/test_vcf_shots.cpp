// Pictures of the vCard page with rows, the entry dialog (also with its date picker open)
// and the prefix dialog, for a person to look at: BUILD/screenshots/vcf_*.png when
// scripts/screenshots runs this under Xvfb (fixtures/shots.h).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/uccalendar.h"
#include "fixtures/queued.h"
#include "fixtures/shots.h"
#include "frmvcfneu.h"
#include "frmvorwahl.h"
#include "pages/pagevcf.h"
#include "phonebook/vcffixture.h"

namespace {

// Shown and laid out: exposed, and the layout requests it posted have run.
bool settled(QWidget& w) {
    return QTest::qWaitForWindowExposed(&w) && queuedWorkDone();
}

// For windows that may take their preferred size. The resize comes before settled(), so the layout
// work it causes is done before the grab. Windows given an explicit size are grabbed directly
// instead, as adjustSize() would undo it.
bool save(QWidget& w, const QString& name) {
    w.adjustSize();
    return settled(w) && w.grab().save(ShotPath(name));
}

} // namespace

// One session feeds both the page and the entry dialog. The checks cover that windows appear and
// files get written; how the pictures look is left to the viewer.
class TestVcfShots : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the first test function, so every widget is created under the
    // German locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void pageEntryAndPrefixes() {
        VcfSession s(12);
        s.store().capacity = 250;
        // The names are Latin-1 bytes: \xfc is ü, \xf6 is ö and \xdf is ß. A hex escape runs on
        // over further hex digits, so the character after each must not be one; here they are l, r
        // and a semicolon.
        const char* cards[] = {
            "N:M\xfcller;J\xf6rg\r\nTEL;HOME:0301234567\r\nTEL;CELL:01711234567\r\n"
            "EMAIL;INTERNET:joerg@example.de\r\nBDAY:1970-05-17T08:30\r\n",
            "N:Becker;Anna\r\nTEL;CELL:01727654321\r\nTEL;WORK:0891234\r\n",
            "N:Schulz;Peter\r\nTEL;HOME:0521987654\r\n",
            "N:Gro\xdf;Erika\r\nTEL;WORK:0403334444\r\nEMAIL:erika@example.de\r\n"};
        // Each fragment ends in a line break, so END:VCARD starts on its own line.
        for (const char* c : cards)
            s.store().addEntry(QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n") + c + "END:VCARD\r\n");
        QWidget main;
        main.setWindowTitle(QStringLiteral("Korvo"));
        auto* layout = new QVBoxLayout(&main);
        auto* page = new PageVCF(&main);
        layout->addWidget(page);
        auto* sta = new QLabel(&main);
        auto* prg = new QProgressBar(&main);
        // The bar is in no layout, so if shown it would be drawn over the page's top left corner.
        prg->hide();
        layout->addWidget(sta);
        page->setMmc(&s.mmc);
        page->setMainWindow(&main);
        page->setStatusPanel(sta);
        page->setProgressBar(prg);
        main.resize(900, 320);
        main.show();
        page->refresh();
        // Done after the refresh, because the widths depend on the text in the rows.
        for (int c = 0; c < VcfColumnCount; ++c)
            page->lvwVCF->resizeColumnToContents(c);
        page->lvwVCF->topLevelItem(0)->setSelected(true);
        main.resize(1000, 300);
        QVERIFY(settled(main));
        QVERIFY(main.grab().save(ShotPath(QStringLiteral("vcf_page.png"))));

        frmVCFneu entry(page->book(), &s.mmc);
        entry.fillFromRow(QStringLiteral("i1"));
        entry.show();
        QVERIFY(save(entry, QStringLiteral("vcf_entry.png")));
        // The birthday's picker open: it lies wholly inside the dialog.
        QTest::mouseClick(entry.cmdGebuEdit, Qt::LeftButton);
        QVERIFY(entry.calGebu->isVisible());
        QVERIFY(settled(entry));
        // grab() draws the dialog with its child widgets, so the picker is in the picture only
        // because it is a child and not a window of its own.
        QVERIFY(entry.grab().save(ShotPath(QStringLiteral("vcf_entry_picker.png"))));

        frmVorwahl prefixes;
        prefixes.Form_Present(QStringLiteral("00,49,0,30"));
        prefixes.resize(760, 420);
        prefixes.show();
        QVERIFY(settled(prefixes));
        QVERIFY(prefixes.grab().save(ShotPath(QStringLiteral("vcf_prefixes.png"))));
    }
};

QTEST_MAIN(TestVcfShots)
#include "test_vcf_shots.moc"
