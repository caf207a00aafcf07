#pragma once
// Section heading of the dialogs: a one-line caption with a thin line under it.

#include <QWidget>

class QFrame;
class QLabel;

class ucHeadline : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    explicit ucHeadline(QWidget* parent = nullptr);

    void Refresh() { update(); }
    QString Caption() const;
    void setCaption(const QString& caption);
    // Margin of the line's right end from the control's right edge, in twips.
    float LineBorderRight() const { return m_lineBorderRight; }
    void setLineBorderRight(float twips);

    // The line's end points in pixels (for layout checks).
    QLine line() const;

    static constexpr int kHeightTwips = 255;

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    QLabel* lblHeader;
    QFrame* Line1;
    float m_lineBorderRight = 0;
};
