// The fault matrix of the reports: the product stock report, the profit and
// loss report at opening and on refresh, and the figures table, each under
// every fault (reports_road.h says what every pair must leave).
#include "reports_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_backoffice_shipments.cpp; only the calls differ.
static testreg::Registrar backOfficeReports("backoffice_reports", [] {
    return reportsFaults(QStringLiteral("back office, reports"), reportsroad::reportCalls());
});
