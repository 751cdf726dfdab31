#pragma once
#include <QWidget>
#include <functional>

class QLabel;

// One tile of the dashboard's menu grid: the icon and the translated item
// name (at most two lines); a click runs the item's action.
class ItemWidget : public QWidget {
    Q_OBJECT
public:
    ItemWidget(const QString &nameKey, const QString &icon, std::function<void()> action, QWidget *parent = nullptr);
    const QString &nameKey() const { return nameKey_; }
    QLabel *label() const { return label_; }
    // The action a click runs.
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The icon drawn at the size the tile has now.
    void fitIcon();

    QString nameKey_;
    QString icon_;
    std::function<void()> action_;
    QLabel *picture_;
    QLabel *label_;
    bool iconPending_ = false;
};

// A menu tile sliding in like a statistic tile (from the right at even
// positions, from the left at odd ones).
class AnimatedItem : public QWidget {
    Q_OBJECT
public:
    AnimatedItem(ItemWidget *item, int position, QWidget *parent = nullptr);
    ItemWidget *item() const { return item_; }

private:
    ItemWidget *item_;
};
