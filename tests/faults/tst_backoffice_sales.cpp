// The fault matrix of the back office, deleting a synced sale and printing
// its receipt from the sales list: each under every fault, through the real
// screens (backoffice_road.h says what every pair must leave).
#include "backoffice_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_backoffice_customers.cpp; only the calls differ.
static testreg::Registrar backOfficeSales("backoffice_sales", [] {
    return backOfficeFaults(QStringLiteral("back office, sale delete and receipt"), backofficeroad::saleCalls());
});
