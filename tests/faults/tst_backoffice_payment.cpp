// The fault matrix of the contact payment: a customer's due and the payment,
// each under every fault, through the contact payment screen (visits_road.h
// says what every pair must leave).
#include "visits_road.h"
#include "test_registry.h"

static testreg::Registrar backOfficePayment("backoffice_payment", [] {
    return backOfficeFaults(QStringLiteral("back office, contact payment"), visitsroad::paymentCalls(), visitsroad::runPair,
                            {{"contact payment", "POST", backofficeroad::kApi + "/contactapi-payment"}}, visitsroad::paymentOnce);
});
