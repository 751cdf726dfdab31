// The fault matrix of the selling road, an edited sale's update: each call under
// every fault (selling_road.h says what every pair must leave).
#include "selling_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_selling_pos.cpp; only the road differs.
static testreg::Registrar sellingEdit("selling_edit", [] {
    return sellingFaults(SellingRoad::Edit, QStringLiteral("selling, edited sale"), sellingroad::editCalls());
});
