#pragma once
// The memory gauge of the file-system page: free and total handset memory as a bar with a
// text, and a picture that turns into a blinking warning sign while memory runs low. The
// first low state warns once with a message box; later a click on the picture repeats it.

#include "memreserve.h"

#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

class ucFfsMem : public QWidget {
    Q_OBJECT
public:
    explicit ucFfsMem(QWidget* parent = nullptr);

    int64_t MeTotal() const { return m_total; }
    void setMeTotal(int64_t bytes);
    int64_t MeFree() const { return m_free; }
    void setMeFree(int64_t bytes);

    bool isLow() const { return m_low; }
    int64_t divisor() const { return m_divisor; }
    // The picture's key: "handy" or "warning".
    QString pictureKey() const { return m_picture; }
    void imgPrgPre_Click(int index);
    void tmrWarning_Timer();

    QLabel* lblPrg = nullptr;
    QProgressBar* prgMe = nullptr;
    QLabel* imgPrgPre = nullptr;
    QTimer* tmrWarning = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void showPicture(const QString& key);
    void setBarColour(const QColor& colour);

    int64_t m_total = 0;
    int64_t m_free = 0;
    int64_t m_divisor = 1;
    bool m_low = false;
    bool m_warned = false;
    bool m_blinkPhase = false;
    bool m_customPointer = false;
    QString m_picture;
};

// The warning text of the gauge (three lines).
QString FfsMemWarningText();
