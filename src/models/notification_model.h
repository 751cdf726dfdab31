#pragma once
#include "json.h"
#include <QString>
#include <optional>

// One notification of the signed-in user, from one element of the
// "/notifications" reply's "data". The element must hold "msg", "icon_class",
// "link" and "created_at" as texts and "read_at" as a text or null; only the
// message and the creation text are kept, both as sent.
struct NotificationModel {
    QString msg;
    QString createdAt;

    // The record, or nullopt with the offending member named in *error.
    static std::optional<NotificationModel> fromJson(const Json &j, QString *error = nullptr);
};
