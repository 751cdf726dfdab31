#pragma once
#include <QPixmap>
#include <QUrl>
#include <QWidget>

// A picture of the server (through ImageCache: fetched once, kept in memory
// and on disk); it tells when it cannot be loaded so that its owner can show
// something else. loaded() or failed() always comes after the constructor
// returns, also for a picture the cache already knows.
class NetworkImage : public QWidget {
    Q_OBJECT
public:
    explicit NetworkImage(const QUrl &url, QWidget *parent = nullptr);
    bool isLoaded() const { return !pixmap_.isNull(); }
    const QUrl &url() const { return url_; }

signals:
    void loaded();
    void failed();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void take();

    QUrl url_;
    QPixmap pixmap_;
    bool done_ = false;
};
