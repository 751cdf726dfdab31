// The fault matrix of the follow-up form: its categories, adding and
// updating a follow-up, each under every fault (crm_road.h says what every
// pair must leave).
#include "crm_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_crm_contacts.cpp; only the calls differ.
static testreg::Registrar crmFollowUpForm("crm_follow_up_form", [] {
    return crmFaults(QStringLiteral("CRM, follow-up form"), crmroad::followUpFormCalls(),
                     {{"follow-up added", "POST", crmroad::kApi + "/crm/follow-ups"},
                      {"follow-up updated", "PUT", crmroad::kApi + "/crm/follow-ups/304"}});
});
