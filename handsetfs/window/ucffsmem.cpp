/*
 * Shows the handset's free and total memory as a bar with text and warns when little is left. Both
 * setters store their number and end in redraw, which asks FfsMemRead for a reading and sets bar,
 * text, colour and picture from it. While the reading is low, a timer makes the picture blink and
 * a click on it opens the warning. Total and free may arrive in either order; a redraw without a
 * reading changes nothing.
 */
#include "ucffsmem.h"

#include "msgbox.h"
#include "text/mdlkonverter.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>

QString FfsMemWarningText() {
    return QStringLiteral("Es sind weniger als ") + FormatSizeKB(kFfsMemReserveBytes, false) +
           QStringLiteral(" bzw. weniger als ") + QString::number(kFfsMemReservePercent) +
           QStringLiteral("% freier Restspeicher im Telefon übrig.\r\n") +
           QStringLiteral("Das Telefon ist zwingend auf freien Speicher angewiesen. Zu wenig "
                          "Speicher kann zum kompletten Ausfall des Telefons führen und das "
                          "Telefon muß zu Siemens eingeschickt werden!\r\n") +
           QStringLiteral("Kopieren Sie keine weiteren Dateien auf das Telefon, sondern löschen "
                          "Sie Dateien, die Sie nicht unbedingt benötigen.");
}

ucFfsMem::ucFfsMem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ucFfsMem"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgPrgPre = new QLabel(this);
    imgPrgPre->setObjectName(QStringLiteral("imgPrgPre"));
    imgPrgPre->installEventFilter(this);
    lblPrg = new QLabel(QStringLiteral("Speicher"), this);
    lblPrg->setObjectName(QStringLiteral("lblPrg"));
    prgMe = new QProgressBar(this);
    prgMe->setObjectName(QStringLiteral("prgMe"));
    prgMe->setMinimum(0);
    // With minimum and maximum both 0 Qt would show a busy bar, so the maximum is 1 until
    // setMeTotal brings a real one.
    prgMe->setMaximum(1);
    prgMe->setValue(0);
    prgMe->setTextVisible(true);
    prgMe->setFormat(QString());
    prgMe->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgPrgPre);
    layout->addWidget(lblPrg);
    layout->addWidget(prgMe, 1);
    tmrWarning = new QTimer(this);
    tmrWarning->setObjectName(QStringLiteral("tmrWarning"));
    tmrWarning->setInterval(2000);
    connect(tmrWarning, &QTimer::timeout, this, &ucFfsMem::tmrWarning_Timer);
    showPicture(QStringLiteral("handy"));
}

void ucFfsMem::setMeTotal(int64_t bytes) {
    m_total = bytes;
    m_divisor = FfsMemDivisor(bytes);
    const int64_t maximum = FfsMemBarMaximum(bytes);
    // QProgressBar counts in int, so a maximum outside 1 to INT32_MAX is not taken and the bar
    // keeps its last one.
    if (maximum >= 1 && maximum <= INT32_MAX)
        prgMe->setMaximum(int(maximum));
    redraw();
}

void ucFfsMem::setMeFree(int64_t bytes) {
    m_free = bytes;
    redraw();
}

void ucFfsMem::redraw() {
    const std::optional<FfsMemReading> reading = FfsMemRead(m_free, m_total);
    if (!reading)
        return;
    prgMe->setValue(int(reading->value));
    const int64_t shown = reading->percent;
    const QString sizes = FormatSizeKB(m_free, false) + QStringLiteral(" von ") +
                          FormatSizeKB(m_total, false) + QStringLiteral(")");
    // QProgressBar replaces only %p, %v and %m, so a percent sign before a space stays as text. A
    // percent of 0 reads "kleiner 1% frei (".
    prgMe->setFormat(shown >= 1 ? QString::number(shown) + QStringLiteral("% frei (") + sizes
                                : QStringLiteral("kleiner 1% frei (") + sizes);
    if (reading->low) {
        setBarColour(QColor(192, 0, 0));
        m_low = true;
        showPicture(QStringLiteral("warning"));
        // Must be set before the call below, because imgPrgPre_Click returns at once without it.
        m_customPointer = true;
        imgPrgPre->setCursor(Qt::WhatsThisCursor);
        if (!m_warned) {
            // Not cleared again, so the box opens by itself once per widget; set first, so a
            // redraw during the box opens no second one.
            m_warned = true;
            imgPrgPre_Click(0);
        }
        tmrWarning->start();
    } else {
        setBarColour(QColor(0, 128, 0));
        // The timer is left running here; its next tick sees m_low false and stops it.
        m_low = false;
        showPicture(QStringLiteral("handy"));
        m_customPointer = false;
        imgPrgPre->unsetCursor();
    }
}

void ucFfsMem::setBarColour(const QColor& colour) {
    QPalette pal = prgMe->palette();
    pal.setColor(QPalette::Highlight, colour);
    prgMe->setPalette(pal);
}

void ucFfsMem::showPicture(const QString& key) {
    m_picture = key;
    const QStyle::StandardPixmap sp =
        key == QLatin1String("warning") ? QStyle::SP_MessageBoxWarning : QStyle::SP_DriveHDIcon;
    imgPrgPre->setPixmap(style()->standardIcon(sp).pixmap(16, 16));
}

void ucFfsMem::tmrWarning_Timer() {
    if (!m_low) {
        tmrWarning->stop();
        return;
    }
    // m_blinkPhase starts false, so the first tick swaps the warning sign that redraw has shown
    // for "handy".
    showPicture(m_blinkPhase ? QStringLiteral("warning") : QStringLiteral("handy"));
    m_blinkPhase = !m_blinkPhase;
}

void ucFfsMem::imgPrgPre_Click(int index) {
    if (index != 0 || !m_customPointer)
        return;
    MsgBox::show(FfsMemWarningText(), MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation,
                 QStringLiteral("Korvo"));
}

bool ucFfsMem::eventFilter(QObject* watched, QEvent* event) {
    // A QLabel has no click signal, so the release of a mouse button, whichever it is, counts as
    // the click.
    if (watched == imgPrgPre && event->type() == QEvent::MouseButtonRelease) {
        imgPrgPre_Click(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
