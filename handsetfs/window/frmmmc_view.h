#pragma once
// The preview window of the file-system page: shows a file fetched from the handset into the
// temporary folder (picture fitted to the screen, text, or sound with playback) and can save
// it to the computer. One modeless instance.

#include "timebase.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QStatusBar;
class QToolButton;

class frmMmc_View : public QWidget {
    Q_OBJECT
public:
    static frmMmc_View& instance();
    static bool isLoaded();
    static void unload();

    explicit frmMmc_View(QWidget* parent = nullptr);
    ~frmMmc_View() override;

    // By the last four characters of the path, in any case.
    static bool IsSupported(const QString& path);
    void Form_Present(const QString& path, const QString& shownName, int16_t mode);
    void ScaleForm4BMP();
    void cmdSave_Click();
    void cmdSndStart_Click();
    void cmdSndStop_Click();
    void cmdBmp1zu1_Click();

    QString presentedFile() const { return m_presented; }
    QString statusText() const;
    // The picture's size as shown (pixels).
    QSize pictureSize() const;

    QLineEdit* txtFile = nullptr;
    QStackedWidget* frames = nullptr;
    QGroupBox* fraBmp = nullptr;
    QLabel* imgBmp = nullptr;
    QToolButton* cmdBmp1zu1 = nullptr;
    QGroupBox* fraText = nullptr;
    QPlainTextEdit* txtText = nullptr;
    QGroupBox* fraAudio = nullptr;
    QToolButton* cmdSndStart = nullptr;
    QToolButton* cmdSndStop = nullptr;
    QLabel* lblMidiPlaybackErr = nullptr;
    QLabel* lblOnfraAudio = nullptr;
    timebase::Timer* tmrMidiPlayAutoStart = nullptr;
    QToolButton* cmdSave = nullptr;
    QStatusBar* sta = nullptr;
    QLabel* staPanel = nullptr;
    QProgressBar* prg = nullptr;
    QMenu* mnuSave = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatus(const QString& text);
    void presentPicture();

    QString m_presented;
    bool m_layoutReady = false;
    bool m_presentedBefore = false;
    QPixmap* m_pixmap = nullptr;
    QSize m_shown;
    bool m_restoredPlace = false;
};
