#include "mdlformresize.h"

#include <QMainWindow>
#include <QMenuBar>
#include <climits>
#include <cmath>

#include "controls/mdlkonverter_windows.h"

namespace {

// Height of the menu bar's items, from the top of the highest to the bottom of the lowest
// (a bar that wraps spans several rows).
int menuHeight(QWidget* form) {
    auto* window = qobject_cast<QMainWindow*>(form);
    auto* bar = window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
    if (!bar || bar->actions().isEmpty())
        return 0;
    int top = INT_MAX;
    int bottom = 0;
    for (QAction* action : bar->actions()) {
        const QRect r = bar->actionGeometry(action);
        if (r.isEmpty())
            continue;
        top = std::min(top, r.top());
        bottom = std::max(bottom, r.bottom() + 1);
    }
    return bottom > top ? bottom - top : 0;
}

// What border and caption add around the window (nothing until the window manager framed it).
QSize frameExtra(const QWidget* form) {
    return form->frameGeometry().size() - form->size();
}

} // namespace

void CalcFormOuterSize(QWidget* form, float clientWidth, float& outerWidth, float clientHeight,
                       float& outerHeight) {
    if (!form)
        return;
    int width = clientWidth >= 0 ? static_cast<int>(std::lround(clientWidth)) : 0;
    int height = clientHeight >= 0 ? static_cast<int>(std::lround(clientHeight)) : 0;
    height += menuHeight(form);
    const QSize extra = frameExtra(form);
    width += extra.width();
    height += extra.height();
    const QSize current = form->frameGeometry().size();
    outerWidth = static_cast<float>((clientWidth < 0 ? current.width() : width) * kTwipsPerPixel);
    outerHeight =
        static_cast<float>((clientHeight < 0 ? current.height() : height) * kTwipsPerPixel);
}

void SetFormClientSize(QWidget* form, float clientWidth, float clientHeight) {
    if (!form)
        return;
    float lastWidth = 0;
    float lastHeight = 0;
    // A bar that keeps flipping between two wraps would never settle; a few rounds suffice.
    for (int round = 0; round < 8; ++round) {
        float outerWidth = 0;
        float outerHeight = 0;
        CalcFormOuterSize(form, clientWidth, outerWidth, clientHeight, outerHeight);
        if (outerWidth == lastWidth && outerHeight == lastHeight)
            break;
        const QSize extra = frameExtra(form);
        form->resize(static_cast<int>(std::lround(outerWidth / kTwipsPerPixel)) - extra.width(),
                     static_cast<int>(std::lround(outerHeight / kTwipsPerPixel)) - extra.height());
        lastWidth = outerWidth;
        lastHeight = outerHeight;
    }
    form->update();
}
