/*
 * Paints a progress indicator: a faint full ring with a coloured arc over it that turns and grows.
 * A looping animation from 0 to 1 runs only while the widget is shown and repaints on each step.
 */
#include "ui/spinner.h"
#include "ui/app_theme.h"
#include <QPainter>
#include <QtMath>

Spinner::Spinner(QWidget *parent, int diameter, QColor color)
    : QWidget(parent), diameter_(diameter), color_(color.isValid() ? color : AppTheme::lightTheme().primary) {
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("progress"));
    turn_.setStartValue(0.0);
    turn_.setEndValue(1.0);
    turn_.setDuration(1400);
    // A loop count of -1 repeats the animation until it is stopped.
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent *) { turn_.start(); }
void Spinner::hideEvent(QHideEvent *) { turn_.stop(); }

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = turn_.currentValue().toDouble();
    // The pen width is a tenth of the diameter, but at least 3: 40 gives 4.
    const qreal w = qMax(3.0, diameter_ / 10.0);
    // The circle is inset by the pen width, so the round-capped stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    QColor track = color_;
    track.setAlpha(40);
    p.setPen(QPen(track, w, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(r);
    // the arc grows and shrinks while it turns
    const double span = 40 + 230 * (0.5 - 0.5 * qCos(t * 2 * M_PI));
    const double start = -t * 720.0;
    p.setPen(QPen(color_, w, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. The negative span and the falling start both turn
    // clockwise, two full turns per loop.
    p.drawArc(r, int(start * 16), int(-span * 16));
}
#include "moc_spinner.cpp"
