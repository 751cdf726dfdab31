#include "models/notification_model.h"

std::optional<NotificationModel> NotificationModel::fromJson(const Json &j, QString *error) {
    auto fail = [error](const char *member) -> std::optional<NotificationModel> {
        if (error) *error = QString::fromLatin1(member);
        return std::nullopt;
    };
    if (!j.is_object()) return fail("(not an object)");
    for (const char *key : {"msg", "created_at"})
        if (!jsonMember(j, key).is_string()) return fail(key);
    // Not kept: absent or null they are left out; of another kind the
    // element is not a notification.
    for (const char *key : {"icon_class", "link", "read_at"}) {
        const Json member = jsonMember(j, key);
        if (!member.is_null() && !member.is_string()) return fail(key);
    }
    return NotificationModel{qs(j["msg"].get<std::string>()), qs(j["created_at"].get<std::string>())};
}
