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
    // Adds any widget at the trailing end (a choice, a button with a badge).
    void addWidget(QWidget *widget);
    void addSpacing(int size);
    // Another background (the title, the back button and later actions in
    // the foreground colour); the theme's app bar colours otherwise.
    void setColors(const QColor &background, const QColor &foreground);
    QColor foreground() const { return foreground_; }
    QSize sizeHint() const override { return {480, 56}; }

protected:
    void showEvent(QShowEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    QToolButton *iconButton(const QString &iconName, const QString &toolTip);

    QToolButton *back_;
    QLabel *title_;
    QHBoxLayout *leading_;
    QHBoxLayout *actions_;
    QColor background_;
    QColor foreground_;
    bool watching_ = false;
};
