#pragma once
#include "states/sales_state.h"
#include "ui/navigator.h"
#include <QFrame>
#include <QWidget>

class AppBar;
class NoDataView;
class LoadMoreRow;
class PagedListView;
class ScreenFrame;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// One sale as a card: date, number, amounts, customer, branch, the status
// badge in the top corner and a row of action icons. The recent tab and the
// server tab draw their rows with it.
class SaleCard : public QFrame {
    Q_OBJECT
public:
    struct Content {
        QString date, numberTitle, number, invoiceAmount, paidAmount, customer, location;
        bool showPaid = true;
        QString badge;
        QColor badgeColor;
        int badgeSize = 14;
        bool unsynced = false;
    };
    SaleCard(const Content &content, QWidget *parent = nullptr);
    // Adds an action icon (object name = the action) at the end of the row.
    QToolButton *addAction(const QString &name, const QString &icon, const QColor &color, const QString &tip);
    QToolButton *action(const QString &name) const;
    QLabel *badge() const { return badge_; }
    QLabel *syncAlert() const { return syncAlert_; }
    QString text() const;  // every text shown, top to bottom (tests read it)

private:
    QLabel *badge_;
    QLabel *syncAlert_ = nullptr;
    QWidget *actions_;
    QList<QLabel *> lines_;
};

// Route "/sale" and the third tab of the main layout: the recent (local)
// sales and the server's sales, with the sync button. Its logic lives in
// the SalesState it holds (made and closed with the screen).
class Sales : public QWidget {
    Q_OBJECT
public:
    explicit Sales(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~Sales() override;

    SalesState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QPushButton *syncButton() const { return sync_; }
    QTabWidget *tabs() const { return tabs_; }
    QList<SaleCard *> recentCards() const;
    QList<SaleCard *> serverCards() const;
    NoDataView *recentEmpty() const { return recentEmpty_; }
    ScreenFrame *serverFrame() const { return serverFrame_; }
    QLabel *unauthorised() const { return unauthorised_; }
    PagedListView *serverList() const { return list_; }
    QWidget *filterHeader() const { return filterHeader_; }
    QWidget *filterBody() const { return filterBody_; }
    QComboBox *locationChoice() const { return location_; }
    QComboBox *customerChoice() const { return customer_; }
    QComboBox *statusChoice() const { return status_; }
    QPushButton *dateBox() const { return dateBox_; }
    QPushButton *resetButton() const { return reset_; }
    QPushButton *okButton() const { return ok_; }
    LoadMoreRow *endIndicator() const { return endIndicator_; }

    static constexpr int serverCardHeight = 230;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildRecentTab();
    QWidget *buildServerTab();
    QWidget *buildFilterPanel();
    void renderRecent();
    void renderServer();
    void renderFilter();
    void addServerCards(int first, int count);
    SaleCard *recentCard(const Json &row);
    SaleCard *serverCard(const Json &row);
    QCoro::Task<> confirmDeleteRecent(Json row);
    QCoro::Task<> askGone(qint64 sellId, QString invoiceNo);
    QCoro::Task<> confirmDeleteServer(qint64 id, QString invoiceNo);
    void openDateRange();
    void call(const QString &mobile);

    SalesState *state_;
    AppBar *bar_;
    QPushButton *sync_;
    QTabWidget *tabs_;
    QStackedWidget *recentStack_;
    NoDataView *recentEmpty_;
    QScrollArea *recentScroll_;
    QVBoxLayout *recentColumn_;
    QStackedWidget *serverStack_;
    QLabel *unauthorised_;
    ScreenFrame *serverFrame_;
    PagedListView *list_;
    LoadMoreRow *endIndicator_;
    QWidget *filterHeader_;
    QLabel *chevron_;
    QWidget *filterBody_;
    QComboBox *location_;
    QComboBox *customer_;
    QComboBox *status_;
    QPushButton *dateBox_;
    QPushButton *reset_;
    QPushButton *ok_;
    ScreenFrame *frame_ = nullptr;
    bool started_ = false;
    bool filling_ = false;
};
