#pragma once
#include "models/notification_model.h"
#include "apis/api_handler/api_answer.h"
#include "states/state_holder.h"
#include <functional>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <variant>

// The situations of the notifications.
struct NotificationsInitial {};
struct NotificationGetDataLoading {};
struct NotificationGetDataSuccessful {
    QList<NotificationModel> notifications;  // in reply order
};
struct NotificationGetDataFailure {
    QString message;      // for the developer log
    LoadFailure failure;  // what the failed view says
};
using NotificationsState = std::variant<NotificationsInitial, NotificationGetDataLoading, NotificationGetDataSuccessful,
                                        NotificationGetDataFailure>;

// The one notifications holder of the application, made by the root on its
// first lookup (MyApp::notifications()); making it starts the one load of
// the run. The load always ends, in NotificationGetDataSuccessful or
// NotificationGetDataFailure (a reply without a "data" list, or with an
// element that cannot be read, fails too). The count follows each successful
// load and stays as it was after a failure. A failed load is loaded again by
// the failed view's "retry" and when the screen opens again.
class NotificationsCubit : public StateHolder {
    Q_OBJECT
public:
    explicit NotificationsCubit(QObject *parent = nullptr);
    // The holder as the root makes it: created, then getNotification started.
    static NotificationsCubit *create(QObject *owner);

    const NotificationsState &state() const { return state_; }
    // The name of the alternative state() holds ("NotificationsInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"NotificationsInitial", "NotificationGetDataLoading", "NotificationGetDataSuccessful", "NotificationGetDataFailure"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }
    int count() const { return count_; }

    // One load: NotificationGetDataLoading, then the outcome.
    QCoro::Task<> getNotification();

    // The application's one holder, where the root keeps it (the root sets
    // the lookup; none without a root).
    static NotificationsCubit *shared();
    static void setSharedLookup(std::function<NotificationsCubit *()> lookup);

    // The text logged for a reply whose notifications cannot be read.
    static QString unreadableReply() { return unreadableData(); }

protected:
    std::optional<LoadStatus::View> loadView() const override {
        return variantView<NotificationGetDataFailure, NotificationGetDataSuccessful>(state_, [](const NotificationGetDataSuccessful &s) { return s.notifications.isEmpty(); });
    }

private:
    void emitState(NotificationsState state);

    NotificationsState state_ = NotificationsInitial{};
    int count_ = 0;
};
