// The fault matrix of the staff tools, notifications (the test class is in
// tst_staff_attendance.cpp).
#include "staff_road.h"
#include "test_registry.h"

static testreg::Registrar staffNotifications("staff_notifications", [] {
    return staffFaults(QStringLiteral("staff tools, notifications"), staffroad::notificationCalls());
});
