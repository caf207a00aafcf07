#pragma once
// The sponsor page: one of three banners; a click opens the sponsor's web page. Each visit
// of the "Sponsoren" node shows the next banner in turn, remembered in the INI file.

#include <QVector>
#include <QWidget>

class QLabel;

class PageAd : public QWidget {
    Q_OBJECT
public:
    explicit PageAd(QWidget* parent = nullptr);

    // Hides every banner, then: "SPONSOR_Pellora" banner 0, "SPONSOR_Brenvale" banner 1,
    // "SPONSOR" the next one in turn.
    void ChooseBanner(const QString& nodeKey);
    void ShowNextSponsor();
    void imgAd_Click(int index);
    // The banner shown; -1 when none is.
    int shownBanner() const;

    QVector<QLabel*> imgAd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideAll();
};
