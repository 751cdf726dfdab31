#pragma once
#include <QWidget>

// A layer over the whole of its host widget, dimming what lies below, with
// one panel of content on it (a dialog's card, a drawer). It follows the
// host's size. Escape or a click on the dimmed part beside the panel calls
// dismiss(); the subclass says what that does.
class ScrimOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ScrimOverlay(QWidget *host);

protected:
    // The panel whose outside counts as "beside" (set by the subclass).
    void setPanel(QWidget *panel) { panel_ = panel; }
    // Covers the host, raises itself and takes the keyboard.
    void cover();
    // Stops following the host.
    void uncover();
    // How dark the dimming is, 0 to 1 (a drawer fades it with its slide).
    void setDimming(qreal dimming);
    virtual void dismiss() = 0;
    // The host changed size (the layer has already followed it).
    virtual void hostResized() {}

    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *panel_ = nullptr;
    qreal dimming_ = 1;
};
