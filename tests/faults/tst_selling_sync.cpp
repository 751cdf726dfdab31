// The fault matrix of the selling road, the dashboard's sync of waiting sales: each call under
// every fault (selling_road.h says what every pair must leave).
#include "selling_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_selling_pos.cpp; only the road differs.
static testreg::Registrar sellingSync("selling_sync", [] {
    return sellingFaults(SellingRoad::Sync, QStringLiteral("selling, manual sync"), sellingroad::syncCalls());
});
