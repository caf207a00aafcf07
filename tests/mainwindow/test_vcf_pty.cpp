// The vCard page end to end: the real serial port on a pseudo-terminal against the simulator
// program; refresh, new, edit and delete, then obexcli reads the phone book back.

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "clsmmc.h"
#include "fixtures/testclock.h"
#include "frmvcfneu.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "pages/pagevcf.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "timebase.h"

namespace {

// Cuts the text into one string per card, in the order they occur. Each piece starts at
// BEGIN:VCARD and stops just before END:VCARD, so the line breaks inside a card are kept. The
// search for the next card resumes one character past the start of END:VCARD, and text without a
// BEGIN:VCARD gives an empty list.
QStringList cardsOf(const QString& text) {
    QStringList cards;
    qsizetype from = 0;
    for (;;) {
        const qsizetype b = text.indexOf(QLatin1String("BEGIN:VCARD"), from);
        if (b < 0)
            return cards;
        const qsizetype e = text.indexOf(QLatin1String("END:VCARD"), b);
        cards << text.mid(b, e - b);
        from = e + 1;
    }
}

} // namespace

// The slot runs once per data row, each time with a fresh simulator process and storage folder.
// The page changes the simulator's phone book over the pseudo-terminal, then releases the port,
// and obexcli opens the same path, so the final checks see what the simulator stored and not what
// the page remembers.
class TestVcfPty : public QObject {
    Q_OBJECT
private slots:
    // The two types lie on either side of the phoneType >= 11 test below, so blnTxLfTermina is
    // false for 5 and true for 12.
    void refreshNewEditDelete_data() {
        QTest::addColumn<int>("phoneType");
        QTest::newRow("type 5") << 5;
        QTest::newRow("type 12") << 12;
    }
    void refreshNewEditDelete() {
        QFETCH(int, phoneType);
        QTemporaryDir dir;
        timebase::setScale(kCrossProcessScale);
        // Sy is global, so it is replaced whole before its fields are set; otherwise values from
        // the previous row would carry over.
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.path();
        Sy.PhoneType = phoneType;
        Sy.blnTxLfTermina = phoneType >= 11;
        Sy.ComSettings = QStringLiteral("115200,N,8,1");
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));

        QProcess sim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        crossProcessTime(env);
        // The environment has to be in place before start(), as a running process no longer takes
        // it up.
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(KORVO_BINARY_DIR "/bin/handsetsim"),
                  {QStringLiteral("--pty"), QStringLiteral("--phone-type"),
                   QString::number(phoneType), QStringLiteral("--empty")});
        QVERIFY(sim.waitForStarted(10000));
        // The simulator's first output line is the device path. One readyRead may bring only part
        // of it, so the loop waits until a whole line is buffered.
        while (!sim.canReadLine())
            QVERIFY(sim.waitForReadyRead(10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));

        setEComm(nullptr);
        QVERIFY(eComm().Configure(Sy.ComSettings));
        QVERIFY(eComm().Open(path));
        MsgBox::Scripted boxes;
        {
            // Declared before the main widget, so it is destroyed after it: the page, a child of
            // main, holds a pointer to this object.
            clsMmc mmc;
            mmc.setUtf8ContactsSource([] { return false; });
            QWidget main;
            auto* page = new PageVCF(&main);
            auto* sta = new QLabel(&main);
            auto* prg = new QProgressBar(&main);
            page->setMmc(&mmc);
            page->setMainWindow(&main);
            page->setStatusPanel(sta);
            page->setProgressBar(prg);
            main.show();

            page->activated();
            QVERIFY(page->blnTBEverRead);
            // The simulator was started with --empty, so there are no rows yet. The owner's card,
            // which obexcli finds at the end, is not counted here.
            QCOMPARE(page->lvwVCF->topLevelItemCount(), 0);
            QCOMPARE(page->title(), QStringLiteral("Telefonbuch - 500 Speicherplätze, 0 belegt"));

            // Only installs the callback that fills in and saves the dialog; nothing is entered
            // until newEntry() or editEntry() runs. The inner lambda copies the three strings,
            // because the references it gets would dangle by then.
            const auto enter = [&](const QString& last, const QString& first,
                                   const QString& number) {
                page->showEntryDialog = [=](frmVCFneu& d) {
                    d.txtNachName->setText(last);
                    d.txtVorname->setText(first);
                    d.txtTelHandy->setText(number);
                    d.cmdSpeichern->click();
                };
            };
            enter(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("0171"));
            page->newEntry();
            QVERIFY(page->pblnVCFneuSuccess);
            enter(QStringLiteral("Becker"), QStringLiteral("Anna"), QStringLiteral("0172"));
            page->newEntry();
            QVERIFY(page->pblnVCFneuSuccess);
            QCOMPARE(page->lblVCFbelegt->text(), QStringLiteral("2"));

            // Row 0 has to be Meier's. The edit overwrites the name, so if it hit Becker's row the
            // search for Becker below would come back empty.
            page->lvwVCF->topLevelItem(0)->setSelected(true);
            page->lvwVCF->setCurrentItem(page->lvwVCF->topLevelItem(0));
            enter(QStringLiteral("Meier"), QStringLiteral("Hänschen"), QStringLiteral("0171"));
            page->editEntry();
            QVERIFY(page->pblnVCFneuSuccess);

            // Drops the selection left from the edit, so that Becker is the one row marked for
            // deletion.
            page->lvwVCF->clearSelection();
            QTreeWidgetItem* becker =
                page->lvwVCF->findItems(QStringLiteral("Becker"), Qt::MatchExactly).first();
            becker->setSelected(true);
            // The answer is queued first, since the question comes up inside deleteEntries().
            boxes.answer(MsgBox::Result::Yes);
            page->deleteEntries();
            QCOMPARE(page->lvwVCF->topLevelItemCount(), 1);
            QCOMPARE(page->lblVCFbelegt->text(), QStringLiteral("1"));

            // Reads the phone book again, so the edited first name must come from the simulator.
            page->refresh();
            QCOMPARE(page->lvwVCF->topLevelItemCount(), 1);
            QCOMPARE(page->lvwVCF->topLevelItem(0)->text(VcfVorname), QStringLiteral("Hänschen"));
            QVERIFY(boxes.texts().filter(QStringLiteral("Fehler")).isEmpty());
            // Frees the device before obexcli opens the same path.
            CloseComPort();
        }

        QProcess cli;
        cli.start(QStringLiteral(KORVO_BINARY_DIR "/bin/obexcli"),
                  {QStringLiteral("--port"), path, QStringLiteral("--phone-type"),
                   QString::number(phoneType), QStringLiteral("--storage"),
                   dir.filePath(QStringLiteral("cli")), QStringLiteral("pb-read")});
        QVERIFY(cli.waitForFinished(120000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QCOMPARE(cli.exitCode(), 0);
        const QStringList cards = cardsOf(out);
        QCOMPARE(cards.size(), 2); // the owner's card and the one entry left
        // The owner's card comes first and is told apart by having no X-IRMC-LUID.
        QVERIFY(!cards[0].contains(QLatin1String("X-IRMC-LUID")));
        QVERIFY2(cards[1].contains(QStringLiteral("N:Meier;Hänschen\r\n")) ||
                     cards[1].contains(QStringLiteral("N:Meier;Hänschen\n")),
                 qPrintable(cards[1]));
        QVERIFY(cards[1].contains(QLatin1String("TEL;CELL:0171")));

        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        // Exit code 3 is the one that fails the test; the simulator's error output becomes the
        // message.
        QVERIFY2(sim.exitCode() != 3, sim.readAllStandardError().constData());
        // Both settings are process-wide, and the registry file lies in the temporary folder that
        // is removed when this function returns.
        RegistryStore::setFileForTests(QString());
        timebase::setScale(1.0);
    }
};

QTEST_MAIN(TestVcfPty)
#include "test_vcf_pty.moc"
