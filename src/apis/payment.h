#pragma once
#include "apis/api.h"

// The business's payment methods ("/payment-methods"), stored under
// "payment_methods" in reply member order.
class Payment : public Api {
public:
    // The stored list of one-member maps, or an empty list on failure.
    QCoro::Task<Json> get();
};
