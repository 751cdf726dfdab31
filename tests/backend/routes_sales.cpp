// Sales: create, update and delete of sales and the payment methods.
// Created sales are kept in data("sells") (a list, empty in the fixture) so
// later tests and the receipt pages can read them; each has an "id", an
// "invoice_token" and an "invoice_url" = base URL + "/invoice/" + token.
#include "test_backend.h"
#include <QRandomGenerator>
#include <algorithm>

namespace backend {

namespace {
double numberSales(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return 0;
}

Response invalidSales(const std::string &field, const std::string &message) {
    return Response::json(Json{{"message", "The given data was invalid."},
                               {"errors", Json{{field, Json::array({message})}}}},
                          422);
}

qint64 nextId(const Json &list, qint64 first) {
    qint64 id = first - 1;
    if (list.is_array())
        for (const Json &s : list) id = qMax(id, qint64(member(s, "id").is_number() ? s["id"].get<qint64>() : 0));
    return id + 1;
}

qint64 nextPaymentId(const Json &sells) {
    qint64 id = 5000;
    if (sells.is_array())
        for (const Json &s : sells)
            for (const Json &p : member(s, "payment_lines"))
                if (p.is_object() && p["id"].is_number()) id = qMax(id, p["id"].get<qint64>());
    return id + 1;
}

Json paymentLine(qint64 id, qint64 saleId, const Json &amount, const Json &method, const Json &note,
                 const Json &accountId, int isReturn) {
    // Amounts come back as decimal text, as the real back end sends them.
    return Json{{"id", id},
                {"transaction_id", saleId},
                {"business_id", 1},
                {"is_return", isReturn},
                {"amount", QString::number(numberSales(amount), 'f', 4).toStdString()},
                {"method", method.is_null() ? Json("cash") : method},
                {"card_number", nullptr},
                {"note", note},
                {"account_id", accountId},
                {"payment_ref_no", "SP" + std::to_string(id)}};
}

Json sellLines(const Json &products, qint64 saleId) {
    Json out = Json::array();
    qint64 n = saleId * 100;
    for (const Json &p : products)
        out.push_back(Json{{"id", ++n},
                           {"transaction_id", saleId},
                           {"product_id", member(p, "product_id")},
                           {"variation_id", member(p, "variation_id")},
                           {"quantity", member(p, "quantity")},
                           {"unit_price", member(p, "unit_price")},
                           {"tax_id", member(p, "tax_rate_id")},
                           {"line_discount_amount", member(p, "discount_amount")},
                           {"line_discount_type", member(p, "discount_type")},
                           {"sell_line_note", member(p, "note")}});
    return out;
}

double totalOf(const Json &products) {
    double sum = 0;
    for (const Json &p : products) sum += numberSales(member(p, "quantity")) * numberSales(member(p, "unit_price"));
    return sum;
}

// The reply form of a stored sale: quotations carry no payment lines.
Json replyOf(const Json &sale) {
    Json r = sale;
    r.erase("invoice_token");
    if (numberSales(member(sale, "is_quotation")) == 1) r.erase("payment_lines");
    return r;
}

Json *findSale(Json &sells, qint64 id) {
    if (!sells.is_array()) return nullptr;
    for (Json &s : sells)
        if (member(s, "id").is_number() && s["id"].get<qint64>() == id) return &s;
    return nullptr;
}

QString paymentStatus(const Json &sale) {
    double paid = 0;
    for (const Json &p : member(sale, "payment_lines"))
        paid += (numberSales(member(p, "is_return")) == 1 ? -1 : 1) * numberSales(member(p, "amount"));
    const double total = numberSales(member(sale, "final_total"));
    if (paid <= 0 && total > 0) return "due";
    return paid + 0.0001 >= total ? "paid" : "partial";
}

// The filters of the sales list: location, customer, creator, payment
// statuses (comma separated) and a date range on the sale's date.
bool listed(const Json &sale, const Request &req) {
    auto text = [&](const char *key) {
        const Json v = member(sale, key);
        return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
    };
    const QString location = req.queryValue("location_id"), contact = req.queryValue("contact_id"),
                  user = req.queryValue("user_id"), statuses = req.queryValue("payment_status"),
                  from = req.queryValue("start_date"), to = req.queryValue("end_date");
    if (!location.isEmpty() && text("location_id") != location) return false;
    if (!contact.isEmpty() && text("contact_id") != contact) return false;
    if (!user.isEmpty() && text("created_by") != user) return false;
    if (!statuses.isEmpty() && !statuses.split(',').contains(paymentStatus(sale))) return false;
    const QString day = text("transaction_date").left(10);
    if (!from.isEmpty() && !to.isEmpty() && (day < from || day > to)) return false;
    return true;
}

// A created final sale takes its quantities from the catalogue's stock at
// its branch, as the back end's stock does (the next catalogue download
// shows it). Updates and deletes do not give stock back here.
void takeStock(TestBackend &b, const Json &item) {
    if (numberSales(member(item, "is_quotation")) == 1 || member(item, "status") != Json("final")) return;
    Json &catalogue = b.data("variations");
    if (!catalogue.is_object() || !catalogue["data"].is_array()) return;
    for (const Json &p : member(item, "products")) {
        for (Json &record : catalogue["data"]) {
            if (member(record, "variation_id") != member(p, "variation_id")) continue;
            for (Json &d : record["variation_location_details"]) {
                if (member(d, "location_id") != member(item, "location_id")) continue;
                const double left = numberSales(member(d, "qty_available")) - numberSales(member(p, "quantity"));
                d["qty_available"] = QString::number(left, 'f', 4).toStdString();
            }
        }
    }
}

const char *const kUpdatable[] = {"contact_id", "transaction_date", "status", "discount_amount", "discount_type",
                                  "sale_note", "staff_note", "shipping_charges", "shipping_details",
                                  "is_quotation", "change_return"};
}  // namespace

void registerSalesRoutes(TestBackend &b) {
    b.route("POST", "/connector/api/sell", [&b](Request &req) {
        const Json &body = req.json;
        if (!body.is_object() || !member(body, "sells").is_array() || body["sells"].empty())
            return invalidSales("sells", "The sells field is required.");
        Json &sells = b.data("sells");
        if (!sells.is_array()) sells = Json::array();
        const Json user = b.userForToken(req.header("Authorization"));
        Json replies = Json::array();
        for (const Json &item : body["sells"]) {
            if (!item.is_object() || !member(item, "location_id").is_number_integer())
                return invalidSales("sells.0.location_id", "The location id field is required.");
            if (member(item, "contact_id").is_null())
                return invalidSales("sells.0.contact_id", "The contact id field is required.");
            if (!member(item, "products").is_array())
                return invalidSales("sells.0.products", "The products field must be an array.");
            const qint64 id = nextId(sells, 1001);
            const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
            Json sale{{"id", id},
                      {"business_id", 1},
                      {"location_id", item["location_id"]},
                      {"type", "sell"},
                      {"status", member(item, "status")},
                      {"sub_status", member(item, "sub_status")},
                      {"is_quotation", member(item, "is_quotation").is_null() ? Json(0) : item["is_quotation"]},
                      {"contact_id", item["contact_id"]},
                      {"invoice_no", member(item, "invoice_no")},
                      {"transaction_date", member(item, "transaction_date")},
                      {"tax_id", member(item, "tax_rate_id")},
                      {"discount_type", member(item, "discount_type")},
                      {"discount_amount", member(item, "discount_amount")},
                      {"shipping_details", member(item, "shipping_details")},
                      {"shipping_charges", member(item, "shipping_charges")},
                      {"sale_note", member(item, "sale_note")},
                      {"staff_note", member(item, "staff_note")},
                      {"change_return", member(item, "change_return")},
                      {"total_before_tax", totalOf(item["products"])},
                      {"final_total", totalOf(item["products"])},
                      {"created_by", member(user, "id")},
                      {"invoice_token", token.toStdString()},
                      {"invoice_url", (b.baseUrl() + "/invoice/" + token).toStdString()},
                      {"sell_lines", sellLines(item["products"], id)},
                      {"payment_lines", Json::array()}};
            sells.push_back(sale);
            Json &stored = sells.back();
            for (const Json &p : member(item, "payments")) {
                const qint64 pid = nextPaymentId(sells);
                stored["payment_lines"].push_back(paymentLine(pid, id, member(p, "amount"), member(p, "method"),
                                                              member(p, "note"), member(p, "account_id"), 0));
            }
            if (numberSales(member(item, "change_return")) > 0) {
                const qint64 pid = nextPaymentId(sells);
                stored["payment_lines"].push_back(
                    paymentLine(pid, id, item["change_return"], "cash", "", nullptr, 1));
            }
            takeStock(b, item);
            replies.push_back(replyOf(stored));
        }
        return Response::json(replies);
    });

    // The sales list: newest first (or oldest with order_by_date=asc), filtered,
    // ten a page unless per_page says otherwise, at most 100 a page.
    b.route("GET", "/connector/api/sell", [&b](Request &req) {
        Json list = Json::array();
        for (const Json &s : b.data("sells"))
            if (listed(s, req)) {
                Json record = replyOf(s);
                record["payment_status"] = paymentStatus(s).toStdString();
                list.push_back(record);
            }
        const bool ascending = req.queryValue("order_by_date") == "asc";
        std::stable_sort(list.begin(), list.end(), [ascending](const Json &a, const Json &c) {
            const std::string da = member(a, "transaction_date").is_string() ? a["transaction_date"].get<std::string>() : "";
            const std::string dc = member(c, "transaction_date").is_string() ? c["transaction_date"].get<std::string>() : "";
            if (da != dc) return ascending ? da < dc : da > dc;
            return ascending ? a["id"].get<qint64>() < c["id"].get<qint64>() : a["id"].get<qint64>() > c["id"].get<qint64>();
        });
        return Response::json(TestBackend::page(list, req, b.baseUrl(), 10, 100));
    });

    // One sale, as the list shows it, inside "data".
    b.route("GET", "/connector/api/sell/(\\d+)", [&b](Request &req) {
        Json *sale = findSale(b.data("sells"), req.params.value(0).toLongLong());
        if (!sale) return Response::error(404, "Sale not found.");
        Json record = replyOf(*sale);
        record["payment_status"] = paymentStatus(*sale).toStdString();
        return Response::json(Json{{"data", Json::array({record})}});
    });

    b.route("PUT", "/connector/api/sell/(\\d+)", [&b](Request &req) {
        Json &sells = b.data("sells");
        Json *sale = findSale(sells, req.params.value(0).toLongLong());
        if (!sale) return Response::error(404, "Sale not found.");
        const Json &body = req.json;
        if (!body.is_object()) return invalidSales("body", "The body must be a JSON object.");
        if (body.contains("location_id") || body.contains("invoice_no"))
            return invalidSales("location_id", "The location and invoice number cannot be changed.");
        // A payment line the sale does not hold (any more) is refused, as
        // the real back end refuses it.
        for (const Json &p : member(body, "payments")) {
            const Json pid = member(p, "payment_id");
            if (!pid.is_number()) continue;
            bool held = false;
            for (const Json &l : member(*sale, "payment_lines")) held = held || member(l, "id") == pid;
            if (!held) return invalidSales("payments", "The selected payment line is invalid.");
        }
        for (const char *k : kUpdatable)
            if (body.contains(k)) (*sale)[k] = body[k];
        if (body.contains("tax_rate_id")) (*sale)["tax_id"] = body["tax_rate_id"];
        const qint64 saleId = (*sale)["id"].get<qint64>();
        if (member(body, "products").is_array()) {
            (*sale)["sell_lines"] = sellLines(body["products"], saleId);
            (*sale)["final_total"] = totalOf(body["products"]);
        }
        // Payments: lines with a payment_id are updated, new ones added, the
        // other non-return lines removed; the change-return line follows
        // change_return and change_return_id.
        qint64 next = nextPaymentId(sells);
        Json lines = Json::array();
        for (const Json &p : member(body, "payments")) {
            const Json pid = member(p, "payment_id");
            const qint64 id = pid.is_number() ? pid.get<qint64>() : next++;
            lines.push_back(paymentLine(id, saleId, member(p, "amount"), member(p, "method"), member(p, "note"),
                                        member(p, "account_id"), 0));
        }
        if (numberSales(member(*sale, "change_return")) > 0) {
            const Json rid = member(body, "change_return_id");
            const qint64 id = rid.is_number() ? rid.get<qint64>() : next++;
            lines.push_back(paymentLine(id, saleId, (*sale)["change_return"], "cash", "", nullptr, 1));
        }
        (*sale)["payment_lines"] = lines;
        return Response::json(replyOf(*sale));
    });

    b.route("DELETE", "/connector/api/sell/(\\d+)", [&b](Request &req) {
        Json &sells = b.data("sells");
        const qint64 id = req.params.value(0).toLongLong();
        if (!findSale(sells, id)) return Response::error(404, "Sale not found.");
        Json kept = Json::array();
        for (const Json &s : sells)
            if (!(member(s, "id").is_number() && s["id"].get<qint64>() == id)) kept.push_back(s);
        sells = kept;
        return Response::json(Json{{"success", true}, {"msg", "Sale deleted successfully"}});
    });

    b.route("GET", "/connector/api/payment-methods", [&b](Request &) {
        return Response::json(b.data("payment_methods"));
    });
}

}  // namespace backend
