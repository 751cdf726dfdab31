#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_answer.h"
#include "models/notification_model.h"

// The signed-in user's notifications (GET "/connector/api/notifications"
// through the base-options client with the stored token).
class NotificationService : public Api {
public:
    // The notifications of the reply's "data" list, in reply order; or the
    // message of the failure (written to the developer log as "ERROR " and
    // its text), or unreadableData() for a reply without a readable list.
    QCoro::Task<ApiAnswer<QList<NotificationModel>>> getNotifications();
};
