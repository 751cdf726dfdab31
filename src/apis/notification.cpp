/*
 * Downloads the notifications from their end point and turns the reply into a list of models with
 * readDataList.
 */
#include "apis/notification.h"
#include "api_end_points.h"

QCoro::Task<ApiAnswer<QList<NotificationModel>>> NotificationService::getNotifications() {
    const ApiResponse response = co_await getData(ApiEndPoints::allNotifications());
    co_return readDataList<NotificationModel>(response, QStringLiteral("notifications"));
}
