// A customer's due and the payments against it, and the field-force visits
// ("/connector/api/contactapi/<id>", "/contactapi-payment", "/field-force...").
//
// Fixture "visits": {"dues", "payments", "visits"}.
// - "dues": the sell_due per contact id (as text, as the real back end sends
//   it; null stays null); a customer without an entry owes "0.0000".
// - "payments": every payment accepted (empty in the fixture), with the note
//   sent; a payment lowers the due by its amount. GET "/contactapi-payment"
//   lists a contact's payments.
// - "visits": visit records as the list sends them. A visit_on or visited_on
//   that starts with "@today" or "@tomorrow" is that day's date when served,
//   so the fixture always has visits for the day toggles.
// Created visits and recorded outcomes change data("visits").
#include "test_backend.h"
#include <QDate>
#include <QRegularExpression>

namespace backend {

namespace {
Response invalidVisits(const std::string &field, const std::string &message) {
    return Response::json(Json{{"message", "The given data was invalid."},
                               {"errors", Json{{field, Json::array({message})}}}},
                          422);
}

QString textVisits(const Json &obj, const char *key) {
    const Json v = member(obj, key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump());
}

bool isDateTimeVisits(const Json &body, const char *key) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} ([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"));
    return member(body, key).is_string() && pattern.match(textVisits(body, key)).hasMatch();
}

// Amounts in ten-thousandths, as the back end keeps them ("250.5000").
std::optional<qint64> units(const Json &v) {
    bool ok = false;
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
        ok = true;
    } else if (v.is_string()) {
        d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
    }
    if (!ok) return std::nullopt;
    return qRound64(d * 10000);
}
std::string unitsText(qint64 u) { return QString::number(double(u) / 10000, 'f', 4).toStdString(); }

Json contactByIdVisits(TestBackend &b, qint64 id) {
    const Json &fx = b.data("customers");
    if (fx.is_object() && fx["customers"].is_array())
        for (const Json &c : fx["customers"])
            if (member(c, "id").is_number_integer() && c["id"].get<qint64>() == id) return c;
    return nullptr;
}

QString expandDay(QString value) {
    const QDate today = QDate::currentDate();
    if (value.startsWith(QLatin1String("@tomorrow")))
        return today.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + value.mid(9);
    if (value.startsWith(QLatin1String("@today"))) return today.toString(QStringLiteral("yyyy-MM-dd")) + value.mid(6);
    return value;
}

Json servedVisits(Json visit) {
    for (const char *key : {"visit_on", "visited_on"})
        if (member(visit, key).is_string()) visit[key] = expandDay(textVisits(visit, key)).toStdString();
    return visit;
}

Json &visits(TestBackend &b) {
    Json &fx = b.data("visits");
    if (!fx.is_object()) fx = Json::object();
    if (!fx["visits"].is_array()) fx["visits"] = Json::array();
    return fx["visits"];
}
}  // namespace

void registerVisitRoutes(TestBackend &b) {
    // The due of one contact: {"data": [the contact with its "sell_due"]};
    // an unknown id gives an empty list.
    b.route("GET", "/connector/api/contactapi/(\\d+)", [&b](Request &req) {
        const qint64 id = req.params.value(0).toLongLong();
        Json contact = contactByIdVisits(b, id);
        if (contact.is_null()) return Response::json(Json{{"data", Json::array()}});
        const Json dues = member(b.data("visits"), "dues");
        const std::string key = std::to_string(id);
        contact["sell_due"] = dues.is_object() && dues.contains(key) ? dues[key] : Json("0.0000");
        return Response::json(Json{{"data", Json::array({contact})}});
    });

    // A payment against a contact's due: contact_id (a known contact), an
    // amount above 0 and at most the due, a method, paid_on as
    // "yyyy-MM-dd HH:mm:ss"; 422 with Laravel's validation body otherwise.
    b.route("POST", "/connector/api/contactapi-payment", [&b](Request &req) {
        const Json &body = req.json;
        if (!member(body, "contact_id").is_number_integer() || contactByIdVisits(b, body["contact_id"].get<qint64>()).is_null())
            return invalidVisits("contact_id", "The selected contact id is invalid.");
        const auto amount = units(member(body, "amount"));
        if (!member(body, "amount").is_number() || !amount || *amount <= 0)
            return invalidVisits("amount", "The amount must be a number above 0.");
        if (textVisits(body, "method").trimmed().isEmpty()) return invalidVisits("method", "The method field is required.");
        if (!isDateTimeVisits(body, "paid_on")) return invalidVisits("paid_on", "The paid on does not match the format Y-m-d H:i:s.");
        Json &fx = b.data("visits");
        Json &dues = fx["dues"];
        if (!dues.is_object()) dues = Json::object();
        const std::string key = std::to_string(body["contact_id"].get<qint64>());
        const qint64 due = units(dues.contains(key) ? dues[key] : Json("0")).value_or(0);
        if (*amount > due) return invalidVisits("amount", "The amount may not be greater than the due.");
        dues[key] = unitsText(due - *amount);
        Json &payments = fx["payments"];
        if (!payments.is_array()) payments = Json::array();
        Json payment{{"id", qint64(payments.size()) + 9001},
                     {"payment_for", body["contact_id"]},
                     {"amount", unitsText(*amount)},
                     {"method", body["method"]},
                     {"account_id", member(body, "account_id")},
                     {"paid_on", body["paid_on"]},
                     {"note", member(body, "note")}};
        payments.push_back(payment);
        return Response::json(Json{{"data", payment}});
    });

    // The payments of one contact (contact_id), oldest first, fifteen a page
    // by default.
    b.route("GET", "/connector/api/contactapi-payment", [&b](Request &req) {
        if (!b.kind().extraLists) return Response::error(405, "The GET method is not supported for this route.");
        const QString contact = req.queryValue("contact_id");
        Json items = Json::array();
        const Json payments = member(b.data("visits"), "payments");
        if (payments.is_array())
            for (const Json &p : payments)
                if (contact.isEmpty() || textVisits(p, "payment_for") == contact) items.push_back(p);
        return Response::json(TestBackend::page(items, req, b.baseUrl(), 15));
    });

    // The visits, ten a page by default: assigned_to (the user id),
    // start_date and end_date (the days of visit_on) and status narrow them.
    b.route("GET", "/connector/api/field-force", [&b](Request &req) {
        const QString assigned = req.queryValue("assigned_to"), status = req.queryValue("status");
        const QString start = req.queryValue("start_date"), end = req.queryValue("end_date");
        Json items = Json::array();
        for (const Json &v : visits(b)) {
            const Json visit = servedVisits(v);
            const QString day = textVisits(visit, "visit_on").left(10);
            if (!assigned.isEmpty() && textVisits(visit, "assigned_to") != assigned) continue;
            if (!status.isEmpty() && textVisits(visit, "status") != status) continue;
            if (!start.isEmpty() && day < start) continue;
            if (!end.isEmpty() && day > end) continue;
            items.push_back(visit);
        }
        return Response::json(TestBackend::page(items, req, b.baseUrl(), 10));
    });

    // A new visit: a contact_id, or visit_to and visit_address; assigned_to,
    // visit_on ("yyyy-MM-dd HH:mm:ss") and visit_for. It starts "assigned".
    b.route("POST", "/connector/api/field-force/create", [&b](Request &req) {
        const Json &body = req.json;
        Json contact;
        if (body.contains("contact_id")) {
            if (!member(body, "contact_id").is_number_integer() ||
                (contact = contactByIdVisits(b, body["contact_id"].get<qint64>())).is_null())
                return invalidVisits("contact_id", "The selected contact id is invalid.");
        } else {
            if (textVisits(body, "visit_to").trimmed().isEmpty()) return invalidVisits("visit_to", "The visit to field is required.");
            if (textVisits(body, "visit_address").trimmed().isEmpty())
                return invalidVisits("visit_address", "The visit address field is required.");
        }
        if (!member(body, "assigned_to").is_number_integer()) return invalidVisits("assigned_to", "The assigned to field is required.");
        if (!isDateTimeVisits(body, "visit_on")) return invalidVisits("visit_on", "The visit on does not match the format Y-m-d H:i:s.");
        if (!member(body, "visit_for").is_string()) return invalidVisits("visit_for", "The visit for must be a string.");
        Json &list = visits(b);
        qint64 id = 700;
        for (const Json &v : list)
            if (member(v, "id").is_number_integer()) id = qMax(id, v["id"].get<qint64>());
        ++id;
        Json visit{{"id", id},
                   {"visit_id", QStringLiteral("FV%1").arg(id, 5, 10, QLatin1Char('0')).toStdString()},
                   {"contact_id", contact.is_null() ? Json(nullptr) : contact["id"]},
                   {"contact", contact.is_null() ? Json(nullptr) : contact},
                   {"visit_to", member(body, "visit_to")},
                   {"visit_address", member(body, "visit_address")},
                   {"assigned_to", body["assigned_to"]},
                   {"user", nullptr},
                   {"status", "assigned"},
                   {"visit_on", body["visit_on"]},
                   {"visit_for", body["visit_for"]},
                   {"visited_on", nullptr},
                   {"visited_address_latitude", nullptr},
                   {"visited_address_longitude", nullptr},
                   {"visited_address", nullptr}};
        list.push_back(visit);
        return Response::json(Json{{"data", visit}});
    });

    // The outcome of a visit: status "met_contact" or "did_not_meet_contact"
    // (the latter with a reason), visited_on, the first met person, the
    // position as decimal texts and the photo in Base64.
    b.route("POST", "/connector/api/field-force/update-visit-status/(\\d+)", [&b](Request &req) {
        const qint64 id = req.params.value(0).toLongLong();
        Json *visit = nullptr;
        for (Json &v : visits(b))
            if (member(v, "id").is_number_integer() && v["id"].get<qint64>() == id) visit = &v;
        if (!visit) return Response::error(404, "Visit not found.");
        const Json &body = req.json;
        const QString status = textVisits(body, "status");
        if (status != "met_contact" && status != "did_not_meet_contact")
            return invalidVisits("status", "The selected status is invalid.");
        if (status == "did_not_meet_contact" && textVisits(body, "reason_to_not_meet_contact").trimmed().isEmpty())
            return invalidVisits("reason_to_not_meet_contact", "The reason field is required.");
        if (!isDateTimeVisits(body, "visited_on")) return invalidVisits("visited_on", "The visited on does not match the format Y-m-d H:i:s.");
        for (const char *key : {"meet_with", "meet_with_mobileno", "meet_with_designation"})
            if (textVisits(body, key).trimmed().isEmpty()) return invalidVisits(key, std::string("The ") + key + " field is required.");
        bool latOk = false, lngOk = false;
        const double lat = textVisits(body, "latitude").toDouble(&latOk), lng = textVisits(body, "longitude").toDouble(&lngOk);
        if (!member(body, "latitude").is_string() || !latOk || lat < -90 || lat > 90)
            return invalidVisits("latitude", "The latitude is invalid.");
        if (!member(body, "longitude").is_string() || !lngOk || lng < -180 || lng > 180)
            return invalidVisits("longitude", "The longitude is invalid.");
        const auto photo = QByteArray::fromBase64Encoding(textVisits(body, "photo").toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (!photo || photo.decoded.isEmpty()) return invalidVisits("photo", "The photo must be an image.");
        (*visit)["status"] = status.toStdString();
        (*visit)["visited_on"] = body["visited_on"];
        (*visit)["visited_address_latitude"] = body["latitude"];
        (*visit)["visited_address_longitude"] = body["longitude"];
        for (const char *key : {"meet_with", "meet_with_mobileno", "meet_with_designation", "meet_with2",
                                "meet_with_mobileno2", "meet_with_designation2", "meet_with3", "meet_with_mobileno3",
                                "meet_with_designation3", "reason_to_not_meet_contact", "comments"})
            (*visit)[key] = member(body, key);
        (*visit)["photo_bytes"] = photo.decoded.size();
        return Response::json(Json{{"success", true}, {"msg", "Visit updated"}});
    });
}

}  // namespace backend
