#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_response.h"

// The signed-in user's notifications (GET "/connector/api/notifications"
// through the base-options client with the stored token).
class NotificationService : public Api {
public:
    // The reply of a status from 200 to 299, or the message of the failure
    // (written to the developer log as "ERROR " and its text).
    QCoro::Task<ApiResponse> getNotifications();
};
