/*
 * Shows one picture from ImageCache, scaled to fit and centred. The constructor listens for the
 * cache's ready signal and, when the entry is already settled, queues take(), so loaded() or
 * failed() comes only after construction. take() settles once, and done_ stops any repeat.
 */
#include "ui/network_image.h"
#include "ui/image_cache.h"
#include <QPainter>

NetworkImage::NetworkImage(const QUrl &url, QWidget *parent) : QWidget(parent), url_(url) {
    const QString key = url.toString();
    connect(&ImageCache::instance(), &ImageCache::ready, this, [this, key](const QString &done) {
        if (done == key) take();
    });
    if (ImageCache::instance().get(key).status != ImageCache::Status::Loading)
        QMetaObject::invokeMethod(this, &NetworkImage::take, Qt::QueuedConnection);
}

void NetworkImage::take() {
    if (done_) return;
    const ImageCache::Entry e = ImageCache::instance().get(url_.toString());
    if (e.status == ImageCache::Status::Loading) return;
    done_ = true;
    if (e.status == ImageCache::Status::Failed) {
        emit failed();
        return;
    }
    pixmap_ = e.pixmap;
    update();
    emit loaded();
}

void NetworkImage::paintEvent(QPaintEvent *) {
    if (pixmap_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the aspect ratio: a 200×100 pixmap in a 100×100 widget becomes 100×50 and is drawn at
    // y 25.
    const QSize s = pixmap_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), pixmap_);
}
#include "moc_network_image.cpp"
