#pragma once
#include "states/purchases_cubit.h"
#include <QFrame>
#include <QWidget>

class AppBar;
class FailedView;
class ScreenFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

// One purchase: who added it, its reference number and its total as the
// server sent them, and a badge with its payment status over the top
// corner (top right in English, top left in the other languages), light
// green when it is "paid", orange otherwise.
class PurchaseWidget : public QFrame {
    Q_OBJECT
public:
    PurchaseWidget(const PurchaseWidgetParameters &parameters, QWidget *parent = nullptr);
    QLabel *title() const { return title_; }
    QLabel *subtitle() const { return subtitle_; }
    QLabel *total() const { return total_; }
    QLabel *badge() const { return badge_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadge();
    PurchaseWidgetParameters parameters_;
    QLabel *title_, *subtitle_, *total_, *badge_;
};

// Route "/purchases": the signed-in user's purchases in the current
// business, fetched when the screen opens, one card each; the round add
// button opens the add-purchase form.
class PurchasesScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchasesScreen(QWidget *parent = nullptr);
    ~PurchasesScreen() override;

    PurchasesCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    QToolButton *addButton() const { return add_; }
    ScreenFrame *frame() const { return frame_; }
    FailedView *failedView() const;
    QList<PurchaseWidget *> cards() const;
    // "loading", "list", "empty" or "failed".
    QString shownPage() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onState();
    void placeAddButton();

    PurchasesCubit *cubit_;
    AppBar *bar_;
    ScreenFrame *frame_;
    QWidget *listPage_;
    QVBoxLayout *cards_;
    QToolButton *add_;
};
