/*
 * The test back end's catalogue, taxonomy and brand routes, and scaledCatalogue, which makes a
 * catalogue of a given size by repeating the fixture's records with new ids. The variation route
 * reads the fixture at each request, caps the page size, pages with TestBackend::page and expands
 * "{base}" in the page's data.
 */
#include "test_backend.h"

namespace backend {

namespace {
// "{base}" in fixture texts stands for the server's own address.
void expandBase(Json &value, const std::string &base) {
    if (value.is_string()) {
        std::string s = value.get<std::string>();
        const std::string marker = "{base}";
        // A prefix test: "{base}/img/1.png" becomes base + "/img/1.png". A marker anywhere else in
        // the text is left as it is.
        if (s.rfind(marker, 0) == 0) value = base + s.substr(marker.size());
    } else if (value.is_structured()) {
        for (auto &v : value) expandBase(v, base);
    }
}
}  // namespace

// GET /connector/api/variation (the catalogue, paged), /taxonomy and /brand.
//
// The catalogue fixture is {"max_per_page": N, "data": [...]}: the server caps
// the requested page size at N (so the client's per_page=3000 still gives
// several pages), and an optional "link_base" makes the "next" links name
// another server, as a misconfigured back end behind a proxy would.
void registerCatalogueRoutes(TestBackend &b) {
    b.route("GET", "/connector/api/variation", [&b](Request &req) {
        const Json &catalogue = b.data("variations");
        const Json &items = catalogue.is_object() && catalogue.contains("data") ? catalogue["data"] : Json::array();
        // With no per_page the page holds 10 items. With max_per_page 500, per_page=3000 gives
        // pages of 500.
        int perPage = req.queryValue("per_page").isEmpty() ? 10 : req.queryValue("per_page").toInt();
        if (catalogue.is_object() && catalogue.value("max_per_page", 0) > 0)
            perPage = qMin(perPage, catalogue["max_per_page"].get<int>());
        // The copy carries the capped size, so the page's links ask for that size and not the
        // original one.
        Request capped = req;
        capped.queryItems.removeAllQueryItems("per_page");
        capped.queryItems.addQueryItem("per_page", QString::number(qMax(1, perPage)));
        const QString linkBase = catalogue.is_object() && catalogue.contains("link_base")
                                     ? QString::fromStdString(catalogue["link_base"].get<std::string>())
                                     : b.baseUrl();
        Json page = TestBackend::page(items, capped, linkBase, perPage);
        // Uses this server's own address even when link_base points the links at another server.
        expandBase(page["data"], b.baseUrl().toStdString());
        return Response::json(page);
    });

    b.route("GET", "/connector/api/taxonomy", [&b](Request &req) {
        // followup_category and product each get their fixture, and any other type gets an empty
        // list.
        if (req.queryValue("type") == "followup_category") return Response::json(b.data("followup_categories"));
        if (req.queryValue("type") != "product") return Response::json(Json{{"data", Json::array()}});
        return Response::json(b.data("taxonomy"));
    });

    b.route("GET", "/connector/api/brand", [&b](Request &) { return Response::json(b.data("brands")); });
}

// Returns an empty array when the fixture holds no records. Copy i is record i % n of round i / n,
// and round 0 keeps the original values.
Json scaledCatalogue(const Json &base, int variations) {
    Json out = Json::array();
    const Json &records = base.is_object() ? base["data"] : base;
    if (!records.is_array() || records.empty()) return out;
    qint64 maxProduct = 0, maxVariation = 0;
    for (const Json &r : records) {
        maxProduct = qMax(maxProduct, r.value("product_id", qint64(0)));
        maxVariation = qMax(maxVariation, r.value("variation_id", qint64(0)));
    }
    for (int i = 0; i < variations; ++i) {
        const int round = i / int(records.size());
        Json r = records[size_t(i) % records.size()];
        // Each round shifts the ids by the largest id seen. With 2 records and largest product_id
        // 5, copy 3 is record 1 with product_id + 5.
        const qint64 product = r["product_id"].get<qint64>() + round * maxProduct;
        const qint64 variation = r["variation_id"].get<qint64>() + round * maxVariation;
        r["product_id"] = product;
        r["variation_id"] = variation;
        if (round > 0) {
            // Round 1 turns sub_sku "A1" into "A1-1" and the name "Tea" into "Tea 1".
            r["sub_sku"] = r["sub_sku"].get<std::string>() + "-" + std::to_string(round);
            r["product_name"] = r["product_name"].get<std::string>() + " " + std::to_string(round);
        }
        // The nested location records are rewritten with the copy's new ids.
        for (Json &l : r["product_locations"]) l["pivot"]["product_id"] = product;
        for (Json &d : r["variation_location_details"]) {
            d["product_id"] = product;
            d["product_variation_id"] = product;
            d["variation_id"] = variation;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace backend
