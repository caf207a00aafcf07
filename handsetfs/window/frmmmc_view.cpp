/*
 * Shows one file at a time in a window with three stacked pages, for pictures, text and sound, and
 * copies that file to a folder the user picks. Form_Present chooses the page by the ending of the
 * path and keeps the path in m_presented, which playback, saving and the 1:1 button then work
 * from. Closing only hides and resets the window: an empty m_presented makes the next Form_Present
 * with mode 0 show it again. m_layoutReady tells resizeEvent whether a size change comes from the
 * user or from the window's own layout work.
 */
#include "frmmmc_view.h"

#include "controls/accessiblenames.h"
#include "controls/iconbutton.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/mdlpanelcontrol.h"
#include "filedialogs.h"
#include "msgbox.h"
#include "settings/frmeinstellungen.h"
#include "text/cp1252.h"
#include "text/mdlkonverter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Created on the first call of instance() and kept until unload() or the destructor clears it.
frmMmc_View* g_instance = nullptr;

// The designed minimum, 4110 x 3420 twips.
constexpr int kMinW = 4110 / kTwipsPerPixel;
constexpr int kMinH = 3420 / kTwipsPerPixel;

// The last four characters in capitals, dot included: "tmp/a.jpg" gives ".JPG". A four-letter
// ending such as ".jpeg" gives "JPEG" and so matches none of the types below.
QString ending(const QString& path) {
    return path.right(4).toUpper();
}

bool isPicture(const QString& e) {
    return e == QLatin1String(".BMP") || e == QLatin1String(".GIF") || e == QLatin1String(".JPG") ||
           e == QLatin1String(".PNG");
}
bool isSound(const QString& e) {
    return e == QLatin1String(".WAV") || e == QLatin1String(".MID") || e == QLatin1String(".MP3");
}

} // namespace

frmMmc_View& frmMmc_View::instance() {
    if (!g_instance)
        g_instance = new frmMmc_View;
    return *g_instance;
}

bool frmMmc_View::isLoaded() {
    return g_instance != nullptr;
}

// The pointer is cleared before closing, so code that runs during close() already sees isLoaded()
// as false. Closing comes before deleting so that closeEvent can store the position and stop the
// sound.
void frmMmc_View::unload() {
    frmMmc_View* v = g_instance;
    g_instance = nullptr;
    if (v) {
        v->close();
        delete v;
    }
}

frmMmc_View::frmMmc_View(QWidget* parent) : QWidget(parent, Qt::Window) {
    AnnounceAsWindow(this);
    setObjectName(QStringLiteral("frmMmc_View"));
    setWindowTitle(QStringLiteral("Korvo - Dateivorschau"));
    // The status texts must fit beside the progress panel in the font of this desktop.
    setMinimumSize(qMax(kMinW, fontMetrics().horizontalAdvance(QStringLiteral(
                                   "1:1 nicht möglich - verkleinerter Darstellung")) +
                                   160),
                   kMinH);
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    txtFile = new QLineEdit(this);
    txtFile->setObjectName(QStringLiteral("txtFile"));
    txtFile->setReadOnly(true);
    NameAfter(txtFile, QStringLiteral("Datei"));
    cmdSave =
        IconButton(this, QStringLiteral("cmdSave"),
                   QStringLiteral("Datei auf Festplatte Speichern"), QStyle::SP_DialogSaveButton);
    cmdBmp1zu1 = new QToolButton(this);
    cmdBmp1zu1->setObjectName(QStringLiteral("cmdBmp1zu1"));
    cmdBmp1zu1->setText(QStringLiteral("1:1"));
    cmdBmp1zu1->setToolTip(QStringLiteral("Bild in Originalgröße darstellen"));
    top->addWidget(txtFile, 1);
    top->addWidget(cmdBmp1zu1);
    top->addWidget(cmdSave);
    outer->addLayout(top);

    frames = new QStackedWidget(this);
    fraBmp = new QGroupBox(QStringLiteral("Vorschau"), frames);
    fraBmp->setObjectName(QStringLiteral("fraBmp"));
    imgBmp = new QLabel(fraBmp);
    imgBmp->setObjectName(QStringLiteral("imgBmp"));
    imgBmp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A QLabel has no double-click signal, so the window watches the label's events in
    // eventFilter.
    imgBmp->installEventFilter(this);
    (new QVBoxLayout(fraBmp))->addWidget(imgBmp, 1);

    fraText = new QGroupBox(QStringLiteral("Text"), frames);
    fraText->setObjectName(QStringLiteral("fraText"));
    txtText = new QPlainTextEdit(fraText);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setReadOnly(true);
    (new QVBoxLayout(fraText))->addWidget(txtText);

    fraAudio = new QGroupBox(QStringLiteral("Wiedergabe über Soundkarte"), frames);
    fraAudio->setObjectName(QStringLiteral("fraAudio"));
    auto* audio = new QGridLayout(fraAudio);
    cmdSndStart = IconButton(fraAudio, QStringLiteral("cmdSndStart"),
                             QStringLiteral("Wiedergabe starten"), QStyle::SP_MediaPlay);
    cmdSndStop = IconButton(fraAudio, QStringLiteral("cmdSndStop"),
                            QStringLiteral("Wiedergabe beenden"), QStyle::SP_MediaStop);
    // Hidden until MciPlay reports a failure; the general hint about Midi files below it stays
    // visible.
    lblMidiPlaybackErr =
        new QLabel(QStringLiteral("Korvo kann die Datei nicht abspielen. Im "
                                  "Telefon kann sie evtl. trotzdem funktionieren."),
                   fraAudio);
    lblMidiPlaybackErr->setObjectName(QStringLiteral("lblMidiPlaybackErr"));
    lblMidiPlaybackErr->setWordWrap(true);
    lblMidiPlaybackErr->hide();
    lblOnfraAudio = new QLabel(QStringLiteral("Hinweis: Das Gigaset verwendet ein spezielles Midi "
                                              "Format. Nicht alle Dateien lassen sich auf dem PC "
                                              "abspielen."),
                               fraAudio);
    lblOnfraAudio->setObjectName(QStringLiteral("lblOnfraAudio"));
    lblOnfraAudio->setWordWrap(true);
    audio->addWidget(cmdSndStart, 0, 0);
    audio->addWidget(cmdSndStop, 0, 1);
    audio->addWidget(lblMidiPlaybackErr, 1, 0, 1, 3);
    audio->addWidget(lblOnfraAudio, 2, 0, 1, 3);
    audio->setColumnStretch(2, 1);
    audio->setRowStretch(3, 1);

    frames->addWidget(fraBmp);
    frames->addWidget(fraText);
    frames->addWidget(fraAudio);
    outer->addWidget(frames, 1);

    sta = new QStatusBar(this);
    sta->setObjectName(QStringLiteral("sta"));
    sta->setSizeGripEnabled(false);
    staPanel = AddStatusPanel(sta, QStringLiteral("sta"));
    AddStatusPanel(sta, QStringLiteral("prg"), 120);
    prg = new QProgressBar(this);
    prg->setObjectName(QStringLiteral("prg"));
    prg->hide();
    outer->addWidget(sta);

    mnuSave = new QMenu(this);
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    mnuSave->addAction(QStringLiteral("Textmodul im Handy &überschreiben"));
    mnuSave->addAction(QStringLiteral("Als &neues Textmodul im Handy speichern"));
    mnuSave->addSeparator();
    mnuSave->addAction(QStringLiteral("&abbrechen"));

    // Starts a sound shortly after it was presented, through the same slot as the start button.
    tmrMidiPlayAutoStart = new timebase::Timer(this);
    tmrMidiPlayAutoStart->setObjectName(QStringLiteral("tmrMidiPlayAutoStart"));
    tmrMidiPlayAutoStart->setDelay(0.05);
    connect(tmrMidiPlayAutoStart, &timebase::Timer::timeout, this, &frmMmc_View::cmdSndStart_Click);
    connect(cmdSndStart, &QToolButton::clicked, this, &frmMmc_View::cmdSndStart_Click);
    connect(cmdSndStop, &QToolButton::clicked, this, &frmMmc_View::cmdSndStop_Click);
    connect(cmdBmp1zu1, &QToolButton::clicked, this, &frmMmc_View::cmdBmp1zu1_Click);
    connect(cmdSave, &QToolButton::clicked, this, &frmMmc_View::cmdSave_Click);

    try {
        SetPanelControl(prg, sta, QStringLiteral("prg"), false);
    } catch (const PanelError&) {
        // The panel was just added; a failure leaves the bar hidden, nothing more.
    }
    RestoreFormPosition(this, false, false);
}

// m_pixmap is a plain pointer owned here, while the widgets are freed by their Qt parent. The
// instance pointer is cleared only when it means this object, so deleting a separately built view
// leaves the shared one alone.
frmMmc_View::~frmMmc_View() {
    delete m_pixmap;
    if (g_instance == this)
        g_instance = nullptr;
}

bool frmMmc_View::IsSupported(const QString& path) {
    if (path.size() < 4)
        return false;
    const QString e = ending(path);
    return isPicture(e) || isSound(e) || e == QLatin1String(".TXT");
}

// Plain text format keeps Qt from reading markup into a status text.
void frmMmc_View::setStatus(const QString& text) {
    staPanel->setTextFormat(Qt::PlainText);
    staPanel->setText(text);
}

QString frmMmc_View::statusText() const {
    return staPanel->text();
}

QSize frmMmc_View::pictureSize() const {
    return m_shown;
}

// Presents a file, also when the window is already open with another one. The path decides the
// type and is what gets loaded; shownName only fills the file name field. A mode other than 0
// prepares the content without showing the window.
void frmMmc_View::Form_Present(const QString& path, const QString& shownName, int16_t mode) {
    cmdBmp1zu1->setEnabled(false);
    // A minimized or maximized window is put back to normal first, as the sizes set below are
    // meant for a normal window.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    resize(minimumWidth(), kMinH);
    // m_presented is empty only before the first presentation and after closing. It is tested
    // before the new path is stored; the other way round the window would never be shown.
    if (m_presented.isEmpty() && mode == 0)
        show();
    m_presented = path;
    txtFile->setText(shownName);
    const QString e = ending(path);
    const auto failed = [this, &path] {
        MsgBox::show(QStringLiteral("Beim Anzeigen der Datei ") + path +
                         QStringLiteral(" ist ein Fehler aufgetreten. Bitte wiederholen Sie die "
                                        "letzte Aktion."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Critical, QStringLiteral("Korvo"));
    };
    if (isPicture(e)) {
        cmdBmp1zu1->setEnabled(true);
        imgBmp->clear();
        frames->setCurrentWidget(fraBmp);
        QImageReader reader(path);
        // Applies the orientation stored in the picture, so that a photo taken upright is also
        // measured upright in presentPicture.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // A picture that cannot be decoded ends the call here, before the window is raised or its
        // position saved.
        if (image.isNull()) {
            failed();
            return;
        }
        // The old pixmap is replaced only once the new picture has been decoded. presentPicture
        // reads the new one, so it must come after this.
        delete m_pixmap;
        m_pixmap = new QPixmap(QPixmap::fromImage(image));
        presentPicture();
        ScaleForm4BMP();
        m_layoutReady = true;
    } else if (isSound(e)) {
        frames->setCurrentWidget(fraAudio);
        repaint();
        setStatus(QStringLiteral("Bitte warten..."));
        setStatus(QString());
        m_layoutReady = true;
        // Playback is left to the timer, so this call returns and the window can be drawn before
        // the sound begins.
        tmrMidiPlayAutoStart->start();
    } else if (e == QLatin1String(".TXT")) {
        frames->setCurrentWidget(fraText);
        txtText->setPlainText(shownName);
        QFile f(path);
        if (FileExists(path) && f.open(QIODevice::ReadOnly)) {
            txtText->setPlainText(cp1252::fromUtf8OrCp1252(f.readAll()));
            // The first menu entry, overwriting the text module, is available only when the file
            // could be opened.
            mnuSave->actions().at(0)->setEnabled(true);
        } else {
            mnuSave->actions().at(0)->setEnabled(false);
            txtText->clear();
        }
        m_layoutReady = true;
    } else {
        failed();
    }
    raise();
    activateWindow();
    // The first presentation since opening does not store the position; later ones in the same
    // open window do.
    if (m_presentedBefore)
        SaveFormPosition(this);
    m_presentedBefore = true;
}

// Fits the picture to the screen and the window to the picture. The smaller of the two ratios
// counts, so both sides fit. With 1884 x 960 usable pixels a 128 x 160 picture gives min(14.7,
// 6.0) = 6 and is shown unscaled. One of 4000 x 3000 gives min(0.471, 0.32) = 0.32, times 0.96 is
// 0.3072, and is shown as 1228 x 921. m_pixmap must be set.
void frmMmc_View::presentPicture() {
    const QSize pic = m_pixmap->size();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen a size of 1024 x 768 is assumed. The two reserves below are the space
    // that window frame, file name row, margins and status bar take from the picture.
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const int topReserve = 3 * sta->sizeHint().height() + frames->geometry().top() + 20;
    const int leftReserve = 4 * qMax(9, layout()->contentsMargins().left());
    // qMax keeps a width or height of zero from becoming a division by zero.
    const double fx = double(screenSize.width() - leftReserve) / qMax(1, pic.width());
    const double fy = double(screenSize.height() - topReserve) / qMax(1, pic.height());
    float factor = float(fx < fy ? fx : fy);
    // Resize events arriving while this is false are ignored; otherwise the window's own resize
    // would count as one by the user and replace the status text.
    m_layoutReady = false;
    // Pictures are never enlarged. A factor of exactly 1 already takes the shrinking branch.
    if (factor > 1.0f) {
        m_shown = pic;
        imgBmp->setPixmap(*m_pixmap);
        int w = minimumWidth(), h = kMinH;
        if (pic.height() > kMinH)
            h = pic.height() + topReserve;
        if (pic.width() > w)
            w = pic.width() + leftReserve;
        resize(w, h);
        m_layoutReady = true;
        setStatus(QStringLiteral("Anzeige in originaler Größe"));
    } else {
        factor *= 0.96f;
        // At least one pixel remains on each side: a picture of 10000 x 1 would otherwise end with
        // a height of 0.
        m_shown = QSize(qMax(1, int(pic.width() * factor)), qMax(1, int(pic.height() * factor)));
        imgBmp->setPixmap(
            m_pixmap->scaled(m_shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        resize(m_shown.width() + leftReserve, m_shown.height() + topReserve);
        setStatus(QStringLiteral("1:1 nicht möglich - verkleinerter Darstellung um Faktor ") +
                  QLocale().toString(factor, 'g', 7));
        // The shrunk picture nearly fills the screen, so the window starts in the top left corner
        // to stay visible as a whole.
        move(0, 0);
    }
}

void frmMmc_View::ScaleForm4BMP() {
    // The frames share one stacked area, so they always have one size.
}

// Loads and fits the same file again, which drops any stretching by the user. The window is not
// shown anew, since m_presented is still set.
void frmMmc_View::cmdBmp1zu1_Click() {
    Form_Present(m_presented, txtFile->text(), 0);
}

// Called by the button and by the timer. A running sound is stopped first, so two never overlap.
// If the window was closed before the timer fired, m_presented is empty, which is no sound ending,
// and nothing is played.
void frmMmc_View::cmdSndStart_Click() {
    lblMidiPlaybackErr->hide();
    MciStop();
    const QString e = ending(m_presented);
    if (!isSound(e))
        return;
    frames->setCurrentWidget(fraAudio);
    if (!MciPlay(m_presented))
        lblMidiPlaybackErr->show();
    cmdSndStop->setEnabled(true);
}

void frmMmc_View::cmdSndStop_Click() {
    MciStop();
}

// Copies the presented file byte for byte. Cancelling the file dialog, a failed folder test and a
// failed write each end the method without the success message.
void frmMmc_View::cmdSave_Click() {
    const QString name = GetFileNameOfPath(m_presented, true);
    const QString ext = m_presented.right(3);
    const QString filter = QStringLiteral("Quelldateityp (*.") + ext + QStringLiteral(")");
    const QString initial = GetLastInitDir(objectName(), QStringLiteral("cmdlgSave"));
    // With a remembered folder the dialog starts there, with the file name filled in; without one
    // it gets the bare name.
    const QString chosen = FileDialogs::instance().saveFile(
        this, QStringLiteral("Korvo - Datei auf Festplatte speichern"),
        initial.isEmpty() ? name : initial + QLatin1Char('/') + name, filter);
    if (chosen.isEmpty())
        return;
    const QString folder = QFileInfo(chosen).absolutePath();
    // The folder is remembered once chosen, even if the saving fails afterwards.
    SetLastInitDir(objectName(), QStringLiteral("cmdlgSave"), folder);
    if (!WriteTest(folder))
        return;
    QFile in(m_presented);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    // The source is read completely before the target is touched, so a failed read leaves an
    // existing target as it was. The file state is tested, not the bytes, because an empty file is
    // a valid source.
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        MsgBox::show(QStringLiteral("Fehler beim Schreiben der Datei ") + chosen,
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
        return;
    }
    if (!WriteBytesToFile(chosen, bytes))
        return;
    // isLoaded() is asked first, so instance() is reached only while the settings window exists.
    const bool popup = frmEinstellungen::isLoaded() &&
                       frmEinstellungen::instance().chkShowSuccessPopup->isChecked();
    if (popup)
        MsgBox::show(QStringLiteral("Datei unter ") + chosen + QStringLiteral(" gespeichert."),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
}

// Escape closes the window here because a plain QWidget, unlike a QDialog, does not do so by
// itself.
void frmMmc_View::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmMmc_View::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgBmp && event->type() == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMmc_View::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RestoreFormPosition(this, true, true);
}

// Stretches the picture to the new frame size without keeping its proportions. It always scales
// from m_pixmap, the unscaled picture, so repeated resizing does not add up losses.
void frmMmc_View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_layoutReady || isMinimized())
        return;
    if (m_pixmap && frames->currentWidget() == fraBmp && imgBmp->size() != m_shown) {
        // Stretched to the frame, as the user sized it.
        imgBmp->setPixmap(
            m_pixmap->scaled(imgBmp->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const QString e = ending(m_presented);
    setStatus(e == QLatin1String(".BMP") || e == QLatin1String(".GIF") || e == QLatin1String(".JPG")
                  ? QStringLiteral("Größe manuell verändert.")
                  : QString());
    // The progress bar lies over its status bar panel and must follow it. A PanelError is
    // swallowed, as an exception must not leave a Qt event handler.
    try {
        AdjustControlToPanel(prg, sta, QStringLiteral("prg"), false);
    } catch (const PanelError&) {
    }
}

// Resets what Form_Present relies on, so the next presentation counts as a first one. The position
// is stored while the window still has its place, and the sound ends with the window.
void frmMmc_View::closeEvent(QCloseEvent* event) {
    m_presentedBefore = false;
    m_layoutReady = false;
    SaveFormPosition(this);
    m_presented.clear();
    MciStop();
    QWidget::closeEvent(event);
}
