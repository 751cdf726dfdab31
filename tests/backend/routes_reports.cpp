// Shipments and reports: the sales list by shipping status ("/sell/", with
// its trailing slash), the shipping status update, the product stock report
// and the profit and loss report.
//
// Shipments are kept in data("shipments") (a list of server sales with
// shipping fields). A "transaction_date" that starts with "today" stands for
// today's date, so the demo and the tests find sales of the day.
#include "test_backend.h"
#include <QDate>

namespace backend {

namespace {
QString textReports(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

// The date of a stored shipment as the list sends it.
QString dateOf(const Json &sale) {
    QString date = textReports(member(sale, "transaction_date"));
    if (date.startsWith("today")) date = QDate::currentDate().toString("yyyy-MM-dd") + date.mid(5);
    return date;
}

const QStringList kShippingStatuses{"ordered", "packed", "shipped", "delivered", "cancelled"};

Response invalidReports(const std::string &field, const std::string &message) {
    return Response::json(Json{{"message", "The given data was invalid."},
                               {"errors", Json{{field, Json::array({message})}}}},
                          422);
}
}  // namespace

void registerReportRoutes(TestBackend &b) {
    // The sales from start_date on whose shipping status is the one asked
    // for (in any letter case), oldest first, ten a page.
    b.route("GET", "/connector/api/sell/", [&b](Request &req) {
        const QString from = req.queryValue("start_date"), status = req.queryValue("shipping_status");
        Json list = Json::array();
        for (const Json &s : b.data("shipments")) {
            const QString day = dateOf(s).left(10);
            if (!from.isEmpty() && day < from) continue;
            if (!status.isEmpty() && textReports(member(s, "shipping_status")).compare(status, Qt::CaseInsensitive) != 0) continue;
            Json record = s;
            record["transaction_date"] = dateOf(s).toStdString();
            list.push_back(record);
        }
        return Response::json(TestBackend::page(list, req, b.baseUrl(), 10));
    });

    b.route("POST", "/connector/api/update-shipping-status", [&b](Request &req) {
        const Json &body = req.json;
        if (!body.is_object() || !member(body, "id").is_number_integer()) return invalidReports("id", "The id field is required.");
        const QString status = textReports(member(body, "shipping_status"));
        if (!kShippingStatuses.contains(status)) return invalidReports("shipping_status", "The selected shipping status is invalid.");
        for (Json &s : b.data("shipments"))
            if (member(s, "id").is_number_integer() && s["id"] == body["id"]) {
                s["shipping_status"] = status.toStdString();
                s["delivered_to"] = member(body, "delivered_to");
                return Response::json(Json{{"success", true}, {"msg", "Shipping status updated successfully"}});
            }
        return Response::error(404, "Sale not found.");
    });

    b.route("GET", "/connector/api/product-stock-report", [&b](Request &) {
        return Response::json(Json{{"data", b.data("product_stock_report")}});
    });

    b.route("GET", "/connector/api/profit-loss-report", [&b](Request &) {
        return Response::json(Json{{"data", b.data("profit_loss_report")}});
    });
}

}  // namespace backend
