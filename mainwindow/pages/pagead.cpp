/*
 * Paints three banners at start-up, stacks them hidden in one grid cell and shows at most one at a
 * time. ChooseBanner picks by node key, either a fixed banner or the next in a rotation whose
 * position is kept in the INI file. A click reaches the page through the event filter installed on
 * the labels, which finds the label's index and opens the address stored on it. The order of imgAd
 * therefore matters to both the fixed choices and the rotation.
 */
#include "pagead.h"

#include "launcher.h"
#include "settings/settingsstore.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <cstdint>

namespace {

const QString kPelloraUrl = QStringLiteral("https://pellora.example.org");
const QString kBrenvaleUrl = QStringLiteral("https://brenvale.example.org");

// Our own banner pictures: a gradient, a name and a line of text.
QPixmap banner(QSize size, QColor from, QColor to, const QString& name, const QString& line) {
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont big = p.font();
    // Text sizes follow the picture height: 320 pixels give a name of 64 and a line of 22.
    big.setPixelSize(size.height() / 5);
    big.setBold(true);
    p.setFont(big);
    // The name is centred in the upper three quarters and the line, further down, in the lower two
    // thirds, which keeps them apart.
    p.drawText(pm.rect().adjusted(0, 0, 0, -size.height() / 4), Qt::AlignCenter, name);
    QFont small = p.font();
    small.setPixelSize(size.height() / 14);
    small.setBold(false);
    p.setFont(small);
    p.drawText(pm.rect().adjusted(0, size.height() / 3, 0, 0), Qt::AlignCenter, line);
    p.setPen(QPen(Qt::white, 3));
    // The frame is inset so that its pen, 3 pixels wide, stays inside the picture on all sides.
    p.drawRect(pm.rect().adjusted(1, 1, -2, -2));
    return pm;
}

} // namespace

PageAd::PageAd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fraAd"));
    auto* grid = new QGridLayout(this);
    const struct {
        QPixmap picture;
        QString url;
        const char* verb;
    } banners[] = {
        {banner(QSize(478, 320), QColor(0x1e, 0x3a, 0x5f), QColor(0x4f, 0x8f, 0xc0),
                QStringLiteral("Pellora"), QStringLiteral("Die Produktfamilie für Ihr Telefon")),
         kPelloraUrl, " besuchen"},
        {banner(QSize(552, 234), QColor(0x5d, 0x2e, 0x0f), QColor(0xd0, 0x8a, 0x2c),
                QStringLiteral("Brenvale"), QStringLiteral("Unterstützt Korvo")),
         kBrenvaleUrl, " aufrufen"},
        {banner(QSize(552, 234), QColor(0x1b, 0x4d, 0x2a), QColor(0x7c, 0xb3, 0x42),
                QStringLiteral("Brenvale"), QStringLiteral("Danke für Ihren Besuch")),
         kBrenvaleUrl, " aufrufen"},
    };
    int i = 0;
    for (const auto& b : banners) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("imgAd_%1").arg(i++));
        label->setPixmap(b.picture);
        label->setFixedSize(b.picture.size());
        // The address travels with the label; imgAd_Click reads it back from this property.
        label->setProperty("tag", b.url);
        label->setToolTip(b.url + QLatin1String(b.verb));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        label->hide();
        grid->addWidget(label, 0, 0, Qt::AlignCenter);
        imgAd << label;
    }
}

void PageAd::hideAll() {
    for (QLabel* label : imgAd)
        label->hide();
}

// Any other key leaves the page without a banner, since all are hidden first.
void PageAd::ChooseBanner(const QString& nodeKey) {
    hideAll();
    if (nodeKey == QLatin1String("SPONSOR_Pellora"))
        imgAd[0]->show();
    else if (nodeKey == QLatin1String("SPONSOR_Brenvale"))
        imgAd[1]->show();
    else if (nodeKey == QLatin1String("SPONSOR"))
        ShowNextSponsor();
}

void PageAd::ShowNextSponsor() {
    const int highest = static_cast<int>(imgAd.size()) - 1;
    const int64_t stored =
        ReadIniInt(QStringLiteral("Sponsor"), QStringLiteral("LastShown"), 0, INT32_MIN, INT32_MAX);
    // The sum is formed in 64 bits so that a stored INT32_MAX cannot overflow. With three banners
    // a stored 0 gives 1, 2 wraps to 0, and -5 becomes -4 and then 2, so the index is valid
    // whatever the file holds.
    int64_t value = stored + 1;
    if (value > highest)
        value = 0;
    else if (value < 0)
        value = highest;
    // A failed write is reported but does not stop the banner from being shown; the next visit
    // then starts from the old value.
    if (!WriteIniNum(QStringLiteral("Sponsor"), QStringLiteral("LastShown"),
                     static_cast<float>(value)))
        ReportIniWriteFailure();
    hideAll();
    imgAd[value]->show();
}

void PageAd::imgAd_Click(int index) {
    if (index < 0 || index >= imgAd.size())
        return;
    Launcher::instance().openUrl(QUrl(imgAd[index]->property("tag").toString()));
}

int PageAd::shownBanner() const {
    // isHidden looks at the label's own state. isVisible would also be false whenever the page
    // itself is not on screen.
    for (int i = 0; i < imgAd.size(); ++i)
        if (!imgAd[i]->isHidden())
            return i;
    return -1;
}

bool PageAd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The cast serves only to compare pointers. An object that is not a banner gives -1 and
        // its event takes the normal way.
        const int index = static_cast<int>(imgAd.indexOf(static_cast<QLabel*>(watched)));
        if (index >= 0) {
            imgAd_Click(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
