#include "apis/shipment.h"

QCoro::Task<HttpResult> ShipmentApi::updateShipmentStatus(const Json &body) {
    const Json payload = body;  // copied before the first suspension
    HttpResult r = co_await sendAuthorized("POST", QUrl(endpoint(QStringLiteral("/update-shipping-status"))), payload);
    co_return r;
}
