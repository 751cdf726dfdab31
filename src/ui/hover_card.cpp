/*
 * Draws a card whose inner frame is laid out smaller than the widget and grows to fill it under
 * the pointer. Enter and leave events drive an animation of progress_ between 0 and 1, and each
 * step recomputes the frame's geometry and the drop shadow in place(). Focus changes redraw the
 * border through a style sheet. A clickable card turns releases, and Enter, Return or Space, into
 * activated().
 */
#include "ui/hover_card.h"
#include "ui/accessible_naming.h"
#include "ui/app_theme.h"
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <cmath>

HoverCard::HoverCard(QWidget *parent, bool clickable) : QWidget(parent), clickable_(clickable) {
    body_ = new QFrame(this);
    body_->setObjectName(QStringLiteral("hoverCardBody"));
    shadow_ = new QGraphicsDropShadowEffect(body_);
    shadow_->setColor(QColor(0x1B, 0x1F, 0x3B, 40));
    body_->setGraphicsEffect(shadow_);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(200);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        progress_ = v.toDouble();
        place();
    });
    if (clickable_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        AccessibleNaming::markAsButton(this);  // read as a button named by its texts
    }
    setAttribute(Qt::WA_Hover);
    paintFrame();
    // Gives the body its rest geometry before the first resize.
    place();
}

double HoverCard::scale() const { return 1.0 + (hoverScale - 1.0) * progress_; }

void HoverCard::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    // Restarting from the current progress lets a leave in mid-growth shrink back smoothly instead
    // of jumping.
    animation_->stop();
    animation_->setStartValue(progress_);
    animation_->setEndValue(hovered ? 1.0 : 0.0);
    animation_->start();
}

void HoverCard::place() {
    // At rest the body takes 1/1.03 of the cell, under the pointer all of it.
    const double factor = scale() / hoverScale;
    // Example: a 206 px wide cell gives a 200 px body at rest, placed 3 px in; when hovered,
    // factor 1 gives all 206.
    const int w = int(std::lround(width() * factor)), h = int(std::lround(height() * factor));
    body_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    // Blur goes from 12 to 26, offset from 2 to 7 px and alpha from 40 to 75 as progress goes from
    // 0 to 1.
    shadow_->setBlurRadius(12 + 14 * progress_);
    shadow_->setOffset(0, 2 + 5 * progress_);
    shadow_->setColor(QColor(0x1B, 0x1F, 0x3B, int(40 + 35 * progress_)));
}

void HoverCard::paintFrame() {
    // Focused: a 2 px border in the primary colour; otherwise a 1 px light grey one.
    const QColor ring = hasFocus() ? AppTheme::lightTheme().primary : QColor(0xE3, 0xE7, 0xEF);
    body_->setStyleSheet(QStringLiteral("QFrame#hoverCardBody { background: white; border: %1px solid %2; border-radius: 14px; }")
                             .arg(hasFocus() ? 2 : 1)
                             .arg(ring.name()));
}

void HoverCard::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverCard::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverCard::mouseReleaseEvent(QMouseEvent *event) {
    // Only a release inside the card counts, so pressing and then dragging off it cancels the
    // click.
    if (clickable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HoverCard::keyPressEvent(QKeyEvent *event) {
    if (clickable_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HoverCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void HoverCard::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    paintFrame();
}

void HoverCard::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    paintFrame();
}
#include "moc_hover_card.cpp"
