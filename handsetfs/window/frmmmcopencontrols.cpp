/*
 * Runs the preview panel beside a file selection and turns the chosen files into the list of paths
 * to upload. ResetForUpload takes the picture sizes from Sy.PhoneType, and SetLogoSize then picks
 * one as the target, so it has to be called after it. dsCmDlg_SelChange follows the selection: it
 * classifies the file, shows the matching frame and keeps a decoded picture in imgPrev1.
 * GetSelFiles ends the round; it passes sounds on as they are and redraws a picture in the target
 * size. Both sound frames share the file in cmdSndStart0Tag.
 */
#include "frmmmcopencontrols.h"

#include "controls/accessiblenames.h"
#include "controls/iconbutton.h"
#include "controls/validatefocus.h"
#include "mdlgraphic.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pictures beyond this are refused before they are decoded.
constexpr int kAllocationLimitMb = 256;
// The longest trimmed preview the timer is set for.
constexpr int kMaxTrimPreviewSeconds = 3600;

void info(const QString& text) {
    MsgBox::show(text, MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
}

QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(name);
    return f;
}

QLabel* wrapped(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

frmMmcOpenControls::frmMmcOpenControls(QWidget* parent) : QWidget(parent) {
    AnnounceAsWindow(this);
    setObjectName(QStringLiteral("frmMmcOpenControls"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frames = new QStackedWidget(this);
    frames->setFixedWidth(280);
    outer->addWidget(frames);

    fraPrevDesc = frame(frames, QStringLiteral("fraPrevDesc"), QStringLiteral("Vorschau"));
    Label1[0] = wrapped(fraPrevDesc, QStringLiteral("Label1_0"),
                        QStringLiteral("Es werden Bilder in den Formaten *.BMP, *.GIF und *.JPG "
                                       "unterstützt. Bilder werden grundsätzlich auf die "
                                       "Darstellungsfähigkeit des Telefons angepasst. Als "
                                       "Klingetöne werden Midi und bei neueren Gigasets WAV und "
                                       "MP3 unterstützt. Achtung, das Gigaset verlangt ein "
                                       "bestimmtes Format. Evtl. lassen sich andersartige Midis "
                                       "nicht wiedergeben."));
    auto* l0 = new QVBoxLayout(fraPrevDesc);
    l0->addWidget(Label1[0]);
    l0->addStretch(1);

    fraBmpPrev =
        frame(frames, QStringLiteral("fraBmpPrev"), QStringLiteral("Vorschau (gestaucht)"));
    imgPrev0 = new QLabel(fraBmpPrev);
    imgPrev0->setObjectName(QStringLiteral("imgPrev_0"));
    imgPrev0->setAlignment(Qt::AlignCenter);
    Label1[2] = wrapped(fraBmpPrev, QStringLiteral("Label1_2"),
                        QStringLiteral("Bilder werden grundsätzlich auf die "
                                       "Darstellungsfähigkeit des Telefons angepasst."));
    cmbJPGCompression = new QComboBox(fraBmpPrev);
    cmbJPGCompression->setObjectName(QStringLiteral("cmbJPGCompression"));
    lblcmbJPGCompression = new QLabel(QStringLiteral("JPG Bild Qualität"), fraBmpPrev);
    lblcmbJPGCompression->setObjectName(QStringLiteral("lblcmbJPGCompression"));
    lblcmbJPGCompression->setBuddy(cmbJPGCompression);
    auto* l2 = new QGridLayout(fraBmpPrev);
    l2->addWidget(imgPrev0, 0, 0, 1, 2, Qt::AlignHCenter);
    l2->addWidget(Label1[2], 1, 0, 1, 2);
    l2->addWidget(lblcmbJPGCompression, 2, 0);
    l2->addWidget(cmbJPGCompression, 2, 1);
    l2->setRowStretch(3, 1);

    // Builds one pair of sound buttons, index 0 for the Midi frame and 1 for the WAV/MP3 frame.
    // Both pairs use the same slots, which need not know the sender because the file to play is
    // kept in cmdSndStart0Tag.
    const auto soundButtons = [this](QWidget* parentFrame, int i, QGridLayout* grid) {
        cmdSndStart[i] = IconButton(parentFrame, QStringLiteral("cmdSndStart_%1").arg(i),
                                    QStringLiteral("Wiedergabe starten"), QStyle::SP_MediaPlay);
        cmdSndStop[i] = IconButton(parentFrame, QStringLiteral("cmdSndStop_%1").arg(i),
                                   QStringLiteral("Wiedergabe beenden"), QStyle::SP_MediaStop);
        // There is nothing to stop until a playback has started.
        cmdSndStop[i]->setEnabled(false);
        grid->addWidget(cmdSndStart[i], 0, 0);
        grid->addWidget(cmdSndStop[i], 0, 1);
        grid->setColumnStretch(2, 1);
        connect(cmdSndStart[i], &QToolButton::clicked, this,
                &frmMmcOpenControls::cmdSndStart_Click);
        connect(cmdSndStop[i], &QToolButton::clicked, this, &frmMmcOpenControls::cmdSndStop_Click);
    };

    fraMidPrev =
        frame(frames, QStringLiteral("fraMidPrev"), QStringLiteral("Wiedergabe über Soundkarte"));
    auto* l3 = new QGridLayout(fraMidPrev);
    soundButtons(fraMidPrev, 0, l3);
    lblMidiPlaybackErr = wrapped(fraMidPrev, QStringLiteral("lblMidiPlaybackErr"),
                                 QStringLiteral("Korvo kann die Datei nicht abspielen. Im Telefon "
                                                "kann sie evtl. trotzdem funktionieren."));
    lblMidiPlaybackErr->hide();
    lblMidiToLarge = wrapped(fraMidPrev, QStringLiteral("lblMidiToLarge"),
                             QStringLiteral("Midis dürfen maximal 32kB groß sein. Die Gewählte "
                                            "Datei ist zu groß und kann nicht übertragen werden."));
    lblMidiToLarge->hide();
    Label1[1] = wrapped(fraMidPrev, QStringLiteral("Label1_1"),
                        QStringLiteral("Midi Dateien werden automatisch auf die Möglichkeiten des "
                                       "Gigasets angepasst. Nicht alle Midis sind dafür geeignet. "
                                       "Dateinamen werden auf 12 Zeichen gekürzt."));
    l3->addWidget(lblMidiPlaybackErr, 1, 0, 1, 3);
    l3->addWidget(lblMidiToLarge, 2, 0, 1, 3);
    l3->addWidget(Label1[1], 3, 0, 1, 3);
    l3->setRowStretch(4, 1);

    fraWav = frame(frames, QStringLiteral("fraWav"), QStringLiteral("Wiedergabe über Soundkarte"));
    auto* l4 = new QGridLayout(fraWav);
    soundButtons(fraWav, 1, l4);
    auto* picture1 = new QWidget(fraWav);
    picture1->setObjectName(QStringLiteral("Picture1"));
    auto* trim = new QHBoxLayout(picture1);
    trim->setContentsMargins(0, 0, 0, 0);
    chkTrimWav = new QCheckBox(QStringLiteral("Beschneiden auf erste"), picture1);
    chkTrimWav->setObjectName(QStringLiteral("chkTrimWav"));
    cmbTrimWav = new QComboBox(picture1);
    cmbTrimWav->setObjectName(QStringLiteral("cmbTrimWav"));
    // Must come before the focus check is attached below: a combo box has a line edit only once it
    // is editable.
    MakeTypedComboBox(cmbTrimWav);
    lblTrimWav = new QLabel(QStringLiteral("Sekunden"), picture1);
    lblTrimWav->setObjectName(QStringLiteral("lblTrimWav"));
    trim->addWidget(chkTrimWav);
    trim->addWidget(cmbTrimWav);
    trim->addWidget(lblTrimWav);
    trim->addStretch(1);
    l4->addWidget(picture1, 1, 0, 1, 3);
    l4->setRowStretch(2, 1);
    // The host dialog's Cancel (a rejecting button) takes the focus without the check.
    ValidateOnFocusOut(cmbTrimWav->lineEdit(), {}, IsPositiveInteger, [] {
        info(QStringLiteral("Bitte geben Sie die Sekunden als ganze Zahl größer Null ein."));
    });
    connect(chkTrimWav, &QCheckBox::toggled, this, &frmMmcOpenControls::chkTrimWav_Click);

    for (QWidget* f : {static_cast<QWidget*>(fraPrevDesc), static_cast<QWidget*>(fraBmpPrev),
                       static_cast<QWidget*>(fraMidPrev), static_cast<QWidget*>(fraWav)})
        frames->addWidget(f);

    tmrStopWav = new timebase::Timer(this);
    tmrStopWav->setObjectName(QStringLiteral("tmrStopWav"));
    connect(tmrStopWav, &timebase::Timer::timeout, this, &frmMmcOpenControls::tmrStopWav_Timer);

    cmbJPGCompression->addItems(
        {QStringLiteral("60%"), QStringLiteral("80%"), QStringLiteral("100%")});
    // Preselects "80%".
    cmbJPGCompression->setCurrentIndex(1);
    fraBmpPrev->setTitle(QStringLiteral("Vorschau (Originalgröße)"));
    cmbTrimWav->addItems({QStringLiteral("05"), QStringLiteral("10"), QStringLiteral("15"),
                          QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30")});
    // Preselects "15", the same length TrimSeconds falls back to.
    cmbTrimWav->setCurrentIndex(2);
    // The toggled signal comes only with a change, so the first enabled state of the trim fields
    // is set by hand.
    chkTrimWav_Click();
    // Comes last because it works on the combo box, the labels and the frames built above.
    ResetForUpload();
}

// Stops timer and sound, so a preview does not play on after its panel is gone. The buttons it
// disables still exist here, since Qt deletes the children only after this body.
frmMmcOpenControls::~frmMmcOpenControls() {
    cmdSndStop_Click();
}

// Full-screen size by phone type; types not listed get 128 x 160.
QSize frmMmcOpenControls::PictureSizeFor(int phoneType) {
    switch (phoneType) {
    case 8:
    case 12:
    case 13:
        return {240, 320};
    default:
        return {128, 160};
    }
}

// Size for the smaller clip pictures. It is chosen apart from the full-screen size: type 8 has 240
// x 320 there but only 40 x 40 here, while type 9 has 128 x 160 there and 128 x 86 here.
QSize frmMmcOpenControls::ClipSizeFor(int phoneType) {
    switch (phoneType) {
    case 8:
        return {40, 40};
    case 9:
    case 10:
    case 11:
        return {128, 86};
    case 12:
        return {240, 160};
    case 13:
        return {240, 172};
    default:
        return {128, 100};
    }
}

// Types 8 to 13 get pictures as JPG, the others as BMP. The quality choice is shown only for the
// former.
bool frmMmcOpenControls::TakesJpg(int phoneType) {
    return phoneType >= 8 && phoneType <= 13;
}

// Starts a new selection with nothing chosen and the description frame in front. The sizes are
// read again on each call, so a change of Sy.PhoneType takes effect here. They reach m_target only
// through SetLogoSize.
void frmMmcOpenControls::ResetForUpload() {
    m_picture = PictureSizeFor(Sy.PhoneType);
    m_clip = ClipSizeFor(Sy.PhoneType);
    const bool jpg = TakesJpg(Sy.PhoneType);
    cmbJPGCompression->setVisible(jpg);
    lblcmbJPGCompression->setVisible(jpg);
    m_kind = 0;
    DlgSelFiles.clear();
    DialogTag.clear();
    SelectionFolder.clear();
    cmdSndStart0Tag.clear();
    clearPreview();
    frames->setCurrentWidget(fraPrevDesc);
}

// Mode 1 aims at the full-screen size and mode 3 at the clip size; any other mode keeps the target
// and just recomputes the preview.
void frmMmcOpenControls::SetLogoSize(int32_t mode) {
    if (mode == 1 || mode == 3) {
        m_target = mode == 1 ? m_picture : m_clip;
        Label1[2]->setText(
            QStringLiteral("Bilder werden grundsätzlich auf %1x%2 Pixel "
                           "entsprechend den Fähigkeiten des Telefons angepasst.")
                .arg(QString::number(m_target.width()), QString::number(m_target.height())));
    }
    m_preview = m_target;
    // Wide targets are previewed at half size to fit the narrow panel: 240 x 320 becomes 120 x
    // 160, while 128 x 160 stays as it is.
    if (m_preview.width() > 200)
        m_preview /= 2;
    // An invalid size has negative sides, which a widget cannot take as its fixed size, so the
    // label shrinks to nothing instead.
    imgPrev0->setFixedSize(m_preview.isValid() ? m_preview : QSize(0, 0));
}

// Drops the shown preview together with the decoded picture, so GetSelFiles cannot draw one that
// belongs to an earlier selection.
void frmMmcOpenControls::clearPreview() {
    imgPrev0->clear();
    imgPrev1 = QImage();
}

// Starts from the description frame and an empty preview; the branches below bring up another
// frame only for a type they know. m_kind becomes 1 for a picture, 2 for a Midi and 0 for anything
// else, and 1 is what makes GetSelFiles convert.
void frmMmcOpenControls::dsCmDlg_SelChange(const QString& file, const QStringList& names) {
    DlgSelFiles = names;
    clearPreview();
    frames->setCurrentWidget(fraPrevDesc);
    // Several files have no common preview and are passed on unconverted.
    if (names.size() > 1) {
        m_kind = 0;
        return;
    }
    if (!FileExists(file)) {
        // The empty tag is how GetSelFiles learns that the selection is not an existing file.
        DialogTag.clear();
        return;
    }
    DialogTag = file;
    lblMidiPlaybackErr->hide();
    const QString e = file.right(4).toUpper();
    if (e == QLatin1String(".BMP") || e == QLatin1String(".JPG") || e == QLatin1String(".GIF")) {
        cmdSndStop_Click();
        m_kind = 1;
        frames->setCurrentWidget(fraBmpPrev);
        QImageReader reader(file);
        // Makes the reader refuse a picture whose decoded size would exceed the limit; it then
        // ends as a null image, like a damaged file.
        reader.setAllocationLimit(kAllocationLimitMb);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // m_kind stays 1 while imgPrev1 is empty. GetSelFiles then returns an empty list, so a
        // picture that cannot be read is not uploaded unconverted.
        if (image.isNull()) {
            info(QStringLiteral("Die Datei ") + file +
                 QStringLiteral(" ist fehlerhaft und kann nicht geladen werden. Sie sollten "
                                "diese Datei überprüfen und ggf. löschen."));
            clearPreview();
            frames->setCurrentWidget(fraPrevDesc);
            return;
        }
        // The picture is kept in full size; only the preview is scaled. The upload is later drawn
        // from this one and not from the small preview.
        imgPrev1 = image;
        if (m_preview.isValid())
            imgPrev0->setPixmap(QPixmap::fromImage(
                image.scaled(m_preview, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    } else if (e == QLatin1String(".MID")) {
        m_kind = 2;
        frames->setCurrentWidget(fraMidPrev);
        cmdSndStart0Tag = file;
        // The notice appears only above kMaxMidiBytes; a file of exactly that size does not
        // trigger it.
        lblMidiToLarge->setVisible(FileSizeByFind(file) > kMaxMidiBytes);
    } else if (e == QLatin1String(".WAV") || e == QLatin1String(".MP3")) {
        m_kind = 0;
        frames->setCurrentWidget(fraWav);
        cmdSndStart0Tag = file;
    } else {
        cmdSndStop_Click();
        m_kind = 0;
    }
}

// Returns the paths to upload, or an empty list when nothing usable was chosen. The folder is put
// directly before each name, so it has to end with a separator. Converted pictures are written to
// workDir, and the chosen file itself is left alone.
QStringList frmMmcOpenControls::GetSelFiles(const QString& folder, const QStringList& names,
                                            const QString& workDir) {
    SelectionFolder = folder;
    if (names.size() > 1) {
        QStringList paths;
        for (const QString& n : names)
            paths << folder + n;
        return paths;
    }
    // The dialog's answer counts, not the last selection event: a name typed without a
    // selection event is classified here.
    const QString chosen = names.isEmpty() ? QString() : folder + names.first();
    // Running the selection handler again sets DialogTag, m_kind and the picture for the name
    // really chosen. If that file does not exist, it clears DialogTag, which leads to the message
    // below.
    if (!chosen.isEmpty() && chosen != DialogTag)
        dsCmDlg_SelChange(chosen, names);
    if (DialogTag.isEmpty()) {
        info(QStringLiteral(
            "Datei wurde nicht im zugehörigen Ordner ausgewählt - Auswahl ungültig."));
        return {};
    }
    // Sounds and other files are uploaded from where they are.
    if (m_kind != 1) {
        DlgSelFiles = {DialogTag};
        return DlgSelFiles;
    }
    DlgSelFiles = {DialogTag};
    if (imgPrev1.isNull() || !m_target.isValid())
        return {};
    QImage drawn(m_target, QImage::Format_RGB32);
    // Transparent parts of the picture come out white.
    drawn.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved. The picture is stretched to the target without keeping its proportions,
        // as in the preview: 800 x 600 becomes 128 x 160 in full.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), m_target), imgPrev1);
    }
    const bool jpg = TakesJpg(Sy.PhoneType);
    const int bits = jpg ? 32 : 24;
    // The name without its ending, cut to 16 characters, is used for both the BMP and the JPG.
    const QString name = GetFileNameOfPath(DialogTag, false).left(16);
    const QString bmpPath = QDir(workDir).filePath(name + QStringLiteral(".bmp"));
    // Without the BMP there is nothing to upload or convert, so the list stays empty.
    if (SaveBitmapAsBmp(drawn, bits, bmpPath) <= 0)
        return {};
    if (!jpg) {
        DlgSelFiles = {bmpPath};
        return DlgSelFiles;
    }
    const QString jpgPath = QDir(workDir).filePath(name + QStringLiteral(".jpg"));
    // Removes a JPG left from an earlier upload of the same name before the new one is written.
    KillFileQuiet(jpgPath);
    // The entry is a text such as "80%"; without the percent sign it gives the number 80.
    QString q = cmbJPGCompression->currentText();
    q.remove(QLatin1Char('%'));
    int16_t quality = int16_t(q.toInt());
    // If the conversion fails, the BMP is uploaded instead.
    DlgSelFiles = {ConvertToJpg(bmpPath, jpgPath, quality) ? jpgPath : bmpPath};
    return DlgSelFiles;
}

// Seconds to trim a sound to, with 0 for no trimming. The field can be typed into, so a text that
// is no positive integer, or a number above 32767 such as 40000, gives 15. "05" gives 5.
int16_t frmMmcOpenControls::TrimSeconds() const {
    if (!chkTrimWav->isChecked())
        return 0;
    const QString text = cmbTrimWav->currentText();
    if (!IsPositiveInteger(text) || text.toInt() > INT16_MAX)
        return 15;
    return int16_t(text.toInt());
}

// Plays the file last selected as a sound. With no such file the tag is empty, so the ending test
// fails and the message appears.
void frmMmcOpenControls::cmdSndStart_Click() {
    const QString file = cmdSndStart0Tag;
    const QString e = file.right(4).toUpper();
    if (e != QLatin1String(".MID") && e != QLatin1String(".WAV") && e != QLatin1String(".MP3")) {
        info(QStringLiteral("Diese Datei kann in der Vorschau nicht geöffnet werden."));
        return;
    }
    // Trimming applies to WAV and MP3 only; a Midi is played in full even when the box is checked.
    const bool trimmed =
        (e == QLatin1String(".WAV") || e == QLatin1String(".MP3")) && chkTrimWav->isChecked();
    // The start button takes no focus: the trim length is checked as leaving it would be.
    // A refused length stops what an earlier start still plays.
    if (trimmed && !ValidateNow(cmbTrimWav->lineEdit())) {
        cmdSndStop_Click();
        return;
    }
    if (MciPlay(file)) {
        // Both stop buttons change together, so the state is right whichever sound frame is in
        // front.
        cmdSndStop[0]->setEnabled(true);
        cmdSndStop[1]->setEnabled(true);
        lblMidiPlaybackErr->hide();
    } else {
        lblMidiPlaybackErr->show();
    }
    if (trimmed) {
        const QString text = cmbTrimWav->currentText();
        if (IsPositiveInteger(text)) {
            // The file itself is not cut for the preview: it plays from the start, and the timer
            // ends it after the given seconds, at most 3600.
            const int seconds = qMin(text.toInt(), kMaxTrimPreviewSeconds);
            tmrStopWav->start(timebase::scaledMs(seconds));
        } else {
            info(QStringLiteral("Bitte geben Sie die Sekunden als ganze Zahl größer Null ein."));
            cmdSndStop_Click();
        }
    }
}

// The common end of playback for the button, the timer, a newly selected picture and the
// destructor. The timer is stopped too, so a pending trim cannot cut off a sound started later.
void frmMmcOpenControls::cmdSndStop_Click() {
    tmrStopWav->stop();
    MciStop();
    // One null check serves both buttons, as the constructor creates both.
    if (cmdSndStop[0]) {
        cmdSndStop[0]->setEnabled(false);
        cmdSndStop[1]->setEnabled(false);
    }
}

void frmMmcOpenControls::chkTrimWav_Click() {
    const bool on = chkTrimWav->isChecked();
    cmbTrimWav->setEnabled(on);
    lblTrimWav->setEnabled(on);
}

// The trim time is over. Going through the normal stop also disables the stop buttons again.
void frmMmcOpenControls::tmrStopWav_Timer() {
    tmrStopWav->stop();
    cmdSndStop_Click();
}
