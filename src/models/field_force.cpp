/*
 * Reshapes field-force visit records from the back end into display maps. getVisits copies the
 * record's fields, nests a contact block built by getContactDetails or taken from the record's
 * visit_to and visit_address, and a user block from getUserDetails. The local helpers read members
 * through jsonMember and jsonText.
 */
#include "models/field_force.h"

namespace {
Json member(const Json &obj, const char *key) { return jsonMember(obj, key); }

// A member as text, or null when it is absent, null or only blanks.
Json textOrNull(const Json &obj, const char *key) {
    const Json v = member(obj, key);
    if (v.is_null()) return nullptr;
    // The blank test uses the member's text, so a non-blank number is kept as a number.
    if (jsonText(obj, key).trimmed().isEmpty()) return nullptr;
    return v;
}

QString part(const Json &obj, const char *key) { return jsonText(obj, key); }
}  // namespace

Json FiledForceModel::getContactDetails(const Json &contact) {
    Json numbers = Json::array();
    for (const char *key : {"mobile", "alternate_number", "landline"}) {
        const Json v = member(contact, key);
        // Numbers and other non-string values are written as their JSON text; for example, 5551234
        // becomes "5551234".
        if (!v.is_null()) numbers.push_back(v.is_string() ? v : Json(v.dump()));
    }
    QStringList lines, place;
    for (const char *key : {"address_line_1", "address_line_2"})
        if (!member(contact, key).is_null()) lines << part(contact, key);
    for (const char *key : {"city", "state", "country", "zip_code"})
        if (!member(contact, key).is_null()) place << part(contact, key);
    // The line break between the two groups is always added. For example, lines "A", "B" with
    // place "X", "Y" give "A\nB\nX, Y", and a contact with none of these fields gives "\n".
    const QString address = lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + place.join(QStringLiteral(", "));
    return Json{{"supplier_business_name", textOrNull(contact, "supplier_business_name")},
                {"name", textOrNull(contact, "name")},
                {"contact_numbers", numbers},
                {"address", ss(address)},
                {"email", ss(part(contact, "email"))}};
}

Json FiledForceModel::getUserDetails(const Json &user) {
    if (!user.is_object()) return Json{{"name", ""}};
    // A missing part leaves its spaces in place; for example, only a first_name of "Ann" gives "
    // Ann ".
    return Json{{"name", ss(part(user, "surname") + QLatin1Char(' ') + part(user, "first_name") + QLatin1Char(' ') +
                            part(user, "last_name"))}};
}

Json FiledForceModel::getVisits(const Json &record) {
    const Json contact = member(record, "contact");
    // A visit names a contact only with the contact's record; without it the
    // visit is shown as one to the person or company it was made for.
    const bool hasContact = !member(record, "contact_id").is_null() && contact.is_object();
    // A contact_id without a contact object counts as no contact.
    Json details = hasContact ? getContactDetails(contact)
                              : Json{{"name", member(record, "visit_to")},
                                     {"contact_numbers", Json::array()},
                                     {"address", member(record, "visit_address")}};
    Json map = Json::object();
    map["id"] = member(record, "id");
    map["visit_id"] = member(record, "visit_id");
    // The contact_id is read from the contact object, not from the record's own contact_id.
    map["contact_id"] = contact.is_object() && hasContact ? member(contact, "contact_id") : Json(nullptr);
    map["contact"] = std::move(details);
    map["assigned_to"] = member(record, "assigned_to");
    map["user"] = getUserDetails(member(record, "user"));
    for (const char *key : {"status", "visit_on", "visited_on", "visited_address_latitude", "visited_address_longitude",
                            "visited_address", "meet_with", "meet_with2", "meet_with3"})
        map[key] = member(record, key);
    // The record's "mobileno" keys are renamed to "mobile_no" in the map.
    map["meet_with_mobile_no"] = member(record, "meet_with_mobileno");
    map["meet_with_mobile_no2"] = member(record, "meet_with_mobileno2");
    map["meet_with_mobile_no3"] = member(record, "meet_with_mobileno3");
    for (const char *key : {"meet_with_designation", "meet_with_designation2", "meet_with_designation3"})
        map[key] = member(record, key);
    return map;
}
