#pragma once
#include "apis/api.h"

// The shipping status update of one sale.
class ShipmentApi : public Api {
public:
    // POST base URL + "/connector/api/update-shipping-status" with the body as
    // JSON and the bearer headers. The reply comes back as it came (any
    // status); a transport failure comes back as the failure.
    QCoro::Task<HttpResult> updateShipmentStatus(const Json &body);
};
