#pragma once
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QNetworkReply;

// A picture loaded from the server and kept in a disk cache; it tells when
// it cannot be loaded so that its owner can show something else.
class NetworkImage : public QWidget {
    Q_OBJECT
public:
    explicit NetworkImage(const QUrl &url, QWidget *parent = nullptr);
    ~NetworkImage() override;
    bool isLoaded() const { return !pixmap_.isNull(); }
    const QUrl &url() const { return url_; }

signals:
    void loaded();
    void failed();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QUrl url_;
    QPixmap pixmap_;
    QNetworkReply *reply_ = nullptr;
};
