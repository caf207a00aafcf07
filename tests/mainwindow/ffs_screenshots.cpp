// Pictures of the file-system page for a person to look at, taken from the page alone
// against the in-process simulated handset: the page with the gauge normal and low, the
// preview window, and the upload dialog with its panel.
//
// usage: ffs_screenshots <output folder>

#include "clsmmc.h"
#include "controls/mdlkonverter_windows.h"
#include "filedialogs.h"
#include "fixtures/sinks.h"
#include "fixtures/testclock.h"
#include "frmmmc_view.h"
#include "frmmmcopencontrols.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "obexserver.h"
#include "pages/pageffs.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "startup/startup.h"
#include "timebase.h"
#include "widgetbackends.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Ends the program with status 1, so callers need no return path after it.
[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "ffs_screenshots: %s\n", qPrintable(why));
    std::exit(1);
}

// Pending events are handled first, so that layout and text changes still queued appear in the
// picture. The path is printed only once the file is written.
void shoot(QWidget* w, const QString& path) {
    QApplication::processEvents();
    if (!w->grab().save(path))
        fail("cannot write " + path);
    std::printf("%s\n", qPrintable(path));
}

// Installs a simulated handset as the program's link for as long as it lives. The destructor
// withdraws the port before the members go, and these are destroyed port first, then handset, then
// server, each before what it points to.
struct Handset {
    ObexServer server;
    std::unique_ptr<SimHandset> handset;
    std::unique_ptr<SimPort> port;
    explicit Handset(int phoneType, ObexSimConfig oc = {}) : server(oc) {
        server.addDemoContent();
        SimConfig sc;
        sc.phoneType = phoneType;
        handset = std::make_unique<SimHandset>(sc);
        handset->setDataPeer(&server);
        port = std::make_unique<SimPort>(*handset);
        port->Configure(QStringLiteral("115200,N,8,1"));
        port->Open(QStringLiteral("sim"));
        setEComm(port.get());
    }
    ~Handset() { setEComm(nullptr); }
};

// Brings the page online and lists the root, then the given folder. The session stays open on
// return although the link operation ends here, so the caller takes a new one to go offline.
void showPage(PageFFS& page, clsMmc& mmc, const QString& folder) {
    page.resize(640, 420);
    page.show();
    // As the page's own entry step does: the session and listing are one operation.
    LinkOperation op;
    if (!onlineWith(mmc, page.staPanel(), page.progressBar()))
        fail("no session");
    page.FFSMemAct();
    page.FfsListRefresh();
    // CdFolder alone does not update the list, hence the second refresh. If the folder cannot be
    // entered, the root listing stays.
    if (!folder.isEmpty() && mmc.CdFolder(folder))
        page.FfsListRefresh();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallWidgetBackends();
    QTranslator qtTexts; // the upload dialog as Korvo shows it
    // The translator is a local of main and so lives as long as the application uses it.
    if (LoadQtGermanTexts(qtTexts))
        QApplication::installTranslator(&qtTexts);
    if (argc < 2)
        fail("usage: ffs_screenshots <output folder>");
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.path();
    Sy.Paths.Exe = QCoreApplication::applicationDirPath();
    Sy.ComSettings = QStringLiteral("115200,N,8,1");
    QDir(dir.path()).mkpath(QStringLiteral("config/temp"));
    const TestClock clock;
    MsgBox::Scripted boxes;

    {
        // Set to the same type as the simulated handset, and before the page is built.
        Sy.PhoneType = 12;
        Handset h(12);
        clsMmc mmc;
        PageFFS page(&mmc);
        page.connectMmcEvents();
        showPage(page, mmc, QStringLiteral("Pictures"));
        shoot(&page, out + QStringLiteral("/ffs_page.png"));

        // The preview of a picture fetched by a double-click.
        for (int i = 0; i < page.lvwFFs->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = page.lvwFFs->topLevelItem(i);
            if (r->text(0) == QLatin1String("Garten.jpg")) {
                page.lvwFFs->setCurrentItem(r);
                r->setSelected(true);
            }
        }
        page.lvwFFs_DblClick();
        // A picture missing from the list ends here too, because the double-click then has no such
        // row to open.
        if (!frmMmc_View::isLoaded())
            fail("no preview");
        shoot(&frmMmc_View::instance(), out + QStringLiteral("/ffs_preview.png"));
        frmMmc_View::unload();

        // The real upload dialog with its panel, a picture selected, then cancelled.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(qRgb(60, 140, 220));
        const QString pc = dir.filePath(QStringLiteral("Bilder"));
        QDir().mkpath(pc);
        picture.save(pc + QStringLiteral("/Urlaub.jpg"));
        // FfsUpload blocks in the dialog's own event loop, so the dialog is driven by timers
        // started beforehand. Being a std::function lets the lambda name itself to try again; it
        // is captured by reference and must outlive the upload call.
        std::function<void()> drive = [&] {
            QFileDialog* dlg = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    dlg = d;
            // Not open yet: look again in 100 ms.
            if (!dlg) {
                QTimer::singleShot(100, drive);
                return;
            }
            dlg->selectFile(pc + QStringLiteral("/Urlaub.jpg"));
            // The selection event as the dialog delivers it once its folder model is filled.
            if (auto* panel = dlg->findChild<frmMmcOpenControls*>())
                panel->dsCmDlg_SelChange(pc + QStringLiteral("/Urlaub.jpg"),
                                         {QStringLiteral("Urlaub.jpg")});
            // The delay gives the panel time to draw its preview. The dialog is the timer's
            // context, so nothing runs if it is closed earlier.
            QTimer::singleShot(400, dlg, [dlg, &out] {
                shoot(dlg, out + QStringLiteral("/ffs_upload_dialog.png"));
                // Cancelling ends the dialog's loop and lets FfsUpload return without a file.
                static_cast<QDialog*>(dlg)->reject();
            });
        };
        QTimer::singleShot(100, drive);
        FileDialogs::setInstance(nullptr);
        // Makes the dialog start in the folder that holds the picture.
        SetLastInitDir(QStringLiteral("frmPB"), QStringLiteral("dsCmDlg"), pc);
        page.FfsUpload(false);
        {
            LinkOperation op;
            // Done while the handset is still installed, as it is withdrawn at the end of the
            // block.
            mmc.Offline();
        }
    }
    {
        Sy.PhoneType = 9;
        ObexSimConfig oc;
        // A fixed small amount of free memory brings the gauge into its low state.
        oc.ffs.fixedFree = 30000;
        Handset h(9, oc);
        // Queued before showPage, whose memory reading raises the message.
        boxes.answer(MsgBox::Result::Ok); // the gauge's warning
        clsMmc mmc;
        PageFFS page(&mmc);
        page.connectMmcEvents();
        showPage(page, mmc, QStringLiteral("Sounds"));
        shoot(&page, out + QStringLiteral("/ffs_page_low.png"));
        {
            LinkOperation op;
            mmc.Offline();
        }
    }
    // The registry file lies in the temporary folder, so it is let go before that folder is
    // removed.
    RegistryStore::setFileForTests(QString());
    return 0;
}
