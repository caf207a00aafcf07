#pragma once
// What the import window's panels share: the INI section they keep their settings in, how a
// control is named and stored there, and the small lists they offer.

#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace importpanel {

inline const QString kSection = QStringLiteral("frmImportPb");

inline QString indexed(const char* name, int i) {
    return QString::fromLatin1(name) + QString::number(i);
}

template <typename W> W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// The cells of a grid row by row as they stand on the screen: controls built in that order
// take Tab in it.
template <std::size_t N> QList<int> readingOrder(const int (&rows)[N], const int (&cols)[N]) {
    QList<int> order;
    for (int i = 0; i < int(N); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(rows[a], cols[a]) < std::pair(rows[b], cols[b]);
    });
    return order;
}

inline QStringList halfHours() {
    QStringList list;
    for (int m = 0; m < 24 * 60; m += 30)
        list << QString::number(m / 60).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') +
                    QString::number(m % 60).rightJustified(2, QLatin1Char('0'));
    return list;
}

inline int iniNum(const QString& key, int fallback) {
    return int(ReadIniNum(kSection, key, fallback));
}

inline QString iniStr(const QString& key, const QString& fallback) {
    const QString v = ReadIniStr(kSection, key, QString(), kNoValue);
    return v == kNoValue ? fallback : v;
}

// A stored position or state outside what the control offers takes its default.
inline void restoreIndex(QComboBox* box, const QString& key, int fallback) {
    const int i = iniNum(key, fallback);
    box->setCurrentIndex(i >= 0 && i < box->count() ? i : fallback);
}

inline void restoreCheck(QCheckBox* box, const QString& key, int fallback) {
    const int v = iniNum(key, fallback);
    box->setCheckState(v == 0          ? Qt::Unchecked
                       : v == 1        ? Qt::Checked
                       : fallback == 1 ? Qt::Checked
                                       : Qt::Unchecked);
}

// A check box as the INI keeps it: 0 unticked, 1 ticked, 2 grey.
inline int vbValue(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// The keys a panel stores, all in one write of the window's settings.
struct IniPut {
    std::function<void(const QString& key, const QString& value)> str;
    std::function<void(const QString& key, int value)> num;
};

} // namespace importpanel
