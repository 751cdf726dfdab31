// The fault matrix of the selling road, a sale on credit paid from the sales
// list: its update under every fault (selling_road.h says what every pair
// must leave).
#include "selling_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_selling_pos.cpp, with the edit's checks.
static testreg::Registrar sellingPay("selling_pay", [] {
    return sellingFaults(SellingRoad::Edit, QStringLiteral("selling, credit sale paid"), sellingroad::payCalls());
});
