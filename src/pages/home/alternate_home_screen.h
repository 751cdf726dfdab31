#pragma once
#include "states/notifications_cubit.h"
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AppBar;
class GreetingWidget;

class QLabel;
class QToolButton;
class Statistics;

// Route "/home": a second, simpler home page that nothing in the program
// opens (other screens use its name only as the stop mark when they clear
// the stack). The greeting with a fixed name, the four statistic tiles at
// zero (it reads no sales), a bell with the count of the application's
// notifications holder (looked up, and so made, here) and a logout of its own:
// straight to "/login" when no sale waits for upload, else a toast and
// nothing written. Its list and sync icons do nothing.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget *parent = nullptr);

    // The greeting's name (a fixed text; the page reads no user).
    static QString greetingName() { return QStringLiteral("Tillvoro Desk"); }

    AppBar *appBar() const { return bar_; }
    QToolButton *listButton() const { return list_; }
    QToolButton *bellButton() const { return bell_; }
    QLabel *badge() const { return badge_; }
    QToolButton *syncButton() const { return sync_; }
    QToolButton *logoutButton() const { return logout_; }
    GreetingWidget *greeting() const { return greeting_; }
    Statistics *statistics() const { return statistics_; }

    void handleLogout();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void showCount();

    QPointer<NotificationsCubit> cubit_;
    AppBar *bar_;
    QToolButton *list_;
    QToolButton *bell_;
    QLabel *badge_;
    QToolButton *sync_;
    QToolButton *logout_;
    GreetingWidget *greeting_;
    Statistics *statistics_;
};
