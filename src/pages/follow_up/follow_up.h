#pragma once
#include "states/follow_up_state.h"
#include "ui/navigator.h"
#include <QFrame>
#include <QWidget>

class AppBar;
class ChoiceBox;
class LoadMoreRow;
class NoDataView;
class PagedListView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ScreenFrame;
class SideDrawer;

// One follow-up as a card: business name, title, customer, the labelled
// lines (type, status, category, start, end) beside the edit icon and the
// chat and call menus (each only where the follow-up allows), the chevron
// and, when unfolded, the customer's contact details.
class FollowUpCard : public QFrame {
    Q_OBJECT
public:
    FollowUpCard(const Json &record, bool expanded, QWidget *parent = nullptr);
    QToolButton *editButton() const { return edit_; }
    QToolButton *chatMenu() const { return chat_; }
    QToolButton *callMenu() const { return call_; }
    QToolButton *chevron() const { return chevron_; }
    bool isExpanded() const { return expanded_; }
    QString text() const;  // every text line shown, top to bottom (tests read it)
    static int heightFor(const Json &record, bool expanded, int width);

signals:
    void editPressed();
    void chevronPressed();

private:
    QList<QLabel *> lines_;
    QToolButton *edit_ = nullptr;
    QToolButton *chat_ = nullptr;
    QToolButton *call_ = nullptr;
    QToolButton *chevron_;
    bool expanded_;
};

// Route "/followUp": the CRM follow-ups of a day (today, tomorrow or any),
// filtered by status and type in the filter panel, read page by page; an
// open follow-up opens the edit form. Its logic is FollowUpState's.
class FollowUp : public QWidget {
    Q_OBJECT
public:
    explicit FollowUp(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~FollowUp() override;

    FollowUpState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QToolButton *filterButton() const { return filter_; }
    QLabel *unauthorised() const { return unauthorised_; }
    QPushButton *dayButton(int day) const { return days_.at(day); }
    PagedListView *list() const { return list_; }
    QWidget *emptyView() const;
    ScreenFrame *frame() const { return frame_; }
    LoadMoreRow *endRow() const { return end_; }
    QList<FollowUpCard *> cards() const;
    SideDrawer *drawer() const { return drawer_; }
    ChoiceBox *statusChoice() const { return status_; }
    ChoiceBox *typeChoice() const { return type_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildFilterPanel();
    void addCards(int first, int count);
    void setCard(int row);
    void render();
    void openForm(const Json &map);

    FollowUpState *state_;
    AppBar *bar_;
    QToolButton *filter_;
    QStackedWidget *body_;
    QLabel *unauthorised_;
    QList<QPushButton *> days_;
    ScreenFrame *frame_;
    PagedListView *list_;
    LoadMoreRow *end_;
    SideDrawer *drawer_;
    ChoiceBox *status_ = nullptr;
    ChoiceBox *type_ = nullptr;
    int expandedShown_ = -1;
    bool started_ = false;
};
