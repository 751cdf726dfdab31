#include "test_backend.h"

namespace backend {

// One line per area of the back end.
void registerAllRoutes(TestBackend &b) {
    registerAuthRoutes(b);
    registerCatalogueRoutes(b);
}

}  // namespace backend
