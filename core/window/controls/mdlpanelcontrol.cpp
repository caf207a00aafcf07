/*
 * Manages text panels in a status bar and lays other controls over them. The bookkeeping sits in
 * dynamic properties on the widgets: a panel carries its key and a 1-based index, and a placed
 * control carries the parent it had before its first placement. Look-ups collect the indexed
 * children afresh, so there is no separate list to keep in step. SetPanelControl must come before
 * ReleasePanelControl if the release is to find that first parent. Placed controls do not follow
 * the layout by themselves; AdjustControlToPanel has to be called again after the bar or its
 * panels change size.
 */
#include "mdlpanelcontrol.h"

#include <QLabel>
#include <QPointer>
#include <QStatusBar>

namespace {
const char* const kPanelKey = "korvoPanelKey";
const char* const kPanelIndex = "korvoPanelIndex";
const char* const kFirstParent = "korvoFirstParent";

// A placed control is also a direct child of the bar but has no index property, so it is left out.
// Sorting by index makes the result independent of the child order, which raise() changes.
QList<QWidget*> panelsOf(QStatusBar* bar) {
    QList<QWidget*> out;
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property(kPanelIndex).isValid())
            out.append(w);
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        return a->property(kPanelIndex).toInt() < b->property(kPanelIndex).toInt();
    });
    return out;
}

QWidget* resolve(QStatusBar* bar, const QVariant& panel, const char* source) {
    // Any QObject pointer counts as an object, whatever its static type (QLabel*, ...).
    if (panel.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        // The variant may hold a pointer to any QObject subclass, so the stored pointer is read
        // directly and then checked: it must be a widget, carry a panel index and belong to this
        // very bar.
        QObject* o = *static_cast<QObject* const*>(panel.constData());
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->property(kPanelIndex).isValid() || w->parentWidget() != bar)
            throw PanelError{10001, QString::fromLatin1(source)};
        return w;
    }
    QWidget* w = StatusPanel(bar, panel);
    if (!w)
        throw PanelError{10002, QString::fromLatin1(source)};
    return w;
}

// The control is inset to leave the panel's edges visible. A first panel at x 0 and 100 wide gives
// x 1 and width 97; a later one at x 100 and 100 wide gives x 103 and width 96. A bar 26 high
// gives a height of 20, while fitBarHeight instead makes the bar 6 higher than the control.
void fit(QWidget* control, QWidget* panel, QStatusBar* bar, bool fitBarHeight) {
    if (fitBarHeight)
        bar->setFixedHeight(control->height() + 6);
    const bool first = panel->property(kPanelIndex).toInt() == 1;
    const QRect r = panel->geometry();
    const int left = r.left() + (first ? 1 : 3);
    const int width = r.width() - (first ? 3 : 4);
    const int height = fitBarHeight ? control->height() : bar->height() - 6;
    if (width <= 0 || height <= 0)
        return; // too small a bar leaves the control where it was
    control->setGeometry(left, 4, width, height);
}
} // namespace

QLabel* AddStatusPanel(QStatusBar* bar, const QString& key, int widthPx) {
    auto* label = new QLabel(bar);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(key);
    label->setProperty(kPanelKey, key);
    // The new label is already a child of the bar but has no index yet, so it is not counted
    // itself: the first panel gets 1, the next 2.
    label->setProperty(kPanelIndex, static_cast<int>(panelsOf(bar).size()) + 1);
    if (widthPx > 0) {
        label->setFixedWidth(widthPx);
        bar->addPermanentWidget(label, 0);
    } else {
        bar->addPermanentWidget(label, 1);
    }
    return label;
}

QWidget* StatusPanel(QStatusBar* bar, const QVariant& keyOrIndex) {
    if (!bar)
        return nullptr;
    const QList<QWidget*> panels = panelsOf(bar);
    // The variant's type decides: the string "2" is looked up as a key, while the number 2 means
    // the second panel. Keys are compared without case, and the lowest index wins among equal
    // keys.
    if (keyOrIndex.typeId() == QMetaType::QString) {
        const QString key = keyOrIndex.toString();
        for (QWidget* w : panels)
            if (w->property(kPanelKey).toString().compare(key, Qt::CaseInsensitive) == 0)
                return w;
        return nullptr;
    }
    bool ok = false;
    const int index = keyOrIndex.toInt(&ok);
    if (!ok || index < 1 || index > panels.size())
        return nullptr;
    return panels.at(index - 1);
}

void SetPanelText(QStatusBar* bar, const QString& key, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(StatusPanel(bar, key)))
        label->setText(text);
}

QWidget* SetPanelControl(QWidget* control, QStatusBar* bar, const QVariant& panel,
                         bool fitBarHeight) {
    // Resolving comes first, so a PanelError leaves the control with its old parent and place.
    QWidget* target = resolve(bar, panel, "SetPanelControl");
    QWidget* previous = control->parentWidget();
    // setParent() hides a widget, so one that was visible has to be shown again; a hidden one
    // stays hidden.
    const bool wasVisible = control->isVisible();
    control->setParent(bar);
    if (wasVisible)
        control->show();
    QWidget* result = previous;
    // Only the first placement records the parent, and it returns nullptr. Later calls return the
    // parent held just before the call, which is the bar itself if the control was not released.
    // The QPointer turns null if that parent is destroyed.
    if (!control->property(kFirstParent).isValid()) {
        control->setProperty(kFirstParent, QVariant::fromValue(QPointer<QWidget>(previous)));
        result = nullptr;
    }
    fit(control, target, bar, fitBarHeight);
    // Without this the control could lie beneath the panel label whose area it shares.
    control->raise();
    return result;
}

void AdjustControlToPanel(QWidget* control, QStatusBar* bar, const QVariant& panel,
                          bool fitBarHeight) {
    QWidget* target = resolve(bar, panel, "AdjustControlToPanel");
    fit(control, target, bar, fitBarHeight);
}

void ReleasePanelControl(QWidget* control, QWidget* newParent) {
    control->hide();
    QWidget* parent = newParent;
    // With no new parent given, the remembered first one is used. If that is gone or was never
    // recorded, the control ends up without a parent and its owner must delete it. The record
    // itself is kept for later placements.
    if (!parent)
        parent = control->property(kFirstParent).value<QPointer<QWidget>>().data();
    control->setParent(parent);
}
