#include "test_backend.h"
#include <QDateTime>
#include <cmath>

namespace backend {

// Purchases from suppliers ("/connector/api/purchases").
//
// Fixture "purchases": {"next_ref", "purchases"}: the stored purchases (each
// with its "business_id"), listed in order; a new purchase is appended with
// the next id and reference number "PO2026/" + next_ref.
//
// GET: the purchases of the business named by "business_id" (every one when
// it is absent; "user_id" must name the token's user when given), with the
// business's locations, its suppliers and the order statuses as name maps.
//
// POST: a new purchase. The body is checked as the real back end checks it
// (supplier, location, status, date "MM/dd/yyyy HH:mm", at least one line
// with product, variation, quantity and price; one payment): 422 with
// Laravel's validation body when it does not hold; else the purchase is
// stored, its total being final_total as sent, and the reply is
// {"output": {"success": 1, "msg": ...}}.
namespace {
QString textPurchases(const Json &obj, const char *key) {
    const Json v = member(obj, key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number()) return QString::fromStdString(v.dump());
    return {};
}

double number(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return 0;
}

const Json *supplier(TestBackend &b, const QString &id) {
    const Json &fx = b.data("customers");
    if (!fx.is_object() || !fx["customers"].is_array()) return nullptr;
    for (const Json &c : fx["customers"])
        if (textPurchases(c, "id") == id && (textPurchases(c, "type") == "supplier" || textPurchases(c, "type") == "both")) return &c;
    return nullptr;
}

Json location(TestBackend &b, const Json &id) {
    for (const Json &l : b.data("business_locations"))
        if (id.is_number_integer() && member(l, "id") == id) return l;
    return nullptr;
}

QString userName(const Json &user) {
    QStringList parts;
    for (const char *k : {"surname", "first_name", "last_name"})
        if (!textPurchases(user, k).isEmpty()) parts << textPurchases(user, k);
    return parts.join(' ');
}

Json names(const Json &list, const char *nameKey) {
    Json out = Json::object();
    if (list.is_array())
        for (const Json &e : list)
            if (!textPurchases(e, "id").isEmpty()) out[textPurchases(e, "id").toStdString()] = textPurchases(e, nameKey).toStdString();
    return out;
}
}  // namespace

void registerPurchasesRoutes(TestBackend &b) {
    b.route("GET", "/connector/api/purchases", [&b](Request &req) {
        const QString business = req.queryValue("business_id");
        const QString userId = req.queryValue("user_id");
        const Json user = b.userForToken(req.header("Authorization"));
        if (!userId.isEmpty() && textPurchases(user, "id") != userId) return Response::error(403, "This action is unauthorized.");
        Json list = Json::array();
        for (const Json &p : b.data("purchases")["purchases"])
            if (business.isEmpty() || textPurchases(p, "business_id") == business) {
                Json entry = p;
                entry.erase("business_id");
                entry.erase("created_by");
                list.push_back(entry);
            }
        Json suppliers = Json::object();
        for (const Json &c : b.data("customers")["customers"])
            if (textPurchases(c, "type") == "supplier" || textPurchases(c, "type") == "both")
                // The business name where the supplier has one (the rows name the person).
                suppliers[textPurchases(c, "id").toStdString()] =
                    (textPurchases(c, "supplier_business_name").isEmpty() ? textPurchases(c, "name")
                                                                           : textPurchases(c, "supplier_business_name"))
                        .toStdString();
        return Response::json(Json{{"purchases", list},
                                   {"business_locations", names(b.data("business_locations"), "name")},
                                   {"suppliers", suppliers},
                                   {"orderStatuses", {{"received", "Received"}, {"pending", "Pending"}, {"ordered", "Ordered"}}}});
    });

    b.route("POST", "/connector/api/purchases", [&b](Request &req) {
        const Json &body = req.json;
        Json errors = Json::object();
        auto refuse = [&errors](const char *key, const char *message) { errors[key] = Json::array({message}); };
        const Json *contact = supplier(b, textPurchases(body, "contact_id"));
        if (!contact) refuse("contact_id", "The selected contact id is invalid.");
        const Json place = location(b, member(body, "location_id"));
        if (place.is_null()) refuse("location_id", "The selected location id is invalid.");
        const QString status = textPurchases(body, "status");
        if (status != "received" && status != "pending" && status != "ordered") refuse("status", "The selected status is invalid.");
        const QDateTime date = QDateTime::fromString(textPurchases(body, "transaction_date"), "MM/dd/yyyy HH:mm");
        if (!date.isValid()) refuse("transaction_date", "The transaction date does not match the format m/d/Y H:i.");
        const Json lines = member(body, "purchases");
        if (!lines.is_array() || lines.empty()) refuse("purchases", "The purchases field is required.");
        else
            for (const Json &l : lines)
                if (!member(l, "product_id").is_number_integer() || !member(l, "variation_id").is_number_integer() ||
                    !member(l, "quantity").is_number() || number(member(l, "quantity")) <= 0 ||
                    !member(l, "purchase_price").is_number())
                    refuse("purchases", "Every purchase line needs a product, a variation, a quantity and a price.");
        const Json payments = member(body, "payment");
        if (!payments.is_array() || payments.size() != 1) refuse("payment", "The payment field is required.");
        if (!member(body, "final_total").is_number()) refuse("final_total", "The final total must be a number.");
        if (!errors.empty()) return Response::json(Json{{"message", "The given data was invalid."}, {"errors", errors}}, 422);

        Json &fx = b.data("purchases");
        qint64 id = 0;
        for (const Json &p : fx["purchases"]) id = qMax(id, member(p, "id").get<qint64>());
        const int ref = fx.value("next_ref", 1);
        fx["next_ref"] = ref + 1;
        const double total = number(member(body, "final_total"));
        const double paid = number(member(payments[0], "amount"));
        const char *paymentStatus = paid <= 0 ? "due" : paid + 0.005 >= total ? "paid" : "partial";
        auto amount = [](double v) { return QString::number(v, 'f', 4).toStdString(); };
        const Json user = b.userForToken(req.header("Authorization"));
        fx["purchases"].push_back(Json{
            {"id", id + 1}, {"business_id", textPurchases(body, "business_id").toLongLong()},
            {"created_by", member(user, "id")}, {"document", nullptr},
            {"transaction_date", date.toString("yyyy-MM-dd HH:mm:ss").toStdString()},
            // A reference number sent with the purchase is kept; else one is made.
            {"ref_no", !b.kind().keepsRefNo || textPurchases(body, "ref_no").isEmpty()
                           ? QStringLiteral("PO2026/%1").arg(ref, 4, 10, QLatin1Char('0')).toStdString()
                           : textPurchases(body, "ref_no").toStdString()},
            {"name", member(*contact, "name")}, {"supplier_business_name", member(*contact, "supplier_business_name")},
            {"status", status.toStdString()}, {"payment_status", paymentStatus}, {"final_total", amount(total)},
            {"location_name", member(place, "name")}, {"pay_term_number", nullptr}, {"pay_term_type", nullptr},
            {"return_transaction_id", nullptr}, {"amount_paid", amount(qMax(0.0, paid))}, {"return_paid", nullptr},
            {"return_exists", 0}, {"amount_return", "0.0000"}, {"added_by", userName(user).toStdString()}});
        return Response::json(Json{{"output", {{"success", 1}, {"msg", "Purchase added successfully"}}}});
    });
}

}  // namespace backend
