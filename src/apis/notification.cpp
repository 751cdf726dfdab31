#include "apis/notification.h"
#include "api_end_points.h"

QCoro::Task<ApiResponse> NotificationService::getNotifications() {
    const QString path = ApiEndPoints::allNotifications();
    ApiResponse response = co_await getData(path);
    co_return response;
}
