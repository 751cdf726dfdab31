#pragma once
#include <QFrame>
#include <QWidget>

class QGraphicsDropShadowEffect;
class QVariantAnimation;

// A white, rounded card that grows by 3 % while the pointer is over it, with
// a deeper and wider shadow (animated over 200 ms). The owner fills body().
// A clickable card reports activated() on a click, and on Enter or Space
// while it has the keyboard focus (drawn as a ring).
class HoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double hoverScale = 1.03;

    explicit HoverCard(QWidget *parent = nullptr, bool clickable = true);
    QFrame *body() const { return body_; }
    bool isHovered() const { return hovered_; }
    // 1.0 at rest, hoverScale under the pointer (in between while it grows).
    double scale() const;

signals:
    void activated();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovered(bool hovered);
    void place();
    void paintFrame();

    QFrame *body_;
    QGraphicsDropShadowEffect *shadow_;
    QVariantAnimation *animation_;
    double progress_ = 0;  // 0 at rest, 1 hovered
    bool hovered_ = false;
    bool clickable_;
};
