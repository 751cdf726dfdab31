#pragma once
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QScrollArea;

// A panel that slides in over its page from the end side (the right, or the
// left in a right-to-left layout) with the page dimmed behind it; a click on
// the dimmed page or Escape closes it. The content scrolls when taller than
// the window.
class SideDrawer : public QWidget {
    Q_OBJECT
public:
    // Covers the page it is made on; hidden until open().
    explicit SideDrawer(QWidget *page);
    void setContent(QWidget *content);
    QWidget *panel() const { return panel_; }
    // The panel's width as a share of the window's width.
    void setWidthFraction(double fraction);
    double widthFraction() const { return fraction_; }

    void open();
    void close();
    bool isOpen() const { return open_; }

    static constexpr int slideMs = 220;

signals:
    void opened();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect panelRect(double shown) const;
    void place();

    QWidget *panel_;
    QScrollArea *scroll_;
    QVariantAnimation slide_;
    double fraction_ = 0.4;
    double shown_ = 0;  // 0 hidden .. 1 fully open
    bool open_ = false;
};
