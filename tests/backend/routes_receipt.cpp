// Receipt pages: GET "/invoice/<token>" answers the receipt of the uploaded
// sale whose invoice_url ends in that token, as an HTML page that anybody with
// the address may read (no bearer token). The page is UTF-8 with a declared
// charset; the query "encoding" serves the other forms a page may come in:
//   "meta"             windows-1252, named only by <meta charset>
//   "http-equiv"       windows-1252, named only by <meta http-equiv>
//   "none"             UTF-8 that names no charset at all
//   "header-over-meta" windows-1252 declared in Content-Type, a wrong <meta>
#include "test_backend.h"
#include <QStringEncoder>

namespace backend {

namespace {
// Null gives an empty string and a JSON string gives its text without quotes; any other value
// gives its JSON dump, so the number 1001 becomes "1001".
QString textReceipt(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

double numberReceipt(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return 0;
}

QString esc(const QString &s) { return s.toHtmlEscaped(); }
// The escaped symbol, a space, then two decimals: "$" and 12.5 give "$ 12.50".
QString money(const QString &symbol, double v) { return esc(symbol) + ' ' + QString::number(v, 'f', 2); }

// Both sides go through numberReceipt, so text "7" matches the number 7. The first match wins. A
// list that is not an array, or a null value, gives null.
Json findBy(const Json &list, const char *key, const Json &value) {
    if (!list.is_array()) return nullptr;
    for (const Json &item : list)
        if (!value.is_null() && numberReceipt(member(item, key)) == numberReceipt(value)) return item;
    return nullptr;
}

QString productName(TestBackend &b, const Json &line) {
    // A variation missing from the catalogue shows as "Item <variation_id>". The variation name
    // "DUMMY" is left out; any other name is appended, as in "Shirt - Red".
    const Json variation = findBy(member(b.data("variations"), "data"), "variation_id", member(line, "variation_id"));
    if (variation.is_null()) return QStringLiteral("Item %1").arg(textReceipt(member(line, "variation_id")));
    QString name = textReceipt(member(variation, "product_name"));
    const QString kind = textReceipt(member(variation, "variation_name"));
    if (!kind.isEmpty() && kind != "DUMMY") name += " - " + kind;
    return name;
}

// metaTag goes into the head as given and may be empty. The grand total is the sum of quantity ×
// unit price over the sell lines, not the stored final_total, so order discount, order tax and
// shipping do not show: 2 × 1.25 + 1 × 3.00 gives 5.50.
QString receiptPage(TestBackend &b, const Json &sale, const QString &metaTag) {
    const Json business = b.data("business");
    const QString symbol = textReceipt(member(member(business, "currency"), "symbol"));
    const Json branch = findBy(b.data("business_locations"), "id", member(sale, "location_id"));
    const Json customer = findBy(member(b.data("customers"), "customers"), "id", member(sale, "contact_id"));

    QString rows;
    double total = 0;
    for (const Json &line : member(sale, "sell_lines")) {
        const double qty = numberReceipt(member(line, "quantity"));
        const double price = numberReceipt(member(line, "unit_price"));
        total += qty * price;
        rows += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                               "<td align=\"right\">%4</td></tr>\n")
                    .arg(esc(productName(b, line)), QString::number(qty, 'f', 2), money(symbol, price),
                         money(symbol, qty * price));
    }
    QString payments;
    for (const Json &p : member(sale, "payment_lines")) {
        // Lines with is_return equal to 1 are labelled "Change return" and their amount gets a "-
        // " prefix.
        const bool change = numberReceipt(member(p, "is_return")) == 1;
        payments += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2%3</td></tr>\n")
                        .arg(change ? QStringLiteral("Change return") : esc(textReceipt(member(p, "method"))),
                             change ? QStringLiteral("- ") : QString(), money(symbol, numberReceipt(member(p, "amount"))));
    }
    const QString invoiceNo = esc(textReceipt(member(sale, "invoice_no")));
    // %2 appears twice, in the title and in the invoice number row, and both are filled with the
    // same value. The closing line holds ü and ö, so each encoding gives different bytes.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head>%1<title>Invoice %2</title></head><body>\n"
               "<h2 align=\"center\">%3</h2>\n"
               "<p align=\"center\">%4, %5 %6<br>Tax invoice</p>\n"
               "<table width=\"100%\" cellpadding=\"2\">\n"
               "<tr><td>Invoice number</td><td align=\"right\">%2</td></tr>\n"
               "<tr><td>Date</td><td align=\"right\">%7</td></tr>\n"
               "<tr><td>Customer</td><td align=\"right\">%8</td></tr>\n"
               "</table>\n<hr>\n"
               "<table width=\"100%\" cellpadding=\"2\">\n"
               "<tr><th align=\"left\">Item</th><th align=\"right\">Qty</th><th align=\"right\">Price</th>"
               "<th align=\"right\">Amount</th></tr>\n%9</table>\n<hr>\n"
               "<table width=\"100%\" cellpadding=\"2\">\n"
               "<tr><td><b>Grand total</b></td><td align=\"right\"><b>%10</b></td></tr>\n%11</table>\n"
               "<p align=\"center\">Vielen Dank f\u00fcr Ihren Einkauf! Sch\u00f6nen Tag noch.</p>\n"
               "</body></html>\n")
        .arg(metaTag, invoiceNo, esc(textReceipt(member(business, "name"))), esc(textReceipt(member(branch, "landmark"))),
             esc(textReceipt(member(branch, "zip_code"))), esc(textReceipt(member(branch, "city"))),
             esc(textReceipt(member(sale, "transaction_date"))),
             customer.is_null() ? "Customer #" + esc(textReceipt(member(sale, "contact_id"))) : esc(textReceipt(member(customer, "name"))),
             rows,
             money(symbol, total), payments);
}

// If no windows-1252 encoder is available, Latin-1 is used instead. Latin-1 gives the same single
// bytes for ü and ö.
QByteArray windows1252(const QString &s) {
    QStringEncoder encode("windows-1252");
    return encode.isValid() ? QByteArray(encode(s)) : s.toLatin1();
}
}  // namespace

// The route is registered without authentication. The pattern only accepts letters and digits,
// which covers the hex tokens the sales routes create.
void registerReceiptRoutes(TestBackend &b) {
    b.route(
        "GET", "/invoice/([0-9A-Za-z]+)",
        [&b](Request &req) {
            Json sale;
            // Every sale is scanned and the last one with a matching token is kept.
            for (const Json &s : b.data("sells"))
                if (textReceipt(member(s, "invoice_token")) == req.params.value(0)) sale = s;
            // An unknown token gets an HTML 404 page rather than a JSON error.
            if (sale.is_null())
                return Response::html("<!DOCTYPE html><html><head><title>Not Found</title></head>"
                                      "<body><h1>404 | Not Found</h1></body></html>",
                                      404);
            // A missing or unrecognised encoding value falls through to the UTF-8 page with its
            // charset declared.
            const QString encoding = req.queryValue("encoding");
            Response r;
            if (encoding == "meta") {
                r.body = windows1252(receiptPage(b, sale, "<meta charset=\"windows-1252\">"));
                r.contentType = "text/html";
            } else if (encoding == "http-equiv") {
                r.body = windows1252(receiptPage(
                    b, sale, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"));
                r.contentType = "text/html";
            } else if (encoding == "none") {
                r.body = receiptPage(b, sale, QString()).toUtf8();
                r.contentType = "text/html";
            } else if (encoding == "header-over-meta") {
                // The body bytes are windows-1252 while the meta tag claims utf-8. Only the
                // Content-Type header names the charset the bytes are really in.
                r.body = windows1252(receiptPage(b, sale, "<meta charset=\"utf-8\">"));
                r.contentType = "text/html; charset=windows-1252";
            } else {
                r = Response::html(receiptPage(b, sale, "<meta charset=\"utf-8\">").toUtf8());
            }
            return r;
        },
        /*authenticated=*/false);
}

}  // namespace backend
