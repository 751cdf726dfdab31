/*
 * A graphics effect that draws a widget shifted by a fraction of its own size and eases it into
 * place once, on its first show. The animation's progress drives the offset, the bounding rect
 * and, optionally, the opacity. When the animation ends, the effect detaches itself from the
 * widget.
 */
#include "ui/slide_in.h"
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

SlideIn *SlideIn::attach(QWidget *widget, QPointF from, int durationMs, bool fade) {
    auto *effect = new SlideIn(widget, from, durationMs, fade);
    // The widget takes ownership of the effect, so the effect dies with the widget or when it is
    // replaced.
    widget->setGraphicsEffect(effect);
    return effect;
}

SlideIn::SlideIn(QWidget *widget, QPointF from, int durationMs, bool fade)
    : QGraphicsEffect(widget), widget_(widget), from_(from), fade_(fade) {
    animation_.setParent(this);  // a child, so a look over the window finds it moving
    animation_.setDuration(durationMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(QEasingCurve::InOutCubic);
    // Each step widens the drawn area before repainting, so no part of the moving picture falls
    // outside it.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        progress_ = v.toReal();
        updateBoundingRect();
        update();
    });
    // The removal waits for the next event loop pass, because removing the effect deletes it,
    // together with the animation that is still emitting this signal.
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        // In place: the widget draws itself again (this deletes the effect).
        QTimer::singleShot(0, widget_, [w = widget_] { w->setGraphicsEffect(nullptr); });
    });
    widget->installEventFilter(this);
}

QPointF SlideIn::offset() const {
    const qreal left = 1 - progress_;
    // With from (1, 0), a width of 200 and a progress of 0.25, the offset is 1 × 200 × 0.75 = 150
    // pixels to the right.
    return QPointF(from_.x() * widget_->width() * left, from_.y() * widget_->height() * left);
}

QRectF SlideIn::boundingRectFor(const QRectF &rect) const { return rect.united(rect.translated(offset())); }

void SlideIn::draw(QPainter *painter) {
    QPoint at;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
    painter->save();
    // Opacity grows with progress, from fully transparent to whatever the painter already had.
    if (fade_) painter->setOpacity(painter->opacity() * progress_);
    painter->drawPixmap(QPointF(at) + offset(), picture);
    painter->restore();
}

bool SlideIn::eventFilter(QObject *watched, QEvent *event) {
    // The animation starts only while it is stopped at progress 0, so a hide and show during the
    // slide does not restart it.
    if (watched == widget_ && event->type() == QEvent::Show && animation_.state() == QAbstractAnimation::Stopped &&
        progress_ == 0) {
        animation_.start();
    }
    return QGraphicsEffect::eventFilter(watched, event);
}
#include "moc_slide_in.cpp"
