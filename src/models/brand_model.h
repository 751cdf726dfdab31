#pragma once
#include "json.h"
#include <QString>
#include <optional>

// One brand of the business as the brands screen lists it (one element of
// the "/brand" reply's "data"). Reading checks every member the record is
// made from: "id", "business_id" and "created_by" integers, "name" a text,
// "description" a text or null, "created_at" and "updated_at" date-time
// texts, "deleted_at" a date-time text or null. Only the name and the
// description are kept.
struct BusinessBrands {
    QString name;
    std::optional<QString> description;

    // The brand, or nullopt with the offending member named in *error.
    static std::optional<BusinessBrands> fromJson(const Json &j, QString *error = nullptr);
    // Whether a text is a date-time as the back end writes them
    // ("2025-01-06 09:00:00", "2025-01-06T09:00:00.000000Z", ...).
    static bool isDateTimeText(const QString &text);
};
