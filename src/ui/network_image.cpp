#include "ui/network_image.h"
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QStandardPaths>

namespace {
QNetworkAccessManager &network() {
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager;
        auto *cache = new QNetworkDiskCache(m);
        cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/images");
        cache->setMaximumCacheSize(32 * 1024 * 1024);
        m->setCache(cache);
        m->setTransferTimeout(30000);
        return m;
    }();
    return *manager;
}
}  // namespace

NetworkImage::NetworkImage(const QUrl &url, QWidget *parent) : QWidget(parent), url_(url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    reply_ = network().get(request);
    connect(reply_, &QNetworkReply::finished, this, [this] {
        QNetworkReply *reply = reply_;
        reply_ = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QPixmap pm;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) pm.loadFromData(reply->readAll());
        reply->deleteLater();
        if (pm.isNull()) {
            emit failed();
            return;
        }
        pixmap_ = pm;
        update();
        emit loaded();
    });
}

NetworkImage::~NetworkImage() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void NetworkImage::paintEvent(QPaintEvent *) {
    if (pixmap_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize s = pixmap_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), pixmap_);
}
