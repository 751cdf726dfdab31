#pragma once
#include <QWidget>

// The on-boarding route's screen: a placeholder box (a rectangle crossed by
// its two diagonals) filling the page. It reads nothing and does nothing.
class OnBoardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnBoardingScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};
