#pragma once
#include <QLabel>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;

// The bar at the top of a page: a back button while the page has one below
// it on the navigator, the title, and room for actions on the far side.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return title_->text(); }
    QToolButton *backButton() const { return back_; }
    // Adds an icon action at the trailing end.
    QToolButton *addAction(const QString &iconName, const QString &toolTip);
    // Adds an icon action at the leading end, before the title (a menu button).
    QToolButton *addLeadingAction(const QString &iconName, const QString &toolTip);
    // Centres the title between the two ends.
    void setTitleCentered(bool centered);
    QSize sizeHint() const override { return {480, 56}; }

protected:
    void showEvent(QShowEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QToolButton *iconButton(const QString &iconName, const QString &toolTip);

    QToolButton *back_;
    QLabel *title_;
    QHBoxLayout *leading_;
    QHBoxLayout *actions_;
    bool watching_ = false;
};
