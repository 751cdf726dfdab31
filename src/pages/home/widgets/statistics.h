#pragma once
#include "ui/aspect_grid.h"
#include <QColor>
#include <QList>
#include <QWidget>

class ElidedLabel;
class QLabel;

// One statistic tile's card: the tile colour, the picture (24 high), the
// title and the value, each on one line.
class Block : public QWidget {
    Q_OBJECT
public:
    Block(const QColor &colour, const QString &title, const QString &imagePath, const QString &value,
          QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setValue(const QString &value);
    ElidedLabel *titleLabel() const { return title_; }
    ElidedLabel *valueLabel() const { return value_; }
    QLabel *image() const { return image_; }

private:
    QLabel *image_;
    ElidedLabel *title_;
    ElidedLabel *value_;
};

// A tile that slides in over 800 ms from one tile width to the right (even
// positions) or to the left (odd positions) and shows a Block with the
// translated title.
class AnimatedBlock : public QWidget {
    Q_OBJECT
public:
    AnimatedBlock(const QColor &colour, int position, const QString &titleKey, const QString &value,
                  const QString &imagePath, QWidget *parent = nullptr);
    Block *block() const { return block_; }
    const QString &titleKey() const { return titleKey_; }
    void setValue(const QString &value);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString titleKey_;
    Block *block_;
};

// The four statistic tiles side by side (number of sales, sales amount, paid
// amount, due amount), each twice as wide as high.
class Statistics : public AspectGrid {
    Q_OBJECT
public:
    // The tiles' title keys and pictures, in order.
    static const QStringList &titleKeys();
    static const QStringList &imagePaths();

    explicit Statistics(QWidget *parent = nullptr);
    // The four value texts, in tile order.
    void setValues(const QStringList &values);
    const QList<AnimatedBlock *> &tiles() const { return tiles_; }

private:
    QList<AnimatedBlock *> tiles_;
};
