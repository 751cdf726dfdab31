// Sales: create, update and delete of sales and the payment methods.
// Created sales are kept in data("sells") (a list, empty in the fixture) so
// later tests and the receipt pages can read them; each has an "id", an
// "invoice_token" and an "invoice_url" = base URL + "/invoice/" + token.
#include "test_backend.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace backend {

namespace {
double numberSales(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return 0;
}

// Sale figures as the back end works them out: exact decimals in units of
// 10^-8, each line's unit with its tax and each line's amount rounded to 4
// decimals (halves away from zero), then the order discount and the order
// tax at 4 decimals, then shipping.
using FigureSales = __int128;
constexpr int kFigureScale = 8;

FigureSales tenToSales(int n) {
    FigureSales p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// A JSON number or numeric text; 0 for null and for anything else.
FigureSales figureOf(const Json &v) {
    QString text;
    if (v.is_number_integer()) text = QString::number(v.get<qint64>());
    else if (v.is_number()) text = QString::number(v.get<double>(), 'g', QLocale::FloatingPointShortest);
    else if (v.is_string()) text = QString::fromStdString(v.get<std::string>()).trimmed();
    else return 0;
    int exponent = 0;
    const qsizetype e = text.indexOf(QRegularExpression("[eE]"));
    if (e >= 0) {
        exponent = text.mid(e + 1).toInt();
        text = text.left(e);
    }
    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+')) text.remove(0, 1);
    const qsizetype point = text.indexOf('.');
    QString digits = point < 0 ? text : text.left(point) + text.mid(point + 1);
    int scale = point < 0 ? 0 : int(text.size() - point - 1);
    scale -= exponent;
    FigureSales units = 0;
    for (const QChar c : digits) {
        if (!c.isDigit()) return 0;
        units = units * 10 + (c.unicode() - '0');
    }
    // to 10^-8, halves away from zero
    if (scale <= kFigureScale) units *= tenToSales(kFigureScale - scale);
    else {
        const FigureSales step = tenToSales(scale - kFigureScale);
        units = (units + step / 2) / step;
    }
    return negative ? -units : units;
}

FigureSales roundSales(FigureSales units, int decimals) {
    const FigureSales step = tenToSales(kFigureScale - decimals);
    const bool negative = units < 0;
    FigureSales m = negative ? -units : units;
    m = (m + step / 2) / step * step;
    return negative ? -m : m;
}

// a x b / c, rounded to 10^-8
FigureSales mulDivSales(FigureSales a, FigureSales b, FigureSales c) {
    const FigureSales n = a * b;
    const bool negative = (n < 0) != (c < 0);
    FigureSales an = n < 0 ? -n : n, ac = c < 0 ? -c : c;
    FigureSales q = (an + ac / 2) / ac;
    return negative ? -q : q;
}

const FigureSales kOneSales = tenToSales(kFigureScale);
const FigureSales kHundredSales = 100 * kOneSales;

std::string figureText(FigureSales units, int decimals = 4) {
    units = roundSales(units, decimals);
    const bool negative = units < 0;
    if (negative) units = -units;
    const FigureSales scale = tenToSales(kFigureScale);
    QString whole = QString::number(qint64(units / scale));
    QString fraction = QString::number(qint64(units % scale)).rightJustified(kFigureScale, '0').left(decimals);
    return ((negative ? "-" : "") + whole + (decimals > 0 ? "." + fraction : QString())).toStdString();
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
                {"amount", figureText(figureOf(amount))},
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

// The tax rate (percent) of the back end's tax with that id; 0 for none.
FigureSales rateSales(TestBackend &b, const Json &taxId) {
    if (taxId.is_null()) return 0;
    const QString wanted = QString::fromStdString(taxId.is_string() ? taxId.get<std::string>() : taxId.dump());
    for (const Json &t : b.data("tax_rates"))
        if (QString::fromStdString(member(t, "id").dump()) == wanted) return figureOf(member(t, "amount"));
    return 0;
}

// The business's currency precision (2 when the business record has none).
int currencyPrecisionSales(TestBackend &b) {
    const Json business = b.data("business");
    const Json p = member(business, "currency_precision");
    return p.is_number_integer() ? qBound(0, p.get<int>(), 6) : 2;
}

// The lines' sum: per line the unit price less its discount, with its
// tax, times the quantity; rounded as the back end's rule says (the unit
// and the amount to 4 decimals, nothing, or the amount to the currency's
// precision).
FigureSales linesTotalSales(TestBackend &b, const Json &products) {
    using Rounding = TestBackend::SalesRounding;
    const Rounding rule = b.salesRounding();
    FigureSales sum = 0;
    for (const Json &p : products) {
        const FigureSales price = figureOf(member(p, "unit_price"));
        const FigureSales discount = figureOf(member(p, "discount_amount"));
        const FigureSales off =
            member(p, "discount_type") == Json("percentage") ? mulDivSales(price, discount, kHundredSales) : discount;
        const FigureSales rate = rateSales(b, member(p, "tax_rate_id"));
        const FigureSales quantity = figureOf(member(p, "quantity"));
        if (rule == Rounding::UnitWithTax) {
            const FigureSales unit = roundSales(mulDivSales(price - off, kHundredSales + rate, kHundredSales), 4);
            sum += roundSales(mulDivSales(quantity, unit, kOneSales), 4);
            continue;
        }
        // the amount worked out in one step: net x quantity x (100 + rate) / 100
        const FigureSales amount = mulDivSales(mulDivSales(price - off, quantity, kOneSales), kHundredSales + rate, kHundredSales);
        sum += rule == Rounding::WholeLines ? roundSales(amount, currencyPrecisionSales(b)) : amount;
    }
    return sum;
}

// The sale's totals from what it holds: "total_before_tax" (the lines less
// the order discount) and "final_total" (with the order tax and shipping).
void workOutTotals(TestBackend &b, Json &sale, const Json &products) {
    using Rounding = TestBackend::SalesRounding;
    const Rounding rule = b.salesRounding();
    // Only the total rounded, or nothing: the order discount and tax exact.
    const int d = rule == Rounding::TotalOnly || rule == Rounding::None ? kFigureScale : 4;
    const FigureSales lines = linesTotalSales(b, products);
    const FigureSales discount = figureOf(member(sale, "discount_amount"));
    const FigureSales off = member(sale, "discount_type") == Json("percentage")
                                ? roundSales(mulDivSales(lines, discount, kHundredSales), d)
                                : roundSales(discount, d);
    const FigureSales rest = lines - off;
    const FigureSales tax = roundSales(mulDivSales(rest, rateSales(b, member(sale, "tax_id")), kHundredSales), d);
    const FigureSales total = rest + tax + roundSales(figureOf(member(sale, "shipping_charges")), 4);
    if (rule == Rounding::None) {
        // every decimal the figure has, at least 4 (as the others show it)
        std::string text = figureText(total, kFigureScale);
        while (text.size() > 2 && text[text.size() - 1] == '0' && text[text.size() - 5] != '.') text.pop_back();
        sale["total_before_tax"] = figureText(rest, kFigureScale);
        sale["tax_amount"] = figureText(tax, kFigureScale);
        sale["final_total"] = text;
        return;
    }
    sale["total_before_tax"] = figureText(rest);
    sale["tax_amount"] = figureText(tax);
    sale["final_total"] = figureText(total);
}

QString paymentStatus(const Json &sale);

// The reply form of a stored sale: quotations carry no payment lines.
Json replyOf(const Json &sale) {
    Json r = sale;
    r.erase("invoice_token");
    r.erase("sent_products");
    if (numberSales(member(sale, "is_quotation")) == 1) r.erase("payment_lines");
    else r["payment_status"] = paymentStatus(sale).toStdString();
    return r;
}

Json *findSale(Json &sells, qint64 id) {
    if (!sells.is_array()) return nullptr;
    for (Json &s : sells)
        if (member(s, "id").is_number() && s["id"].get<qint64>() == id) return &s;
    return nullptr;
}

// "paid" when the payments less the change given back come to the sale's
// total (both exact at 4 decimals), "due" when nothing was paid, else
// "partial".
QString paymentStatus(const Json &sale) {
    FigureSales paid = 0;
    for (const Json &p : member(sale, "payment_lines"))
        paid += (numberSales(member(p, "is_return")) == 1 ? -1 : 1) * roundSales(figureOf(member(p, "amount")), 4);
    const FigureSales total = figureOf(member(sale, "final_total"));
    if (paid >= total) return "paid";
    return paid <= 0 ? "due" : "partial";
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
                      {"created_by", member(user, "id")},
                      {"invoice_token", token.toStdString()},
                      {"invoice_url", (b.baseUrl() + "/invoice/" + token).toStdString()},
                      {"sell_lines", sellLines(item["products"], id)},
                      {"sent_products", item["products"]},
                      {"payment_lines", Json::array()}};
            workOutTotals(b, sale, item["products"]);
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
            stored["payment_status"] = paymentStatus(stored).toStdString();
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
            (*sale)["sent_products"] = body["products"];
        }
        if (member(*sale, "sent_products").is_array()) workOutTotals(b, *sale, (*sale)["sent_products"]);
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
        (*sale)["payment_status"] = paymentStatus(*sale).toStdString();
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
