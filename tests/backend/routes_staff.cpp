// Staff tools: attendance (the latest record, clock-in, clock-out), the
// public IP echo, expense categories and expenses, notifications.
//
// Attendance records live in data("attendance") (a list, empty in the
// fixture); expenses sent are kept in data("expenses"). The IP echo answers
// the caller's public address as plain text; tests change it in
// data("ip_echo")["address"].
#include "test_backend.h"
#include <QDateTime>
#include <QRegularExpression>

namespace backend {

namespace {
// The pattern checks only the shape; isDateTime also parses the text, so "2024-02-30 10:00:00" or
// "2024-01-01 25:00:00" match the pattern but are refused.
const QRegularExpression kDateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));

bool isDateTime(const Json &v) {
    if (!v.is_string()) return false;
    const QString text = QString::fromStdString(v.get<std::string>());
    return kDateTime.match(text).hasMatch() &&
           QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
}

// Error replies of the clock routes: {"error": {"message": ...}}, 422 unless another status is
// given.
Response refused(const std::string &message, int status = 422) {
    return Response::json(Json{{"error", Json{{"message", message}}}}, status);
}

// The signed-in user's id, from the bearer token.
qint64 callerId(TestBackend &b, const Request &req) {
    // Yields 0 when the token is unknown or its user has no integer id.
    const Json user = b.userForToken(req.header("Authorization"));
    return member(user, "id").is_number_integer() ? user["id"].get<qint64>() : 0;
}

// The user's latest attendance record (null when there is none).
Json *latest(Json &records, qint64 userId) {
    // Keeps the last match in list order, so the record appended most recently wins; the pointer
    // refers into records and is valid only until that array changes.
    Json *found = nullptr;
    if (!records.is_array()) return nullptr;
    for (Json &r : records)
        if (member(r, "user_id").is_number_integer() && r["user_id"].get<qint64>() == userId) found = &r;
    return found;
}

// A text member of a request body ("" when absent).
bool isText(const Json &body, const char *key) { return member(body, key).is_string(); }

// One above the largest integer id, so an empty list gives 1 and ids 3 and 7 give 8; gaps are not
// reused.
qint64 nextIdStaff(const Json &list) {
    qint64 id = 0;
    if (list.is_array())
        for (const Json &e : list)
            if (member(e, "id").is_number_integer()) id = qMax(id, e["id"].get<qint64>());
    return id + 1;
}

// Integers and floats pass; a number sent as text such as "12.5" does not.
bool isNumber(const Json &v) { return v.is_number(); }
}  // namespace

void registerStaffRoutes(TestBackend &b) {
    // ---- attendance
    b.route("GET", "/connector/api/get-attendance/(\\d+)", [&b](Request &req) {
        Json &records = b.data("attendance");
        // The pattern captures only digits, so the conversion always has a number to read.
        const qint64 userId = req.params.value(0).toLongLong();
        Json *record = latest(records, userId);
        // A user with no record gets {"data": null} rather than an error status.
        return Response::json(Json{{"data", record ? *record : Json(nullptr)}});
    });

    // The body must carry exactly what the client sends, in its types; the
    // user is the token's.
    auto clock = [&b](Request &req, bool in) {
        const Json &body = req.json;
        const char *timeKey = in ? "clock_in_time" : "clock_out_time";
        const char *noteKey = in ? "clock_in_note" : "clock_out_note";
        // Note, latitude and longitude must be JSON strings; ip_address is required only when
        // clocking in.
        if (!body.is_object() || !member(body, "user_id").is_number_integer() || !isDateTime(member(body, timeKey)) ||
            !isText(body, noteKey) || !isText(body, "latitude") || !isText(body, "longitude") ||
            (in && !isText(body, "ip_address")))
            return refused("The given data was invalid.");
        const qint64 userId = body["user_id"].get<qint64>();
        // The body's user_id must equal the token's user; callerId gives 0 for an unknown token,
        // so such a body is refused here with 403.
        if (userId != callerId(b, req)) return refused("You can only clock yourself in or out.", 403);
        Json &records = b.data("attendance");
        if (!records.is_array()) records = Json::array();
        Json *open = latest(records, userId);
        // Open means the user's latest record still has a null clock_out_time.
        const bool clockedIn = open && member(*open, "clock_out_time").is_null();
        if (in) {
            // A repeated clock-in answers 200 with success false, not an error status.
            if (clockedIn) return Response::json(Json{{"success", false}, {"msg", "You are already clocked in"}});
            // The location joins the two texts with a comma: latitude "12.5" and longitude "77.1"
            // are stored as "12.5,77.1".
            records.push_back(Json{{"id", nextIdStaff(records)},
                                   {"business_id", 1},
                                   {"user_id", userId},
                                   {"clock_in_time", body["clock_in_time"]},
                                   {"clock_out_time", nullptr},
                                   {"essentials_shift_id", nullptr},
                                   {"ip_address", body["ip_address"]},
                                   {"clock_in_note", body["clock_in_note"]},
                                   {"clock_out_note", nullptr},
                                   {"clock_in_location", body["latitude"].get<std::string>() + "," +
                                                             body["longitude"].get<std::string>()},
                                   {"clock_out_location", nullptr}});
            return Response::json(Json{{"success", true}, {"msg", "Clocked in successfully"}, {"type", "clock_in"}});
        }
        // Clocking out updates the latest record in place; a clock-out without an open record
        // answers 200 with success false.
        if (!clockedIn) return Response::json(Json{{"success", false}, {"msg", "You are not clocked in"}});
        (*open)["clock_out_time"] = body["clock_out_time"];
        (*open)["clock_out_note"] = body["clock_out_note"];
        (*open)["clock_out_location"] = body["latitude"].get<std::string>() + "," + body["longitude"].get<std::string>();
        return Response::json(Json{{"success", true}, {"msg", "Clocked out successfully"}, {"type", "clock_out"}});
    };
    // Each route holds its own copy of clock, which refers to b by reference.
    b.route("POST", "/connector/api/clock-in", [clock](Request &req) { return clock(req, true); });
    b.route("POST", "/connector/api/clock-out", [clock](Request &req) { return clock(req, false); });

    // ---- the public IP echo (no token: it is another service)
    b.route(
        "GET", "/ip-echo",
        [&b](Request &) {
            const Json &echo = b.data("ip_echo");
            Response r;
            // When the fixture has no text address, a fixed default is answered.
            r.body = QByteArray::fromStdString(member(echo, "address").is_string() ? echo["address"].get<std::string>()
                                                                                   : std::string("203.0.113.7"));
            r.contentType = "text/plain; charset=utf-8";
            return r;
        },
        false);

    // ---- expenses
    b.route("GET", "/connector/api/expense-categories", [&b](Request &) {
        return Response::json(Json{{"data", b.data("expense_categories")}});
    });

    b.route("POST", "/connector/api/expense", [&b](Request &req) {
        const Json &body = req.json;
        // A body that is not an object fails at once; otherwise every field below is checked and
        // all failures are reported together.
        if (!body.is_object()) return refused("The given data was invalid.");
        Json errors = Json::object();
        bool knownLocation = false;
        // The location must equal the id of one of the business_locations entries.
        if (member(body, "location_id").is_number_integer())
            for (const Json &l : b.data("business_locations"))
                knownLocation = knownLocation || member(l, "id") == body["location_id"];
        if (!knownLocation) errors["location_id"] = Json::array({"The selected location id is invalid."});
        if (!isNumber(member(body, "final_total"))) errors["final_total"] = Json::array({"The final total must be a number."});
        if (!isDateTime(member(body, "transaction_date")))
            errors["transaction_date"] = Json::array({"The transaction date does not match the format Y-m-d H:i:s."});
        // Only presence is checked, so a null tax_rate_id passes.
        if (!body.contains("tax_rate_id")) errors["tax_rate_id"] = Json::array({"The tax rate id field must be present."});
        // The payment must be an array of at most one line; an empty array is accepted.
        const Json payment = member(body, "payment");
        // No line: nothing paid yet.
        if (!payment.is_array() || payment.size() > 1 ||
            (payment.size() == 1 && (!isNumber(member(payment[0], "amount")) || !member(payment[0], "method").is_string())))
            errors["payment"] = Json::array({"The payment may hold one line with an amount and a method."});
        // Unlike refused, this body nests a per-field "errors" object beside the message.
        if (!errors.empty())
            return Response::json(Json{{"error", Json{{"message", "The given data was invalid."}, {"errors", errors}}}}, 422);
        Json &expenses = b.data("expenses");
        if (!expenses.is_array()) expenses = Json::array();
        // The stored expense is the whole body, unknown members included, plus id, ref_no and
        // created_by.
        Json stored = body;
        stored["id"] = nextIdStaff(expenses);
        // A reference number sent with the expense is kept; else one is made.
        if (!b.kind().keepsRefNo || !member(body, "ref_no").is_string() || body["ref_no"].get<std::string>().empty())
            stored["ref_no"] = "EP" + std::to_string(stored["id"].get<qint64>());
        // created_by is 0 when the token maps to no user id.
        stored["created_by"] = callerId(b, req);
        expenses.push_back(stored);
        return Response::json(Json{{"data", stored}});
    });

    // The expenses, newest last, fifteen a page by default: location_id,
    // start_date and end_date (the days of transaction_date) narrow them.
    b.route("GET", "/connector/api/expense", [&b](Request &req) {
        // Backend kinds without the extra lists answer 405 here.
        if (!b.kind().extraLists) return Response::error(405, "The GET method is not supported for this route.");
        const QString location = req.queryValue("location_id");
        const QString from = req.queryValue("start_date"), to = req.queryValue("end_date");
        Json items = Json::array();
        const Json &expenses = b.data("expenses");
        if (expenses.is_array())
            for (const Json &e : expenses) {
                const Json date = member(e, "transaction_date");
                // The day is the first ten characters; "yyyy-MM-dd" text sorts in date order, so
                // the plain string comparisons below bound the range.
                const QString day = date.is_string() ? QString::fromStdString(date.get<std::string>()).left(10) : QString();
                // The location is compared with the stored value's JSON text: location_id 3
                // matches "3", but a stored "3" dumps with quotes and never matches.
                if (!location.isEmpty() && QString::fromStdString(member(e, "location_id").dump()) != location) continue;
                if (!from.isEmpty() && day < from) continue;
                if (!to.isEmpty() && day > to) continue;
                items.push_back(e);
            }
        return Response::json(TestBackend::page(items, req, b.baseUrl(), 15));
    });

    // ---- notifications
    b.route("GET", "/connector/api/notifications", [&b](Request &) {
        return Response::json(Json{{"data", b.data("notifications")}});
    });
}

}  // namespace backend
