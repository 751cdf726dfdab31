#pragma once
#include "apis/api.h"
#include <optional>

// The field-force client: creates visits (the visit scheduling form) and
// records their outcome (the visit outcome form). Both return the reply's
// HTTP status, or nullopt when no reply came or a success status came
// without a JSON body (the outcome is then unknown). Bodies, the photo among
// them, are never logged.
class FieldForceApi : public Api {
public:
    // POST "/field-force/create".
    QCoro::Task<std::optional<int>> create(Json body);
    // POST "/field-force/update-visit-status/" + the visit's server id.
    QCoro::Task<std::optional<int>> update(Json body, qint64 visitId);

private:
    QCoro::Task<std::optional<int>> post(QString path, Json body);
};
