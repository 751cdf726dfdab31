#pragma once
#include "apis/api.h"

// The business's payment methods ("/payment-methods"), stored under
// "payment_methods" in reply member order.
class Payment : public Api {
public:
    // The stored list of one-member maps ({"cash": "Cash"}, ...), or an empty
    // list on failure. Only a 2xx reply whose body is a JSON map is stored, and
    // it replaces the methods of an earlier download; any other reply leaves
    // the stored entry as it was.
    QCoro::Task<Json> get();

    // The decoded reply of the last successful get.
    Json methods = Json::object();
};
