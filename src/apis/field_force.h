#pragma once
#include "apis/api.h"
#include <optional>

// The field-force client: creates visits (the visit scheduling form) and
// records their outcome (the visit outcome form). Both give the reply as it
// came (any status) or the transport's failure; the caller reads what it
// proves. Bodies, the photo among them, are never logged.
class FieldForceApi : public Api {
public:
    // POST "/field-force/create".
    QCoro::Task<HttpResult> create(Json body);
    // POST "/field-force/update-visit-status/" + the visit's server id.
    QCoro::Task<HttpResult> update(Json body, qint64 visitId);
    // The address of the visits assigned to a user on the days from `from`
    // to `to` ("yyyy-MM-dd"), fifty a page (the lookup of a lost answer).
    QString listAddress(qint64 userId, const QString &from, const QString &to) const;

private:
    QCoro::Task<HttpResult> post(QString path, Json body);
};
