#include "test_backend.h"

namespace backend {

// One line per area of the back end.
void registerAllRoutes(TestBackend &b) {
    registerAuthRoutes(b);
    registerSettingsRoutes(b);
    registerContactsRoutes(b);
    registerProductListRoutes(b);
    registerSalesRoutes(b);
    registerCatalogueRoutes(b);
    registerReceiptRoutes(b);
    registerImageRoutes(b);
    registerPurchasesRoutes(b);
    registerStaffRoutes(b);
    registerVisitRoutes(b);
    registerReportRoutes(b);
    registerCrmRoutes(b);
}

}  // namespace backend
