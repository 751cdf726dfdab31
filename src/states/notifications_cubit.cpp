#include "states/notifications_cubit.h"
#include "apis/notification.h"
#include <QDebug>
#include <QPointer>

NotificationsCubit::NotificationsCubit(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { getNotification(); });
}

namespace {
std::function<NotificationsCubit *()> &sharedLookup() {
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
    QPointer<NotificationsCubit> self(this);
    emitState(NotificationGetDataLoading{});
    NotificationService service;
    const ApiResponse response = co_await service.getNotifications();
    if (!self) co_return;
    if (response.error) {
        emitState(NotificationGetDataFailure{*response.error, response.loadFailure()});
        co_return;
    }
    const Json data = jsonMember(response.data(), "data");
    if (!data.is_array()) {
        qWarning().noquote() << "The notifications reply holds no \"data\" list";
        emitState(NotificationGetDataFailure{unreadableReply(), LoadFailure::brokenReply(unreadableReply())});
        co_return;
    }
    QList<NotificationModel> list;
    for (size_t i = 0; i < data.size(); ++i) {
        QString error;
        std::optional<NotificationModel> n = NotificationModel::fromJson(data[i], &error);
        if (!n) {
            qWarning().noquote() << QStringLiteral("The notifications reply cannot be read: data[%1]: %2").arg(i).arg(error);
            emitState(NotificationGetDataFailure{unreadableReply(), LoadFailure::brokenReply(unreadableReply())});
            co_return;
        }
        list.append(std::move(*n));
    }
    count_ = int(list.size());
    emitState(NotificationGetDataSuccessful{std::move(list)});
}
#include "moc_notifications_cubit.cpp"
