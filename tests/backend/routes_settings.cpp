#include "test_backend.h"

namespace backend {

// The business settings that the client mirrors after a sign-in: the business,
// its branches (with their payment methods), tax rates and payment accounts.
void registerSettingsRoutes(TestBackend &b) {
    b.route("GET", "/connector/api/business-details", [&b](Request &) {
        Json business = b.data("business");
        // A logo path in the fixture is served under this server's root.
        if (business.is_object() && business.value("logo", Json()).is_string()) {
            const std::string logo = business["logo"].get<std::string>();
            if (!logo.empty() && logo.front() == '/') business["logo"] = b.baseUrl().toStdString() + logo;
        }
        return Response::json(Json{{"data", business}});
    });
    b.route("GET", "/connector/api/business-location", [&b](Request &) {
        return Response::json(Json{{"data", b.data("business_locations")}});
    });
    b.route("GET", "/connector/api/tax", [&b](Request &) {
        return Response::json(Json{{"data", b.data("tax_rates")}});
    });
    b.route("GET", "/connector/api/payment-accounts", [&b](Request &) {
        return Response::json(Json{{"data", b.data("payment_accounts")}});
    });
}

}  // namespace backend
