#include "ui/card_shadow.h"
#include <QCache>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

CardShadow *CardShadow::under(QWidget *card, const Look &look) {
    if (!card || !card->parentWidget()) return nullptr;
    return new CardShadow(card, look);
}

CardShadow::CardShadow(QWidget *card, const Look &look) : QWidget(card->parentWidget()), card_(card), look_(look) {
    setObjectName(card->objectName() + QStringLiteral("Shadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    follow();
}

int CardShadow::margin() const {
    return int(std::ceil(look_.blurRadius + std::max(std::abs(look_.offset.x()), std::abs(look_.offset.y())))) + 1;
}

void CardShadow::follow() {
    if (!card_) return;
    const int m = margin();
    setGeometry(card_->geometry().adjusted(-m, -m, m, m));
    setVisible(card_->isVisibleTo(parentWidget()));
    stackUnder(card_);
}

bool CardShadow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == card_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange: follow(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The shadow a drop shadow effect draws around a card of this shape, made by
// the effect itself on an offscreen scene; the card's own place in it is
// cleared, as the card paints over it (the shape is white, as the cards are,
// so what its smoothed edge leaves matches theirs). The pictures made lately
// are shared by the cards of one look and size (each loading card and dialog
// is a new card of a size seen before).
QImage shadowPicture(const CardShadow::Look &look, int margin, QSize size, qreal ratio) {
    static QCache<QString, QImage> made(4 * 1024);  // cost: kB
    const QString key = QStringLiteral("%1x%2@%3 %4 %5,%6 %7 %8")
                            .arg(size.width()).arg(size.height()).arg(ratio).arg(look.blurRadius)
                            .arg(look.offset.x()).arg(look.offset.y()).arg(look.color.rgba()).arg(look.cornerRadius);
    if (const QImage *picture = made.object(key)) return *picture;
    const QRectF all(0, 0, size.width() + 2 * margin, size.height() + 2 * margin);
    QImage picture((size + QSize(2 * margin, 2 * margin)) * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), look.cornerRadius, look.cornerRadius);
    QGraphicsScene scene;
    QGraphicsPathItem *item = scene.addPath(shape, Qt::NoPen, Qt::white);
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(look.blurRadius);
    effect->setOffset(look.offset);
    effect->setColor(look.color);
    item->setGraphicsEffect(effect);
    scene.setSceneRect(all);
    QPainter p(&picture);
    scene.render(&p, all, all);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(shape, Qt::black);
    p.end();
    // A black shadow is its alpha alone: kept as that, a quarter of the
    // memory (1.5 MB for the login card's), drawn to the same pixels.
    if (look.color.red() == 0 && look.color.green() == 0 && look.color.blue() == 0)
        picture = picture.convertToFormat(QImage::Format_Alpha8);
    made.insert(key, new QImage(picture), int(picture.sizeInBytes() / 1024) + 1);
    return picture;
}
}  // namespace

void CardShadow::paintEvent(QPaintEvent *) {
    if (!card_) return;
    const QSize size = card_->size();
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || pictureSize_ != size || pictureRatio_ != ratio) {
        picture_ = shadowPicture(look_, margin(), size, ratio);
        pictureSize_ = size;
        pictureRatio_ = ratio;
    }
    QPainter(this).drawImage(QPointF(0, 0), picture_);
}
#include "moc_card_shadow.cpp"
