#pragma once
#include "states/notifications_cubit.h"
#include <QList>
#include <QPointer>
#include <QWidget>

class AppBar;

class QLabel;
class QScrollArea;
class QVBoxLayout;
class ScreenFrame;

// Route "/notify": the signed-in user's notifications as the application's
// one notifications holder has them (looked up, and so made, when the page
// is built; it loads once per run, and again after a failure). Its frame
// shows a spinner while loading, the failed view with "retry", the
// empty-state view, else one card per notification: the bell, the message
// (its bold, italic and line-break markup kept, any other tag left out)
// and when it was made. Nothing on it can be tapped.
class NotificationScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationScreen(QWidget *parent = nullptr);

    AppBar *appBar() const { return bar_; }
    NotificationsCubit *cubit() const { return cubit_; }
    // What the body shows now: "loading", "failed", "empty" or "list".
    QString shownState() const;
    ScreenFrame *frame() const { return frame_; }
    // The cards as shown: {message as read, created text}.
    QList<QPair<QString, QString>> cards() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    QPointer<NotificationsCubit> cubit_;
    AppBar *bar_;
    ScreenFrame *frame_;
    QScrollArea *scroll_;
    QVBoxLayout *list_;
};
