/*
 * Dims its host and waits to be dismissed. The overlay starts hidden as a child of its host.
 * cover() sizes it to the host, shows and raises it, takes focus, and installs a filter on the
 * host so later resizes keep it covering. uncover() removes that filter. A click outside the panel
 * and Escape both go to the subclass's dismiss.
 */
#include "ui/scrim_overlay.h"
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ScrimOverlay::ScrimOverlay(QWidget *host) : QWidget(host) {
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void ScrimOverlay::cover() {
    QWidget *host = parentWidget();
    if (!host) return;
    host->installEventFilter(this);
    setGeometry(host->rect());
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void ScrimOverlay::uncover() {
    if (QWidget *host = parentWidget()) host->removeEventFilter(this);
}

void ScrimOverlay::setDimming(qreal dimming) {
    dimming_ = qBound(0.0, dimming, 1.0);
    update();
}

void ScrimOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Alpha is 138 times the dimming: 138 of 255 at full dimming, 69 at 0.5.
    p.fillRect(rect(), QColor(0, 0, 0, int(138 * dimming_)));
}

void ScrimOverlay::mousePressEvent(QMouseEvent *event) {
    // With no panel set, any click dismisses.
    if (!panel_ || !panel_->geometry().contains(event->position().toPoint())) dismiss();
}

void ScrimOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ScrimOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // hostResized runs after the layer has taken the host's new size.
        hostResized();
    }
    return QWidget::eventFilter(watched, event);
}
#include "moc_scrim_overlay.cpp"
