/*
 * Plays an rlottie animation read from a file. The constructor parses it and sets the timer to the
 * frame rate. showEvent starts the timer and hideEvent stops it. advance() steps frame_ and
 * repaints, and paintEvent renders frame_ into a square centred in the widget. An unreadable file
 * leaves animation_ null, so nothing is drawn.
 */
#include "ui/lottie_view.h"
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <rlottie.h>

Q_LOGGING_CATEGORY(lcLottie, "tillvoro.lottie")

LottieView::LottieView(const QString &path, QWidget *parent, bool repeat)
    : QWidget(parent), path_(path), repeat_(repeat) {
    setAttribute(Qt::WA_TranslucentBackground);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        animation_ = rlottie::Animation::loadFromData(file.readAll().toStdString(), path.toStdString(), "", false);
    }
    if (!animation_) qCWarning(lcLottie) << "cannot play animation" << path;
    connect(&timer_, &QTimer::timeout, this, &LottieView::advance);
    // For example, 30 fps gives 33 ms. A rate below 1 counts as 1 (1000 ms), and the floor is 10
    // ms. The timer only starts in showEvent.
    if (animation_) timer_.setInterval(qMax(10, int(1000.0 / qMax(1.0, animation_->frameRate()))));
}

LottieView::~LottieView() = default;

int LottieView::totalFrames() const { return animation_ ? int(animation_->totalFrame()) : 0; }
double LottieView::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

QSize LottieView::sizeHint() const {
    if (!animation_) return {120, 120};
    size_t w = 0, h = 0;
    animation_->size(w, h);
    return QSize(int(w), int(h)).boundedTo(QSize(400, 400));
}

QImage LottieView::renderFrame(int frame, const QSize &size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!animation_ || size.isEmpty()) return image;
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(size.width()),
                             size_t(size.height()), size_t(image.bytesPerLine()));
    // Out-of-range frames clamp to the first or last frame. The true keeps the animation's aspect
    // ratio inside the surface.
    animation_->renderSync(size_t(qBound(0, frame, totalFrames() - 1)), surface, true);
    return image;
}

void LottieView::advance() {
    const int total = totalFrames();
    if (total <= 0) return;
    // At the last frame, a one-shot animation stops there and a repeating one goes back to frame
    // 0.
    if (frame_ + 1 >= total) {
        if (!repeat_) {
            timer_.stop();
            return;
        }
        frame_ = 0;
    } else {
        ++frame_;
    }
    update();
}

void LottieView::showEvent(QShowEvent *) {
    if (animation_ && totalFrames() > 1) timer_.start();
}
void LottieView::hideEvent(QHideEvent *) { timer_.stop(); }

void LottieView::paintEvent(QPaintEvent *) {
    if (!animation_) return;
    const qreal dpr = devicePixelRatioF();
    // For example, a 300x200 widget at ratio 2 renders 400x400 pixels and draws them 50 units from
    // the left.
    const int side = qMin(width(), height());
    if (side <= 0) return;
    const QSize px = QSize(side, side) * dpr;
    QImage image = renderFrame(frame_, px);
    image.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), image);
}
#include "moc_lottie_view.cpp"
