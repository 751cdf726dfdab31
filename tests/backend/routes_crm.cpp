/*
 * Registers the fake back end's CRM routes over fixture data held by TestBackend. Leads are
 * searched with searchContacts and paged. Follow-ups are stored bare in the "follow_ups" fixture
 * and rebuilt on every read or write by served, which resolves "{day±N}" dates and attaches the
 * customer and category objects. The list route filters on start day, schedule type and status,
 * then can stable-sort by any text key. Create and update share one validation, which yields a 422
 * body, and one field copy; create appends under an id above the highest stored one.
 */
#include "test_backend.h"
#include <QDate>
#include <QRegularExpression>
#include <algorithm>

namespace backend {

// The CRM of the back end: the leads list, the follow-ups (list, one,
// create, update) and their categories.
//
// Fixture "leads": {"page_size", "leads"}: the leads, searched and sorted as
// the contact lists are (searchContacts); "page_size" when not null pages the
// list by that size whatever "per_page" asks.
// Fixture "follow_ups": {"follow_ups"}: stored follow-ups without their
// customer and category objects, which are added when served (the customer
// from the contacts and leads by contact_id, the category from
// "followup_categories"). A date written "{day+N}" is the back end's local
// date N days from now, so "today" always has follow-ups.
namespace {
// Replaces every "{day+N}" or "{day-N}" token with the back end's current local date shifted by N
// days, as yyyy-MM-dd, and leaves the rest of the text as is; text with no token comes back
// unchanged.
QString resolveDays(QString text) {
    static const QRegularExpression day(QStringLiteral("\\{day([+-]\\d+)\\}"));
    QRegularExpressionMatch m;
    // Each pass matches again from the start, and the loop ends once no token remains; an inserted
    // date has no braces, so it never matches again.
    while ((m = day.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(),
                     QDate::currentDate().addDays(m.captured(1).toInt()).toString(QStringLiteral("yyyy-MM-dd")));
    return text;
}

// Turns a JSON value into comparable text: strings lose their quotes, null becomes empty and
// anything else is its JSON dump, so a numeric id 7 and a string id "7" both read "7".
QString textOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump());
}

Json contactById(TestBackend &b, const Json &id) {
    const QString wanted = textOf(id);
    // Customers are searched before leads and the first id match wins; when neither list holds the
    // id the result is null.
    for (const char *fixture : {"customers", "leads"}) {
        const Json &fx = b.data(fixture);
        const Json list = member(fx, fixture);
        if (!list.is_array()) continue;
        for (const Json &c : list)
            if (textOf(member(c, "id")) == wanted) return c;
    }
    return nullptr;
}

Json categoryById(TestBackend &b, const Json &id) {
    const QString wanted = textOf(id);
    // A null or empty category id yields null without scanning the categories.
    if (wanted.isEmpty()) return nullptr;
    for (const Json &c : member(b.data("followup_categories"), "data"))
        if (textOf(member(c, "id")) == wanted) return Json{{"id", member(c, "id")}, {"name", member(c, "name")}};
    return nullptr;
}

// A stored follow-up as the back end sends it.
Json served(TestBackend &b, Json record) {
    // The record is a copy, so the stored follow-up keeps its "{day+N}" placeholders and its dates
    // move with the current day on every read; only string dates are resolved.
    for (const char *k : {"start_datetime", "end_datetime"})
        if (record[k].is_string()) record[k] = resolveDays(textOf(record[k])).toStdString();
    // The customer stays null when no contact matches; otherwise it carries exactly the listed
    // keys taken from the contact.
    const Json contact = contactById(b, member(record, "contact_id"));
    Json customer = nullptr;
    if (contact.is_object()) {
        customer = Json::object();
        for (const char *k : {"id", "name", "supplier_business_name", "address_line_1", "address_line_2", "city", "state",
                              "country", "zip_code", "email", "mobile", "alternate_number", "landline"})
            customer[k] = member(contact, k);
    }
    record["followup_category"] = categoryById(b, member(record, "followup_category_id"));
    record["customer"] = customer;
    return record;
}

// Rebuilds the fixture as {"follow_ups": []} when it is absent or malformed, and returns a
// reference into it, so pushes and edits by the routes persist for later requests.
Json &followUps(TestBackend &b) {
    Json &fx = b.data("follow_ups");
    if (!fx.is_object()) fx = Json::object();
    if (!fx["follow_ups"].is_array()) fx["follow_ups"] = Json::array();
    return fx["follow_ups"];
}

// The checks of a new or changed follow-up; the 422 body when one fails.
Json invalid(const Json &body) {
    Json errors = Json::object();
    // A field fails when its value is null or a string that is empty after trimming; a number or
    // any other non-string value passes.
    auto need = [&](const char *key, const char *message) {
        const Json v = member(body, key);
        if (v.is_null() || (v.is_string() && textOf(v).trimmed().isEmpty())) errors[key] = Json::array({message});
    };
    need("title", "The title field is required.");
    need("contact_id", "The contact id field is required.");
    need("schedule_type", "The schedule type field is required.");
    need("status", "The status field is required.");
    need("start_datetime", "The start datetime field is required.");
    need("end_datetime", "The end datetime field is required.");
    // user_id must be a non-empty array, so a body that is complete except for "user_id": 5 gets
    // only the user_id error.
    if (!member(body, "user_id").is_array() || member(body, "user_id").empty())
        errors["user_id"] = Json::array({"The user id must be an array."});
    // Null means every check passed; the routes test it with is_null.
    if (errors.empty()) return nullptr;
    return Json{{"message", "The given data was invalid."}, {"errors", errors}};
}

// Copies only the listed keys that the body holds, so id, business_id and created_by can never be
// overwritten; user_id is copied only when it is an array.
void applyBody(Json &record, const Json &body) {
    for (const char *k : {"title", "contact_id", "schedule_type", "status", "followup_category_id", "start_datetime",
                          "end_datetime", "description", "followup_additional_info"})
        if (body.contains(k)) record[k] = body[k];
    if (member(body, "user_id").is_array()) record["user_id"] = body["user_id"];
}
}  // namespace

void registerCrmRoutes(TestBackend &b) {
    b.route("GET", "/connector/api/crm/leads", [&b](Request &req) {
        const Json &fx = b.data("leads");
        const Json leads = member(fx, "leads");
        const std::vector<const Json *> items = searchContacts(elementsOf(leads), req);
        // The request is copied so the override changes only the query handed to page; page_size 3
        // turns "per_page=50" into "per_page=3".
        Request paged = req;
        if (member(fx, "page_size").is_number_integer()) {
            paged.queryItems.removeAllQueryItems("per_page");
            paged.queryItems.addQueryItem("per_page", QString::number(fx["page_size"].get<int>()));
        }
        return Response::json(TestBackend::page(items, paged, b.baseUrl(), 10));
    });

    b.route("GET", "/connector/api/crm/follow-ups", [&b](Request &req) {
        const QString from = req.queryValue("start_date"), to = req.queryValue("end_date");
        const QString type = req.queryValue("follow_up_type"), status = req.queryValue("status");
        Json items = Json::array();
        // Each stored follow-up is served before filtering, so the date filters see resolved dates
        // rather than placeholders.
        for (const Json &stored : followUps(b)) {
            const Json r = served(b, stored);
            // The first ten characters are the yyyy-MM-dd day; comparing these strings orders days
            // correctly, and both start_date and end_date are inclusive.
            const QString day = textOf(member(r, "start_datetime")).left(10);
            if (!from.isEmpty() && day < from) continue;
            if (!to.isEmpty() && day > to) continue;
            if (!type.isEmpty() && textOf(member(r, "schedule_type")) != type) continue;
            if (!status.isEmpty() && textOf(member(r, "status")) != status) continue;
            items.push_back(r);
        }
        const QString orderBy = req.queryValue("order_by");
        if (!orderBy.isEmpty()) {
            const std::string key = orderBy.toStdString();
            const bool desc = req.queryValue("direction") == "desc";
            // Follow-ups with equal keys keep their fixture order. Keys compare as text, so an id
            // 10 sorts before 9, and any direction other than "desc" sorts ascending.
            std::stable_sort(items.begin(), items.end(), [&](const Json &a, const Json &c) {
                const QString x = textOf(member(a, key.c_str())), y = textOf(member(c, key.c_str()));
                return desc ? y < x : x < y;
            });
        }
        return Response::json(TestBackend::page(items, req, b.baseUrl(), 10));
    });

    b.route("GET", "/connector/api/crm/follow-ups/(\\d+)", [&b](Request &req) {
        for (const Json &stored : followUps(b))
            if (textOf(member(stored, "id")) == req.params.value(0))
                return Response::json(Json{{"data", Json::array({served(b, stored)})}});
        return Response::error(404, "Not Found");
    });

    b.route("POST", "/connector/api/crm/follow-ups", [&b](Request &req) {
        if (const Json bad = invalid(req.json); !bad.is_null()) return Response::json(bad, 422);
        Json &list = followUps(b);
        // New ids start above 300. With no integer ids stored the first gets 301, and with a
        // highest id of 305 the next gets 306.
        qint64 id = 300;
        for (const Json &r : list)
            if (member(r, "id").is_number_integer()) id = qMax(id, r["id"].get<qint64>());
        Json record{{"id", id + 1}, {"business_id", 1}, {"created_by", 1}};
        applyBody(record, req.json);
        list.push_back(record);
        return Response::json(Json{{"data", served(b, record)}}, 201);
    });

    b.route("PUT", "/connector/api/crm/follow-ups/(\\d+)", [&b](Request &req) {
        // Validation runs before the id lookup, so an invalid body for an unknown id yields 422,
        // not 404.
        if (const Json bad = invalid(req.json); !bad.is_null()) return Response::json(bad, 422);
        for (Json &stored : followUps(b))
            if (textOf(member(stored, "id")) == req.params.value(0)) {
                // The changes are written into the stored record, and the served copy shows them.
                applyBody(stored, req.json);
                return Response::json(Json{{"data", served(b, stored)}});
            }
        return Response::error(404, "Not Found");
    });
}

}  // namespace backend
