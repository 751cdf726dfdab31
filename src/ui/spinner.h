#pragma once
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// A circular progress indicator: an arc turning round, in the theme's primary colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr, int diameter = 40, QColor color = {});
    QSize sizeHint() const override { return {diameter_, diameter_}; }
    void setColor(const QColor &c) { color_ = c; update(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int diameter_;
    QColor color_;
    QVariantAnimation turn_;
};
