#pragma once
// A soft shadow under a card, painted from a picture of the shadow made once
// for each size of the card, in place of a QGraphicsDropShadowEffect on the
// card itself. An effect renders the card and everything in it again, and
// blurs the result, whenever anything in the card repaints: each frame of a
// spinner or an animation in it, each key typed into one of its fields, a
// button pressed (20 to 45 ms each for the sign-in's card). The pictures
// made lately are shared by cards of one look and size. The shadow is a
// sibling right under the card that follows its place, size and visibility;
// the card paints its own background, opaque within its rounded corners.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class CardShadow : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal blurRadius = 24;
        QPointF offset{0, 4};
        QColor color{0, 0, 0, 40};
        qreal cornerRadius = 16;  // the card's own
    };
    // Puts a shadow under `card`, which must have a parent widget.
    static CardShadow *under(QWidget *card, const Look &look);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    CardShadow(QWidget *card, const Look &look);
    void follow();
    int margin() const;

    QPointer<QWidget> card_;
    Look look_;
    QImage picture_;  // made for pictureSize_ (the card's size) at pictureRatio_
    QSize pictureSize_;
    qreal pictureRatio_ = 0;
};
