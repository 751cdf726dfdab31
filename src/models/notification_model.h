#pragma once
#include "json.h"
#include <QString>
#include <optional>

// One notification of the signed-in user, from one element of the
// "/notifications" reply's "data". The element must hold "msg" and
// "created_at" as texts; "icon_class", "link" and "read_at" are texts, null
// or absent (a notification without a link is shown all the same). Only
// the message and the creation text are kept, both as sent.
struct NotificationModel {
    QString msg;
    QString createdAt;

    // The record, or nullopt with the offending member named in *error.
    static std::optional<NotificationModel> fromJson(const Json &j, QString *error = nullptr);
};
