/*
 * Shows a credits window with a picture painted at run time and a short text. It is created
 * without a parent, and closeEvent brings the main window back however the window was closed.
 */
#include "frmfun.h"

#include "controls/accessiblenames.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

QPixmap creditsPicture() {
    QPixmap pm(260, 150);
    QPainter p(&pm);
    QRadialGradient g(130, 75, 160);
    g.setColorAt(0, QColor(0xff, 0xf3, 0xc4));
    g.setColorAt(1, QColor(0xe0, 0x8e, 0x2b));
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.setPen(Qt::NoPen);
    // A cordless handset in a few strokes.
    p.drawRoundedRect(110, 20, 40, 110, 10, 10);
    p.setBrush(QColor(0x9c, 0xd3, 0xe8));
    p.drawRect(117, 32, 26, 30);
    p.setBrush(QColor(0xdd, 0xdd, 0xdd));
    // Twelve keys in four rows of three: their centres run from (120, 75) to (140, 111), inside
    // the body, which spans 110 to 150 across and 20 to 130 down.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawEllipse(QPointF(120 + c * 10, 75 + r * 12), 3.5, 3.5);
    return pm;
}

} // namespace

frmFun::frmFun(QWidget* mainWindow) : QWidget(nullptr, Qt::Window), m_mainWindow(mainWindow) {
    AnnounceAsWindow(this);
    setObjectName(QStringLiteral("frmFun"));
    // Deletes itself on close, so it has to be created with new, as frmPB does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Korvo"));
    auto* layout = new QVBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(creditsPicture());
    Image1->setAlignment(Qt::AlignCenter);
    label1 = new QLabel(this);
    label1->setObjectName(QStringLiteral("label1"));
    label1->setFont(QFont(QStringLiteral("Comic Sans MS"), 11));
    label1->setAlignment(Qt::AlignCenter);
    label1->setText(QStringLiteral("Korvo\nGeschrieben mit viel Kaffee und Geduld.\n"
                                   "Danke an alle, die Fehler gemeldet haben!"));
    layout->addWidget(Image1);
    layout->addWidget(label1);
}

void frmFun::keyPressEvent(QKeyEvent* event) {
    // Esc is ignored while the window is disabled; other keys are left unhandled.
    if (event->key() == Qt::Key_Escape && isEnabled()) {
        close();
        return;
    }
    event->ignore();
}

void frmFun::closeEvent(QCloseEvent* event) {
    // The guarded pointer is null once the main window has been destroyed.
    if (m_mainWindow)
        m_mainWindow->show();
    event->accept();
}
