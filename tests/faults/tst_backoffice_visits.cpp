// The fault matrix of the field-force visits: the list's first and later
// pages, a visit scheduled and a visit's outcome, each under every fault,
// through the visit list and its two forms (visits_road.h says what every
// pair must leave).
#include "visits_road.h"
#include "test_registry.h"

static testreg::Registrar backOfficeVisits("backoffice_visits", [] {
    return backOfficeFaults(QStringLiteral("back office, field-force visits"), visitsroad::visitCalls(), visitsroad::runPair,
                            {{"visit scheduled", "POST", backofficeroad::kApi + "/field-force/create"},
                             {"visit outcome", "POST", backofficeroad::kApi + "/field-force/update-visit-status/601"}},
                            visitsroad::runOnce);
});
