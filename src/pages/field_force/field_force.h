#pragma once
#include "states/field_force_state.h"
#include <QFrame>
#include <QList>
#include <QWidget>

class AppBar;
class ChoiceBox;
class NoDataView;
class LoadMoreRow;
class PagedListView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ScreenFrame;
class SideDrawer;

// One visit of the list: the head (business name, reference, contact id,
// customer, assigned user, status, visit or visited time), the edit icon and
// the chat and call menus, the chevron, and, while expanded, the contact's or
// the visited place's address with a map button and the persons met.
class VisitCard : public QFrame {
    Q_OBJECT
public:
    VisitCard(const Json &visit, bool editable, QWidget *parent = nullptr);
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    QToolButton *editButton() const { return edit_; }
    QToolButton *chevron() const { return chevron_; }
    QToolButton *mapButton() const { return map_; }
    QWidget *detailsPart() const { return details_; }
    QList<QToolButton *> callMenus() const { return menus_; }
    QString text() const;  // every text shown, top to bottom (tests read it)

signals:
    void editPressed();
    void chevronPressed();
    void mapPressed();

private:
    void buildDetails(const Json &visit, const Json &contact, const QStringList &numbers);
    QToolButton *edit_ = nullptr;
    QToolButton *chevron_;
    QToolButton *map_;
    QWidget *details_;
    QList<QToolButton *> menus_;
    bool expanded_ = false;
};

// Route "/fieldForce": the visits assigned to the signed-in user, ten at a
// time, by day (today, tomorrow, all) and status (the filter panel); the
// floating "+ add" opens the visit scheduling form and a visit's edit icon
// the visit outcome form. Its logic lives in the FieldForceState it holds.
class FieldForce : public QWidget {
    Q_OBJECT
public:
    explicit FieldForce(QWidget *parent = nullptr);
    ~FieldForce() override;

    FieldForceState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QList<QPushButton *> dayToggles() const { return days_; }
    PagedListView *list() const { return list_; }
    QWidget *emptyView() const;
    ScreenFrame *frame() const { return frame_; }
    QList<VisitCard *> cards() const;
    LoadMoreRow *endIndicator() const { return endIndicator_; }
    QToolButton *filterButton() const { return filter_; }
    SideDrawer *filterDrawer() const { return drawer_; }
    ChoiceBox *statusChoice() const { return statusBox_; }
    QPushButton *addButton() const { return add_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *buildFilterPanel();
    void addCards(int first, int count);
    void relayout();
    void placeAddButton();
    void openOutcomeForm(const Json &visit);

    FieldForceState *state_;
    AppBar *bar_;
    QToolButton *filter_;
    QList<QPushButton *> days_;
    ScreenFrame *frame_;
    PagedListView *list_;
    LoadMoreRow *endIndicator_;
    QPushButton *add_;
    SideDrawer *drawer_;
    ChoiceBox *statusBox_;
};
