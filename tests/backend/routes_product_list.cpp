#include "test_backend.h"

namespace backend {

// The paged product list ("/connector/api/product"): the products of fixture
// "product_list" sold at "location_id" (every product when it is absent),
// "per_page" (10 by default) to a page.
void registerProductListRoutes(TestBackend &b) {
    b.route("GET", "/connector/api/product", [&b](Request &req) {
        const QString location = req.queryValue("location_id");
        Json items = Json::array();
        const Json &fx = b.data("product_list");
        const Json &products = fx.is_object() && fx["products"].is_array() ? fx["products"] : Json::array();
        for (const Json &p : products) {
            bool sold = location.isEmpty();
            if (!sold && p.contains("product_locations") && p["product_locations"].is_array())
                for (const Json &l : p["product_locations"])
                    if (l.is_object() && l.contains("id") && l["id"].is_number_integer() &&
                        QString::number(l["id"].get<qint64>()) == location)
                        sold = true;
            if (sold) items.push_back(p);
        }
        return Response::json(TestBackend::page(items, req, b.baseUrl(), 10));
    });
}

}  // namespace backend
