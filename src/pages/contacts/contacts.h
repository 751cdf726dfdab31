#pragma once
#include "states/contacts_state.h"
#include "ui/navigator.h"
#include <QFrame>
#include <QWidget>
#include <array>

class AppBar;
class NewCustomerForm;
class NoDataView;
class PagedListView;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class ScreenFrame;
class SideDrawer;

// One contact as a card: the business name in bold, the name, the last and
// the upcoming follow-up (each only when present), then the call menu over
// the contact's numbers and "add_follow_up".
class ContactCard : public QFrame {
    Q_OBJECT
public:
    explicit ContactCard(const Json &record, QWidget *parent = nullptr);
    QToolButton *callMenu() const { return call_; }
    QPushButton *addFollowUpButton() const { return add_; }
    QString text() const;  // every text line shown, top to bottom (tests read it)
    // The height of a record's card at a width.
    static int heightFor(const Json &record, int width);

signals:
    void addFollowUp();

private:
    QList<QLabel *> lines_;
    QToolButton *call_;
    QPushButton *add_;
};

// Route "/leads": the leads, customers and suppliers as three tabs, each a
// server list read page by page as the user scrolls, with the filter panel
// (search and sort), the new customer form behind the floating button and
// the follow-up form behind each card. Its logic is ContactsState's.
class Contacts : public QWidget {
    Q_OBJECT
public:
    explicit Contacts(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~Contacts() override;

    ContactsState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QTabBar *tabBar() const { return tabs_; }
    QToolButton *filterButton() const { return filter_; }
    QToolButton *addCustomerButton() const { return fab_; }
    PagedListView *list(int tab) const { return lists_.at(size_t(tab)); }
    ScreenFrame *frame(int tab) const { return frames_.at(size_t(tab)); }
    QWidget *endRow(int tab) const { return ends_.at(size_t(tab)); }
    QList<ContactCard *> cards(int tab) const;
    SideDrawer *drawer() const { return drawer_; }
    QLineEdit *searchField() const { return search_; }
    QPushButton *sortButton() const { return sort_; }
    QPushButton *directionButton() const { return direction_; }
    QRadioButton *byNameChoice() const { return byName_; }
    QRadioButton *byBusinessChoice() const { return byBusiness_; }
    NewCustomerForm *openNewCustomer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTab(int tab);
    QWidget *buildFilterPanel();
    void addCards(int tab, int first, int count);
    void renderFilter();
    void placeFab();
    void openFollowUp(const Json &record);

    ContactsState *state_;
    AppBar *bar_;
    QToolButton *filter_;
    QTabBar *tabs_;
    QStackedWidget *pages_;
    std::array<ScreenFrame *, ContactsState::tabCount> frames_{};
    std::array<PagedListView *, ContactsState::tabCount> lists_{};
    std::array<QWidget *, ContactsState::tabCount> ends_{};
    std::array<QLabel *, ContactsState::tabCount> endTexts_{};
    std::array<QWidget *, ContactsState::tabCount> endSpinners_{};
    QToolButton *fab_;
    SideDrawer *drawer_;
    QLineEdit *search_ = nullptr;
    QPushButton *sort_ = nullptr;
    QPushButton *direction_ = nullptr;
    QWidget *sortKeys_ = nullptr;
    QRadioButton *byName_ = nullptr;
    QRadioButton *byBusiness_ = nullptr;
    bool started_ = false;
};
