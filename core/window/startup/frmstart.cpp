/*
 * Shows the splash window, starts the handset search from a timer and closes the window when the
 * search returns. LoadStartWindow replaces a loaded window, runs Form_Load and acts on its result;
 * the timer tick then calls SearchPhone. The search reaches the window through the sinks handed
 * out by the screen hook, so InstallStartWindowHooks must run before that hook is used. g_instance
 * names the current window, and an unloaded one can live on for a while after it has lost that
 * place.
 */
#include "frmstart.h"

#include "controls/accessiblenames.h"
#include "controls/keyboardreach.h"
#include "controls/mdlformresize.h"
#include "link/mdlsearch.h"
#include "settings/frmeinstellungen.h"
#include "settings/sy.h"
#include "startup/startup.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <cmath>

namespace {

frmStart* g_instance = nullptr;

// The splash picture: the program's name above a light band that carries the status lines.
QPixmap splashPicture() {
    const QSize size(480, 300);
    const int band = 190;
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, band);
    sky.setColorAt(0, QColor(0x17, 0x33, 0x5c));
    sky.setColorAt(1, QColor(0x2f, 0x6a, 0xa8));
    p.fillRect(QRect(0, 0, size.width(), band), sky);
    p.fillRect(QRect(0, band, size.width(), size.height() - band), QColor(0xf2, 0xf5, 0xf9));
    p.fillRect(QRect(0, band - 2, size.width(), 2), QColor(0xe0, 0x8a, 0x1e));

    // A cordless handset, drawn rather than shipped as a picture.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xee, 0xf5));
    p.drawRoundedRect(QRectF(370, 26, 64, 140), 14, 14);
    p.setBrush(QColor(0x9f, 0xd3, 0x8a));
    p.drawRoundedRect(QRectF(380, 42, 44, 34), 4, 4);
    p.setBrush(QColor(0x5a, 0x6b, 0x80));
    // Twelve keys in four rows of three. The last one starts at x 384 + 2 * 14 = 412 and y 88 + 3
    // * 16 = 136, so with its 8 pixels it stays inside the body, which ends at x 434 and y 166.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawEllipse(QRectF(384 + col * 14, 88 + row * 16, 8, 8));

    p.setPen(Qt::white);
    QFont title;
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(28, 36, 330, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(kAppName));
    QFont subtitle;
    subtitle.setPixelSize(15);
    p.setFont(subtitle);
    p.drawText(QRect(30, 108, 330, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Gigaset Telefon Verwaltung"));
    subtitle.setPixelSize(12);
    p.setFont(subtitle);
    p.setPen(QColor(0xc8, 0xd8, 0xec));
    p.drawText(QRect(30, 140, 330, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version %1 vom %2")
                   .arg(QLatin1String(kPrgVersion), QLatin1String(kBuildDate)));
    return pixmap;
}

} // namespace

frmStart::frmStart(QWidget* parent) : QWidget(parent) {
    AnnounceAsWindow(this);
    setObjectName(QStringLiteral("frmStart"));
    setWindowTitle(
        QStringLiteral("%1 Version %2 vom %3")
            .arg(QLatin1String(kAppName), QLatin1String(kPrgVersion), QLatin1String(kBuildDate)));

    picPreload = new QLabel(this);
    picPreload->setPixmap(splashPicture());
    picPreload->setVisible(false);
    lblStatusPre = new QLabel(QStringLiteral("Status:"), this);
    lblStatus = new QLabel(QStringLiteral("Status"), this);
    // Plain text keeps the label from interpreting status text that looks like markup as rich
    // text.
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblEsc = new QLabel(QStringLiteral("Suche abbrechen - hier klicken"), this);
    lblEsc->setCursor(Qt::PointingHandCursor);
    QFont linkFont = lblEsc->font();
    linkFont.setUnderline(true);
    lblEsc->setFont(linkFont);
    // A QLabel has no click signal, so the event filter catches the mouse; the keyboard route
    // below ends in the same lblEsc_Click.
    lblEsc->installEventFilter(this);
    ReachByKeyboard(lblEsc, [this] { lblEsc_Click(); });
    progbarStart = new QProgressBar(this);
    progbarStart->setTextVisible(false);
    // Needs the picture and all the labels and the bar above, since it reads the one and positions
    // the others.
    LayoutOnSplash();

    tmrStart = new timebase::Timer(this);
    tmrStart->setDelay(0.1);
    connect(tmrStart, &timebase::Timer::timeout, this, &frmStart::tmrStart_Timer);
}

// Deletion is deferred, so a newer window may already be registered when this one dies; its entry
// must not be cleared.
frmStart::~frmStart() {
    if (g_instance == this)
        g_instance = nullptr;
}

frmStart& frmStart::instance() {
    if (!g_instance)
        g_instance = new frmStart;
    return *g_instance;
}

void InstallStartWindowHooks() {
    SearchHooks& hooks = searchHooks();
    // Each call looks up the current window, creating one if none is loaded, and binds the sinks
    // to its controls. The returned screen points into that window, so it must not be used after
    // the window is deleted.
    hooks.screen = [] {
        frmStart& start = frmStart::instance();
        start.statusSink.setLabel(start.lblStatus);
        start.barSink.setBar(start.progbarStart);
        return SearchScreen{
            {&start.statusSink, &start.barSink, &start.timerHold, &start.escCancel}};
    };
    hooks.closeScreen = [] { frmStart::unload(); };
    hooks.loadSettings = [] { LoadSettings(); };
    hooks.openSettingsDialog = [] {
        frmEinstellungen& dialog = frmEinstellungen::instance();
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
    };
    settingsDialogHooks().loadStartWindow = [] { LoadStartWindow(); };
}

// Acts in one direction: busy stops the timer, but the end of busy does not restart it. Only
// startSearchTimer does that.
void frmStart::TimerHold::setBusy(bool busy) {
    if (busy)
        window.tmrStart->stop();
}

bool frmStart::isLoaded() {
    return g_instance != nullptr;
}

void frmStart::unload() {
    frmStart* form = g_instance;
    if (!form)
        return;
    // Cleared before close(), so that code running during the close already sees no loaded window
    // and instance() builds a new one instead of returning this one.
    g_instance = nullptr;
    // Until the deferred deletion the timer still exists; a late tick would start a search from a
    // discarded window.
    form->tmrStart->stop();
    form->close();
    // The window may be unloading itself from one of its own handlers.
    form->deleteLater();
}

// Form_Load runs while the new window is still hidden. It is shown here only once the search timer
// is set; after SettingsShown it stays loaded without being shown here, and the two remaining
// results unload it and end the program.
StartResult LoadStartWindow() {
    frmStart::unload();
    frmStart& start = frmStart::instance();
    const StartResult result = start.Form_Load();
    switch (result) {
    case StartResult::SearchStarted:
        start.show();
        break;
    case StartResult::SettingsShown:
        break;
    case StartResult::Ended:
    case StartResult::Failed:
        frmStart::unload();
        EndProgram();
        break;
    }
    return result;
}

void frmStart::hideForSettings() {
    hide();
}

void frmStart::resetCancel() {
    blnEsc = false;
}

void frmStart::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

void frmStart::startSearchTimer() {
    tmrStart->start();
}

StartResult frmStart::Form_Load() {
    return StartupFormLoad(*this);
}

// Stacks the controls upwards from the bottom edge. With the 300 pixel high picture the bar starts
// at 300 - 14 - 2 = 284 and the cancel label at 284 - 28 = 256; a line height of 18 then puts the
// status at 220 and its heading at 202, just inside the light band that begins at 190.
void frmStart::LayoutOnSplash() {
    const QPixmap splash = picPreload->pixmap();
    SetFormClientSize(this, splash.width(), splash.height());
    setFixedSize(splash.size());
    const int innerWidth = splash.width();
    const int innerHeight = splash.height();
    const int lineHeight = fontMetrics().height() + 2;
    const int barHeight = 14;
    const int left = 12;

    lblStatusPre->resize(innerWidth - left - 4, lineHeight);
    // Room for two lines: the LF candidate names the models in a second one.
    lblStatus->resize(innerWidth - left - 4, 2 * lineHeight);
    lblEsc->adjustSize();

    const int barTop = innerHeight - barHeight - 2;
    const int barLeft = 2;
    // For a width of 480 this gives 480 - 3.6 = 476.4, rounded to 476, which leaves 2 pixels free
    // on either side.
    progbarStart->setGeometry(barLeft, barTop,
                              static_cast<int>(std::lround(innerWidth - 1.8 * barLeft)), barHeight);
    lblEsc->move(left, barTop - 2 * barHeight);
    lblStatus->move(left, lblEsc->y() - lblStatus->height());
    lblStatusPre->move(left, lblStatus->y() - lblStatusPre->height());
    for (QWidget* w : {static_cast<QWidget*>(lblStatus), static_cast<QWidget*>(lblStatusPre),
                       static_cast<QWidget*>(lblEsc), static_cast<QWidget*>(progbarStart)})
        w->raise();

    QPalette pal = palette();
    // The picture is painted as the window's background brush. A brush repeats its pixmap, so the
    // fixed size set above, equal to the picture, is what keeps it from tiling.
    pal.setBrush(QPalette::Window, QBrush(splash));
    pal.setColor(QPalette::WindowText, QColor(0x1a, 0x24, 0x33));
    setPalette(pal);
    setAutoFillBackground(true);
    update();
}

// Only raises the flag. The search reads it through escCancel and stops when it next checks, not
// at the moment of the click.
void frmStart::lblEsc_Click() {
    blnEsc = true;
}

void frmStart::tmrStart_Timer() {
    // Stopped first, so the tick is used once and cannot start a second search while this one
    // runs.
    tmrStart->stop();
    SearchPhone();
    // The search can close this window through the closeScreen hook, and a new one may have been
    // loaded since. Without the comparison that new window would be unloaded.
    if (g_instance == this)
        unload();
}

bool frmStart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblEsc && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblEsc_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
