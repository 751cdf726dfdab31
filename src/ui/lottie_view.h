#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace rlottie { class Animation; }

// Plays a JSON vector animation of the assets (for example
// ":/assets/lottie/loading.json"), scaled to fit the widget and centred.
class LottieView : public QWidget {
    Q_OBJECT
public:
    explicit LottieView(const QString &path, QWidget *parent = nullptr, bool repeat = true);
    ~LottieView() override;

    bool isValid() const { return bool(animation_); }
    const QString &path() const { return path_; }
    int totalFrames() const;
    double frameRate() const;
    int currentFrame() const { return frame_; }
    // One frame drawn into an image of the given size (transparent when the file is unusable).
    QImage renderFrame(int frame, const QSize &size) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void advance();

    QString path_;
    std::unique_ptr<rlottie::Animation> animation_;
    QTimer timer_;
    int frame_ = 0;
    bool repeat_ = true;
};
