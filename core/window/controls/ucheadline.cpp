/*
 * Shows a bold caption with a one-pixel line near its lower edge and reports mouse presses on
 * either as Click. The height is fixed, and a change of size or of the line's margin goes through
 * layoutChildren, which places both children afresh. The caption label fills the whole control, so
 * presses land on a child first and are brought together into the one signal.
 */
#include "ucheadline.h"

#include "controls/mdlkonverter_windows.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

namespace {
int px(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}
} // namespace

ucHeadline::ucHeadline(QWidget* parent)
    : QWidget(parent), lblHeader(new QLabel(this)), Line1(new QFrame(this)) {
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setTextFormat(Qt::PlainText);
    lblHeader->setText(QStringLiteral("ucHeadline"));
    QFont f = lblHeader->font();
    f.setBold(true);
    f.setPointSizeF(9.75);
    lblHeader->setFont(f);
    QPalette pal = lblHeader->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // &H800000 is BGR
    pal.setColor(QPalette::Window, palette().color(QPalette::Button));
    lblHeader->setPalette(pal);
    lblHeader->setAutoFillBackground(true);
    lblHeader->installEventFilter(this);

    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    QPalette lp = Line1->palette();
    lp.setColor(QPalette::Window, palette().color(QPalette::Disabled, QPalette::WindowText));
    Line1->setPalette(lp);

    setFixedHeight(px(kHeightTwips));
    layoutChildren();
}

QString ucHeadline::Caption() const {
    return lblHeader->text();
}

void ucHeadline::setCaption(const QString& caption) {
    lblHeader->setText(caption);
}

void ucHeadline::setLineBorderRight(float twips) {
    m_lineBorderRight = twips;
    layoutChildren();
}

QLine ucHeadline::line() const {
    return QLine(Line1->x(), Line1->y(), Line1->x() + Line1->width(), Line1->y());
}

void ucHeadline::layoutChildren() {
    // setFixedHeight can resize the control and so call this method again through resizeEvent; the
    // test ends that after one round.
    if (height() != px(kHeightTwips))
        setFixedHeight(px(kHeightTwips));
    lblHeader->setGeometry(0, 0, width(), height());
    const int y = height() - px(40);
    // A margin wider than the control gives a line of width 0, not a negative one.
    Line1->setGeometry(0, y, std::max(0, width() - px(m_lineBorderRight)), 1);
    Line1->raise();
}

void ucHeadline::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

bool ucHeadline::eventFilter(QObject* watched, QEvent* event) {
    // Presses on the line are not filtered: the frame leaves them unhandled, so they go on to
    // mousePressEvent.
    if (watched == lblHeader && event->type() == QEvent::MouseButtonPress) {
        emit Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ucHeadline::mousePressEvent(QMouseEvent* event) {
    emit Click();
    event->accept();
}
