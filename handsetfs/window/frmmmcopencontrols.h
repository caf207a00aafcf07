#pragma once
// The upload dialog's panel: what can be uploaded, a preview of a selected picture at the
// size it will reach the handset, a player for MIDI, WAV and MP3 files, the JPG quality and
// the trim length for sounds. GetSelFiles turns the dialog's choice into the files to send,
// converting a single picture to the handset's size and format.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QStackedWidget;
namespace timebase {
class Timer;
}
class QToolButton;

class frmMmcOpenControls : public QWidget {
    Q_OBJECT
public:
    explicit frmMmcOpenControls(QWidget* parent = nullptr);
    ~frmMmcOpenControls() override;

    // Picture and clip size for a phone type, and whether it takes JPG pictures.
    static QSize PictureSizeFor(int phoneType);
    static QSize ClipSizeFor(int phoneType);
    static bool TakesJpg(int phoneType);

    // Before each dialog: sizes and JPG choice for the current phone type; selection kind,
    // chosen names and the last valid path emptied; the description in front.
    void ResetForUpload();
    // 1 picture folder, 3 clip folder; other modes keep the size.
    void SetLogoSize(int32_t mode);
    QSize targetSize() const { return m_target; }
    QSize previewSize() const { return m_preview; }

    int32_t TypeOfSelFile() const { return m_kind; }
    void setTypeOfSelFile(int32_t kind) { m_kind = kind; }
    QStringList DlgSelFiles;
    // The last valid selected path ("" after an invalid selection) and the folder of the
    // selection (ends with "/").
    QString DialogTag;
    QString SelectionFolder;

    // The dialog's selection event: `file` the full path, `names` the selected names.
    void dsCmDlg_SelChange(const QString& file, const QStringList& names);
    // The files to send for what the dialog returned; a single picture converted into
    // `workDir`. Empty when nothing can be sent.
    QStringList GetSelFiles(const QString& folder, const QStringList& names,
                            const QString& workDir);
    // Trim seconds for a sound: 0 unless the box is ticked; 15 for a text that is no whole
    // number above zero.
    int16_t TrimSeconds() const;

    void cmdSndStart_Click();
    void cmdSndStop_Click();
    void chkTrimWav_Click();
    void tmrStopWav_Timer();

    QStackedWidget* frames = nullptr;
    QGroupBox* fraPrevDesc = nullptr;
    QGroupBox* fraBmpPrev = nullptr;
    QGroupBox* fraMidPrev = nullptr;
    QGroupBox* fraWav = nullptr;
    QLabel* Label1[3] = {};
    QLabel* imgPrev0 = nullptr; // the preview the user sees
    QImage imgPrev1;            // the picture as loaded, source of the conversion
    QComboBox* cmbJPGCompression = nullptr;
    QLabel* lblcmbJPGCompression = nullptr;
    QToolButton* cmdSndStart[2] = {};
    QToolButton* cmdSndStop[2] = {};
    QString cmdSndStart0Tag;
    QLabel* lblMidiPlaybackErr = nullptr;
    QLabel* lblMidiToLarge = nullptr;
    QCheckBox* chkTrimWav = nullptr;
    QComboBox* cmbTrimWav = nullptr;
    QLabel* lblTrimWav = nullptr;
    timebase::Timer* tmrStopWav = nullptr; // a trimmed preview stops on the program clock

private:
    void clearPreview();

    QSize m_picture;
    QSize m_clip;
    QSize m_target;
    QSize m_preview;
    int32_t m_kind = 0;
};

// MIDI files larger than this are not sent.
inline constexpr qint64 kMaxMidiBytes = 32000;
