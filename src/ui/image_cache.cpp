/*
 * Keeps decoded server pictures in a memory cache keyed by address, with a per-address status that
 * get() reports. get() starts fetch() once per address. The reply, served from a disk cache when
 * possible, is checked and then decoded on a worker thread, and finish() stores the pixmap and
 * emits ready(). A generation counter lets clear() drop the results of replies still under way.
 */
#include "ui/image_cache.h"
#include "config.h"
#include <algorithm>
#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QNetworkAccessManager &network() {
    // Created once and never deleted, the manager keeps a 64 MiB disk cache under the app's cache
    // folder and gives up on transfers idle for 30 seconds.
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager;
        auto *cache = new QNetworkDiskCache(m);
        cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/images");
        cache->setMaximumCacheSize(64 * 1024 * 1024);
        m->setCache(cache);
        m->setTransferTimeout(30000);
        return m;
    }();
    return *manager;
}

// Runs on a worker thread: the picture at most maxSide on its longer side.
QImage decode(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qMax(size.width(), size.height()) > ImageCache::maxSide)
        reader.setScaledSize(size.scaled(ImageCache::maxSide, ImageCache::maxSide, Qt::KeepAspectRatio));
    return reader.read();
}
}  // namespace

ImageCache::ImageCache() {
    pixmaps_.setMaxCost(96 * 1024 * 1024);  // bytes
}

ImageCache &ImageCache::instance() {
    static ImageCache *cache = new ImageCache;
    return *cache;
}

const QPixmap &ImageCache::defaultProductImage() {
    static const QPixmap image(QStringLiteral(":/assets/images/default_product.png"));
    return image;
}

ImageCache::Entry ImageCache::get(const QString &url) {
    auto it = status_.constFind(url);
    if (it == status_.constEnd()) {
        const QUrl address(url);
        if (url.isEmpty() || !address.isValid() || address.isRelative()) {
            status_.insert(url, Status::Failed);
            return {Status::Failed, {}};
        }
        // Loading is recorded before the download starts, so later asks for this address return
        // Loading without a second request.
        status_.insert(url, Status::Loading);
        fetch(url);
        return {Status::Loading, {}};
    }
    if (*it != Status::Ready) return {*it, {}};
    if (const QPixmap *pm = pixmaps_.object(url)) return {Status::Ready, *pm};
    // Pushed out of memory: read again (from the disk cache).
    status_.insert(url, Status::Loading);
    fetch(url);
    return {Status::Loading, {}};
}

void ImageCache::fetch(const QString &url) {
    ++downloads_;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply *reply = network().get(request);
    // A picture is a reply like any other: no longer than the reply limit.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The limit is Config::maxReplyMb shifted left by 20, that is, in bytes. The larger of the
        // bytes received and the announced total is checked, so a big announced size aborts early.
        if (qMax(received, total) <= (qint64(Config::maxReplyMb) << 20)) return;
        reply->setProperty("tooLarge", true);  // also when the whole of it is in already
        reply->abort();
    });
    const quint64 era = era_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, era] {
        reply->deleteLater();
        // A reply started before clear() belongs to an older era and is ignored.
        if (era != era_) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || reply->property("tooLarge").toBool()) {
            finish(url, {});
            return;
        }
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url, era] {
            watcher->deleteLater();
            if (era == era_) finish(url, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(decode, reply->readAll()));
    });
}

void ImageCache::finish(const QString &url, const QImage &image) {
    if (image.isNull()) {
        status_.insert(url, Status::Failed);
    } else {
        auto *pm = new QPixmap(QPixmap::fromImage(image));
        const qint64 bytes = qint64(pm->width()) * pm->height() * 4;
        // Cost is 4 bytes a pixel, capped at the cache's maximum so it fits in an int: 480×270
        // costs 518,400. A refused insert leaves the address Failed.
        if (pixmaps_.insert(url, pm, int(qMin<qint64>(bytes, pixmaps_.maxCost())))) status_.insert(url, Status::Ready);
        else status_.insert(url, Status::Failed);
    }
    // Emitted for both outcomes, so waiting views redraw with either the picture or their
    // placeholder.
    emit ready(url);
}

int ImageCache::loadingCount() const {
    return int(std::count(status_.cbegin(), status_.cend(), Status::Loading));
}

void ImageCache::clear() {
    ++era_;
    status_.clear();
    pixmaps_.clear();
    downloads_ = 0;
}
#include "moc_image_cache.cpp"
