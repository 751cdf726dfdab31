/*
 * Turns a follow-up record into the map that fills the follow-up form, and builds the body for
 * submitting a follow-up. categoryId accepts a category id given as an integer, as a whole
 * floating-point number or as numeric text; textOfFollowUp makes every other field text.
 */
#include "models/follow_up_model.h"

namespace {
// The text of a value; absent and null are the empty text.
std::string textOfFollowUp(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    // A non-string value is written as its JSON text; for example, 12 becomes "12".
    return v.dump();
}
}  // namespace

std::optional<qint64> FollowUpModel::categoryId(const Json &id) {
    if (id.is_number_integer()) return id.get<qint64>();
    if (id.is_number_float()) {
        const double d = id.get<double>();
        // A whole value is kept and any fraction is refused: 3.0 gives 3, while 3.5 gives nullopt.
        if (d == double(qint64(d))) return qint64(d);
        return std::nullopt;
    }
    if (!id.is_string()) return std::nullopt;
    bool ok = false;
    // Surrounding blanks are ignored, so " 42 " gives 42, while "4a" gives nullopt.
    const qint64 n = qs(id.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

std::optional<Json> FollowUpModel::followUpForm(const Json &record) {
    const Json customer = jsonMember(record, "customer");
    // A record without a customer object gives no form at all.
    if (!customer.is_object()) return std::nullopt;
    Json map = Json::object();
    // "id" holds the contact's id, and "followUpId" holds the record's own id.
    map["id"] = jsonMember(record, "contact_id");
    map["followUpId"] = jsonMember(record, "id");
    map["name"] = textOfFollowUp(jsonMember(customer, "name"));
    map["mobile"] = textOfFollowUp(jsonMember(customer, "mobile"));
    map["landline"] = textOfFollowUp(jsonMember(customer, "landline"));
    map["alternate_number"] = textOfFollowUp(jsonMember(customer, "alternate_number"));
    map["title"] = textOfFollowUp(jsonMember(record, "title"));
    map["status"] = textOfFollowUp(jsonMember(record, "status"));
    const Json category = jsonMember(record, "followup_category");
    if (category.is_object()) {
        const std::optional<qint64> id = categoryId(jsonMember(category, "id"));
        // A category whose id cannot be read is left out entirely, name included.
        if (id) map["followup_category"] = Json{{"id", *id}, {"name", textOfFollowUp(jsonMember(category, "name"))}};
    }
    map["schedule_type"] = textOfFollowUp(jsonMember(record, "schedule_type"));
    map["start_datetime"] = textOfFollowUp(jsonMember(record, "start_datetime"));
    map["end_datetime"] = textOfFollowUp(jsonMember(record, "end_datetime"));
    map["description"] = textOfFollowUp(jsonMember(record, "description"));
    return map;
}

Json FollowUpModel::submitFollowUp(const Fields &f, int userId) {
    Json body = Json::object();
    body["title"] = ss(f.title);
    body["contact_id"] = f.contactId;
    body["schedule_type"] = ss(f.scheduleType);
    // The single user id is sent as a one-element list.
    body["user_id"] = Json::array({userId});
    body["status"] = ss(f.status);
    body["followup_category_id"] = f.categoryId;
    body["start_datetime"] = ss(f.start);
    body["end_datetime"] = ss(f.end);
    body["description"] = ss(f.description);
    body["followup_additional_info"] = "";
    return body;
}
