#pragma once
#include "states/notifications_state.h"
#include <QList>
#include <QPointer>
#include <QWidget>

class AppBar;

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// Route "/notify": the signed-in user's notifications as the application's
// one notifications holder has them (looked up, and so made, when the page
// is built; it loads once per run). A spinner while loading, the failure's
// message centred, else one card per notification: the bell, the message and
// when it was made. Nothing on it can be tapped.
class NotificationScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationScreen(QWidget *parent = nullptr);

    AppBar *appBar() const { return bar_; }
    NotificationsCubit *cubit() const { return cubit_; }
    // What the body shows now: "loading", "failure" or "list".
    QString shownState() const;
    QLabel *failureLabel() const { return failure_; }
    // The cards as shown: {message, created text}.
    QList<QPair<QString, QString>> cards() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    QPointer<NotificationsCubit> cubit_;
    AppBar *bar_;
    QStackedLayout *body_;
    QWidget *loading_;
    QLabel *failure_;
    QScrollArea *scroll_;
    QVBoxLayout *list_;
};
