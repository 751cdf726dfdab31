// The fault matrix of the follow-up list: its first and later pages and the
// fetch of the edit road, each under every fault (crm_road.h says what every
// pair must leave).
#include "crm_road.h"
#include "test_registry.h"

// The class and its checks are those of tst_crm_contacts.cpp; only the calls differ.
static testreg::Registrar crmFollowUps("crm_follow_ups", [] {
    return crmFaults(QStringLiteral("CRM, follow-up list"), crmroad::followUpListCalls());
});
