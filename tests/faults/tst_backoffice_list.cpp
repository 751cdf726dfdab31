// The fault matrix of the back office, the server sales list's first and
// later pages: each under every fault, through the sales list (backoffice_road.h
// says what every pair must leave).
#include "backoffice_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_backoffice_customers.cpp; only the calls differ.
static testreg::Registrar backOfficeList("backoffice_list", [] {
    return backOfficeFaults(QStringLiteral("back office, server sales list"), backofficeroad::listCalls());
});
