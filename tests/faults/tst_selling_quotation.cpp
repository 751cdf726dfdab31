// The fault matrix of the selling road, a quotation saved from the customer
// step: its upload under every fault (selling_road.h says what every pair
// must leave).
#include "selling_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_selling_pos.cpp; only the road differs.
static testreg::Registrar sellingQuotation("selling_quotation", [] {
    return sellingFaults(SellingRoad::Quotation, QStringLiteral("selling, quotation"), sellingroad::quotationCalls());
});
