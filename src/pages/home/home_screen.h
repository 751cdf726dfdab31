#pragma once
#include "states/home_state.h"
#include "pages/home/home_dialogs.h"
#include "pages/home/home_drawer.h"
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AppBar;
class GreetingWidget;
class ItemWidget;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class Statistics;

// The home dashboard, the first tab of the main layout: the greeting, the
// four statistic tiles, the menu grid and the payment summary, with the
// drawer, the manual sync and the logout in its app bar. It draws the state of
// its HomeState (made with the page, ended with it) and forwards the user's
// choices to it; it loads everything again only when made again.
class Home : public QWidget {
    Q_OBJECT
public:
    explicit Home(QWidget *parent = nullptr);
    ~Home() override;

    HomeState *homeState() const { return state_; }

    // The POS screen as a page of its own (not a named route, no argument).
    static QWidget *makePosScreen();

    AppBar *appBar() const { return bar_; }
    QToolButton *menuButton() const { return menu_; }
    QToolButton *syncButton() const { return sync_; }
    QToolButton *logoutButton() const { return logout_; }
    GreetingWidget *greeting() const { return greeting_; }
    Statistics *statistics() const { return statistics_; }
    const QList<ItemWidget *> &menuTiles() const { return tiles_; }
    ItemWidget *menuTile(const QString &nameKey) const;
    QLabel *summaryTitle() const { return summaryTitle_; }
    // The payment summary's lines as shown: {label, amount text}.
    QList<QPair<QString, QString>> summaryLines() const;
    // What is open on the page now (null when nothing is).
    HomeDrawer *drawer() const { return drawer_; }
    LanguageDialog *languageDialog() const { return languageDialog_; }
    PendingSyncDialog *pendingSyncDialog() const { return pendingSync_; }
    SyncWaitDialog *syncWaitDialog() const { return wait_; }
    AttendanceNoteDialog *noteDialog() const { return noteDialog_; }

    // The app bar's actions.
    void openDrawer();
    void closeDrawer();
    void showLanguageDialog();
    QCoro::Task<> sync();
    QCoro::Task<> handleLogout();
    // The drawer's attendance button: the note dialog, then the clock flow.
    QCoro::Task<> pressAttendance();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Shown again (a screen pushed over it closed): the figures are read anew.
    void showEvent(QShowEvent *event) override;

private:
    bool started_ = false;  // the start has run: later showings refresh the figures
    bool startAsked_ = false;
    // The loads of the page: its holder's start and the call-log check.
    void start();
    void build();
    QWidget *buildMenuGrid(QWidget *body);
    QWidget *buildPaymentSummary(QWidget *body);
    void retranslate();
    void redraw();
    void choose(HomeEntry entry);
    void showAttendance();
    QCoro::Task<> followLogout(const LogoutStep &first);

    HomeState *state_;
    AppBar *bar_;
    QToolButton *menu_;
    QToolButton *sync_;
    QToolButton *logout_;
    QScrollArea *scroll_;
    GreetingWidget *greeting_;
    Statistics *statistics_;
    QList<ItemWidget *> tiles_;
    QLabel *summaryTitle_;
    QVBoxLayout *summaryRows_;
    QPointer<HomeDrawer> drawer_;
    QPointer<LanguageDialog> languageDialog_;
    QPointer<PendingSyncDialog> pendingSync_;
    QPointer<SyncWaitDialog> wait_;
    QPointer<AttendanceNoteDialog> noteDialog_;
    bool loggingOut_ = false;
};
