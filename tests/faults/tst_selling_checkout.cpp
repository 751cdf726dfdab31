// The fault matrix of the selling road, the customer step and the checkout: each call under
// every fault (selling_road.h says what every pair must leave).
#include "selling_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_selling_pos.cpp; only the road differs.
static testreg::Registrar sellingCheckout("selling_checkout", [] {
    return sellingFaults(SellingRoad::Checkout, QStringLiteral("selling, checkout"), sellingroad::checkoutCalls());
});
