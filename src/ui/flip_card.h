#pragma once
#include <QPixmap>
#include <QWidget>

class QStackedLayout;
class QVariantAnimation;

// A card with two faces that turns over about its vertical axis (one
// second by default). A click on the card outside its controls turns it;
// flip() does so from code (a button on a face).
class FlipCard : public QWidget {
    Q_OBJECT
public:
    FlipCard(QWidget *front, QWidget *back, QWidget *parent = nullptr);

    bool showsFront() const { return front_; }
    bool isTurning() const;
    void setDurationMs(int ms);
    void flip();

signals:
    void flipped(bool front);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *frontFace_;
    QWidget *backFace_;
    QStackedLayout *faces_;
    QVariantAnimation *turn_;
    QPixmap from_, to_;
    double angle_ = 0;
    bool front_ = true;
};
