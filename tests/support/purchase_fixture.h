#pragma once
// The purchase the purchase tests begin with, and the products its picker
// lists at the back end.
#include "test_env.h"
#include "models/purchases_model.h"
#include <functional>
#include <string>

namespace purchasefixture {

// A purchase begun on the add-purchase form: supplier 7, branch 1, received
// on 2026-12-03 at 16:45, no discount and no shipping typed.
inline PurchasesParameters header() {
    PurchasesParameters p;
    p.supplierId = "7";
    p.locationId = 1;
    p.purchaseDate = "2026-12-03 16:45:00.000";
    p.purchaseState = "received";
    p.discountAmount = QString();
    p.shippingCharge = QString();
    return p;
}

// n products made from the fixture's first ("Product 1".."Product n", ids
// 1..n, variations 101..), sold at branch 1, each with the purchase price and
// the stock at branch 1 the functions give for its number.
inline void serveProducts(int n, const std::function<std::string(int)> &price,
                          const std::function<std::string(int)> &stock) {
    Json list = Json::array();
    const Json base = TestEnv::backend().data("product_list")["products"][0];
    for (int i = 1; i <= n; ++i) {
        Json p = base;
        p["id"] = i;
        p["name"] = "Product " + std::to_string(i);
        Json &v = p["product_variations"][0]["variations"][0];
        v["id"] = 100 + i;
        v["default_purchase_price"] = price(i);
        v["variation_location_details"] = Json::array({Json{{"id", i}, {"location_id", 1}, {"qty_available", stock(i)}}});
        p["product_locations"] = Json::array({Json{{"id", 1}, {"name", "Main Street Store"}}});
        list.push_back(p);
    }
    TestEnv::backend().data("product_list")["products"] = list;
}

}  // namespace purchasefixture
