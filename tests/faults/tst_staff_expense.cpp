// The fault matrix of the staff tools, expenses: the categories and the
// expense from the expense form (the test class is in tst_staff_attendance.cpp).
#include "staff_road.h"
#include "test_registry.h"

static testreg::Registrar staffExpense("staff_expense", [] {
    return staffFaults(QStringLiteral("staff tools, expense form"), staffroad::expenseCalls(),
                       {{"expense", "POST", staffroad::kApi + "/expense"}});
});
