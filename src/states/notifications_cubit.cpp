/*
 * Loads the notifications through NotificationService into a state variant, keeps the count of the
 * last successful load, and holds a process-wide lookup through which other code reaches the
 * holder the root owns.
 */
#include "states/notifications_cubit.h"
#include "apis/notification.h"
#include <QDebug>
#include <QPointer>

NotificationsCubit::NotificationsCubit(QObject *parent) : StateHolder(parent) {
    // The failed view's retry starts a new load, and nothing waits for the task it returns.
    status()->setRetry([this] { getNotification(); });
}

namespace {
std::function<NotificationsCubit *()> &sharedLookup() {
    // A function-local static, made on first use; until setSharedLookup is called it is empty and
    // shared() returns nullptr.
    static std::function<NotificationsCubit *()> lookup;
    return lookup;
}
}  // namespace

NotificationsCubit *NotificationsCubit::shared() { return sharedLookup() ? sharedLookup()() : nullptr; }

void NotificationsCubit::setSharedLookup(std::function<NotificationsCubit *()> lookup) { sharedLookup() = std::move(lookup); }

NotificationsCubit *NotificationsCubit::create(QObject *owner) {
    auto *cubit = new NotificationsCubit(owner);
    cubit->getNotification();  // not waited for
    return cubit;
}

void NotificationsCubit::emitState(NotificationsState state) {
    state_ = std::move(state);
    publish();
}

QCoro::Task<> NotificationsCubit::getNotification() {
    // The QPointer shows whether the holder was deleted during the awaited request.
    QPointer<NotificationsCubit> self(this);
    emitState(NotificationGetDataLoading{});
    NotificationService service;
    ApiAnswer<QList<NotificationModel>> answer = co_await service.getNotifications();
    if (!self) co_return;
    if (!answer.value) {
        emitState(NotificationGetDataFailure{answer.error, answer.failure});
        co_return;
    }
    QList<NotificationModel> list = std::move(*answer.value);
    // The count is set only here, on success; a failed load leaves the previous count.
    count_ = int(list.size());
    emitState(NotificationGetDataSuccessful{std::move(list)});
}
#include "moc_notifications_cubit.cpp"
