#pragma once
#include "states/profit_loss_report_screen_state.h"
#include <QFrame>
#include <QWidget>

class AppBar;
class AspectGrid;
class ChoiceBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ScreenFrame;
class QToolButton;

// One figure as a card: its translated title on the left (two fifths), the
// value in display form on the right.
class MetricCard : public QFrame {
    Q_OBJECT
public:
    MetricCard(const Json &metric, bool darker, QWidget *parent = nullptr);
    QString title() const;
    QString value() const;
    QLabel *titleLabel() const { return title_; }

private:
    QLabel *title_;
    QLabel *value_;
};

// Route "/ProfitLossReport": the back end's profit and loss figures as a
// paged grid of cards, searched, with an export of the metrics found to a
// CSV file in the Downloads folder. Opening it reads the current language's
// translations again first. Its logic lives in the
// ProfitLossReportScreenState it holds.
class ProfitLossReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfitLossReportScreen(QWidget *parent = nullptr);
    ~ProfitLossReportScreen() override;

    ProfitLossReportScreenState *state() const { return state_; }
    // False until the translations have been read again.
    bool translationsReady() const { return ready_; }
    AppBar *appBar() const { return bar_; }
    QToolButton *exportButton() const { return export_; }
    QToolButton *refreshButton() const { return refresh_; }
    QLineEdit *searchField() const { return search_; }
    ChoiceBox *rowsChoice() const { return rows_; }
    QList<MetricCard *> cards() const;
    QWidget *pager() const { return pager_; }
    QLabel *pagerText() const { return pagerText_; }
    QLabel *pageBadge() const { return badge_; }
    QToolButton *backButton() const { return back_; }
    QToolButton *forwardButton() const { return forward_; }
    QWidget *emptyState() const { return empty_; }
    QPushButton *retryButton() const { return retry_; }
    QLabel *emptyText() const { return emptyText_; }
    ScreenFrame *frame() const { return body_; }
    // What the body shows: "translations", "loading", "content", "empty" or "failed".
    QString bodyState() const;

    void exportCsv();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void prepare();
    QWidget *buildPager();
    QWidget *buildEmptyState();
    void render();
    void retranslate();
    QString text(const QString &key, const QString &fallback) const {
        return ProfitLossReportScreenState::safeTranslate(key, fallback);
    }

    ProfitLossReportScreenState *state_;
    QStackedWidget *frame_;
    AppBar *bar_;
    QToolButton *export_;
    QToolButton *refresh_;
    ScreenFrame *body_;
    QWidget *content_;
    QLineEdit *search_;
    ChoiceBox *rows_;
    QWidget *gridHolder_;
    AspectGrid *grid_ = nullptr;
    QWidget *pager_;
    QLabel *pagerText_;
    QLabel *badge_;
    QToolButton *back_;
    QToolButton *forward_;
    QWidget *empty_;
    QLabel *emptyText_;
    QPushButton *retry_;
    bool started_ = false;
    bool ready_ = false;
};
