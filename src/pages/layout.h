#pragma once
#include "ui/navigator.h"
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;

// The animated bottom tab bar of the main layout: icon above title, the
// current item highlighted by a sliding pill.
class BottomTabBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomTabBar(QWidget *parent = nullptr);
    void addItem(const QString &iconName, const QString &title);
    void setItemTitle(int index, const QString &title);
    int count() const { return int(items_.size()); }
    QToolButton *item(int index) const { return items_.value(index); }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);

signals:
    void itemSelected(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QRectF pillFor(int index) const;

    QList<QToolButton *> items_;
    QStringList icons_;
    int current_ = 0;
    QRectF pill_;
    QVariantAnimation slide_;
};

// The main screen of a signed-in user: the page of the current tab above the
// bottom tab bar (home, categories, sales). Only the current tab's page
// exists: switching tabs discards the page left and makes the chosen one anew.
class Layout : public QWidget {
    Q_OBJECT
public:
    explicit Layout(QWidget *parent = nullptr);

    // The current tab and its page; the home page is made when the layout is
    // first polished (about to be shown), in its place in the window.
    int currentIndex() const { return index_; }
    QWidget *currentPage() const { return page_; }
    BottomTabBar *tabBar() const { return bar_; }
    // The tab bar's selection: makes that tab's page; the current tab again changes nothing.
    void changePage(int index);

    // Puts a finished screen on a tab (0 home, 1 categories, 2 sales); an
    // empty factory restores the default (the categories and sales tabs use
    // the screens of the routes "/Categories" and "/sale").
    static void registerTabPage(int index, ScreenFactory factory);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QWidget *makePage(int index);

    int index_ = -1;
    QWidget *area_;
    QVBoxLayout *pages_;
    QPointer<QWidget> page_;
    BottomTabBar *bar_;
};
