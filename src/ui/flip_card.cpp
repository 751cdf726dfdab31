/*
 * Turns a two-face card over by animating an angle from 0 to 180 degrees. flip() snapshots both
 * faces as pixmaps, switches which face counts as current and hides the live one. paintEvent then
 * draws the snapshots squeezed horizontally by the angle's cosine. When the animation finishes,
 * the stacked layout shows the new face and flipped() reports which side is up.
 */
#include "ui/flip_card.h"
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QtMath>

FlipCard::FlipCard(QWidget *front, QWidget *back, QWidget *parent)
    : QWidget(parent), frontFace_(front), backFace_(back), faces_(new QStackedLayout(this)), turn_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("flipCard"));
    faces_->setContentsMargins(0, 0, 0, 0);
    faces_->addWidget(front);
    faces_->addWidget(back);
    turn_->setStartValue(0.0);
    turn_->setEndValue(180.0);
    turn_->setDuration(1000);
    turn_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        angle_ = v.toDouble();
        update();
    });
    connect(turn_, &QVariantAnimation::finished, this, [this] {
        from_ = to_ = QPixmap();
        faces_->setCurrentWidget(front_ ? frontFace_ : backFace_);
        faces_->currentWidget()->show();
        update();
        emit flipped(front_);
    });
}

bool FlipCard::isTurning() const { return turn_->state() == QAbstractAnimation::Running; }

void FlipCard::setDurationMs(int ms) { turn_->setDuration(ms); }

void FlipCard::flip() {
    if (isTurning()) return;
    QWidget *current = front_ ? frontFace_ : backFace_;
    QWidget *next = front_ ? backFace_ : frontFace_;
    // Sized first, so the grab of a face that was never shown yet matches the card.
    next->resize(size());
    from_ = current->grab();
    to_ = next->grab();
    front_ = !front_;
    current->hide();  // the pictures stand in while the card turns
    angle_ = 0;
    turn_->start();
}

void FlipCard::mousePressEvent(QMouseEvent *event) {
    // Clicks on the controls of a face stay with them; the card's own area turns it.
    if (event->button() == Qt::LeftButton) flip();
    QWidget::mousePressEvent(event);
}

void FlipCard::paintEvent(QPaintEvent *) {
    // Outside a turn the stacked layout shows the live face, so nothing is painted here.
    if (!isTurning() || from_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool firstHalf = angle_ < 90;
    const QPixmap &face = firstHalf ? from_ : to_;
    // The width factor is |cos angle|: 1 at 0°, 0.5 at 60°, 0 at 90° (where the picture swaps to
    // the new face), and back to 1 at 180°. The 0.01 floor keeps the scale non-zero.
    const double scale = qAbs(qCos(qDegreesToRadians(angle_)));
    p.translate(width() / 2.0, 0);
    p.scale(qMax(scale, 0.01), 1.0);
    p.drawPixmap(QPointF(-face.width() / face.devicePixelRatio() / 2.0, 0), face);
}
#include "moc_flip_card.cpp"
