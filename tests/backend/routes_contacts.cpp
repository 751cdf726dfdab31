#include "test_backend.h"
#include <algorithm>

namespace backend {

// The customer list and customer creation ("/connector/api/contactapi").
//
// Fixture "customers": {"page_size", "generated", "customers"}.
// - "customers": hand-written contacts (customers, a supplier, one of type "both").
// - "generated": that many more customers, made up here with ids from 10001,
//   so the list spans several pages of the 750 the client asks for.
// - "name", "biz_name", "mobile_num", "contact_id" in the query of the list:
//   only contacts whose name, business name, mobile or contact id holds one
//   of the given texts ("+" read as a space, as a web server reads a query);
//   "order_by" ("name" or "supplier_business_name") with "direction" sorts.
// - "page_size": when not null the list is paged by this size whatever
//   "per_page" asks (tests use it to get many small pages; the client always
//   asks 750). Tests change these members through data("customers").
namespace {
const char *const kFirst[] = {"Alva", "Elias", "Ebba", "Hugo", "Freja", "Liam", "Saga", "Noah", "Wilma", "Oscar",
                              "Astrid", "Nils", "Ingrid", "Axel", "Sigrid", "Emil", "Tove", "Viktor"};
const char *const kLast[] = {"Andersson", "Johansson", "Karlsson", "Nilsson", "Eriksson", "Larsson", "Olsson",
                             "Persson", "Svensson", "Gustafsson", "Pettersson", "Jonsson", "Lindberg", "Åberg"};
const char *const kCity[] = {"Uppsala", "Gävle", "Märsta", "Stockholm", "Enköping", "Sigtuna"};

Json contactRecord(qint64 id, const std::string &first, const std::string &last, const std::string &mobile,
                   const std::string &city) {
    return Json{{"id", id}, {"business_id", 1}, {"type", "customer"}, {"supplier_business_name", nullptr},
                {"name", first + " " + last}, {"prefix", nullptr}, {"first_name", first},
                {"middle_name", nullptr}, {"last_name", last}, {"email", nullptr},
                {"contact_id", QStringLiteral("CO%1").arg(id, 4, 10, QLatin1Char('0')).toStdString()},
                {"contact_status", "active"}, {"tax_number", nullptr}, {"city", city}, {"state", "Uppland"},
                {"country", "Sweden"}, {"address_line_1", nullptr}, {"address_line_2", nullptr},
                {"zip_code", nullptr}, {"dob", nullptr}, {"mobile", mobile}, {"landline", nullptr},
                {"alternate_number", nullptr}, {"pay_term_number", nullptr}, {"pay_term_type", nullptr},
                {"credit_limit", nullptr}, {"created_by", 1}, {"balance", "0.0000"}, {"total_rp", 0},
                {"is_default", 0}, {"created_at", "2025-10-01 08:00:00"}, {"updated_at", "2025-10-01 08:00:00"}};
}

Json generatedCustomer(int i) {
    const std::string first = kFirst[i % std::size(kFirst)];
    const std::string last = kLast[(i / std::size(kFirst)) % std::size(kLast)];
    const std::string mobile = QStringLiteral("+46 70 %1").arg(1000000 + i, 7, 10, QLatin1Char('0')).toStdString();
    return contactRecord(10001 + i, first, last, mobile, kCity[i % std::size(kCity)]);
}

// The generated customers are made once for each count: making 5,000 of them
// takes a third of a second, which would hold every other answer of the
// one-threaded server at each page.
const Json &generatedCustomers(int count) {
    static int madeFor = -1;
    static Json made;
    if (madeFor != count) {
        made = Json::array();
        for (int i = 0; i < count; ++i) made.push_back(generatedCustomer(i));
        madeFor = count;
    }
    return made;
}

// Every contact, the hand-written ones first: pointers into the fixture and
// the generated list, so a page of 750 copies 750 records, not the whole list.
std::vector<const Json *> allContacts(TestBackend &b) {
    Json &fx = b.data("customers");
    const int generated = fx.is_object() && fx["generated"].is_number_integer() ? fx["generated"].get<int>() : 0;
    std::vector<const Json *> out = fx.is_object() ? elementsOf(fx["customers"]) : std::vector<const Json *>();
    for (const Json &c : generatedCustomers(generated)) out.push_back(&c);
    return out;
}

bool ofType(const Json &c, const QString &type) {
    if (type.isEmpty()) return true;
    const QString t = c.is_object() && c.contains("type") && c["type"].is_string()
                          ? QString::fromStdString(c["type"].get<std::string>())
                          : QString();
    return t == type || (t == "both" && (type == "customer" || type == "supplier"));
}

std::string text(const Json &body, const char *key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return {};
    return QString::fromStdString(body[key].get<std::string>()).trimmed().toStdString();
}

// A query value as a web server reads it: "+" is a space, then the
// percent-encoded bytes are decoded (UTF-8). Empty when the key is absent.
QString formValue(const Request &req, const QString &key) {
    for (const QString &pair : req.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        QByteArray k = (eq < 0 ? pair : pair.left(eq)).toUtf8();
        QByteArray v = (eq < 0 ? QString() : pair.mid(eq + 1)).toUtf8();
        k.replace('+', ' ');
        v.replace('+', ' ');
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(k)) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return {};
}

}  // namespace

std::vector<const Json *> searchContacts(std::vector<const Json *> contacts, const Request &req) {
    // The list's search: a contact matches when any of the given texts is
    // held by its field (name, business name, mobile, contact id), in any
    // letter case.
    const QList<QPair<QString, const char *>> fields{
        {"name", "name"}, {"biz_name", "supplier_business_name"}, {"mobile_num", "mobile"}, {"contact_id", "contact_id"}};
    QList<QPair<QString, const char *>> asked;
    for (const auto &[key, field] : fields)
        if (const QString v = formValue(req, key); !v.isEmpty()) asked.append({v, field});
    std::vector<const Json *> out;
    if (asked.isEmpty()) {
        out = std::move(contacts);
    } else {
        for (const Json *c : contacts) {
            bool match = false;
            for (const auto &[text, field] : asked) {
                const Json v = member(*c, field);
                if (v.is_string() && QString::fromStdString(v.get<std::string>()).contains(text, Qt::CaseInsensitive))
                    match = true;
            }
            if (match) out.push_back(c);
        }
    }
    const QString orderBy = formValue(req, "order_by");
    if (orderBy == "name" || orderBy == "supplier_business_name") {
        const std::string key = orderBy.toStdString();
        const bool desc = formValue(req, "direction") == "desc";
        // Contacts without the value come last either way.
        auto value = [&key](const Json &c) {
            const Json v = member(c, key.c_str());
            return v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
        };
        std::stable_sort(out.begin(), out.end(), [&](const Json *a, const Json *b) {
            const QString x = value(*a), y = value(*b);
            if (x.isEmpty() != y.isEmpty()) return y.isEmpty();
            const int c = x.compare(y, Qt::CaseInsensitive);
            return desc ? c > 0 : c < 0;
        });
    }
    return out;
}

void registerContactsRoutes(TestBackend &b) {
    b.route("GET", "/connector/api/contactapi", [&b](Request &req) {
        const QString type = req.queryValue("type");
        std::vector<const Json *> ofKind;
        for (const Json *c : allContacts(b))
            if (ofType(*c, type)) ofKind.push_back(c);
        // The list's search (name, business name, mobile, contact id) and sort.
        const std::vector<const Json *> items = searchContacts(std::move(ofKind), req);
        Request paged = req;
        const Json &fx = b.data("customers");
        if (fx.is_object() && fx["page_size"].is_number_integer()) {
            paged.queryItems.removeAllQueryItems("per_page");
            paged.queryItems.addQueryItem("per_page", QString::number(fx["page_size"].get<int>()));
        }
        return Response::json(TestBackend::page(items, paged, b.baseUrl(), 15));
    });

    // A new contact: first_name and mobile are required (422 with Laravel's
    // validation body otherwise); the reply's "data" is the stored record.
    b.route("POST", "/connector/api/contactapi", [&b](Request &req) {
        const Json &body = req.json;
        Json errors = Json::object();
        if (text(body, "first_name").empty()) errors["first_name"] = Json::array({"The first name field is required."});
        if (text(body, "mobile").empty()) errors["mobile"] = Json::array({"The mobile field is required."});
        if (!errors.empty())
            return Response::json(Json{{"message", "The given data was invalid."}, {"errors", errors}}, 422);
        qint64 id = 0;
        for (const Json *c : allContacts(b))
            if (c->is_object() && c->contains("id") && (*c)["id"].is_number_integer()) id = qMax(id, (*c)["id"].get<qint64>());
        ++id;
        std::string name;
        for (const char *k : {"prefix", "first_name", "middle_name", "last_name"}) {
            const std::string part = text(body, k);
            if (part.empty()) continue;
            if (!name.empty()) name += " ";
            name += part;
        }
        Json record = contactRecord(id, text(body, "first_name"), text(body, "last_name"), text(body, "mobile"),
                                    text(body, "city"));
        record["name"] = name;
        record["type"] = req.queryValue("type").isEmpty() ? (text(body, "type").empty() ? "customer" : text(body, "type"))
                                                          : req.queryValue("type").toStdString();
        for (const char *k : {"prefix", "middle_name", "state", "country", "address_line_1", "address_line_2",
                              "zip_code", "supplier_business_name", "email"}) {
            const std::string v = text(body, k);
            record[k] = v.empty() ? Json(nullptr) : Json(v);
        }
        for (const char *k : {"last_name", "city"})
            if (text(body, k).empty()) record[k] = nullptr;
        Json &fx = b.data("customers");
        if (fx.is_object() && fx["customers"].is_array()) fx["customers"].push_back(record);
        return Response::json(Json{{"data", record}});
    });
}

}  // namespace backend
