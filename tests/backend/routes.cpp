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
    registerVisitRoutes(b);
    registerReportRoutes(b);
}

}  // namespace backend
