#pragma once
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>

// The pictures of the server (product images, the no-data picture), kept in
// memory for drawing and on disk between runs. Each address is fetched once:
// every view that asks while it loads waits for the same download, a picture
// that cannot be loaded (404, not an image, no address) is remembered as
// failed and not asked for again in this run, and decoding runs on a worker
// thread, so drawing never waits for the network or the decoder.
//
//   const ImageCache::Entry e = ImageCache::instance().get(url);
//   if (e.status == ImageCache::Status::Ready) painter.drawPixmap(rect, e.pixmap);
//   // else draw the placeholder; ImageCache::ready(url) says when to draw again
class ImageCache : public QObject {
    Q_OBJECT
public:
    enum class Status { Loading, Ready, Failed };
    struct Entry {
        Status status = Status::Loading;
        QPixmap pixmap;  // set when Ready
    };
    // Pictures are decoded at most this large on their longer side.
    static constexpr int maxSide = 480;

    static ImageCache &instance();

    // The picture of an address; the first ask starts its download. An empty
    // or relative address fails at once.
    Entry get(const QString &url);
    // The default product picture ("assets/images/default_product.png").
    static const QPixmap &defaultProductImage();

    // Downloads started in this run (each address counts once).
    int downloadsStarted() const { return downloads_; }
    // Addresses still loading (their download or decoding not finished).
    int loadingCount() const;
    // Forgets every picture and failure (tests).
    void clear();

signals:
    // The address finished loading, as Ready or Failed.
    void ready(const QString &url);

private:
    ImageCache();
    void fetch(const QString &url);
    void finish(const QString &url, const QImage &image);

    QHash<QString, Status> status_;
    QCache<QString, QPixmap> pixmaps_;
    int downloads_ = 0;
    quint64 era_ = 0;  // clear() drops the downloads under way
};
