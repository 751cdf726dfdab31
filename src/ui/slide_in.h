#pragma once
#include <QGraphicsEffect>
#include <QPointF>
#include <QVariantAnimation>

// Moves a widget into its place once, when it is first shown: it is drawn
// shifted by an offset given in fractions of its own size (say (1, 0): one
// width to the right), optionally transparent, and slides (and fades) in.
// It is drawn over its surroundings while it moves, so nothing of it is cut
// off inside its own box. The effect removes itself at the end.
class SlideIn : public QGraphicsEffect {
    Q_OBJECT
public:
    // Attaches the entrance to the widget (which owns the effect).
    static SlideIn *attach(QWidget *widget, QPointF from, int durationMs, bool fade);

    qreal progress() const { return progress_; }
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SlideIn(QWidget *widget, QPointF from, int durationMs, bool fade);
    QPointF offset() const;

    QWidget *widget_;
    QPointF from_;
    bool fade_;
    qreal progress_ = 0;  // 0: at the offset, 1: in place
    QVariantAnimation animation_;
};
