#include "models/notification_model.h"

std::optional<NotificationModel> NotificationModel::fromJson(const Json &j, QString *error) {
    auto fail = [error](const char *member) -> std::optional<NotificationModel> {
        if (error) *error = QString::fromLatin1(member);
        return std::nullopt;
    };
    if (!j.is_object()) return fail("(not an object)");
    for (const char *key : {"msg", "icon_class", "link", "created_at"})
        if (!jsonMember(j, key).is_string()) return fail(key);
    const Json readAt = jsonMember(j, "read_at");
    if (!readAt.is_null() && !readAt.is_string()) return fail("read_at");
    return NotificationModel{qs(j["msg"].get<std::string>()), qs(j["created_at"].get<std::string>())};
}
